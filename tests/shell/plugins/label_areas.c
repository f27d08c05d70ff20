/* An effect whose panel is custom areas and labels, as a plug-in library
 * builds them: the first area returns the text label lists the host must
 * print and free (the list is chosen by the area's `value`: single labels
 * cut at the area's edges, circular lists, a list longer than the host
 * prints); the other controls are placed by the test over the envelope
 * panel, the song title and the track area, to see what is painted last. */
#include "engine/plugins/PluginInterface.h"
#include "TestPlugin.h"

#include <stdlib.h>
#include <string.h>

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 1;

enum {
    AREA_WIDTH = 100,
    AREA_HEIGHT = 30,
    LONG_LIST = 1500,
    OVER_SIZE = 20
};

/* Colours 0x00BBGGRR the areas fill themselves with. */
#define LIST_FILL 0x00604020u
#define OVER_FILL 0x0000C0E0u

enum {
    C_LIST,
    C_OVER_ENVELOPES,
    C_OVER_TITLE,
    C_OVER_TRACKS,
    C_READOUT,
    C_LABEL,
    C_COUNT
};

static ControlRecord controls[C_COUNT];

static TextLabel* makeLabel(const char* text, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            TextLabel* next)
{
    TextLabel* label = (TextLabel*)calloc(1, sizeof *label);
    if (label == NULL)
        return next;
    strncpy(label->text, text, sizeof label->text - 1);
    label->left = left;
    label->top = top;
    label->right = right;
    label->bottom = bottom;
    label->next = next;
    return label;
}

static void fill(uint32_t* pixels, int32_t width, int32_t height, uint32_t colour)
{
    int32_t i;
    for (i = 0; i < width * height; ++i)
        pixels[i] = colour;
}

static TextLabel* drawList(uint32_t* pixels)
{
    TextLabel* a;
    TextLabel* b;
    TextLabel* c;
    int i;
    fill(pixels, AREA_WIDTH, AREA_HEIGHT, LIST_FILL);
    switch ((int)controls[C_LIST].value) {
    case 0: return makeLabel("Top", 4, -10, 96, 8, NULL);     /* starts above the area */
    case 1: return makeLabel("Low", 4, 22, 96, 40, NULL);     /* ends below it */
    case 2: return makeLabel("Mid", 4, 5, 96, 25, NULL);      /* inside */
    case 3: return makeLabel("WWWWWWWWWWWW", -60, 5, 160, 25, NULL); /* wider on both sides */
    case 4: return makeLabel("Gone", 200, 5, 300, 25, NULL);  /* wholly outside */
    case 10: /* a ring of three */
        c = makeLabel("C", 4, 20, 96, 30, NULL);
        b = makeLabel("B", 4, 10, 96, 20, c);
        a = makeLabel("A", 4, 0, 96, 10, b);
        c->next = a;
        return a;
    case 11: /* a tail running into a ring */
        c = makeLabel("C", 4, 20, 96, 30, NULL);
        b = makeLabel("B", 4, 10, 96, 20, c);
        a = makeLabel("A", 4, 0, 96, 10, b);
        c->next = b;
        return a;
    case 12: /* one node pointing at itself */
        a = makeLabel("A", 4, 0, 96, 10, NULL);
        a->next = a;
        return a;
    case 13: /* longer than any list the host prints */
        a = NULL;
        for (i = 0; i < LONG_LIST; ++i)
            a = makeLabel("n", 4, 0, 96, 10, a);
        return a;
    default: return NULL;
    }
}

static TextLabel* drawOver(uint32_t* pixels)
{
    fill(pixels, OVER_SIZE, OVER_SIZE, OVER_FILL);
    return NULL;
}

MARVANE_PLUGIN_EXPORT int32_t initEffect1(EffectRecord* r)
{
    int i;
    testSetName(r->name, "Label Areas");
    testControl(&controls[C_LIST], "list", CONTROL_CUSTOM_AREA, 0.0f, 0.0f, 0.0f, NULL);
    controls[C_LIST].x = 20;
    controls[C_LIST].y = 10;
    controls[C_LIST].width = AREA_WIDTH;
    controls[C_LIST].height = AREA_HEIGHT;
    controls[C_LIST].drawArea = drawList;
    for (i = C_OVER_ENVELOPES; i <= C_OVER_TRACKS; ++i) {
        testControl(&controls[i], "over", CONTROL_CUSTOM_AREA, 0.0f, 0.0f, 0.0f, NULL);
        controls[i].width = OVER_SIZE;
        controls[i].height = OVER_SIZE;
        controls[i].drawArea = drawOver;
    }
    /* Places over the other views are set by the test; these are off-panel. */
    testControl(&controls[C_READOUT], "", CONTROL_READOUT, 0.0f, 100.0f, 88.0f, NULL);
    controls[C_READOUT].readoutMode = 1;
    testControl(&controls[C_LABEL], "Label", CONTROL_LABEL, 0.0f, 0.0f, 0.0f, NULL);
    controls[C_LABEL].width = 40;
    controls[C_LABEL].height = 12;
    for (i = 0; i + 1 < C_COUNT; ++i)
        controls[i].next = &controls[i + 1];
    r->controls = &controls[0];
    r->realTime = 0;
    return 1;
}
