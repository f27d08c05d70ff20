/*
 * The binary interface between the host and its effects and editors.
 *
 * Plain C: a plug-in library compiles against this header with a C compiler
 * alone, and the built-in effects and editors use exactly the same records.
 * Records belong to the host (the registry's slots, the instances it
 * allocates); what a plug-in hangs on them (its ControlRecord list, its own
 * state) belongs to the plug-in and must stay valid until the record is
 * unregistered.
 *
 * Field and slot order are fixed. Non-pointer fields are fixed-width
 * integers or IEEE floats; pointers and callbacks are native (8 bytes on the
 * 64-bit build). The static_asserts at the end freeze every offset and size
 * on 64-bit builds and on 32-bit builds alike; change nothing here without
 * changing them, and every plug-in must be rebuilt when they change.
 *
 * Threads: init, open, destroy, mouse, panel, command and paint callbacks run
 * on the UI thread; `process` and `processChain` on the thread that renders
 * (an output thread, the save thread during a mixdown, the UI thread for
 * previews); `reset`/`stop` on the thread that positions or stops a renderer;
 * `playTime` on the refresh timer thread and on the UI thread. A null
 * callback is never called.
 *
 * Objects of the host that plug-ins only pass around (samples, boxes, tracks,
 * songs, skin controls, areas, sliders, device contexts) travel as untyped
 * pointers; the comment beside each names what it is.
 */
#pragma once
#ifndef MARVANE_PLUGIN_INTERFACE_H
#define MARVANE_PLUGIN_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define MARVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define MARVANE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* What a plug-in library marks its exports with. */
#ifdef __cplusplus
#define MARVANE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define MARVANE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* Names of the exports the loader looks up. "initEffect" is followed by the
 * effect's number in decimal, from 1 to the value of `effectsInDLL`. */
#define MARVANE_EXPORT_MARKER "isVeskoDLL"
#define MARVANE_EXPORT_EFFECT_COUNT "effectsInDLL"
#define MARVANE_EXPORT_EFFECT_INIT_PREFIX "initEffect"
#define MARVANE_EXPORT_MAJOR_MARKER "isMajorPlugin"
#define MARVANE_EXPORT_MAJOR_INIT "initMPlug"

enum {
    PLUGIN_NAME_LENGTH = 32,     /* every name field, terminating zero included */
    PLUGIN_MAX_KNOBS = 12,       /* automated knobs per effect */
    PLUGIN_MAX_VALUES = 32,      /* value controls (fields, scroll bars, switches) per effect */
    FREQUENCY_TABLE_SIZE = 1000, /* entries of the host's frequency table */
    EFFECT_SLOTS = 64,           /* registry capacity, built-ins included */
    MAJOR_SLOTS = 16
};

/* ControlRecord.type */
enum {
    CONTROL_FIELD = 1,        /* horizontal slider; value control */
    CONTROL_KNOB = 2,         /* automated knob */
    CONTROL_READOUT = 3,      /* number drawn from the effective value of its link chain */
    CONTROL_SMALL_BUTTON = 4,
    CONTROL_SCROLL_BAR = 5,   /* value control */
    CONTROL_SWITCH = 6,       /* 0 or 1; value control */
    CONTROL_CUSTOM_AREA = 7,
    CONTROL_LABEL = 8,
    CONTROL_PUSH_BUTTON = 9
};

/* AudioBlock.mode; also the read handle of the sample reads a block makes. */
enum {
    AUDIO_BLOCK_OFFLINE = 1,  /* mixdown, bounce, panel reads */
    AUDIO_BLOCK_PLAYBACK = 2  /* song player, box preview */
};

/* AutomationPoint.kind */
enum {
    POINT_FREE = 0,  /* free pool node, and every envelope header */
    POINT_POOL = 1,  /* pool node in use */
    POINT_HEAP = 64  /* node taken from the heap while the pool was full */
};

typedef struct ControlRecord ControlRecord;
typedef struct EffectRecord EffectRecord;
typedef struct MajorPluginRecord MajorPluginRecord;
typedef struct ProcessBlock ProcessBlock;
typedef struct AudioBlock AudioBlock;
typedef struct TextLabel TextLabel;
typedef struct AutomationPoint AutomationPoint;
typedef struct EffectInstance EffectInstance;

/* Generic callback shape of the few host services whose arguments belong to
 * the window code; cast to the documented signature before calling. */
typedef void (*HostFn)(void);

/* A tooltip: text for the information line and a cursor kind. Owned by the
 * function that returns it. */
typedef struct TooltipRecord {
    char* text;
    int32_t kind;
} TooltipRecord;

/* left, top, right, bottom in window coordinates */
typedef struct PluginRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} PluginRect;

/* A dialog made from a template in memory: sent to the main window as
 * MSG_CREATE_DIALOG_INDIRECT (0x8003) with the template in the first
 * parameter and the dialog procedure in the second; the main window creates
 * the dialog on the UI thread, owned by it, and answers its handle. The
 * template may go away after the call. Positions and sizes in pixels; item
 * rectangles in the dialog's client coordinates (below its caption strip).
 * Texts are UTF-8; null is empty. A template whose magic, item count or item
 * kinds are not valid makes no dialog. */
enum {
    PLUGIN_DIALOG_MAGIC = 0x54474C44,  /* "DLGT" */
    PLUGIN_DIALOG_MAX_ITEMS = 256,
    /* item kinds */
    PLUGIN_DIALOG_STATIC = 0,
    PLUGIN_DIALOG_BUTTON = 1,
    PLUGIN_DIALOG_EDIT = 2,
    PLUGIN_DIALOG_LIST_BOX = 3,
    PLUGIN_DIALOG_COMBO_BOX = 4,
    PLUGIN_DIALOG_CHECK_BOX = 5,
    PLUGIN_DIALOG_TRACKBAR = 6,
    PLUGIN_DIALOG_GROUP_BOX = 7,
    PLUGIN_DIALOG_PICTURE = 8,
    /* item styles */
    PLUGIN_ITEM_DEFAULT_BUTTON = 0x0001, /* Enter presses it */
    PLUGIN_ITEM_TABSTOP = 0x0002,
    PLUGIN_ITEM_DISABLED = 0x0004,
    PLUGIN_ITEM_HIDDEN = 0x0008,
    PLUGIN_ITEM_TEXT_CENTRE = 0x0010,
    PLUGIN_ITEM_TEXT_RIGHT = 0x0020,
    PLUGIN_ITEM_AUTOSCROLL = 0x0040,     /* an edit scrolls horizontally */
    PLUGIN_ITEM_TOOLTIP = 0x0080,        /* a trackbar shows its position while dragged */
    /* dialog styles */
    PLUGIN_DIALOG_CAPTION = 0x0001,
    PLUGIN_DIALOG_BORDER = 0x0002,
    PLUGIN_DIALOG_CENTRE = 0x0004,
    PLUGIN_DIALOG_CHILD = 0x0008,        /* a child of the main window, clipped to it */
    PLUGIN_DIALOG_VISIBLE = 0x0010
};

typedef struct PluginDialogItem {
    int32_t kind;       /* PLUGIN_DIALOG_STATIC ... */
    int32_t id;         /* WM_COMMAND's id; 1 OK and 2 Cancel as usual */
    const char* text;
    PluginRect rect;
    uint32_t style;     /* PLUGIN_ITEM_* */
} PluginDialogItem;

typedef struct PluginDialogTemplate {
    uint32_t magic;     /* PLUGIN_DIALOG_MAGIC */
    uint32_t style;     /* PLUGIN_DIALOG_* */
    PluginRect rect;    /* in the main window's client coordinates; outer size */
    const char* caption;
    const char* fontFace;   /* null: "MS Sans Serif" */
    int32_t fontHeight;     /* negative: character height in pixels; 0: -11 */
    int32_t itemCount;      /* 0 to PLUGIN_DIALOG_MAX_ITEMS */
    const PluginDialogItem* items;
} PluginDialogTemplate;

/* Interleaved PCM handed to the sample services. */
typedef struct SampleBufferRecord {
    uint32_t rate;
    int32_t bits;
    int32_t channels;
    int32_t frames;
    void* data;
} SampleBufferRecord;

/* One node of a knob's automation envelope. */
struct AutomationPoint {
    double time;           /* seconds on the owner's axis (box start, or song start for a track) */
    float value;
    AutomationPoint* next; /* next point in time order */
    uint8_t kind;          /* POINT_* */
    uint8_t selected;      /* 1 = selected in the effect panel */
    uint8_t reserved[6];
};

/* One control of an effect panel. */
struct ControlRecord {
    char name[PLUGIN_NAME_LENGTH];
    uint32_t type;                 /* CONTROL_* */
    int32_t x;                     /* relative to the panel's control area */
    int32_t y;
    int32_t width;                 /* custom area, push button */
    int32_t height;
    float minValue;
    float maxValue;
    float value;                   /* at registration: the default of new instances */
    uint32_t readoutMode;          /* readouts: 1 "%d", 2 and 3 "%.2f" */
    ControlRecord* link;           /* the effective value is that of the last control along the chain */
    void (*onChange)(void);
    TextLabel* (*drawArea)(uint32_t* pixels);
    void (*areaMouse)(int32_t x, int32_t y, int32_t event);
    void* uiObject;                /* host: the skin control or slider while the panel shows it */
    uint32_t* areaPixels;          /* host: custom area pixels */
    int32_t knobIndex;             /* host: index among the effect's knobs */
    int32_t valueIndex;            /* host: index among its value controls */
    ControlRecord* next;
};

/* A text a custom area asks the host to print; allocated by the plug-in with
 * malloc, freed by the host after printing. */
struct TextLabel {
    char text[PLUGIN_NAME_LENGTH];
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
    TextLabel* next;
};

/* An effect's filter state kept between blocks. The host clears the two
 * `cleared` regions on reset and stop (unless the effect has reset/stop
 * callbacks); the four `kept` bytes survive. Effects address it by byte
 * offset from the start. */
typedef union FilterState {
    uint8_t bytes[324];
    struct {
        uint8_t cleared[128];
        uint8_t kept[4];
        uint8_t clearedTail[192];
    } regions;
} FilterState;

/* What `process` receives; lives inside its EffectInstance, so the fields an
 * effect keeps there survive from block to block. */
struct ProcessBlock {
    int32_t* in;              /* interleaved 32-bit samples */
    int32_t* out;             /* same buffer as `in` in chain runs; separate for the overview preview */
    int32_t frames;
    int32_t channels;         /* on entry; an effect may change it (1 or 2) */
    int32_t bytesPerFrame;    /* on entry channels x 4; read back with `channels` */
    int32_t rate;             /* Hz */
    uint8_t reserved0[8];
    float* knobValues[PLUGIN_MAX_KNOBS];   /* per knob, `frames` values sampled from its envelope */
    float controlValues[PLUGIN_MAX_VALUES]; /* per value control, its current value */
    uint8_t reserved1[4];
    FilterState filterState;
    void* privateState;       /* `stateBytes` bytes, or null while the instance is off */
    const float* frequencyTable; /* FREQUENCY_TABLE_SIZE entries, falling with the index */
};

/* A block of audio handed to chain processing and to runEffectInstance. */
struct AudioBlock {
    int32_t* data;     /* interleaved 32-bit samples */
    int32_t frames;
    int32_t rate;
    int32_t channels;  /* updated from the effect's ProcessBlock */
    int32_t bits;      /* 32; updated likewise */
    int32_t mode;      /* AUDIO_BLOCK_* */
};

/* One effect: filled by its init function (fields marked "plug-in") and by
 * the host (fields marked "host"; written before every call into the effect,
 * never to be cached across calls). */
struct EffectRecord {
    char name[PLUGIN_NAME_LENGTH];   /* registry key and the name songs store */
    ControlRecord* controls;         /* plug-in: first panel control, or null */
    uint32_t realTime;               /* plug-in: nonzero = processes audio through `process` */
    uint32_t wantsRegisteredCall;    /* plug-in: call onRegistered after registration */
    uint32_t noOverviewPreview;
    uint32_t loopPreview;
    uint32_t stateBytes;             /* plug-in: private state size of the record and of each active instance */
    uint32_t rulerOnSample;
    uint32_t boxesOnly;
    uint32_t notStored;              /* plug-in: instances never go into song files */
    uint32_t transportAlways;
    uint32_t noTempoGrid;
    uint32_t dropOnClose;
    void (*open)(void);
    void (*destroy)(void);
    void (*reset)(void);
    void (*stop)(void);
    void (*process)(ProcessBlock* block);
    void (*draw)(uint32_t* pixels);
    void (*leftMouse)(int32_t x, int32_t y, int32_t event);
    void (*rightMouse)(int32_t x, int32_t y, int32_t event);
    void* (*previewObject)(void);
    TooltipRecord* (*tooltip)(int32_t areaId, int32_t x, int32_t y);
    void (*previewRange)(double* start, double* end, uint32_t* effectsOn);
    void (*onRegistered)(int32_t* unused);
    double viewStart;                /* host: visible time range of the panel, seconds */
    double viewEnd;
    uint32_t panelWidth;             /* host */
    uint32_t panelHeight;
    uint32_t* panelPixels;           /* host: panelWidth x panelHeight pixels, rows top down */
    void* object;                    /* host: the SampleBox or Track the panel is bound to, or null */

    /* host services 0 to 17 (object arguments are SampleBox or Track, `Sample*` are samples) */
    void* (*addSampleFromData)(void* baseSample, const char* name, SampleBufferRecord* buffer);
    void (*releaseSampleLocked)(void* sample);
    uint8_t (*readBoxAudio)(int32_t start, int32_t frames, void* buffer, int32_t withEffects);
    void (*replaceBoxSample)(void* box, SampleBufferRecord* buffer);
    void (*redrawEffectControl)(ControlRecord* control);
    int32_t (*isSampleReadable)(void* sample);
    void (*selectEffectByName)(const char* name);
    int32_t (*isTrackObject)(void* object);
    void (*renameSample)(void* sample, char* name);
    int32_t (*sampleBeats)(void);
    void (*setSampleBeats)(int32_t beats);
    double (*sampleBpm)(void);
    void (*setSampleBpm)(double bpm);
    double (*songBpm)(void);
    double (*setBpm)(double bpm);
    void (*addSampleToPool)(void* sample);
    void (*removeSampleFromPool)(void* sample);
    void* (*createMemorySample)(const char* name, void* const* functions);

    void* stateBuffer;               /* host: the record's own `stateBytes` buffer */
    void* module;                    /* host: the library it came from; null for built-ins */

    /* host services 18 to 22. lockUi/unlockUi take and leave the program's
     * UI lock (recursive). Never from `process`, `reset`, `stop` or any other
     * call made while a block renders: the render lock is held there and the
     * UI thread takes the UI lock before it, so lockUi is refused (returns
     * without the lock; its matching unlockUi releases nothing). The services
     * that take the UI lock, stop a player or render are refused there too. */
    MajorPluginRecord* (*currentMajorPlugin)(void);
    void (*destroyEffectList)(EffectInstance** list);
    void (*copyEffectList)(EffectInstance** source, EffectInstance** destination);
    void (*lockUi)(void);
    void (*unlockUi)(void);

    uint32_t reserved;
};

/* The 80 host functions written into every MajorPluginRecord. Signatures not
 * spelled out belong to the window code and travel as HostFn. */
typedef struct HostServiceTable {
    HostFn createControl;                /* 0 */
    HostFn setupControl;
    HostFn findControl;
    void (*deleteControlById)(int32_t id);
    uint8_t (*hitTestControlAtMouse)(int32_t id);
    void (*copyControlRect)(void* control, PluginRect* out);
    HostFn openEffectPicker;
    HostFn createArea;
    HostFn copyAreaGeometry;
    HostFn findArea;
    HostFn deleteArea;                   /* 10 */
    HostFn areaToRect;
    HostFn drawLedNumber;
    HostFn drawText;
    HostFn textRect;
    void (*drawTextOnBlack)(const char* text, PluginRect* rect);
    HostFn drawSkinImage;
    HostFn drawLine;
    HostFn fillRectColor;
    HostFn drawDottedRect;
    HostFn drawTempoGrid;                /* 20 */
    HostFn knobValue;
    HostFn setKnobValue;
    HostFn createSampleFromData;
    void* (*addBoxToCurrentSong)(void* start, void* sample, int32_t track);
    EffectInstance* (*volumePanningInstance)(void* object);
    void* (*trackRecord)(int32_t index);
    EffectInstance* (*openVolumePanningFor)(void* object, float* volume, float* pan);
    void (*openEffectChainFor)(void* object);
    HostFn selectBox;
    HostFn deselectBox;                  /* 30 */
    void (*deselectObject)(void* object);
    uint8_t (*deselectAllInCurrentSong)(void);
    void (*setBoxVolumePan)(void* object, float volume, float pan);
    void (*setBoxSample)(void* box, void* sample);
    void (*deleteBoxObject)(void* object);
    HostFn trackIndexOfBox;
    int32_t (*trackRowAtY)(int32_t y, void* song);
    float (*boxPitch)(void* box);
    void (*setSelectedBoxesPitch)(float semitones);
    void (*setBoxPitch)(void* box, float semitones); /* 40 */
    void (*pitchSelectedBoxesUp)(void);
    void (*pitchSelectedBoxesDown)(void);
    double (*boxStretchSemitones)(void* box);
    HostFn copySelectionToClipboard;
    HostFn pasteClipboard;
    HostFn clearTrackBoxLists;
    HostFn saveUndoState;
    HostFn editValueOnMainWindow;
    HostFn createSongScrollBars;
    HostFn buildTrackOnoffButtons;       /* 50 */
    HostFn buildTrackSelectButtons;
    HostFn removeSongScrollBars;
    HostFn removeTrackOnoffButtons;
    HostFn removeTrackSelectButtons;
    HostFn invalidateArea;
    HostFn invalidateRect;
    void (*refreshControlById)(int32_t id);
    HostFn relayoutTrays;
    uint8_t (*isSongPlaying)(void);
    uint8_t (*isSampleIndexing)(void* sample); /* 60 */
    void (*updateSongScrollBars)(void* song);
    void (*updateSongLength)(void* song);
    HostFn formatPlayTime;
    uint32_t* (*uiDrawState)(int32_t* width, int32_t* height);
    HostFn bounceRangeToSample;
    int32_t (*playerBufferFrames)(void);
    void (*destroyEffectList)(EffectInstance** list);
    void (*copyEffectList)(EffectInstance** source, EffectInstance** destination);
    uint8_t (*fasterNavigation)(void);
    uint8_t (*playFollow)(void);         /* 70 */
    double (*framesToSeconds)(int32_t frames);
    int32_t (*secondsToFrames)(double seconds);
    HostFn setPlayPosition;
    HostFn stopPlayback;
    void (*stopAllPlayback)(void);
    void (*lockUi)(void);
    void (*unlockUi)(void);
    void (*runEffectInstance)(EffectInstance* instance, float** knobArrays, AudioBlock* block);
    HostFn drawSkinBevel;                /* 79 */
} HostServiceTable;

/* An editor that owns the main areas of the window while it is current.
 * `hdc`/`dirty` are the platform's drawing context and dirty region. */
struct MajorPluginRecord {
    char name[PLUGIN_NAME_LENGTH];
    int32_t (*init)(MajorPluginRecord* record);     /* host: the init it was registered with */
    void (*activate)(void);
    void (*deactivate)(void);
    void (*destroy)(void);
    void (*paintMain)(void* hdc, void* dirty);
    void (*paintOverview)(void* hdc, void* dirty);
    void (*paintRuler)(void* hdc, void* dirty);
    void (*mouseMain)(int32_t x, int32_t y, int32_t event, uint32_t keyFlags);
    void (*mouseOverview)(int32_t x, int32_t y, int32_t event);
    void (*mouseRuler)(int32_t x, int32_t y, int32_t event);
    TooltipRecord* (*statusText)(int32_t areaId, int32_t x, int32_t y);
    int32_t (*usesSample)(void* sample);
    int32_t (*dropOnMain)(void* sample, int32_t x, int32_t y);
    void (*dropOnTray)(void* sample, int32_t x, int32_t y);
    void (*onCommand)(int32_t controlId);
    void (*onControl)(void* skinControl, int32_t event);
    void (*onArea)(void* skinArea, int32_t event);
    void (*onKey)(int32_t virtualKey, int32_t ctrl, int32_t shift);
    void (*songLength)(double lastEnd, void* musicalTimeLength);
    void (*songChanged)(void);
    void (*sampleNameChanged)(void* sample);
    void (*boxSampleReplaced)(void* box, void* oldSample, void* newSample);
    void (*onScroll)(void* slider, int32_t event);
    void (*skinLoaded)(void);
    void (*playTime)(double seconds);
    void (*optionsChanged)(void);
    void (*processChain)(void* object, float** knobArrays, int32_t from, int32_t to, AudioBlock* block);
    uint32_t wantsSong;
    uint32_t undoSupport;
    uint32_t openUsesDialog;
    uint32_t tempoGridInPanel;
    HostServiceTable host;            /* host */
    PluginRect mainRect;              /* host: area 2 */
    int32_t mainWidth;
    int32_t mainHeight;
    PluginRect overviewRect;          /* host: area 6 */
    int32_t overviewWidth;
    int32_t overviewHeight;
    PluginRect rulerRect;             /* host: area 3 */
    int32_t rulerWidth;
    int32_t rulerHeight;
    uint8_t registered;               /* host: 1 once registration succeeded */
    uint8_t reservedRegistered[3];
    void* song;                       /* host: the plug-in's own Song, when wantsSong */
    void* module;                     /* host: the library; null for built-ins */
};

typedef struct KnobRange {
    float min;
    float max;
} KnobRange;

/* One effect applied to one box or track (allocated by the host). */
struct EffectInstance {
    uint8_t active;                          /* 1 = on: processed, owns a private state */
    uint8_t reservedActive[3];
    uint32_t reserved0;
    AutomationPoint envelopes[PLUGIN_MAX_KNOBS]; /* header node per knob; value = base value */
    ControlRecord* knobControls[PLUGIN_MAX_KNOBS];
    KnobRange knobRanges[PLUGIN_MAX_KNOBS];   /* copied from the knob when the instance is made */
    float values[PLUGIN_MAX_VALUES];          /* by valueIndex */
    AutomationPoint* currentPoint[PLUGIN_MAX_KNOBS];
    EffectRecord* effect;
    EffectInstance* next;
    ProcessBlock block;
    void* privateState;
    uint32_t reserved1;
};

/* Library exports */
typedef int32_t (*EffectInitFn)(EffectRecord* record);
typedef int32_t (*MajorInitFn)(MajorPluginRecord* record);

/* ---- frozen layout ---------------------------------------------------- */

#define MARVANE_OFFSET(type, field, off32, off64) \
    MARVANE_STATIC_ASSERT(offsetof(type, field) == (sizeof(void*) == 4 ? (off32) : (off64)), \
                          #type "." #field " moved")
#define MARVANE_SIZE(type, size32, size64) \
    MARVANE_STATIC_ASSERT(sizeof(type) == (sizeof(void*) == 4 ? (size32) : (size64)), \
                          #type " changed size")

MARVANE_STATIC_ASSERT(sizeof(void*) == 4 || sizeof(void*) == 8, "pointers of 4 or 8 bytes");
MARVANE_STATIC_ASSERT(sizeof(float) == 4 && sizeof(double) == 8, "IEEE float and double");

MARVANE_SIZE(TooltipRecord, 8, 16);
MARVANE_SIZE(PluginRect, 16, 16);
MARVANE_SIZE(SampleBufferRecord, 20, 24);
MARVANE_SIZE(PluginDialogItem, 32, 40);
MARVANE_OFFSET(PluginDialogItem, rect, 12, 16);
MARVANE_SIZE(PluginDialogTemplate, 44, 56);
MARVANE_OFFSET(PluginDialogTemplate, caption, 24, 24);
MARVANE_OFFSET(PluginDialogTemplate, fontHeight, 32, 40);
MARVANE_OFFSET(PluginDialogTemplate, items, 40, 48);
MARVANE_OFFSET(SampleBufferRecord, data, 16, 16);

MARVANE_SIZE(AutomationPoint, 24, 32);
MARVANE_OFFSET(AutomationPoint, value, 8, 8);
MARVANE_OFFSET(AutomationPoint, next, 12, 16);
MARVANE_OFFSET(AutomationPoint, kind, 16, 24);
MARVANE_OFFSET(AutomationPoint, selected, 17, 25);

MARVANE_SIZE(ControlRecord, 104, 136);
MARVANE_OFFSET(ControlRecord, type, 32, 32);
MARVANE_OFFSET(ControlRecord, x, 36, 36);
MARVANE_OFFSET(ControlRecord, minValue, 52, 52);
MARVANE_OFFSET(ControlRecord, value, 60, 60);
MARVANE_OFFSET(ControlRecord, readoutMode, 64, 64);
MARVANE_OFFSET(ControlRecord, link, 68, 72);
MARVANE_OFFSET(ControlRecord, onChange, 72, 80);
MARVANE_OFFSET(ControlRecord, drawArea, 76, 88);
MARVANE_OFFSET(ControlRecord, areaMouse, 80, 96);
MARVANE_OFFSET(ControlRecord, uiObject, 84, 104);
MARVANE_OFFSET(ControlRecord, areaPixels, 88, 112);
MARVANE_OFFSET(ControlRecord, knobIndex, 92, 120);
MARVANE_OFFSET(ControlRecord, valueIndex, 96, 124);
MARVANE_OFFSET(ControlRecord, next, 100, 128);

MARVANE_SIZE(TextLabel, 52, 56);
MARVANE_OFFSET(TextLabel, left, 32, 32);
MARVANE_OFFSET(TextLabel, bottom, 44, 44);
MARVANE_OFFSET(TextLabel, next, 48, 48);

MARVANE_SIZE(FilterState, 324, 324);
MARVANE_OFFSET(FilterState, regions.kept, 128, 128);
MARVANE_OFFSET(FilterState, regions.clearedTail, 132, 132);

MARVANE_SIZE(ProcessBlock, 544, 608);
MARVANE_OFFSET(ProcessBlock, out, 4, 8);
MARVANE_OFFSET(ProcessBlock, frames, 8, 16);
MARVANE_OFFSET(ProcessBlock, channels, 12, 20);
MARVANE_OFFSET(ProcessBlock, bytesPerFrame, 16, 24);
MARVANE_OFFSET(ProcessBlock, rate, 20, 28);
MARVANE_OFFSET(ProcessBlock, reserved0, 24, 32);
MARVANE_OFFSET(ProcessBlock, knobValues, 32, 40);
MARVANE_OFFSET(ProcessBlock, controlValues, 80, 136);
MARVANE_OFFSET(ProcessBlock, reserved1, 208, 264);
MARVANE_OFFSET(ProcessBlock, filterState, 212, 268);
MARVANE_OFFSET(ProcessBlock, privateState, 536, 592);
MARVANE_OFFSET(ProcessBlock, frequencyTable, 540, 600);
/* f64 state that effects keep at filterState + 132 must stay 8-aligned */
MARVANE_STATIC_ASSERT((offsetof(ProcessBlock, filterState) + 132) % 8 == 0, "filter state alignment");

MARVANE_SIZE(AudioBlock, 24, 32);
MARVANE_OFFSET(AudioBlock, frames, 4, 8);
MARVANE_OFFSET(AudioBlock, rate, 8, 12);
MARVANE_OFFSET(AudioBlock, channels, 12, 16);
MARVANE_OFFSET(AudioBlock, bits, 16, 20);
MARVANE_OFFSET(AudioBlock, mode, 20, 24);

MARVANE_SIZE(EffectRecord, 264, 432);
MARVANE_OFFSET(EffectRecord, controls, 32, 32);
MARVANE_OFFSET(EffectRecord, realTime, 36, 40);
MARVANE_OFFSET(EffectRecord, stateBytes, 52, 56);
MARVANE_OFFSET(EffectRecord, dropOnClose, 76, 80);
MARVANE_OFFSET(EffectRecord, open, 80, 88);
MARVANE_OFFSET(EffectRecord, process, 96, 120);
MARVANE_OFFSET(EffectRecord, onRegistered, 124, 176);
MARVANE_OFFSET(EffectRecord, viewStart, 128, 184);
MARVANE_OFFSET(EffectRecord, viewEnd, 136, 192);
MARVANE_OFFSET(EffectRecord, panelWidth, 144, 200);
MARVANE_OFFSET(EffectRecord, panelPixels, 152, 208);
MARVANE_OFFSET(EffectRecord, object, 156, 216);
MARVANE_OFFSET(EffectRecord, addSampleFromData, 160, 224);
MARVANE_OFFSET(EffectRecord, createMemorySample, 228, 360);
MARVANE_OFFSET(EffectRecord, stateBuffer, 232, 368);
MARVANE_OFFSET(EffectRecord, module, 236, 376);
MARVANE_OFFSET(EffectRecord, currentMajorPlugin, 240, 384);
MARVANE_OFFSET(EffectRecord, unlockUi, 256, 416);
MARVANE_OFFSET(EffectRecord, reserved, 260, 424);

MARVANE_SIZE(HostServiceTable, 320, 640);
MARVANE_OFFSET(HostServiceTable, deleteArea, 40, 80);
MARVANE_OFFSET(HostServiceTable, drawTempoGrid, 80, 160);
MARVANE_OFFSET(HostServiceTable, deselectBox, 120, 240);
MARVANE_OFFSET(HostServiceTable, setBoxPitch, 160, 320);
MARVANE_OFFSET(HostServiceTable, buildTrackOnoffButtons, 200, 400);
MARVANE_OFFSET(HostServiceTable, isSampleIndexing, 240, 480);
MARVANE_OFFSET(HostServiceTable, playFollow, 280, 560);
MARVANE_OFFSET(HostServiceTable, runEffectInstance, 312, 624);
MARVANE_OFFSET(HostServiceTable, drawSkinBevel, 316, 632);

MARVANE_SIZE(MajorPluginRecord, 560, 1000);
MARVANE_OFFSET(MajorPluginRecord, init, 32, 32);
MARVANE_OFFSET(MajorPluginRecord, mouseMain, 60, 88);
MARVANE_OFFSET(MajorPluginRecord, onCommand, 88, 144);
MARVANE_OFFSET(MajorPluginRecord, songLength, 104, 176);
MARVANE_OFFSET(MajorPluginRecord, processChain, 136, 240);
MARVANE_OFFSET(MajorPluginRecord, wantsSong, 140, 248);
MARVANE_OFFSET(MajorPluginRecord, tempoGridInPanel, 152, 260);
MARVANE_OFFSET(MajorPluginRecord, host, 156, 264);
MARVANE_OFFSET(MajorPluginRecord, mainRect, 476, 904);
MARVANE_OFFSET(MajorPluginRecord, mainWidth, 492, 920);
MARVANE_OFFSET(MajorPluginRecord, overviewRect, 500, 928);
MARVANE_OFFSET(MajorPluginRecord, rulerRect, 524, 952);
MARVANE_OFFSET(MajorPluginRecord, rulerHeight, 544, 972);
MARVANE_OFFSET(MajorPluginRecord, registered, 548, 976);
MARVANE_OFFSET(MajorPluginRecord, song, 552, 984);
MARVANE_OFFSET(MajorPluginRecord, module, 556, 992);

MARVANE_SIZE(EffectInstance, 1176, 1448);
MARVANE_OFFSET(EffectInstance, reserved0, 4, 4);
MARVANE_OFFSET(EffectInstance, envelopes, 8, 8);
MARVANE_OFFSET(EffectInstance, knobControls, 296, 392);
MARVANE_OFFSET(EffectInstance, knobRanges, 344, 488);
MARVANE_OFFSET(EffectInstance, values, 440, 584);
MARVANE_OFFSET(EffectInstance, currentPoint, 568, 712);
MARVANE_OFFSET(EffectInstance, effect, 616, 808);
MARVANE_OFFSET(EffectInstance, next, 620, 816);
MARVANE_OFFSET(EffectInstance, block, 624, 824);
MARVANE_OFFSET(EffectInstance, privateState, 1168, 1432);
MARVANE_OFFSET(EffectInstance, reserved1, 1172, 1440);

#undef MARVANE_OFFSET
#undef MARVANE_SIZE

#ifdef __cplusplus
}
#endif

#endif /* MARVANE_PLUGIN_INTERFACE_H */
