// Draws the default skin "Kivo.png" from the skin tables: the window part
// (upper 800 x 600) and, below it, every picture the control table, the area
// table and the glyph table name. Run by the build:
//   make_default_skin <output.png>
// Everything is drawn here with our own shapes and pixel fonts.

#include "platform/PngImage.h"
#include "shell/controls/SkinTables.h"
#include "shell/controls/tools/SkinCanvas.h"
#include "shell/controls/tools/SkinPainters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace skingen;

namespace {

// Looks up an area's rectangle in the skin tables, moved right by shiftX pixels. An unknown id is
// reported on stderr and gives an empty box, and the run goes on, so a wrong id shows up as a
// message and not as a failed exit code.
Box areaBox(std::int32_t id, std::int32_t shiftX = 0) {
    const SkinAreaDesc* a = findSkinAreaDesc(id);
    if (a == nullptr) {
        std::fprintf(stderr, "make_default_skin: no area %d\n", id);
        return {0, 0, 0, 0};
    }
    return {static_cast<float>(a->x + shiftX), static_cast<float>(a->y), static_cast<float>(a->width),
            static_cast<float>(a->height)};
}

// The pressed picture lies one area width to the right of the resting one, which is where
// Slider::draw takes a pressed part from. For an unknown id the shift is 0 and areaBox prints the
// message.
Box pressedBox(std::int32_t id) {
    const SkinAreaDesc* a = findSkinAreaDesc(id);
    return areaBox(id, a != nullptr ? a->width : 0);
}

// ---- Control pictures -------------------------------------------------------

struct ButtonDesign {
    Face face;
    Face litFace;  // the face of pictures 2 and 3 of a toggle
};

// Maps a control id to its caption and icon. The second face is read just for pictures 2 and 3 of
// a control with four frames, so the other controls can leave it empty. An id that is not listed
// gets a blank face.
ButtonDesign design(std::int32_t id) {
    auto text = [](const char* t) { return Face{t, Icon::none, Font::regular, false}; };
    auto icon = [](Icon i, const char* t = "") { return Face{t, i, Font::regular, false}; };
    auto mini = [](const char* t, Icon i = Icon::none, bool led = false) { return Face{t, i, Font::mini, led}; };
    switch (id) {
    case 1: return {icon(Icon::play, "PLAY"), icon(Icon::play, "PLAY")};
    case 2: return {icon(Icon::stop, "STOP"), {}};
    case 4: return {icon(Icon::loop, "LOOP"), icon(Icon::loop, "LOOP")};
    // This toggle shows its state by changing the word, so paintControlPicture leaves it unlit in
    // pictures 2 and 3.
    case 5: return {text("MOVE"), text("ZOOM")};
    case 9: return {text("NEW"), {}};
    case 10: return {text("OPEN"), {}};
    case 11: return {text("SAVE"), {}};
    case 12: return {text("SAVE AS"), {}};
    case 14: return {text("ERASE"), {}};
    case 15: return {icon(Icon::down, "PITCH"), {}};
    case 16: return {icon(Icon::up, "PITCH"), {}};
    case 17: return {icon(Icon::minimise), {}};
    case 20: return {icon(Icon::cross), {}};
    case 21: return {icon(Icon::fullscreen), {}};
    case 22: return {text("COPY"), {}};
    case 23: return {text("PASTE"), {}};
    case 24: return {text("OPTIONS"), {}};
    case 25: return {icon(Icon::play), icon(Icon::play)};
    case 26: return {icon(Icon::stop), {}};
    case 27: return {icon(Icon::loop), icon(Icon::loop)};
    case 28: return {mini("ADD"), {}};
    case 29: return {mini("DEL"), {}};
    case 30: return {mini("ON", Icon::none, true), mini("ON", Icon::none, true)};
    case 42: return {icon(Icon::menu), {}};
    case 43:
    case 45: return {icon(Icon::plus), {}};
    case 44:
    case 46: return {icon(Icon::minus), {}};
    case 48: return {text("EDITOR"), {}};
    case 49: return {mini("FX CHAIN"), {}};
    case 50: return {icon(Icon::unlock), icon(Icon::lock)};
    case 52: return {text("UNDO"), {}};
    case 53: return {text("REDO"), {}};
    default: return {text(""), {}};
    }
}

// The engine-name button: our name in the accent colour.
void paintNameButton(Canvas& c, const Box& b, Look look) {
    // The empty face makes paintButton supply the button alone; the mark and the name are then
    // drawn over it. Both move one pixel right and down when pressed.
    paintButton(c, b, look, false, Face{});
    const std::string name = "MARVANE";
    const float shift = look == Look::pressed ? 1.0f : 0.0f;
    const Box text{b.x + shift + 4, b.y + shift, b.w - 4, b.h};
    // A small waveform mark before the name.
    const float mx = b.x + 8.5f + shift;
    const float my = b.y + 6.5f + shift;
    const float heights[5] = {1.5f, 3.5f, 2.5f, 4.0f, 2.0f};
    // Five upright strokes, two pixels apart and centred on my, each reaching its height above and
    // below that line.
    for (int i = 0; i < 5; ++i) {
        c.line(mx + static_cast<float>(i) * 2, my - heights[i], mx + static_cast<float>(i) * 2, my + heights[i], 1.0f,
               palette::accent, 0.9f);
    }
    // The dark copy goes first and one pixel lower, so that the accent-coloured name lies on top
    // of its own shadow.
    drawTextCentred(c, Font::regular, {text.x, text.y + 1, text.w, text.h}, name, palette::black, 0.5f, 2);
    drawTextCentred(c, Font::regular, text, name, look == Look::hover ? palette::accentBright : palette::accent, 1.0f, 2);
}

// Picture k of a table control at its place in the strip.
void paintControlPicture(Canvas& c, const SkinControlDesc& control, std::int32_t k, const Box& b) {
    const ButtonDesign d = design(control.id);
    switch (control.type) {
    case SKIN_CONTROL_KNOB: break;  // knobs are drawn per place, below
    case SKIN_CONTROL_DIVIDER: paintDivider(c, b, k != 0); break;
    // A small control has one resting picture; any later one is drawn both pressed and lit.
    case SKIN_CONTROL_SMALL: paintButton(c, b, k == 0 ? Look::rest : Look::pressed, k != 0, d.face); break;
    case SKIN_CONTROL_BUTTON:
        if (control.id == 51) {
            paintNameButton(c, b, k == 0 ? Look::rest : (k == 1 ? Look::pressed : Look::hover));
        } else if (control.frames == 4) {
            // The order of a toggle's pictures: off, off pressed, on, on pressed, hover. The hover
            // picture is the fifth although frames is 4, so k runs up to states - 1 and must stay
            // below 5.
            static const Look looks[5] = {Look::rest, Look::pressed, Look::rest, Look::pressed, Look::hover};
            const bool lit = k == 2 || k == 3;
            paintButton(c, b, looks[k], lit && control.id != 5, lit ? d.litFace : d.face);
        } else {
            static const Look looks[3] = {Look::rest, Look::pressed, Look::hover};
            // A plain button has rest, pressed and hover; the clamp lets any further picture
            // repeat the hover look instead of reading past the array.
            paintButton(c, b, looks[std::min(k, 2)], false, d.face);
        }
        break;
    default: break;
    }
}

// Paints each table control's pictures where skinFramePosition puts them. That function counts
// pictures from 1, while the painters and initialFrame count from 0, hence the n - 1 below. Each
// place is cleared first, because the window painting has already run on the same canvas.
void paintControlStrips(Canvas& c) {
    for (const SkinControlDesc& control : SKIN_CONTROL_TABLE) {
        // Knobs are grouped by place before anything is drawn. Painting picture by picture would
        // let the last one on a shared place overwrite the others.
        if (control.type == SKIN_CONTROL_KNOB) {
            // Pictures that share a place (the row ends) show their mean value.
            std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::int32_t>> places;
            for (std::int32_t n = 1; n <= control.states; ++n) {
                const SkinPoint p = skinFramePosition(control, n);
                places[{p.x, p.y}].push_back(n - 1);
            }
            for (const auto& [place, pictures] : places) {
                float sum = 0;
                for (std::int32_t k : pictures) {
                    // Turns the picture number into a knob value that is 0 at initialFrame,
                    // negative below it and nearing 1 towards frames. With frames 40 and
                    // initialFrame 20, picture 0 gives -1 and picture 30 gives 0.5; if 30 and 31
                    // share a place, it shows (0.5 + 0.55) / 2 = 0.525. The two table fields must
                    // differ, or the divisor is zero.
                    sum += static_cast<float>(k - control.initialFrame) /
                           static_cast<float>(control.frames - control.initialFrame);
                }
                c.clear(place.first, place.second, control.frameWidth, control.frameHeight);
                paintKnob(c, static_cast<float>(place.first), static_cast<float>(place.second),
                          static_cast<float>(control.frameWidth), sum / static_cast<float>(pictures.size()));
            }
            continue;
        }
        for (std::int32_t n = 1; n <= control.states; ++n) {
            const SkinPoint p = skinFramePosition(control, n);
            c.clear(p.x, p.y, control.frameWidth, control.frameHeight);
            paintControlPicture(c, control, n - 1,
                                {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(control.frameWidth),
                                 static_cast<float>(control.frameHeight)});
        }
    }
}

// ---- Pictures named by areas ----------------------------------------------

void paintGlyphRows(Canvas& c) {
    // The whole glyph areas are blackened before any character is drawn, so the pixels around and
    // between the characters stay black. Filling later would wipe the characters out.
    for (std::int32_t id : {17, 18, 15, 41}) {
        const Box a = areaBox(id);
        c.fill(static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y), static_cast<std::int32_t>(a.w),
               static_cast<std::int32_t>(a.h), solid(palette::black));
    }
    // A picture is identified by its area and its offset in that area; the first table row to name
    // a pair decides what is drawn there.
    std::set<std::pair<std::uint32_t, std::uint16_t>> drawn;
    for (const SkinGlyph& g : SKIN_GLYPH_TABLE) {
        // Rows that share a picture (the brackets) keep the first design.
        if (!drawn.insert({g.areaId, g.offsetX}).second) {
            continue;
        }
        const Box a = areaBox(static_cast<std::int32_t>(g.areaId));
        const PixelGlyph& design = glyph5x7(g.character);
        const std::int32_t x0 = static_cast<std::int32_t>(a.x) + g.offsetX;
        const std::int32_t y0 = static_cast<std::int32_t>(a.y);
        // Both loops stop at the smaller of the table's cell and the pixel font's design. A design
        // larger than its cell is cut off and cannot run into the next character; a smaller one
        // leaves black around it.
        for (std::int32_t row = 0; row < g.height && row < static_cast<std::int32_t>(design.rows.size()); ++row) {
            for (std::int32_t col = 0; col < g.width && col < design.width; ++col) {
                if (design.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == '#') {
                    c.set(x0 + col, y0 + row, palette::lcdText, 1.0f);
                }
            }
        }
    }
}

void paintSliderParts(Canvas& c) {
    // Two passes over the same ids: the resting pictures at the areas themselves, then the pressed
    // ones a width further right. A new slider part needs its line once, but room for both
    // pictures in the skin.
    for (bool pressed : {false, true}) {
        auto at = [&](std::int32_t id) { return pressed ? pressedBox(id) : areaBox(id); };
        paintArrow(c, at(50), Direction::left, pressed);
        paintArrow(c, at(51), Direction::right, pressed);
        paintArrow(c, at(52), Direction::up, pressed);
        paintArrow(c, at(53), Direction::down, pressed);
        paintThumb(c, at(54), true, ThumbPiece::start, pressed);
        paintThumb(c, at(55), true, ThumbPiece::end, pressed);
        paintThumb(c, at(56), false, ThumbPiece::start, pressed);
        paintThumb(c, at(57), false, ThumbPiece::end, pressed);
        paintThumb(c, at(58), true, ThumbPiece::body, pressed);
        paintThumb(c, at(59), false, ThumbPiece::body, pressed);
        paintThumb(c, at(63), false, ThumbPiece::whole, pressed);
    }
}

void paintRows(Canvas& c) {
    // Each kind of row gets two pictures side by side, the plain one at its area and the
    // highlighted one a width to the right.
    const std::pair<std::int32_t, RowKind> rows[] = {
        {37, RowKind::folder}, {38, RowKind::parent}, {39, RowKind::file}, {40, RowKind::tray}};
    for (const auto& [id, kind] : rows) {
        paintRow(c, areaBox(id), kind, false);
        paintRow(c, pressedBox(id), kind, true);
    }
}

void paintTrackButtons(Canvas& c) {
    static const Look looks[5] = {Look::rest, Look::pressed, Look::rest, Look::pressed, Look::hover};
    // Five pictures for each of the two buttons, set 25 pixels apart. The step and the cleared 25
    // x 10 block are fixed here, while the painted size comes from the table, so a change to areas
    // 28 or 29 must be made in both places.
    for (std::int32_t k = 0; k < 5; ++k) {
        const Box select = areaBox(28, k * 25);
        const Box onoff = areaBox(29, k * 25);
        c.clear(static_cast<std::int32_t>(select.x), static_cast<std::int32_t>(select.y), 25, 10);
        c.clear(static_cast<std::int32_t>(onoff.x), static_cast<std::int32_t>(onoff.y), 25, 10);
        // The select button is lit in its on pictures, 2 and 3. The button below works the other
        // way round and is dark in those two.
        paintTrackButton(c, select, true, looks[k], k == 2 || k == 3);
        // Picture 0 is a track that plays, picture 2 a muted one.
        paintTrackButton(c, onoff, false, looks[k], k == 0 || k == 1 || k == 4);
    }
}

void paintLedDigits(Canvas& c) {
    const Box a = areaBox(4);
    // The strip is divided into 11 equal cells of whole pixels: a width of 99 gives 9 each, and
    // any remainder stays unused at the right end.
    const float w = std::floor(a.w / 11);
    for (int picture = 0; picture < 11; ++picture) {
        // Picture 0 is painted with the value -1 and pictures 1 to 10 with the digits 0 to 9, so
        // digit d is found in cell d + 1.
        paintLedDigit(c, {a.x + w * static_cast<float>(picture), a.y, w, a.h}, picture - 1);
    }
}

void paintMeterStrip(Canvas& c) {
    const Box a = areaBox(83);
    const float w = std::floor(a.w / 9);
    for (int i = 0; i < 9; ++i) {
        // Segment i goes into cell i from the left. copyIntoWindow paints the same nine segments
        // in the window, but with the last argument false.
        paintMeterSegment(c, {a.x + w * static_cast<float>(i), a.y, w, a.h}, i, true);
    }
}

// Paints the effect panel's pictures at their own areas. It has to run before copyIntoWindow,
// which copies the finished control plate into the window.
void paintEffectParts(Canvas& c) {
    // The effect control plate, also the window's background under area 8.
    const Box plate = areaBox(14);
    paintPlate(c, plate);
    for (float sx : {plate.x + 5, plate.x + plate.w - 5}) {
        for (float sy : {plate.y + 5, plate.y + plate.h - 5}) {
            paintScrew(c, sx, sy);
        }
    }
    // Picker list and its scroll bar background.
    const Box list = areaBox(22);
    paintPlate(c, list);
    // Separators for rows 13 pixels high inside a border of one pixel: the first lies 14 below the
    // list's top, the next at 27, and the loop ends before the bottom border.
    for (float y = list.y + 1 + 13; y < list.y + list.h - 1; y += 13) {
        c.line(list.x + 2, y + 0.5f, list.x + list.w - 2, y + 0.5f, 1, hex(0x8A8F96), 0.35f);
    }
    const Box pickerBar = areaBox(26);
    c.fill(static_cast<std::int32_t>(pickerBar.x), static_cast<std::int32_t>(pickerBar.y),
           static_cast<std::int32_t>(pickerBar.w), static_cast<std::int32_t>(pickerBar.h), solid(hex(0xA3A7AD)));
    paintGroove(c, {pickerBar.x + 1, pickerBar.y + 1, pickerBar.w - 2, pickerBar.h - 2});
    // A value field: a slot on the plate, and its handle.
    const Box field = areaBox(9);
    paintPlate(c, field);
    paintGroove(c, {field.x + 1, field.y + 3, field.w - 2, field.h - 6});
    const Box handle = areaBox(10);
    // The size is written out here and in the clears of the check cells and the switch further
    // down. It has to match the table's area, otherwise old pixels remain or a neighbour is cut.
    c.clear(static_cast<std::int32_t>(handle.x), static_cast<std::int32_t>(handle.y), 15, 11);
    paintThumb(c, handle, true, ThumbPiece::whole, false);
    // Readout window: black where the value is written.
    const Box readout = areaBox(12);
    paintPlate(c, readout);
    // Two nested shapes, inset by one and two pixels: the grey one stays visible as a thin frame
    // around the black window.
    c.roundRect({readout.x + 1, readout.y + 1, readout.w - 2, readout.h - 2}, 2, solid(hex(0x3E4248)));
    c.roundRect({readout.x + 2, readout.y + 2, readout.w - 4, readout.h - 4}, 1.5f, solid(palette::black));
    // Check cells: rest, pressed (lit), hover.
    const Box cell = areaBox(13);
    const Look cellLooks[3] = {Look::rest, Look::pressed, Look::hover};
    for (int k = 0; k < 3; ++k) {
        const Box b{cell.x + cell.w * static_cast<float>(k), cell.y, cell.w, cell.h};
        c.clear(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), 13, 13);
        // The pressed picture of a check cell is also its lit one, so three pictures are enough
        // here.
        paintCell(c, b, cellLooks[k], k == 1);
    }
    // Switch: off, off pressed, on, on pressed, hover.
    const Box sw = areaBox(30);
    const Look swLooks[5] = {Look::rest, Look::pressed, Look::rest, Look::pressed, Look::hover};
    for (int k = 0; k < 5; ++k) {
        const Box b{sw.x + sw.w * static_cast<float>(k), sw.y, sw.w, sw.h};
        c.clear(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), 28, 13);
        // Pictures 2 and 3 are the switch turned on; the hover picture is drawn in the off state.
        paintSwitch(c, b, swLooks[k], k == 2 || k == 3);
    }
    // Row tag plates: rest and lit.
    const Box tag = areaBox(31);
    paintPlate(c, tag, 3.0f);
    // The lit plate follows directly to the right of the resting one and has the same size.
    const Box lit{tag.x + tag.w, tag.y, tag.w, tag.h};
    c.roundRect(lit, 3.0f, vertical(lit.y, lit.y + lit.h, hex(0xFFD39A), hex(0xF0A850)));
    c.line(lit.x + 3, lit.y + 0.5f, lit.x + lit.w - 3, lit.y + 0.5f, 1, palette::white, 0.6f);
    // The push-button column, stretched over a button: rest, pressed, hover.
    const Box column = areaBox(19);
    // Top and bottom colours of each state. Rest and hover run from light to dark; pressed runs
    // from dark to light, which makes the button look sunk.
    const std::pair<Colour, Colour> shades[3] = {{hex(0xD3D6DA), hex(0xA8ACB2)},
                                                 {hex(0xA2A6AC), hex(0xC4C7CB)},
                                                 {hex(0xE4E6E9), hex(0xBBBFC4)}};
    for (int k = 0; k < 3; ++k) {
        // Each state is a column 3 pixels wide, so the states start at offsets 0, 3 and 6 from the
        // area's left edge.
        c.fill(static_cast<std::int32_t>(column.x) + 3 * k, static_cast<std::int32_t>(column.y), 3,
               static_cast<std::int32_t>(column.h), vertical(column.y, column.y + column.h, shades[k].first,
                                                             shades[k].second));
    }
}

// ---- The window -------------------------------------------------------------

void caption(Canvas& c, float centreX, float y, const std::string& text) {
    // The text is measured first and its start rounded down to a whole pixel, which suits a pixel
    // font: centre 39 and width 35 give 21.5, so it starts at 21. The shadow, one pixel lower,
    // must be drawn before the text.
    const float w = static_cast<float>(textWidth(Font::regular, text, 1));
    drawText(c, Font::regular, std::floor(centreX - w / 2), y + 1, text, palette::black, 0.6f, 1);
    drawText(c, Font::regular, std::floor(centreX - w / 2), y, text, palette::labelDim, 1.0f, 1);
}

void engrave(Canvas& c, float x, float y0, float y1) {
    // A dark line with a faint light one directly to its right looks like a groove cut into the
    // panel.
    c.line(x + 0.5f, y0, x + 0.5f, y1, 1, palette::black, 0.6f);
    c.line(x + 1.5f, y0, x + 1.5f, y1, 1, palette::white, 0.07f);
}

// Paints the window's background from back to front: the chassis, then tinted panels, then bezels,
// displays and text on top. Later steps cover earlier ones, so their order matters. The table's
// controls are not drawn here; compositeRestPictures adds them at the end.
void paintWindow(Canvas& c) {
    paintChassis(c, {0, 0, 800, 600});
    // Title strip with the file, edit, transport and tool buttons.
    c.fillBlend(120, 0, 680, 63, vertical(0, 63, hex(0x3A3E45), hex(0x2A2D33)), 0.85f);
    c.line(120, 0.5f, 800, 0.5f, 1, palette::white, 0.12f);
    c.line(120, 62.5f, 800, 62.5f, 1, palette::black, 0.7f);
    c.line(120, 63.5f, 800, 63.5f, 1, palette::white, 0.05f);
    // The left column: song title, tray and browser on a panel of their own.
    c.fillBlend(0, 0, 120, 497, vertical(0, 497, hex(0x33373E), hex(0x25282D)), 0.8f);
    c.line(0, 0.5f, 120, 0.5f, 1, palette::white, 0.12f);
    c.line(119.5f, 0, 119.5f, 497, 1, palette::black, 0.7f);
    c.line(0.5f, 0, 0.5f, 497, 1, palette::white, 0.06f);
    // Upright grooves that separate the groups of buttons in the title strip.
    for (float x : {263.0f, 437.0f, 556.0f, 621.0f}) {
        engrave(c, x, 6, 43);
    }
    paintScrew(c, 131, 15);
    paintScrew(c, 131, 47);
    // Song title and the information line: LCD strips.
    paintBezel(c, areaBox(86), 2);
    c.fill(6, 7, 111, 9, solid(palette::black));
    paintBezel(c, {149, 48, 282, 10}, 2);
    c.fill(149, 48, 282, 10, solid(palette::black));
    // Two thin lines split the information strip into three fields.
    c.line(263.5f, 48, 263.5f, 58, 1, hex(0x2A2D32), 1);
    c.line(377.5f, 48, 377.5f, 58, 1, hex(0x2A2D32), 1);
    // Overview display and the window buttons' plate.
    paintBezel(c, areaBox(6), 2);
    paintDisplay(c, areaBox(6), 0);
    c.roundRect({782, 4, 15, 35}, 3, solid(hex(0x15171A)));
    // Track area with its ruler, scroll bars and the track-button column.
    paintBezel(c, {148, 67, 633, 413}, 2);
    paintDisplay(c, areaBox(3), 0);
    // These two fills cover the display from y = 76 down: first a dark band of 4 pixels, then the
    // track background from 80 to 480.
    c.fill(148, 76, 633, 4, solid(hex(0x08090A)));
    c.fill(148, 80, 633, 400, vertical(80, 480, hex(0x1A1D21), hex(0x131518)));
    paintGroove(c, areaBox(71));
    paintGroove(c, areaBox(70));
    c.fillBlend(119, 78, 27, 404, solid(palette::black), 0.18f);
    // Sample tray and file browser with their scroll bars.
    paintBezel(c, {6, 20, 111, 473}, 2);
    // The divider moves between the two lists (the tray keeps at least four
    // rows): one background and one scroll groove for the whole column. The
    // empty tray's caption lies where its first row goes, so that the first
    // sound loaded covers it.
    c.fill(6, 20, 111, 473, solid(hex(0x14161A)));
    // Takes its position from area 32 and its size from area 40, the tray row picture that
    // paintRows draws. Using the row's own size is what makes a loaded row cover the caption
    // completely.
    const Box firstRow{areaBox(32).x, areaBox(32).y, areaBox(40).w, areaBox(40).h};
    caption(c, firstRow.x + firstRow.w / 2, firstRow.y + 1, "SAMPLES");
    drawText(c, Font::mini, firstRow.x + (firstRow.w - static_cast<float>(textWidth(Font::mini, "DROP SOUNDS HERE"))) / 2,
             firstRow.y + 9, "DROP SOUNDS HERE", hex(0x3C4148));
    const Box trayGroove = areaBox(33);
    const Box browserGroove = areaBox(35);
    // One groove from the top of the tray's bar to the bottom of the browser's: with the tray at y
    // = 30 and the browser at 300 and 180 high, it is 450 high.
    paintGroove(c, {trayGroove.x, trayGroove.y, trayGroove.w, browserGroove.y + browserGroove.h - trayGroove.y});
    // Bottom section: master knobs, tempo, the effect bar and panels, meter.
    c.fillBlend(0, 496, 800, 104, vertical(496, 600, hex(0x30333A), hex(0x1F2125)), 0.7f);
    c.line(0, 496.5f, 800, 496.5f, 1, palette::black, 0.7f);
    c.line(0, 497.5f, 800, 497.5f, 1, palette::white, 0.08f);
    paintKnobScale(c, 39, 539, 28, 31.5f, 11);
    paintKnobScale(c, 99.5f, 553.5f, 18, 20.5f, 9);
    paintKnobScale(c, 784, 568, 13.5f, 15.8f, 7);
    caption(c, 39, 578, "VOLUME");
    caption(c, 99.5f, 501, "BPM");
    caption(c, 99.5f, 579, "TEMPO");
    caption(c, 784, 588, "GAIN");
    drawText(c, Font::mini, 775, 547, "L", palette::labelDim);
    drawText(c, Font::mini, 788, 547, "R", palette::labelDim);
    paintBezel(c, areaBox(5), 1);
    paintBezel(c, areaBox(82), 1);
    paintBezel(c, {149, 503, 612, 91}, 2);
    c.fill(149, 503, 612, 91, solid(hex(0x16181B)));
    paintPlate(c, areaBox(84), 1.0f, true);
    paintGroove(c, areaBox(72));
    paintDisplay(c, areaBox(7), 0);
    // Eight upright lines. The step is 347 / 8, the width from 414 to 761 in eight parts, and
    // rounding down keeps each line on a whole pixel column: 457, then 500 from 500.375, and at
    // last 760 from 760.625.
    for (float x = 414 + 43; x < 761; x += 43.375f) {
        c.line(std::floor(x) + 0.5f, 520, std::floor(x) + 0.5f, 591, 1, hex(0x1E2226), 1);
    }
    for (float y : {537.0f, 555.0f, 573.0f}) {
        c.line(415, y + 0.5f, 760, y + 0.5f, 1, hex(0x1A1D21), 1);
    }
}

// What the window shows where pictures of the lower part belong.
void copyIntoWindow(Canvas& c) {
    // The sources are the plate and digit pictures in the lower part, so paintEffectParts and
    // paintLedDigits must have run. Copying them keeps the window equal to the pictures
    // themselves.
    const Box plate = areaBox(14);
    c.copy(static_cast<std::int32_t>(plate.x), static_cast<std::int32_t>(plate.y), 257, 81, 149, 513);
    const Box digits = areaBox(4);
    for (int p = 0; p < 3; ++p) {
        // The tempo's three places all get picture 0, the one painted with the value -1, at x =
        // 86, 95 and 104.
        c.copy(static_cast<std::int32_t>(digits.x), static_cast<std::int32_t>(digits.y), 9, 16, 86 + 9 * p, 510);
    }
    for (int column = 0; column < 2; ++column) {
        // Two columns of nine segments, 13 x 5 pixels each, stacked upwards from y = 540 to 500.
        // The index runs against i, so the bottom segment is number 8 and the top one number 0.
        for (int i = 0; i < 9; ++i) {
            paintMeterSegment(c, {770.0f + 13.0f * static_cast<float>(column), 540.0f - 5.0f * static_cast<float>(i), 13, 5},
                              8 - i, false);
        }
    }
}

// The window part shows every table control at rest, composited the way
// painting composites it (8-bit, through the mask over the background);
// not the divider, which the trays move away from its place.
void compositeRestPictures(std::vector<std::uint32_t>& pixels, const std::vector<std::uint8_t>& alpha) {
    // Source and target lie in the same buffer: the strips are read from the lower part and
    // written to the controls' places in the window. The pixel loops check no bounds, so the
    // table's positions and sizes must lie inside the image.
    for (const SkinControlDesc& control : SKIN_CONTROL_TABLE) {
        if (control.type == SKIN_CONTROL_DIVIDER) {
            continue;
        }
        // initialFrame counts from 0 and skinFramePosition from 1, hence the + 1.
        const SkinPoint p = skinFramePosition(control, control.initialFrame + 1);
        for (std::int32_t j = 0; j < control.frameHeight; ++j) {
            for (std::int32_t i = 0; i < control.frameWidth; ++i) {
                const std::size_t s = static_cast<std::size_t>(p.y + j) * SKIN_IMAGE_WIDTH + static_cast<std::size_t>(p.x + i);
                const std::size_t d = static_cast<std::size_t>(control.y + j) * SKIN_IMAGE_WIDTH +
                                      static_cast<std::size_t>(control.x + i);
                const std::uint32_t a = alpha[s];
                if (a == 0) {
                    continue;
                }
                // Full alpha is copied directly because the blend below divides by 256: at a = 255
                // a white channel over black would come out as 255 * 255 / 256 = 254.
                if (a > 254) {
                    pixels[d] = pixels[s];
                    continue;
                }
                std::uint32_t out = 0;
                // Blends the three colour bytes one by one. A source of 200 over 100 at a = 128
                // gives (200 * 128 + 100 * 128) / 256 = 150. The weights add up to 256, so a
                // result fits its byte and cannot spill into the next. The top byte of a blended
                // pixel becomes 0.
                for (int shift = 0; shift <= 16; shift += 8) {
                    const std::uint32_t sc = (pixels[s] >> shift) & 0xFF;
                    const std::uint32_t bc = (pixels[d] >> shift) & 0xFF;
                    out |= ((sc * a + bc * (256 - a)) / 256) << shift;
                }
                pixels[d] = out;
            }
        }
    }
}

}  // namespace

// Returns 0 on success, 1 when the PNG cannot be written and 2 for a wrong number of arguments, so
// that the build can stop on a failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_default_skin <output.png>\n");
        return 2;
    }
    Canvas canvas(SKIN_IMAGE_WIDTH, SKIN_IMAGE_HEIGHT);
    // The window comes first because its panels are laid over the chassis; the lower pictures
    // follow, and copyIntoWindow comes after the painters whose pictures it copies.
    paintWindow(canvas);
    paintControlStrips(canvas);
    paintGlyphRows(canvas);
    paintSliderParts(canvas);
    paintRows(canvas);
    paintTrackButtons(canvas);
    paintLedDigits(canvas);
    paintMeterStrip(canvas);
    paintEffectParts(canvas);
    copyIntoWindow(canvas);
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> alpha;
    canvas.exportPixels(pixels, alpha);
    // Works on the exported 8-bit pixels and not on the canvas, so it must come after exportPixels
    // and before writing. Just the colours change; the exported alpha is written to the file as it
    // is.
    compositeRestPictures(pixels, alpha);
    const PngResult written = writePngRgba(argv[1], SKIN_IMAGE_WIDTH, SKIN_IMAGE_HEIGHT, pixels.data(), alpha.data());
    if (written != PngResult::ok) {
        std::fprintf(stderr, "make_default_skin: %s: %s\n", argv[1], pngResultText(written));
        return 1;
    }
    return 0;
}
