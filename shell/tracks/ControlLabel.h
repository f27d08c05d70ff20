#pragma once
// The name written on a labelled control (tray and browser rows, the dragged
// row, plug-in controls): one line in the window's text font and its dark
// text colour, over the control's picture, cut at the control's edges.
//
// Threads: UI thread (painting), under the UI lock.

#include <cstdint>

struct PixelView;
struct SkinControl;

// `picture` is the picture shown (from 1): the text sits one pixel lower
// and to the right on pictures 1 and 4.
void drawControlLabel(PixelView& dest, const SkinControl& control, std::int32_t picture);
