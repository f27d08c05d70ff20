// One sample box in the track area: its body (a waveform built from the
// sample's overview, or a plain fill), its raised outline, the loop and
// stretch handles, the notches where the sample starts again, and the two
// label lines (name with notes, pitch in semitones and cents).
#include "core/Song.h"
#include "core/TimelineView.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorHost.h"
#include "editors/SongEditorModel.h"
#include "editors/SongEditorWaveform.h"
#include "platform/window/Font.h"
#include "platform/window/Surface.h"
#include "samples/Sample.h"
#include "shell/tracks/DrawingHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr uint32_t GREEN = 0x00FF00;  // 0x00BBGGRR
constexpr uint32_t RED = 0x0000FF;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;
// Boxes narrower than these show no outline, no waveform, no handles, no label.
constexpr int32_t MIN_FRAME_WIDTH = 3;
constexpr int32_t MIN_WAVEFORM_WIDTH = 5;
constexpr int32_t MIN_HANDLE_WIDTH = 13;
constexpr int32_t MIN_LABEL_WIDTH = 16;
constexpr std::size_t LABEL_BYTES = 256;

ui::Surface* surfaceOf(void* hdc) { return static_cast<ui::Surface*>(hdc); }

uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }
// Doubles each channel on its own and caps it at 255, so 0x804020 becomes 0xFF8040. Without the
// cap a bright channel would carry into its neighbour.
uint32_t lighter(uint32_t c)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= std::min<uint32_t>(channel(c, shift) * 2, 255) << shift;
    return out;
}
// Halves channel by channel, so 0x804020 becomes 0x402010; shifting the whole value would drop
// bits into the next lower channel.
uint32_t darker(uint32_t c)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= (channel(c, shift) / 2) << shift;
    return out;
}

const ui::Font* labelFont()
{
    // Made once, on first use, from the first face that can be created. A failure is remembered
    // too: the pointer then stays null and drawLabel draws nothing.
    static const std::unique_ptr<ui::Font> font = [] {
        for (const char* face : {"Microsoft Sans Serif", "Tahoma", "Arial"})
            if (std::unique_ptr<ui::Font> made = ui::Font::create(face, -11))
                return made;
        return std::unique_ptr<ui::Font>();
    }();
    return font.get();
}

void drawLabel(ui::Surface* dc, const char* text, const ui::Rect& rect, uint32_t colour)
{
    const ui::Font* font = labelFont();
    if (font != nullptr && text[0] != '\0' && !rect.isEmpty())
        (void)font->draw(*dc, text, rect, colour, ui::TEXT_LEFT | ui::TEXT_TOP | ui::TEXT_SINGLELINE);
}

// A one-pixel column from (x, from) towards (x, to), the end not covered,
// as drawLine draws it; written straight into the pixels when the surface
// has no clip, since boxes draw many short columns.
void drawColumn(ui::Surface* dc, int32_t x, int32_t from, int32_t to, uint32_t colour)
{
    if (dc->hasClip() || x < 0 || x >= dc->width()) {
        drawLine(dc, x, from, x, to, colour);
        return;
    }
    // Turns both directions into one range of rows, first included and last not. From 5 to 10
    // covers 5 to 9; from 10 to 5 covers 6 to 10, again without the end. Both bounds are cut to
    // the surface, and an empty range draws nothing.
    const int32_t first = std::max(from < to ? from : to + 1, 0);
    const int32_t last = std::min(from < to ? to : from + 1, dc->height());
    const uint32_t pixel = ui::pixelFromColour(colour);
    // Counted in pixels, as it is added to a pixel pointer.
    const std::ptrdiff_t pitch = dc->pitch();
    uint32_t* p = dc->pixels() + std::ptrdiff_t(first) * pitch + x;
    for (int32_t y = first; y < last; ++y, p += pitch)
        *p = pixel;
}

// Whether pixels written straight into the surface land exactly where a
// clipped blit of the same rectangle would put them.
bool writesDirectly(const ui::Surface& dc, const ui::Rect& body)
{
    // A body that sticks out of the surface, even partly, must not be written directly: the
    // renderer would run past the pixels.
    if (dc.isEmpty() || intersectRect(body, dc.bounds()) != body)
        return false;
    if (!dc.hasClip())
        return true;
    // One rectangle of the region has to contain the whole body. A body covered by several of them
    // together gives false, and its waveform then takes the way through the buffer.
    const ui::Region drawable = dc.drawableRegion();
    for (const ui::Rect& part : drawable.rects())
        if (intersectRect(body, part) == body)
            return true;
    return false;
}

}  // namespace

void SongEditor::pitchLabel(float pitch, char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    const double p = double(pitch);
    // NaN and infinity leave the text empty.
    if (!std::isfinite(p))
        return;
    // The nearest whole semitone, halves away from zero.
    double steps = 0.0;
    if (p > 0.0)
        steps = std::floor(p + 0.5);
    else if (p < 0.0)
        steps = std::ceil(p - 0.5);
    // Clamped before the cast, because converting a double that int32_t can't hold is undefined.
    const int32_t whole = int32_t(std::clamp(steps, -1e6, 1e6));
    // The rest against the nearest semitone, so it can be negative on a raised pitch: 1.75 gives 2
    // steps and -25 cents, shown as "+2 [Pitchsteps] -25 [cents]". A pitch of 0.005 gives 0 and 0
    // and so no text.
    const int32_t cents = int32_t(std::trunc((p - steps) * 100.0));
    if (whole == 0 && cents == 0)
        return;
    // The sign follows the pitch and not the rounded steps, so 0.25 reads "+0 [Pitchsteps] +25
    // [cents]". snprintf returns the length the full text needs; at size or more the text was cut
    // and there is no room for the cents.
    int used = std::snprintf(out, size, p > 0.0 ? "+%d [Pitchsteps]" : "%d [Pitchsteps]", whole);
    if (used < 0 || std::size_t(used) >= size)
        return;
    if (cents != 0)
        (void)std::snprintf(out + used, size - std::size_t(used), cents > 0 ? " +%d [cents]" : " %d [cents]", cents);
}

void SongEditor::nameLabel(Sample* sample, char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    if (sample == nullptr)
        return;
    // The host is asked about MP3 samples alone, and just when it supplies the service.
    const bool indexing = sample->kind == SAMPLE_KIND_MP3 && songeditor::services().isSampleIndexing != nullptr &&
                          songeditor::services().isSampleIndexing(sample) != 0;
    const bool analysing = sample->analysisThread != nullptr && sample->analysisThread->isRunning();
    // snprintf cuts the text to the room there is.
    (void)std::snprintf(out, size, "%s%s%s", sample->name.c_str(), indexing ? " [building table]" : "",
                        analysing ? " [calculating waveform gfx]" : "");
}

// Paints from back to front: body, handles, notches, outline, labels. x1 and x2 tell where the box
// really ends, clipLeft and clipRight what is drawn, so edge decorations depend on comparing the
// two.
void SongEditor::drawSampleBox(void* hdc, SampleBox* box, int32_t track, int32_t x1, int32_t x2, int32_t clipLeft,
                               int32_t clipRight, uint32_t colour)
{
    MajorPluginRecord* rec = record();
    Song* s = song();
    ui::Surface* dc = surfaceOf(hdc);
    if (rec == nullptr || s == nullptr || dc == nullptr || box == nullptr || track < 0 ||
        track >= Song::TRACK_COUNT || clipRight <= clipLeft)
        return;
    const PluginRect& area = rec->mainRect;
    const Track& lane = s->tracks[std::size_t(track)];
    const int32_t top = lane.rowTop;
    const int32_t h = lane.rowHeight;
    const int32_t bottom = top + h;
    const int32_t w = x2 - x1;
    const int32_t cw = clipRight - clipLeft;
    const uint32_t light = lighter(colour);
    const uint32_t dark = darker(colour);
    SongEditorState& st = state();
    const double duration = box->sample != nullptr ? songeditor::durationOf(box->sample) : 0.0;

    bool waved = false;
    // The room in the buffer is checked in 64-bit or platform-size arithmetic before rendering. A
    // box that fails one of these tests gets the plain fill further down.
    if (st.fastDraw == 0 && w >= MIN_WAVEFORM_WIDTH && box->sample != nullptr && st.waveformBuffer != nullptr &&
        std::size_t(cw) * std::size_t(h > 0 ? h : 0) <= st.waveformPixels) {
        const ui::Rect body{clipLeft, top, clipRight, bottom};
        const int32_t areaWidth = area.right - area.left;
        if (writesDirectly(*dc, body)) {
            // Renders into the surface itself, starting at the body's top left pixel, which saves
            // the copy. The other branch packs the picture into the buffer with a pitch of cw and
            // lets blit apply the clip.
            waved = songeditor::renderWaveform(*box, *box->sample, s->view, areaWidth, x1, clipLeft, clipRight, h,
                                               colour, dc->pixels() + std::ptrdiff_t(top) * dc->pitch() + clipLeft,
                                               dc->pitch());
        } else if (songeditor::renderWaveform(*box, *box->sample, s->view, areaWidth, x1, clipLeft, clipRight, h,
                                              colour, st.waveformBuffer, cw)) {
            const ui::Surface picture = ui::Surface::view(st.waveformBuffer, cw, h, cw);
            dc->blit(clipLeft, top, picture, ui::Rect{0, 0, cw, h});
            waved = true;
        }
    }
    // Also reached when renderWaveform returns false.
    if (!waved)
        fillRectColor(dc, ui::Rect{clipLeft, top, clipRight, bottom}, colour);
    if (w < MIN_FRAME_WIDTH)
        return;

    // Needs the box's real right edge inside the area and the drawn part reaching the handle. The
    // minimum of 13 leaves one column between two handles of 6.
    const bool rightHandle = clipRight >= x2 - HANDLE_WIDTH && w >= MIN_HANDLE_WIDTH && x2 < area.right;
    if (rightHandle) {
        const int32_t m = (top + bottom) / 2;
        fillRectColor(dc, ui::Rect{x2 - HANDLE_WIDTH, top, x2, m}, GREEN);
        fillRectColor(dc, ui::Rect{x2 - HANDLE_WIDTH, m, x2, bottom}, RED);
        // The 6 and 5 here belong to HANDLE_WIDTH = 6: they put the ridge on the handle's first
        // two columns, and the 4 and 5 of the left handle on its last two. Changing the width
        // means changing them too.
        drawColumn(dc, x2 - 6, top, bottom - 1, dark);
        drawColumn(dc, x2 - 5, top, bottom - 1, light);
        drawLine(dc, x2 - 6, m, x2, m, light);
        drawLine(dc, x2 - 6, m + 1, x2, m + 1, dark);
    }
    if (w >= MIN_HANDLE_WIDTH && clipLeft < x1 + HANDLE_WIDTH && x1 >= area.left) {
        fillRectColor(dc, ui::Rect{x1, top, x1 + HANDLE_WIDTH, bottom}, GREEN);
        drawColumn(dc, x1 + 4, top, bottom - 1, dark);
        drawColumn(dc, x1 + 5, top, bottom - 1, light);
    }
    // Notches where the sample starts again inside the box.
    if (duration > 0.0 && box->speed > 0.0) {
        // speed is the time one full pass takes in the song. With a duration of 4, an offset of 1
        // and a speed of 8, the first pass lasts (4 - 1) * 8 / 4 = 6 seconds, and later ones start
        // 8 seconds apart.
        const double firstPass = (duration - box->offset) * box->speed / duration;
        const double start = songeditor::secondsOf(box->start);
        if (box->lengthSeconds() > firstPass) {
            double t = start + firstPass;
            int32_t xa = s->view.timeToPixel(t);
            // Passes of two pixels or less get no notches, as they would run together.
            if (s->view.timeToPixel(t + box->speed) - xa > 2 && xa < clipRight) {
                const int32_t q = h / 4;
                while (xa < clipRight) {
                    // Starts left of the area are stepped over without drawing, so the later ones
                    // keep their places.
                    if (xa > area.left && xa <= area.right) {
                        drawColumn(dc, xa - 1, top, top + q, dark);
                        drawColumn(dc, xa, top, top + q, light);
                        drawColumn(dc, xa - 1, bottom - 1, bottom - q, dark);
                        drawColumn(dc, xa, bottom - 1, bottom - q, light);
                    }
                    t += box->speed;
                    const int32_t next = s->view.timeToPixel(t);
                    // Stops when a step no longer reaches a new column, as the loop could
                    // otherwise go on without end.
                    if (next <= xa)
                        break;
                    xa = next;
                }
            }
        }
    }
    // The side lines appear just where the drawn part ends at the box's own edge; a side cut off
    // by the clip stays open to show that the box goes on.
    if (clipLeft == x1 && x1 >= area.left)
        drawColumn(dc, clipLeft, bottom - 1, top, light);
    if (clipRight == x2 && x2 < area.right)
        drawColumn(dc, clipRight - 1, top, bottom - 1, dark);
    drawLine(dc, clipLeft, top, clipRight, top, light);
    drawLine(dc, clipLeft, bottom - 1, clipRight, bottom - 1, dark);

    if (w < MIN_LABEL_WIDTH)
        return;
    // 8 pixels clear the left handle. When the box starts left of the area, the text begins at the
    // area's edge and stays readable.
    const int32_t left = std::max(x1 + 8, area.left);
    const int32_t right = clipRight - (rightHandle ? HANDLE_WIDTH : 0);
    const uint32_t text = box->selected ? BLACK : WHITE;
    char label[LABEL_BYTES];
    nameLabel(box->sample, label, sizeof label);
    // The name takes the upper half and the pitch the lower; the one label buffer serves both in
    // turn.
    drawLabel(dc, label, ui::Rect{left, top, right, top + h / 2}, text);
    pitchLabel(box->pitch, label, sizeof label);
    drawLabel(dc, label, ui::Rect{left, top + h / 2, right, bottom}, text);
}
