#pragma once
// The name written on a labelled control (tray and browser rows, the dragged
// row, plug-in controls): one line in the window's text face and its dark
// text colour, over the control's picture. A centred name too wide for its
// control is written a size or three smaller before it is cut.
//
// Threads: UI thread (painting), under the UI lock. The face is made on
// first use and kept for the run (each size).

#include <cstdint>

struct PixelView;
struct SkinControl;

// `picture` is the picture shown (from 1): the text sits one pixel lower
// and to the right on pictures 1 and 4.
void drawControlLabel(PixelView& dest, const SkinControl& control, std::int32_t picture);
