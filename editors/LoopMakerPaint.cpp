// LoopMaker's painting of area 2 over the host's controls: the value fields
// with their captions, the cells' pitch numbers, the selection frame and the
// beat lines; and the choice of the text colour from the skin's brightness.
#include "editors/LoopMaker.h"

#include "editors/LoopMakerHost.h"
#include "platform/window/Font.h"
#include "platform/window/Region.h"
#include "platform/window/Surface.h"

#include <cstdio>
#include <memory>

namespace {

constexpr std::int32_t CAPTION_GAP = 3;
constexpr std::int32_t VALUE_INSET = 3;
constexpr std::int32_t SAMPLE_STEP = 16;  // pixels between the brightness samples
// Half of the channel maximum 255; pickTextColour compares its average with it.
constexpr std::int32_t BRIGHT = 127;

// Ties an area id to its caption and to the side the caption goes on; paintGrid walks the table
// and paintField picks the value by the id.
struct Field {
    std::int32_t id;
    const char* caption;
    bool above;  // the caption sits above the field, else left of it
};
constexpr Field FIELDS[] = {{LOOP_AREA_VOL, "Vol", true},
                            {LOOP_AREA_PAN, "Pan", true},
                            {LOOP_AREA_BEATS, "Beats", false},
                            {LOOP_AREA_HITS, "Hits per Beat", false}};

// Tries the faces in order and gives up ownership of the first that can be created, so the caller
// holds a plain pointer that nothing deletes. Returns null when none can be created, and the
// callers then leave out their text.
const ui::Font* fontOfHeight(std::int32_t height)
{
    for (const char* face : {"Tahoma", "Microsoft Sans Serif", "Arial"})
        if (std::unique_ptr<ui::Font> made = ui::Font::create(face, height))
            return made.release();
    return nullptr;
}
// Made once, kept for the program's life.
const ui::Font* captionFont()
{
    // The static is set on the first call. A null result is kept too, so a failed creation is not
    // tried again.
    static const ui::Font* font = fontOfHeight(-11);
    return font;
}
const ui::Font* pitchFont()
{
    static const ui::Font* font = fontOfHeight(-9);
    return font;
}

// A null region means that everything is to be painted.
bool meets(void* dirty, const ui::Rect& rect)
{
    return dirty == nullptr || static_cast<const ui::Region*>(dirty)->intersects(rect);
}

void line(void* hdc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t colour)
{
    loopmaker::drawLine(hdc, x1, y1, x2, y2, colour);
}

// Paints the caption, then the field's picture, then the value. The picture has to come before the
// value because it covers the whole field.
void paintField(void* hdc, const Field& field, const SkinArea& area, const LoopMakerState& s)
{
    auto* surface = static_cast<ui::Surface*>(hdc);
    const ui::Rect& f = area.rect;
    if (const ui::Font* font = captionFont()) {
        const std::int32_t w = font->measure(field.caption);
        const std::int32_t h = font->lineHeight();
        // With the field's top at 380 and a line height of 13, a caption above spans 364 to 377.
        // With the field's left at 100 and a caption 30 wide, one to the left spans 67 to 97.
        const ui::Rect at = field.above
                                ? ui::Rect{f.left, f.top - CAPTION_GAP - h, f.left + w, f.top - CAPTION_GAP}
                                : ui::Rect{f.left - CAPTION_GAP - w, f.top, f.left - CAPTION_GAP, f.top + h};
        (void)font->draw(*surface, field.caption, at, s.textColour, ui::TEXT_LEFT | ui::TEXT_SINGLELINE);
    }
    // Stays empty for Vol and Pan while no row or cell has given them a target, so the field is
    // then painted without a value.
    char text[32] = {};
    if (field.id == LOOP_AREA_VOL && s.volumeTarget != nullptr)
        std::snprintf(text, sizeof(text), "%.1f", double(*s.volumeTarget));
    else if (field.id == LOOP_AREA_PAN && s.panTarget != nullptr)
        std::snprintf(text, sizeof(text), "%.1f", double(*s.panTarget));
    else if (field.id == LOOP_AREA_BEATS)
        std::snprintf(text, sizeof(text), "%d", s.beats);
    else if (field.id == LOOP_AREA_HITS)
        std::snprintf(text, sizeof(text), "%d", s.hitsPerBeat);
    if (const SkinArea* picture = loopmaker::findArea(LOOP_SKIN_FIELD))
        loopmaker::drawSkinImage(hdc, f.left, f.top, f.width(), f.height(), picture->rect.left, picture->rect.top);
    // The text is measured first and then set against the field's lower right corner, 3 pixels in:
    // with the right edge at 60 and a text 20 wide it spans 37 to 57.
    PluginRect r{0, 0, 0, 0};
    loopmaker::skinTextRect(text, r);
    const std::int32_t tw = r.right - r.left;
    const std::int32_t th = r.bottom - r.top;
    r.right = f.right - VALUE_INSET;
    r.left = r.right - tw;
    r.bottom = f.bottom - VALUE_INSET;
    r.top = r.bottom - th;
    loopmaker::drawSkinText(hdc, text, r, 0);
}

// Numbers appear only on cells that hold a box with a pitch other than 0. Cells outside the dirty
// region are skipped.
void paintPitchNumbers(void* hdc, void* dirty, const LoopMakerState& s)
{
    const ui::Font* font = pitchFont();
    if (font == nullptr)
        return;
    auto* surface = static_cast<ui::Surface*>(hdc);
    const std::int32_t n = LoopMaker::perRow();
    for (std::int32_t r = 0; r < s.rowCount; ++r)
        for (std::int32_t c = 0; c < n; ++c) {
            const LoopCell& cell = s.cells[r][c];
            if (cell.box == nullptr || cell.pitch == 0)
                continue;
            const SkinControl* control = loopmaker::findControl(LOOP_CELL_BASE + r * n + c);
            if (control == nullptr || !meets(dirty, control->rect()))
                continue;
            char text[16];
            // The plus sign is added by hand, while %d writes the minus itself: 3 becomes "+3" and
            // -2 becomes "-2". The 16 bytes hold any 32-bit number with its sign.
            std::snprintf(text, sizeof(text), cell.pitch > 0 ? "+%d" : "%d", cell.pitch);
            (void)font->draw(*surface, text, control->rect(), s.labelColour,
                             ui::TEXT_CENTRE | ui::TEXT_TOP | ui::TEXT_SINGLELINE);
        }
}

void paintSelectionFrame(void* hdc, const LoopMakerState& s)
{
    // Kind 1 frames a row's tag and kind 2 a cell. For any other kind the id is 0, which skips the
    // lookup and draws no frame.
    const std::int32_t id = s.highlight.kind == 1 ? LOOP_ROW_TAG_BASE + s.highlight.row
                            : s.highlight.kind == 2 ? s.highlight.cellId
                                                    : 0;
    const SkinControl* c = id != 0 ? loopmaker::findControl(id) : nullptr;
    if (c == nullptr)
        return;
    // Computed from left and width, so a control at 52 that is 20 wide gets its frame's right side
    // at 72.
    const std::int32_t right = c->left + c->width;
    const std::int32_t bottom = c->top + c->height;
    line(hdc, c->left, c->top, right, c->top, s.textColour);
    line(hdc, right, c->top, right, bottom, s.textColour);
    line(hdc, right, bottom, c->left, bottom, s.textColour);
    line(hdc, c->left, bottom, c->left, c->top, s.textColour);
}

// Starts at 1 and stops before beats, so lines stand between beats and not at the outer ends; a
// single beat gets none.
void paintBeatLines(void* hdc, const LoopMakerState& s, const PluginRect& area)
{
    for (std::int32_t b = 1; b < s.beats; ++b) {
        // The two cells on either side of the boundary, counted from the first cell: with 4 hits
        // per beat, the first line lies between cells 3 and 4.
        const SkinControl* last = loopmaker::findControl(LOOP_CELL_BASE + b * s.hitsPerBeat - 1);
        const SkinControl* first = loopmaker::findControl(LOOP_CELL_BASE + b * s.hitsPerBeat);
        // If a neighbour does not exist, just this line is left out and the later beats are still
        // tried.
        if (last == nullptr || first == nullptr)
            continue;
        // Middle of the gap: a cell ending at 163 and the next starting at 170 give 166.
        const std::int32_t x = (last->right + first->left) / 2;
        line(hdc, x, area.top, x, area.bottom - 32, s.textColour);
    }
}

}  // namespace

// The frame and the beat lines are drawn last so that they lie over fields and numbers. They are
// drawn on each call without a look at the dirty region, unlike the fields and the pitch numbers.
void LoopMaker::paintGrid(void* hdc, void* dirty)
{
    const LoopMakerState* s = state();
    const MajorPluginRecord* rec = record();
    if (s == nullptr || rec == nullptr || hdc == nullptr)
        return;
    for (const Field& field : FIELDS)
        if (const SkinArea* area = loopmaker::findArea(field.id); area != nullptr && meets(dirty, area->rect))
            paintField(hdc, field, *area, *s);
    paintPitchNumbers(hdc, dirty, *s);
    paintSelectionFrame(hdc, *s);
    paintBeatLines(hdc, *s, rec->mainRect);
}

// Samples the pixels of the main area and sets black or white text to contrast with them. Without
// pixels the colour stays as it was.
void LoopMaker::pickTextColour()
{
    LoopMakerState* s = state();
    const MajorPluginRecord* rec = record();
    if (s == nullptr || rec == nullptr)
        return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint32_t* pixels = loopmaker::uiDrawState(width, height);
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    // Adds the three low bytes of a pixel, 0 to 765. Points outside the picture count as black, so
    // an area that reaches past the edge causes no read out of bounds.
    auto sum = [&](std::int32_t x, std::int32_t y) -> std::int32_t {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        return std::int32_t(p & 0xFF) + std::int32_t((p >> 8) & 0xFF) + std::int32_t((p >> 16) & 0xFF);
    };
    const PluginRect& a = rec->mainRect;
    // The start value is the mean of the three channels in the corner pixel, on the same 0 to 255
    // scale that the loop keeps.
    std::int32_t v = sum(a.left, a.top) / 3;
    // Rounded up, so a last partial step is sampled too: a height of 100 gives 115 / 16 = 7 rows.
    const std::int32_t rows = (rec->mainHeight + SAMPLE_STEP - 1) / SAMPLE_STEP;
    const std::int32_t columns = (rec->mainWidth + SAMPLE_STEP - 1) / SAMPLE_STEP;
    // Each step averages four numbers, the running value and three channels, so an even grey keeps
    // its value. It is no plain mean, as the newest sample weighs three quarters: 100 followed by
    // a white pixel gives (100 + 765) / 4 = 216.
    for (std::int32_t j = 0; j < rows; ++j)
        for (std::int32_t i = 0; i < columns; ++i)
            v = (v + sum(a.left + i * SAMPLE_STEP, a.top + j * SAMPLE_STEP)) / 4;
    // An average of exactly 127 still counts as dark and gets white text.
    s->textColour = v > BRIGHT ? 0x000000u : 0xFFFFFFu;
}
