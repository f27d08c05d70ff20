// Waveform columns of a sample box, drawn straight into the pixels they land
// on: one plain fill of the body, then per column only the rows that bars
// cover.
#include "editors/SongEditorWaveform.h"

#include "core/SampleBox.h"
#include "core/TimelineView.h"
#include "editors/SongEditorModel.h"
#include "platform/window/Surface.h"
#include "samples/Sample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace songeditor {

namespace {

// Overview points one column samples at most: every step-th of those it
// covers, step = covered / 8 (at least 1), which is never more than 15.
constexpr int32_t ENTRIES_PER_COLUMN = 8;
constexpr std::size_t MOST_BARS = 2 * ENTRIES_PER_COLUMN;
// Most brightness the densest column adds to the box colour.
constexpr double PEAK_BRIGHTNESS = 128.0;

uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// The pixels of a column's brightness levels: level n is n bars over a row
// in a column whose sampled points weigh k. Neighbouring columns cover one
// point more or less, so a box's columns share a few weights: the levels of
// the last few are kept and each level is worked out when first used.
class ShadeLevels {
public:
    ShadeLevels(uint32_t colour, int32_t headroom) : colour(colour), headroom(headroom) {}
    [[nodiscard]] uint32_t plain() const { return ui::pixelFromColour(colour); }
    void setWeight(double k)
    {
        for (std::size_t i = 0; i < SLOTS; ++i)
            if (slots[i].known > 0 && slots[i].k == k) {
                current = &slots[i];
                return;
            }
        current = &slots[next];
        next = (next + 1) % SLOTS;
        current->k = k;
        current->known = 1;
        current->levels[0] = plain();
    }
    // The levels 0 .. most of the weight set last.
    const uint32_t* upTo(std::size_t most)
    {
        Slot& slot = *current;
        while (slot.known <= most) {
            const int32_t raise =
                slot.k > 0.0 ? std::min(int32_t(PEAK_BRIGHTNESS / slot.k * double(slot.known)), headroom) : 0;
            const uint32_t lifted = (std::min<uint32_t>(channel(colour, 0) + uint32_t(raise), 255)) |
                                    (std::min<uint32_t>(channel(colour, 8) + uint32_t(raise), 255) << 8) |
                                    (std::min<uint32_t>(channel(colour, 16) + uint32_t(raise), 255) << 16);
            slot.levels[slot.known++] = ui::pixelFromColour(lifted);
        }
        return slot.levels.data();
    }

private:
    static constexpr std::size_t SLOTS = 4;
    struct Slot {
        double k = 0.0;
        std::size_t known = 0;  // levels[0 .. known) are worked out; 0: unused slot
        std::array<uint32_t, MOST_BARS + 1> levels{};
    };
    uint32_t colour;
    int32_t headroom;
    std::array<Slot, SLOTS> slots{};
    Slot* current = &slots[0];
    std::size_t next = 0;
};

}  // namespace

bool renderWaveform(const SampleBox& box, const Sample& sample, const TimelineView& view, int32_t areaWidth,
                    int32_t x1, int32_t clipLeft, int32_t clipRight, int32_t h, uint32_t colour, uint32_t* out,
                    std::ptrdiff_t pitch)
{
    const int64_t n = sample.overviewLength;
    const double duration = durationOf(const_cast<Sample*>(&sample));
    const double range = view.viewEnd - view.viewStart;
    if (out == nullptr || sample.overview == nullptr || n <= 0 || !(duration > 0.0) || !(box.speed > 0.0) ||
        !(range > 0.0) || areaWidth <= 0 || h <= 0 || h > WAVEFORM_MAX_ROWS || clipRight <= clipLeft)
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
    ShadeLevels shades(colour, headroom);
    const uint32_t plain = shades.plain();
    for (int32_t r = 0; r < h; ++r)
        std::fill_n(out + r * pitch, cw, plain);

    const auto* points = reinterpret_cast<const int8_t*>(sample.overview);
    // The analysis may still be writing the overview: only the points it
    // has published are read, the columns past them show the plain colour.
    const int64_t built = Sample::overviewPointsBuilt(sample);
    // Each bar adds one at its first row and takes it away after its last;
    // the running sum down the column is the bars over a row. Only the rows
    // between the outermost bar ends are touched, and left at 0 again.
    std::array<int32_t, WAVEFORM_MAX_ROWS + 1> marks{};
    for (int32_t c = 0; c < cw; ++c) {
        const int64_t a = int64_t(pos);
        pos += epp;
        const int64_t b = int64_t(pos);
        const int64_t count = b - a;
        int64_t step = count / ENTRIES_PER_COLUMN;
        if (step == 0)
            step = 1;
        int32_t first = mid;
        int32_t last = mid;
        std::size_t bars = 0;
        // j is i reduced into the overview; a already lies inside it.
        for (int64_t i = a, j = a; i < b; i += step, ++bars) {
            const int64_t at = j;
            j += step;
            if (j >= n)
                j %= n;
            if (at >= built)
                continue;
            const int32_t v = points[at];
            const int32_t y = ((v * h) >> 8) + mid;
            // An empty bar (y at the middle) marks and unmarks one row.
            const int32_t from = std::clamp(std::min(y, mid), 0, h);
            const int32_t to = std::clamp(std::max(y, mid), 0, h);
            ++marks[std::size_t(from)];
            --marks[std::size_t(to)];
            first = std::min(first, from);
            last = std::max(last, to);
        }
        if (pos >= double(n))
            pos = std::fmod(pos, double(n));
        if (first == last) {
            marks[std::size_t(first)] = 0;
            continue;
        }
        shades.setWeight(double(count) / double(step));
        const uint32_t* levels = shades.upTo(std::min(bars, MOST_BARS));
        uint32_t* p = out + std::ptrdiff_t(first) * pitch + c;
        int32_t over = 0;
        for (int32_t r = first; r < last; ++r, p += pitch) {
            over += marks[std::size_t(r)];
            marks[std::size_t(r)] = 0;
            *p = levels[std::size_t(over)];
        }
        marks[std::size_t(last)] = 0;
    }
    return true;
}

}  // namespace songeditor
