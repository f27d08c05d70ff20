/*
 * Builds the About dialog and draws its pictures in code instead of loading bitmaps. showAboutBox
 * runs the dialog modally; on the init message its procedure has setPicture measure each picture
 * control, ask aboutPicture for a surface of exactly that size and hand it to the control. The
 * drawing routines work only from the size of the surface and fixed numbers, so they share no
 * state and can be called in any order. Button presses come back to the same procedure, which ends
 * the dialog.
 */
#include "shell/dialogs/AboutBox.h"

#include "platform/window/Font.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// These numbers are used twice: as ids of the dialog's picture controls in setPicture and as
// picture ids in aboutPicture, so both uses have to change together.
constexpr std::uint32_t PICTURE_BANNER = 156;
constexpr std::uint32_t PICTURE_KNOB = 128;
constexpr std::uint32_t PICTURE_GRID = 158;
constexpr std::size_t WEB_ADDRESS_MAX = 1024;  // the address, terminator included

// Colour values (0x00BBGGRR), the splash picture's amber on dark blue-grey.
constexpr std::uint32_t AMBER = ui::rgb(0xE8, 0xB0, 0x4A);
constexpr std::uint32_t AMBER_DIM = ui::rgb(0x7A, 0x5E, 0x2C);
constexpr std::uint32_t LIGHT = ui::rgb(0xEE, 0xEE, 0xF2);
constexpr std::uint32_t MUTED = ui::rgb(0x9A, 0xA2, 0xB4);
constexpr std::uint32_t PANEL = ui::rgb(0x24, 0x28, 0x32);
constexpr std::uint32_t PANEL_EDGE = ui::rgb(0x3A, 0x40, 0x4E);

constexpr double PI = 3.14159265358979;

// A waveform's envelope from a fixed sum of sines: the same picture on every run.
double barHeight(int i, int count) {
    // t runs from 0 up to just below 1, so the first factor gives silence at the left edge and a
    // swell in the middle. The bracket stays between 0.10 and 1.0, which keeps the height within 0
    // to 1.
    const double t = double(i) / double(count);
    return std::sin(t * PI) * (0.55 + 0.3 * std::sin(t * 23.0) + 0.15 * std::sin(t * 57.0 + 1.0));
}

void fillGradient(ui::Surface& s) {
    for (std::int32_t y = 0; y < s.height(); ++y) {
        // The shade climbs from 28 at the top to at most 47: with a height of 100 the last row
        // gives 28 + 1980 / 100 = 47. The green and blue offsets stay far below 255.
        const std::uint32_t shade = std::uint32_t(0x1C + (y * 0x14) / std::max(s.height(), 1));
        s.fillRect({0, y, s.width(), y + 1}, ui::rgb(shade, shade + 2, shade + 8));
    }
}

void drawBanner(ui::Surface& s) {
    fillGradient(s);
    const std::int32_t w = s.width();
    const std::int32_t h = s.height();
    // The waveform on the right, the name and its line on the left.
    const int bars = 40;
    // Each bar takes 6 pixels, 4 filled and 2 empty. At a width of 400 the first bar starts at 400
    // - 16 - 240 = 144 and the last one at 378.
    const std::int32_t x0 = w - 16 - bars * 6;
    const std::int32_t mid = h / 2;
    for (int bar = 0; bar < bars; ++bar) {
        // The 2 added pixels keep a bar visible where the envelope is zero, as it is for bar 0.
        // The tallest possible bar reaches 0.36 of the height plus 2 to either side of the middle.
        const auto half = std::int32_t(2 + std::lround(std::fabs(barHeight(bar, bars)) * (h * 0.36)));
        const std::int32_t x = x0 + bar * 6;
        s.fillRect({x, mid - half, x + 4, mid + half}, bar % 8 == 0 ? AMBER : AMBER_DIM);
    }
    // The title takes two fifths of the height but never less than 12. If a font cannot be made
    // its text is left out and the rest of the banner is still drawn.
    if (auto title = ui::Font::create("Arial", -std::max(h * 2 / 5, 12))) {
        // Raised by 8 pixels from the centred position to make room for the smaller line below.
        const std::int32_t top = mid - title->lineHeight() / 2 - 8;
        title->drawAt(s, 18, top, "Marvane", LIGHT);
        if (auto sub = ui::Font::create("Arial", -13))
            sub->drawAt(s, 20, top + title->lineHeight() + 2, "sample-based music studio", MUTED);
    }
    s.fillRect({0, h - 3, w, h}, AMBER);
}

// A rotary knob with its scale, pointing up-right.
void drawKnob(ui::Surface& s) {
    s.fillRect(s.bounds(), PANEL);
    s.frameRect(s.bounds(), PANEL_EDGE);
    // The centre lies between two pixels when the size is even (19.5 for 40), which keeps the disc
    // symmetrical.
    const double cx = (s.width() - 1) / 2.0;
    const double cy = (s.height() - 1) / 2.0;
    // Taken from the shorter side, so the disc stays round, with space left for the dots 6 pixels
    // outside it.
    const double radius = std::min(s.width(), s.height()) * 0.30;
    for (std::int32_t y = 0; y < s.height(); ++y)
        for (std::int32_t x = 0; x < s.width(); ++x) {
            const double d = std::hypot(x - cx, y - cy);
            // The outer 2 pixels of the disc form a lighter rim.
            if (d <= radius) s.setPixel(x, y, d > radius - 2 ? MUTED : ui::rgb(0x44, 0x4A, 0x58));
        }
    // Scale dots from -135 to +135 degrees.
    for (int k = 0; k <= 10; ++k) {
        // Eleven dots, 27 degrees apart. Zero degrees is straight up and angles grow clockwise,
        // hence sine for x and minus cosine for y, since y runs downwards.
        const double a = (-135.0 + 27.0 * k) * PI / 180.0;
        const auto x = std::int32_t(std::lround(cx + std::sin(a) * (radius + 6)));
        const auto y = std::int32_t(std::lround(cy - std::cos(a) * (radius + 6)));
        s.fillRect({x - 1, y - 1, x + 1, y + 1}, k <= 7 ? AMBER : PANEL_EDGE);
    }
    // 54 = -135 + 27 * 7, the angle of the last amber dot. Change it together with the k <= 7 test
    // above, or pointer and scale disagree.
    const double a = 54.0 * PI / 180.0;
    s.drawLine(std::int32_t(cx), std::int32_t(cy), std::int32_t(std::lround(cx + std::sin(a) * (radius - 3))),
               std::int32_t(std::lround(cy - std::cos(a) * (radius - 3))), AMBER);
    // The same line one pixel further right, to thicken the pointer.
    s.drawLine(std::int32_t(cx) + 1, std::int32_t(cy), std::int32_t(std::lround(cx + 1 + std::sin(a) * (radius - 3))),
               std::int32_t(std::lround(cy - std::cos(a) * (radius - 3))), AMBER);
}

// A 4 x 4 step grid with a beat pattern.
void drawGrid(ui::Surface& s) {
    s.fillRect(s.bounds(), PANEL);
    s.frameRect(s.bounds(), PANEL_EDGE);
    constexpr std::array<std::uint8_t, 4> rows = {0b1001, 0b0010, 0b1010, 0b0111};
    // Square cells from the tighter direction, with 10 pixels kept for the margins. A 60 x 50
    // surface gives min(12, 10) = 10, so the grid starts at left 10 and top 5.
    const std::int32_t cell = std::min((s.width() - 10) / 4, (s.height() - 10) / 4);
    const std::int32_t left = (s.width() - cell * 4) / 2;
    const std::int32_t top = (s.height() - cell * 4) / 2;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Each box is drawn one pixel inside its cell on every side, leaving gaps of 2 pixels
            // between neighbours.
            const ui::Rect box{left + c * cell + 1, top + r * cell + 1, left + (c + 1) * cell - 1,
                               top + (r + 1) * cell - 1};
            // The highest of the four bits is the leftmost column: 0b1001 lights columns 0 and 3.
            const bool on = (rows[std::size_t(r)] >> (3 - c)) & 1;
            s.fillRect(box, on ? AMBER : ui::rgb(0x34, 0x3A, 0x46));
        }
}

// The control's client area decides the picture size, so a changed dialog layout needs no change
// here. If the area cannot be read, the control is left as it is.
void setPicture(ui::WindowHandle dialog, std::uint32_t id) {
    const ui::WindowHandle item = ui::dialogItem(dialog, std::int32_t(id));
    ui::Rect r;
    if (!ui::clientRect(item, &r)) return;
    const ui::Surface picture = aboutPicture(id, r.width(), r.height());
    if (!picture.isEmpty()) (void)ui::setControlPicture(item, picture);
}

}  // namespace

// An empty surface stands for "no picture", both for an unknown id and for a size without pixels;
// setPicture tests for it before touching the control.
ui::Surface aboutPicture(std::uint32_t id, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return {};
    ui::Surface s(width, height);
    switch (id) {
    case PICTURE_BANNER: drawBanner(s); break;
    case PICTURE_KNOB: drawKnob(s); break;
    case PICTURE_GRID: drawGrid(s); break;
    default: return {};
    }
    return s;
}

ui::MessageResult aboutDialogProc(ui::WindowHandle dialog, std::uint32_t message, ui::MessageParam first,
                                  ui::MessageParam second) {
    (void)second;
    if (message == ui::WM_INITDIALOG) {
        for (std::uint32_t id : {PICTURE_BANNER, PICTURE_KNOB, PICTURE_GRID}) setPicture(dialog, id);
        // Close holds the focus, so that Enter closes rather than opening the browser.
        (void)ui::setFocus(ui::dialogItem(dialog, ui::IDOK));
        // By the Win32 convention 0 means that the focus has already been set; another value would
        // ask for the default focus.
        return 0;
    }
    if (message != ui::WM_COMMAND) return 0;
    // The low 16 bits hold the control id; the high bits carry the notification code and must be
    // masked off before comparing.
    const auto id = std::int32_t(first & 0xFFFF);
    if (id == ui::IDOK) {
        (void)ui::endDialog(dialog, 0);
        return 1;
    }
    if (id == DIALOG_ID_ABOUT_WEB) {
        std::array<char, WEB_ADDRESS_MAX> address{};
        // A missing or empty address only skips the browser; the dialog closes either way.
        if (loadString(STR_WEB_ADDRESS, address) > 0) (void)ui::openUrl(address.data());  // failures are ignored
        (void)ui::endDialog(dialog, 0);
        return 1;
    }
    // 0 reports the command as not handled here.
    return 0;
}

// Returns once the procedure has ended the dialog; without the template nothing is shown.
void showAboutBox(ui::WindowHandle owner) {
    const ui::DialogTemplate* about = dialogTemplateResource(DIALOG_ABOUT);
    if (about == nullptr) return;
    (void)ui::dialogBox(*about, owner, &aboutDialogProc, 0);
}
