// One sample box in the track area: its body (a waveform built from the
// sample's overview, or a plain fill), its raised outline, the loop and
// stretch handles, the notches where the sample starts again, and the two
// label lines (name with notes, pitch in semitones and cents).
#include "core/Song.h"
#include "core/TimelineView.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorHost.h"
#include "editors/SongEditorModel.h"
#include "platform/Font.h"
#include "platform/Surface.h"
#include "samples/Sample.h"
#include "shell/DrawingHelpers.h"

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
// Rows of one waveform column's histogram.
constexpr int32_t HISTOGRAM_ROWS = 300;
// Overview entries one column samples at most.
constexpr int32_t ENTRIES_PER_COLUMN = 8;
// Most brightness the densest column adds to the box colour.
constexpr double PEAK_BRIGHTNESS = 128.0;
constexpr std::size_t LABEL_BYTES = 256;

ui::Surface* surfaceOf(void* hdc) { return static_cast<ui::Surface*>(hdc); }

uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }
uint32_t lighter(uint32_t c)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= std::min<uint32_t>(channel(c, shift) * 2, 255) << shift;
    return out;
}
uint32_t darker(uint32_t c)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= (channel(c, shift) / 2) << shift;
    return out;
}

const ui::Font* labelFont()
{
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

// The waveform of columns [clipLeft, clipRight) into buffer (cw x h pixels);
// false when there is nothing to compute from (the caller fills plainly).
bool buildWaveform(const SampleBox& box, const Sample& sample, const TimelineView& view, int32_t areaWidth,
                   int32_t x1, int32_t clipLeft, int32_t clipRight, int32_t h, uint32_t colour, uint32_t* buffer)
{
    const int64_t n = sample.overviewLength;
    const double duration = songeditor::durationOf(const_cast<Sample*>(&sample));
    const double range = view.viewEnd - view.viewStart;
    if (sample.overview == nullptr || n <= 0 || !(duration > 0.0) || !(box.speed > 0.0) || !(range > 0.0) ||
        areaWidth <= 0 || h <= 0 || h > HISTOGRAM_ROWS)
        return false;
    const double epp = double(n) * range / (double(areaWidth) * box.speed);
    double pos = box.offset / duration * double(n) + double(clipLeft - x1) * epp;
    // Past that the column's entry indices would leave the 64-bit range.
    if (!std::isfinite(epp) || !std::isfinite(pos) || epp <= 0.0 || epp > 1e15)
        return false;
    pos = std::fmod(pos, double(n));
    if (pos < 0.0)
        pos += double(n);
    const int32_t mid = (h + 1) / 2;
    const int32_t headroom =
        255 - int32_t(std::max({channel(colour, 0), channel(colour, 8), channel(colour, 16)}));
    const int32_t cw = clipRight - clipLeft;
    const auto* points = reinterpret_cast<const int8_t*>(sample.overview);
    std::array<int32_t, HISTOGRAM_ROWS + 1> histogram{};
    for (int32_t c = 0; c < cw; ++c) {
        const int64_t a = int64_t(pos);
        pos += epp;
        const int64_t b = int64_t(pos);
        const int64_t count = b - a;
        int64_t step = count / ENTRIES_PER_COLUMN;
        if (step == 0)
            step = 1;
        // Each entry's bar adds one to the rows it covers: marked at its ends,
        // then summed down the column.
        std::fill(histogram.begin(), histogram.begin() + h + 1, 0);
        for (int64_t i = a; i < b; i += step) {
            const int32_t v = points[i % n];
            const int32_t y = ((v * h) >> 8) + mid;
            const int32_t from = std::clamp(std::min(y, mid), 0, h);
            const int32_t to = std::clamp(std::max(y, mid), 0, h);
            if (from < to) {
                ++histogram[std::size_t(from)];
                --histogram[std::size_t(to)];
            }
        }
        for (int32_t r = 1; r < h; ++r)
            histogram[std::size_t(r)] += histogram[std::size_t(r - 1)];
        // A column that covers no entry keeps the plain colour. A row's count
        // is at most the entries sampled, so each count's pixel is worked out
        // once per column.
        const double k = count > 0 ? double(count) / double(step) : 0.0;
        const int64_t sampled = count > 0 ? (count + step - 1) / step : 0;
        std::array<uint32_t, 2 * ENTRIES_PER_COLUMN + 2> shade{};
        for (int64_t level = 0; level <= sampled && level < int64_t(shade.size()); ++level) {
            const int32_t raise =
                k > 0.0 ? std::min(int32_t(PEAK_BRIGHTNESS / k * double(level)), headroom) : 0;
            const uint32_t lifted = (std::min<uint32_t>(channel(colour, 0) + uint32_t(raise), 255)) |
                                    (std::min<uint32_t>(channel(colour, 8) + uint32_t(raise), 255) << 8) |
                                    (std::min<uint32_t>(channel(colour, 16) + uint32_t(raise), 255) << 16);
            shade[std::size_t(level)] = ui::pixelFromColour(lifted);
        }
        uint32_t* out = buffer + c;
        for (int32_t r = 0; r < h; ++r, out += cw)
            *out = shade[std::size_t(std::min<int32_t>(histogram[std::size_t(r)], int32_t(shade.size()) - 1))];
        pos = std::fmod(pos, double(n));
    }
    return true;
}

}  // namespace

void SongEditor::pitchLabel(float pitch, char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    const double p = double(pitch);
    if (!std::isfinite(p))
        return;
    // The nearest whole semitone, halves away from zero.
    double steps = 0.0;
    if (p > 0.0)
        steps = std::floor(p + 0.5);
    else if (p < 0.0)
        steps = std::ceil(p - 0.5);
    const int32_t whole = int32_t(std::clamp(steps, -1e6, 1e6));
    const int32_t cents = int32_t(std::trunc((p - steps) * 100.0));
    if (whole == 0 && cents == 0)
        return;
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
    const bool indexing = sample->kind == SAMPLE_KIND_MP3 && songeditor::services().isSampleIndexing != nullptr &&
                          songeditor::services().isSampleIndexing(sample) != 0;
    const bool analysing = sample->analysisThread != nullptr && sample->analysisThread->isRunning();
    // snprintf cuts the text to the room there is.
    (void)std::snprintf(out, size, "%s%s%s", sample->name.c_str(), indexing ? " [building table]" : "",
                        analysing ? " [calculating waveform gfx]" : "");
}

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
    if (st.fastDraw == 0 && w >= MIN_WAVEFORM_WIDTH && box->sample != nullptr && st.waveformBuffer != nullptr &&
        std::size_t(cw) * std::size_t(h > 0 ? h : 0) <= st.waveformPixels &&
        buildWaveform(*box, *box->sample, s->view, area.right - area.left, x1, clipLeft, clipRight, h, colour,
                      st.waveformBuffer)) {
        const ui::Surface picture = ui::Surface::view(st.waveformBuffer, cw, h, cw);
        dc->blit(clipLeft, top, picture, ui::Rect{0, 0, cw, h});
        waved = true;
    }
    if (!waved)
        fillRectColor(dc, ui::Rect{clipLeft, top, clipRight, bottom}, colour);
    if (w < MIN_FRAME_WIDTH)
        return;

    const bool rightHandle = clipRight >= x2 - HANDLE_WIDTH && w >= MIN_HANDLE_WIDTH && x2 < area.right;
    if (rightHandle) {
        const int32_t m = (top + bottom) / 2;
        fillRectColor(dc, ui::Rect{x2 - HANDLE_WIDTH, top, x2, m}, GREEN);
        fillRectColor(dc, ui::Rect{x2 - HANDLE_WIDTH, m, x2, bottom}, RED);
        drawLine(dc, x2 - 6, top, x2 - 6, bottom - 1, dark);
        drawLine(dc, x2 - 5, top, x2 - 5, bottom - 1, light);
        drawLine(dc, x2 - 6, m, x2, m, light);
        drawLine(dc, x2 - 6, m + 1, x2, m + 1, dark);
    }
    if (w >= MIN_HANDLE_WIDTH && clipLeft < x1 + HANDLE_WIDTH && x1 >= area.left) {
        fillRectColor(dc, ui::Rect{x1, top, x1 + HANDLE_WIDTH, bottom}, GREEN);
        drawLine(dc, x1 + 4, top, x1 + 4, bottom - 1, dark);
        drawLine(dc, x1 + 5, top, x1 + 5, bottom - 1, light);
    }
    // Notches where the sample starts again inside the box.
    if (duration > 0.0 && box->speed > 0.0) {
        const double firstPass = (duration - box->offset) * box->speed / duration;
        const double start = songeditor::secondsOf(box->start);
        if (box->lengthSeconds() > firstPass) {
            double t = start + firstPass;
            int32_t xa = s->view.timeToPixel(t);
            if (s->view.timeToPixel(t + box->speed) - xa > 2 && xa < clipRight) {
                const int32_t q = h / 4;
                while (xa < clipRight) {
                    if (xa > area.left && xa <= area.right) {
                        drawLine(dc, xa - 1, top, xa - 1, top + q, dark);
                        drawLine(dc, xa, top, xa, top + q, light);
                        drawLine(dc, xa - 1, bottom - 1, xa - 1, bottom - q, dark);
                        drawLine(dc, xa, bottom - 1, xa, bottom - q, light);
                    }
                    t += box->speed;
                    const int32_t next = s->view.timeToPixel(t);
                    if (next <= xa)
                        break;
                    xa = next;
                }
            }
        }
    }
    if (clipLeft == x1 && x1 >= area.left)
        drawLine(dc, clipLeft, bottom - 1, clipLeft, top, light);
    if (clipRight == x2 && x2 < area.right)
        drawLine(dc, clipRight - 1, top, clipRight - 1, bottom - 1, dark);
    drawLine(dc, clipLeft, top, clipRight, top, light);
    drawLine(dc, clipLeft, bottom - 1, clipRight, bottom - 1, dark);

    if (w < MIN_LABEL_WIDTH)
        return;
    const int32_t left = std::max(x1 + 8, area.left);
    const int32_t right = clipRight - (rightHandle ? HANDLE_WIDTH : 0);
    const uint32_t text = box->selected ? BLACK : WHITE;
    char label[LABEL_BYTES];
    nameLabel(box->sample, label, sizeof label);
    drawLabel(dc, label, ui::Rect{left, top, right, top + h / 2}, text);
    pitchLabel(box->pitch, label, sizeof label);
    drawLabel(dc, label, ui::Rect{left, top + h / 2, right, bottom}, text);
}
