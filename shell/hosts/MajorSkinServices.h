#pragma once
// The skin's own drawing lent to major plug-ins: host services 13 (text in
// the skin font), 14 (that text's rectangle), 16 (a rectangle of the skin
// image through its mask), 48 (the in-place value editor) and 79 (the bevel
// face that buttons of a plug-in take as their custom paint). They travel as
// HostFn; a plug-in casts each slot to the signature below. A device context
// is the `hdc` its paint callbacks receive (a ui::Surface on this build).
//
// Threads: the plug-in's paint and command code, under the UI lock; 48
// releases the lock around the opening (it waits for the UI thread), and
// its commit function runs later on the UI thread without the lock.

#include "engine/plugins/PluginInterface.h"

#include <cstdint>

extern "C" {
// 13: the pen starts at (clip left + offset, clip top); clipped to clip.
typedef void (*HostDrawSkinTextFn)(void* dc, const char* text, const PluginRect* clip, int32_t offset);
// 14: right = left + the text's width, bottom = top + the capitals' height.
typedef void (*HostSkinTextRectFn)(const char* text, PluginRect* rect);
// 16: the skin picture at (sourceX, sourceY) drawn at (x, y), width x height.
typedef void (*HostDrawSkinImageFn)(void* dc, int32_t x, int32_t y, int32_t width, int32_t height,
                                    int32_t sourceX, int32_t sourceY, int32_t blend);
// 48: the value (kind 1 int32, 2 float, 3 double) typed over the rectangle;
// commit receives it when the user confirms.
typedef void (*HostEditCommitFn)(double value);
typedef void (*HostEditValueFn)(HostEditCommitFn commit, const void* value, int32_t kind, const PluginRect* rect);
}

// Points slots 13, 14, 16, 48 and 79 of the table at the skin's services.
void fillSkinHostServices(HostServiceTable& table);

// What a major plug-in hung on the skin (controls of group 6, areas of state
// 6) goes when another one becomes current. UI thread, under the UI lock.
void removeMajorPluginItems();
// The Open control is usable exactly when the current major plug-in opens
// songs through the open dialog. UI thread, under the UI lock.
void showMajorPluginOpen(const MajorPluginRecord& current);
