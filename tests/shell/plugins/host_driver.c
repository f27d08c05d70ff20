/* An editor that drives the host through its service table alone: a drop
 * adds a box at beat 4 of track 3, Pitch Up raises it an octave, and the
 * Volume command finds the box's Volume / Panning instance, sets it and runs
 * a block of audio through it. Its status text reports what it saw. */
#include "engine/plugins/PluginInterface.h"
#include "DriverTime.h"

#include <stdio.h>
#include <string.h>

/* Exported without an initialiser, so it starts at 0 as C requires of static storage; nothing in
   this file sets it. */
MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 0;
MARVANE_PLUGIN_EXPORT int32_t isMajorPlugin;

enum { BLOCK_FRAMES = 64, BOX_TRACK = 3, BOX_BEAT = 4 };

static MajorPluginRecord* self;
/* The box made by the last drop. It stays null until then, and onCommand ignores every command
   while it is. */
static void* box;
static char report[PLUGIN_NAME_LENGTH * 8];
/* Points at the report buffer, so each new report becomes the status text without the record being
   touched. */
static TooltipRecord tip = {report, 0};

/* The drop position is ignored: the box goes to the fixed track and beat, and the report says
   whether the host returned one. */
static void dropOnTray(void* sample, int32_t x, int32_t y)
{
    DriverTime start;
    (void)x;
    (void)y;
    /* Clears the tempo and seconds fields with their flags, so the beat position set below is the
       only one marked valid. */
    memset(&start, 0, sizeof start);
    start.wholeBeats = BOX_BEAT;
    /* The fraction is 0/1, which leaves the start at exactly beat 4; a denominator left at 0 would
       make it 0/0. */
    start.denominator = 1;
    start.beatValid = 1;
    start.anchoredInSeconds = 0;
    box = self->host.addBoxToCurrentSong(&start, sample, BOX_TRACK);
    snprintf(report, sizeof report, "added %d", box != NULL);
}

/* Asks for the instance twice, before and after setting the volume, and reports whether both calls
   gave the same one. The report also holds the volume and pan read back and the first two samples
   after the run. */
static void runVolume(void)
{
    static int32_t data[2 * BLOCK_FRAMES];
    static float knobs[PLUGIN_MAX_KNOBS][BLOCK_FRAMES];
    float* arrays[PLUGIN_MAX_KNOBS];
    /* Starts outside the expected values, so a report of -1.0 shows that the host wrote nothing
       here. */
    float volume = -1.0f;
    float pan = -1.0f;
    EffectInstance* made;
    EffectInstance* opened;
    AudioBlock block;
    int i;
    int k;

    made = self->host.volumePanningInstance(box);
    self->host.setBoxVolumePan(box, 25.0f, 0.0f);
    opened = self->host.openVolumePanningFor(box, &volume, &pan);
    /* A constant input makes the effect readable from the output alone; if no instance was opened,
       the report shows 40000 twice. */
    for (i = 0; i < 2 * BLOCK_FRAMES; ++i)
        data[i] = 40000;
    /* Each knob is handed over as one value per frame. The envelope's current value is repeated 64
       times, so no knob moves during the block. */
    for (k = 0; k < PLUGIN_MAX_KNOBS; ++k) {
        const float value = opened != NULL ? opened->envelopes[k].value : 0.0f;
        for (i = 0; i < BLOCK_FRAMES; ++i)
            knobs[k][i] = value;
        arrays[k] = knobs[k];
    }
    /* The 128 values of data are 64 frames of 2 channels, and 32 bits matches their int32_t type;
       these fields must change together with the buffer. */
    block.data = data;
    block.frames = BLOCK_FRAMES;
    block.rate = 44100;
    block.channels = 2;
    block.bits = 32;
    block.mode = AUDIO_BLOCK_OFFLINE;
    if (opened != NULL)
        self->host.runEffectInstance(opened, arrays, &block);
    snprintf(report, sizeof report, "same %d on %d volume %.1f pan %.1f audio %d %d", made != NULL && made == opened,
             opened != NULL ? opened->active : 0, (double)volume, (double)pan, (int)data[0], (int)data[1]);
}

static void onCommand(int32_t id)
{
    if (box == NULL)
        return;
    if (id == DRIVER_PITCH_UP) {
        self->host.setBoxPitch(box, 12.0f);
        /* Reads the pitch back from the host instead of repeating the 12 passed in. */
        snprintf(report, sizeof report, "pitch %.2f stretch %.2f", (double)self->host.boxPitch(box),
                 self->host.boxStretchSemitones(box));
    } else if (id == DRIVER_VOLUME) {
        runVolume();
    } else if (id == DRIVER_DELETE_TRACK) {
        void* track = self->host.trackRecord(BOX_TRACK);
        /* Hands a track to the call meant for boxes. Afterwards the pointer is only compared with
           null, never followed. */
        self->host.deleteBoxObject(track);
        snprintf(report, sizeof report, "track %d", track != NULL);
    }
}

static TooltipRecord* statusText(int32_t areaId, int32_t x, int32_t y)
{
    (void)areaId;
    (void)x;
    (void)y;
    return &tip;
}

MARVANE_PLUGIN_EXPORT int32_t initMPlug(MajorPluginRecord* r)
{
    self = r;
    strncpy(r->name, "Host Driver", PLUGIN_NAME_LENGTH - 1);
    r->dropOnTray = dropOnTray;
    r->onCommand = onCommand;
    r->statusText = statusText;
    r->undoSupport = 1;
    /* Returns 0 when either of these two services is absent from the host's table, and 1
       otherwise. */
    return r->host.addBoxToCurrentSong != NULL && r->host.runEffectInstance != NULL;
}
