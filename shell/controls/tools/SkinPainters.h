#pragma once
// The pictures of the default skin: knobs, buttons, toggles, rows, slider
// parts, LED digits, meter segments, plates and panels, each drawn into a
// Canvas at a given place. One palette: dark graphite chassis and displays,
// light brushed plates where the program writes dark text, amber accent.

#include "shell/controls/tools/SkinCanvas.h"

#include <string>

namespace skingen {

namespace palette {
inline const Colour chassisTop = hex(0x2B2E34);
inline const Colour chassisBottom = hex(0x1E2024);
inline const Colour display = hex(0x0E1012);
inline const Colour outline = hex(0x08090B);
inline const Colour label = hex(0xC9CDD3);
inline const Colour labelDim = hex(0x7F858E);
inline const Colour labelBright = hex(0xFFFFFF);
inline const Colour accent = hex(0xFF9F2E);
inline const Colour accentBright = hex(0xFFC46E);
inline const Colour accentDim = hex(0x3A2710);
inline const Colour plateTop = hex(0xD0D3D7);
inline const Colour plateBottom = hex(0xB0B4BA);
inline const Colour lcdText = hex(0xFFB454);
inline const Colour white = hex(0xFFFFFF);
inline const Colour black = hex(0x000000);
}  // namespace palette

// How a button picture looks.
enum class Look { rest, pressed, hover };

enum class Icon { none, play, stop, loop, up, down, lock, unlock, plus, minus, cross, minimise, fullscreen, menu };

struct Face {
    std::string text;
    Icon icon = Icon::none;
    Font font = Font::regular;
    bool led = false;  // a small indicator at the left edge
};

// Raised rounded face, opaque inside its outline.
void paintButton(Canvas& canvas, const Box& box, Look look, bool lit, const Face& face);
// A knob picture at value fraction 0..1 (pointer from -135 to +135 degrees).
void paintKnob(Canvas& canvas, float x, float y, float size, float fraction);
// Tick marks around a knob, drawn on the window background.
void paintKnobScale(Canvas& canvas, float cx, float cy, float inner, float outer, int ticks);

// Rows of the tray and the browser (100 x 16 in this skin).
enum class RowKind { tray, file, folder, parent };
void paintRow(Canvas& canvas, const Box& box, RowKind kind, bool highlighted);

// Slider parts: arrows point in a direction, thumb pieces are ends or bodies.
enum class Direction { left, right, up, down };
void paintArrow(Canvas& canvas, const Box& box, Direction direction, bool pressed);
enum class ThumbPiece { start, body, end, whole };
void paintThumb(Canvas& canvas, const Box& box, bool horizontal, ThumbPiece piece, bool pressed);
// A recessed track for a slider or a scroll bar.
void paintGroove(Canvas& canvas, const Box& box);

// One seven-segment digit (digit -1 is blank: all segments unlit).
void paintLedDigit(Canvas& canvas, const Box& box, int digit);
// One meter segment; index 0 is the top (hottest) one.
void paintMeterSegment(Canvas& canvas, const Box& box, int index, bool lit);

// Surfaces.
void paintChassis(Canvas& canvas, const Box& box);
void paintDisplay(Canvas& canvas, const Box& box, float radius = 2.0f);
// A light brushed plate with bevelled edges (dark text reads on it).
void paintPlate(Canvas& canvas, const Box& box, float radius = 0.0f, bool sunken = false);
// Bevel frame around a recessed box (drawn outside it).
void paintBezel(Canvas& canvas, const Box& box, float radius = 3.0f);
void paintScrew(Canvas& canvas, float cx, float cy);

// The tray divider bar.
void paintDivider(Canvas& canvas, const Box& box, bool highlighted);
// The tray and browser check cell (LoopMaker cells and effect check buttons).
void paintCell(Canvas& canvas, const Box& box, Look look, bool lit);
// A small toggle switch with a lit position.
void paintSwitch(Canvas& canvas, const Box& box, Look look, bool on);
// A track button (select or on/off).
void paintTrackButton(Canvas& canvas, const Box& box, bool select, Look look, bool lit);

}  // namespace skingen
