/*
 * Shows one progress box at a time over the track area, with a title, a bar and an optional cancel
 * button. The working code calls showProgress, then setProgress repeatedly, then hideProgress;
 * each changes the shared state, marks areas dirty and flushes, and the drawing functions later
 * paint from that state. The area and the button belong to the skin and change under the UI lock,
 * while the fraction, the visible flag and the cancel flag are read and written without it.
 * Cancelling is cooperative: a press sets a flag that the next setProgress returns.
 */
#include "shell/tracks/ProgressBox.h"

#include "platform/window/Font.h"
#include "platform/window/Surface.h"
#include "resources/StringTable.h"
#include "shell/controls/FontFinder.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::int32_t AREA_ID_BUTTON_FACE = 19;
constexpr std::int32_t AREA_ID_RULER = 3;
constexpr std::int32_t AREA_ID_OVERVIEW = 6;
constexpr std::int32_t CANCEL_MARGIN = 10;
constexpr std::int32_t CANCEL_TOP = 50;
constexpr std::int32_t CANCEL_HEIGHT = 16;
constexpr std::int32_t BAR_MARGIN = 10;
constexpr std::int32_t BAR_TOP = 25;
constexpr std::int32_t BAR_BOTTOM = 40;
constexpr std::int32_t TITLE_TOP = 10;
constexpr std::int32_t TITLE_BOTTOM = 24;
constexpr std::int32_t BEVEL = 2;

// Pixels are 0x00RRGGBB; the greys read the same either way.
constexpr std::uint32_t FACE_GREY = 0x909090;
constexpr std::uint32_t LIGHT_GREY = 0xC0C0C0;
constexpr std::uint32_t DARK_GREY = 0x606060;
// Red is the high byte here, the reverse of the 0x00BBGGRR colours in DrawingHelpers.h; in that
// order this value would be blue.
constexpr std::uint32_t BAR_RED = 0xFF0000;

// showProgress copies this pointer into the button it creates, so a change reaches only boxes
// shown afterwards.
SkinControlPaintFn buttonPaint = &drawProgressButton;

// The window's text: dark, on a transparent background.
constexpr std::uint32_t TEXT_COLOUR = 0x1F1F1F;

void putPixel(PixelView& dest, std::int32_t x, std::int32_t y, std::uint32_t colour)
{
    // The pitch counts pixels, not bytes, since it indexes the pixel array directly.
    if (x >= 0 && y >= 0 && x < dest.width && y < dest.height)
        dest.pixels[std::size_t(y) * std::size_t(dest.pitch) + std::size_t(x)] = colour;
}

// Right and bottom are exclusive. The bounds are clipped before the loops, so an empty or fully
// outside rectangle writes nothing.
void fill(PixelView& dest, const ui::Rect& rect, std::uint32_t colour)
{
    for (std::int32_t y = std::max(0, rect.top); y < std::min(rect.bottom, dest.height); ++y)
        for (std::int32_t x = std::max(0, rect.left); x < std::min(rect.right, dest.width); ++x)
            dest.pixels[std::size_t(y) * std::size_t(dest.pitch) + std::size_t(x)] = colour;
}

// A horizontal or vertical line from (x1, y1) towards (x2, y2): the start is
// drawn, the end is not.
void line(PixelView& dest, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t colour)
{
    const std::int32_t dx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const std::int32_t dy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    // From (2, 5) to (5, 5) this draws x = 2, 3 and 4. Equal points draw nothing, and a diagonal
    // stops after its first pixel, as its steps might never meet the end point.
    for (std::int32_t x = x1, y = y1; x != x2 || y != y2; x += dx, y += dy) {
        putPixel(dest, x, y, colour);
        if (dx != 0 && dy != 0)
            break;  // only axis-aligned lines are drawn here
    }
}

// Here right and bottom are themselves drawn, unlike in fill, so a caller wanting the frame inside
// a rectangle passes them less one. Each side leaves its end pixel to the next one, which gives
// the top right corner the bottomRight colour and the bottom left corner the topLeft colour.
void frame(PixelView& dest, const ui::Rect& r, std::uint32_t topLeft, std::uint32_t bottomRight)
{
    line(dest, r.left, r.top, r.right, r.top, topLeft);
    line(dest, r.right, r.top, r.right, r.bottom, bottomRight);
    line(dest, r.right, r.bottom, r.left, r.bottom, bottomRight);
    line(dest, r.left, r.bottom, r.left, r.top, topLeft);
}

// Anything but a number in [0, 1] is clamped; NaN counts as nothing done.
float clampFraction(float fraction)
{
    // NaN has to be caught first: its comparisons are all false, so clamp would hand it back and
    // the bar width would be converted from it.
    if (std::isnan(fraction))
        return 0.0f;
    return std::clamp(fraction, 0.0f, 1.0f);
}

void flushThisThread()
{
    if (DirtyRegions* regions = dirtyRegions())
        (void)regions->flush();
}

// Under the UI lock: the box's area and button go.
void removeBox(SkinUi& skin)
{
    // The button is looked up by id, so a box without one, or no box at all, is fine here. Its
    // fade ends and its place is marked dirty while the control still exists; deletion comes last.
    if (SkinControl* cancel = skin.findControl(CONTROL_ID_PROGRESS_CANCEL)) {
        skin.endHoverFade(CONTROL_ID_PROGRESS_CANCEL);
        skin.invalidateControl(*cancel);
        skin.deleteControl(cancel);
    }
    if (SkinArea* area = skin.findArea(AREA_ID_PROGRESS))
        skin.deleteArea(area);
}

// The button spans the box less a margin on both sides: a box 220 wide gives a button 200 wide.
// Without the face area the frame size stays 0, and drawProgressButton then paints nothing.
SkinControlDesc cancelDescription(const SkinUi& skin, const ui::Rect& box)
{
    SkinControlDesc desc{};
    desc.type = SKIN_CONTROL_BUTTON;
    desc.id = CONTROL_ID_PROGRESS_CANCEL;
    desc.x = box.left + CANCEL_MARGIN;
    desc.y = box.top + CANCEL_TOP;
    desc.width = box.width() - 2 * CANCEL_MARGIN;
    desc.height = CANCEL_HEIGHT;
    desc.initialFrame = 0;
    desc.frames = 2;
    ui::Rect face;
    if (skin.areaRect(AREA_ID_BUTTON_FACE, face)) {
        desc.sourceX = face.left;
        desc.sourceY = face.top;
        desc.frameWidth = face.width();
        desc.frameHeight = face.height();
    }
    desc.states = 3;
    desc.layout = SKIN_LAYOUT_ROWS;
    desc.group = 0;
    const std::string_view name = loadString(STR_CANCEL);
    // One byte is kept for the terminator, so a long translation is cut to fit.
    const std::size_t length = std::min(name.size(), sizeof(desc.name) - 1);
    std::memcpy(desc.name, name.data(), length);
    desc.name[length] = '\0';
    return desc;
}

}  // namespace

void showProgress(std::string_view title, bool withCancel)
{
    SkinUi* skin = skinUi();
    TrackInterface* ti = trackInterface();
    if (skin == nullptr || ti == nullptr)
        return;
    {
        CriticalSectionLock guard(skin->lock);
        // A box left over by an unpaired caller goes first: there is one at a time.
        removeBox(*skin);
        SkinArea* area = skin->createArea();
        if (area == nullptr)
            return;
        const std::int32_t left = ti->trackAreaLeft + PROGRESS_OFFSET_X;
        const std::int32_t top = ti->trackAreaTop + PROGRESS_OFFSET_Y;
        const std::int32_t height = withCancel ? PROGRESS_HEIGHT_WITH_CANCEL : PROGRESS_HEIGHT;
        area->id = AREA_ID_PROGRESS;
        area->rect = ui::Rect{left, top, left + PROGRESS_WIDTH, top + height};
        // A string_view need not end in a zero, so the title is cut to the limit and terminated by
        // hand; the buffer must hold one character more than the limit.
        const std::size_t length = std::min(title.size(), PROGRESS_TITLE_LIMIT);
        std::memcpy(ti->progressTitle, title.data(), length);
        ti->progressTitle[length] = '\0';
        ti->progressFraction.store(0.0f);
        ti->progressVisible.store(1);
        if (withCancel) {
            // When no control can be created the box still appears, only without its button.
            if (SkinControl* cancel = skin->createControl()) {
                cancel->setup(cancelDescription(*skin, area->rect));
                cancel->onTop = 1;
                cancel->showLabel = 1;
                cancel->paint = buttonPaint;
                skin->invalidateControl(*cancel);
            }
        }
        // A press left from an earlier box would otherwise make the first setProgress report a
        // cancel.
        ti->cancelPressed.store(0);
        skin->invalidateArea(AREA_ID_PROGRESS);
    }
    // The guard's scope has ended, so the flush runs without this function's hold on the UI lock.
    flushThisThread();
    traceStep("showProgress");
}

// Returns true once cancel was requested, and keeps doing so until the next showProgress clears
// the flag. The fraction is stored even when no box is shown.
bool setProgress(float fraction)
{
    TrackInterface* ti = trackInterface();
    if (ti == nullptr)
        return false;
    ti->progressFraction.store(clampFraction(fraction));
    if (SkinUi* skin = skinUi()) {
        {
            CriticalSectionLock guard(skin->lock);
            if (skin->findArea(AREA_ID_PROGRESS) != nullptr)
                skin->invalidateArea(AREA_ID_PROGRESS);
        }
        flushThisThread();
    }
    return ti->cancelPressed.load() != 0;
}

// For callers that cannot stop: the cancel answer is dropped.
void reportProgress(float fraction) { (void)setProgress(fraction); }

// Only raises the flag and takes no lock; the box stays until the working code calls hideProgress.
void requestProgressCancel()
{
    if (TrackInterface* ti = trackInterface())
        ti->cancelPressed.store(1);
}

void hideProgress()
{
    // The flag falls even when there is no skin, so progressShown does not depend on one. The
    // cancel flag is left as it is and can still be read.
    if (TrackInterface* ti = trackInterface())
        ti->progressVisible.store(0);
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    {
        CriticalSectionLock guard(skin->lock);
        removeBox(*skin);
        // The views the box lay over are drawn again.
        skin->invalidateArea(AREA_ID_RULER);
        skin->invalidateArea(AREA_ID_TRACKS);
        skin->invalidateArea(AREA_ID_OVERVIEW);
    }
    flushThisThread();
}

bool progressShown()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr && ti->progressVisible.load() != 0;
}

// Takes no lock itself but uses the area that removeBox deletes under the UI lock, so the caller
// must hold that lock.
void drawProgressBox(PixelView& dest)
{
    SkinUi* skin = skinUi();
    const TrackInterface* ti = trackInterface();
    const SkinArea* area = skin != nullptr ? skin->findArea(AREA_ID_PROGRESS) : nullptr;
    if (area == nullptr || ti == nullptr)
        return;
    const ui::Rect box = area->rect;
    fill(dest, box, FACE_GREY);
    frame(dest, ui::Rect{box.left, box.top, box.right - 1, box.bottom - 1}, LIGHT_GREY, DARK_GREY);

    const ui::Rect bar{box.left + BAR_MARGIN, box.top + BAR_TOP, box.right - BAR_MARGIN, box.top + BAR_TOP + 15};
    // Ties the literal 15 above to the two constants, so changing only one of them fails to
    // compile.
    static_assert(BAR_BOTTOM - BAR_TOP == 15);
    const float done = clampFraction(ti->progressFraction.load());
    // Rounded down: a bar 200 wide at 0.256 gives 51.2, so 51 columns are red.
    const auto filled = std::int32_t(float(bar.width()) * done);
    fill(dest, ui::Rect{bar.left, bar.top, bar.left + filled, bar.bottom}, BAR_RED);
    // Drawn after the fill, so its left and top edges cover the red, while its right and bottom
    // edges lie one pixel beyond it. The colours are swapped against the box's own frame, which
    // makes the bar look sunken.
    frame(dest, bar, DARK_GREY, LIGHT_GREY);

    const ui::Rect titleRect{box.left + CANCEL_MARGIN, box.top + TITLE_TOP, box.right - CANCEL_MARGIN,
                             box.top + TITLE_BOTTOM};
    // The window's text font; the skin font when no face is installed.
    if (const ui::Font* font = interfaceFont().get()) {
        // The surface is built over dest's own pixels, so the text needs no copying back.
        ui::Surface surface = ui::Surface::view(dest.pixels, dest.width, dest.height, dest.pitch);
        (void)font->draw(surface, ti->progressTitle, titleRect, TEXT_COLOUR,
                         ui::TEXT_LEFT | ui::TEXT_VCENTRE | ui::TEXT_SINGLELINE);
    } else {
        const SkinRect clip{titleRect.left, titleRect.top, titleRect.right, titleRect.bottom};
        skin->font.drawText(dest, skin->skin.picture(), ti->progressTitle, clip, 0);
    }
}

void drawProgressButton(PixelView& dest, SkinControl* control, std::int32_t pictureX, std::int32_t pictureY,
                        SkinImage& skin)
{
    if (control == nullptr || control->frameWidth < 1 || control->frameHeight < 1)
        return;
    const std::int32_t fw = control->frameWidth;
    const std::int32_t fh = control->frameHeight;
    const std::int32_t w = control->width;
    const std::int32_t h = control->height;
    // The column's edges stay at the button's edges; its middle is stretched.
    for (std::int32_t j = 0; j < h; ++j) {
        // Rows are scaled by integer division: with a picture 32 high and a button 16 high, row 5
        // reads picture row 10.
        const std::int32_t sy = pictureY + j * fh / std::max(1, h);
        for (std::int32_t i = 0; i < w; ++i) {
            // With a picture 40 wide, the first column reads 0, the last 39 and those between 20,
            // so the middle is one column repeated.
            const std::int32_t sx = pictureX + (i == 0 ? 0 : (i == w - 1 ? fw - 1 : fw / 2));
            putPixel(dest, control->left + i, control->top + j, skin.pixelAt(sx, sy));
        }
    }
    // The bevel takes its colours from two opposite corners of the picture, so it follows the
    // skin.
    const std::uint32_t light = skin.pixelAt(pictureX, pictureY);
    const std::uint32_t dark = skin.pixelAt(pictureX + fw - 1, pictureY + fh - 1);
    // Two nested rings, each one pixel further in; the extra 1 keeps the right and bottom edges
    // inside the button.
    for (std::int32_t k = 0; k < BEVEL; ++k)
        frame(dest, ui::Rect{control->left + k, control->top + k, control->right - 1 - k, control->bottom - 1 - k},
              light, dark);
}

// Null restores the built-in painter, so the stored pointer is never null.
void setProgressButtonPaint(SkinControlPaintFn paint) { buttonPaint = paint != nullptr ? paint : &drawProgressButton; }
