#pragma once
// The drawing primitives lent to major plug-ins: host services 12
// (drawLedNumber), 17 (drawLine), 18 (fillRectColor), 19 (drawDottedRect)
// and 20 (drawTempoGrid) of the HostServiceTable. They travel as HostFn; a
// plug-in casts each slot to the signature below before calling it. A
// device context is the `hdc` its paint callbacks receive (a ui::Surface on
// this build); services 12 and 18 take null for the skin image.
//
// Threads: the plug-in's paint code, on the UI thread under the UI lock.

#include "engine/plugins/PluginInterface.h"

#include <cstdint>

extern "C" {
// 12: the value in LED digits in a SkinArea (`target`).
typedef void (*HostDrawLedNumberFn)(void* dc, void* target, uint32_t value);
// 17: a line covering its start point, not its end point.
typedef void (*HostDrawLineFn)(void* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// 18: a filled rectangle (colour 0x00BBGGRR).
typedef void (*HostFillRectColorFn)(void* dc, const PluginRect* rect, uint32_t colour);
// 19: the dotted outline, clipped to the columns [left, right).
typedef void (*HostDrawDottedRectFn)(void* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                                     int32_t right, int8_t phase);
// 20: the current song's beat lines over a TimelineView (`view`); grid 0.0 takes the song's.
typedef void (*HostDrawTempoGridFn)(void* dc, void* view, int32_t top, int32_t bottom, double grid);
}

// Points slots 12 and 17 to 20 of the table at the drawing primitives.
void fillDrawingHostServices(HostServiceTable& table);
