/*
 * Finds beats in a short 16-bit sample and uses them as lines on a panel and as snap points for
 * the marks. detectBeats reduces the sound to a level envelope, smooths it, and turns runs of
 * growing rise into weighted candidates. compactBeats has to run next to make the distinct list,
 * strongest first, and setBeatLevel after it, since it scales by the number found. Drawing and
 * snapping then use the first shownBeats entries, or an even division of the sample, as beatMode
 * says.
 */
#include "editors/BeatDetection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace beats {
namespace {

// The panel image holds 0x00RRGGBB pixels; the lines are 0x3333FF in the
// program's 0x00BBGGRR colours, a light red.
constexpr std::uint32_t beatLineColour = 0xFF3333;

constexpr std::int32_t noRun = -1;

// Sums of squares of 16-bit values: at most 2^30 a frame, so 64 bits hold
// any block of a 10-second sample.
struct LevelAccumulator {
    std::uint64_t sum = 0;
    std::int32_t count = 0;
    std::int32_t next = 0;  // the envelope entry the next block writes
};

// Adds one frame to the running block and writes the block's RMS once blockLen frames are in.
// Frames left over at the end of the sample that do not fill a block are not written.
void addValue(LevelAccumulator& acc, std::int32_t value, std::int32_t blockLen, std::uint16_t* envelope) {
    acc.sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(value) * value);
    ++acc.count;
    if (acc.count < blockLen) return;
    const double level = std::sqrt(static_cast<double>(acc.sum) / acc.count);
    envelope[acc.next] = static_cast<std::uint16_t>(level);
    // A block past the last entry writes the last entry again.
    if (acc.next < levelBlocks - 1) ++acc.next;
    acc.sum = 0;
    acc.count = 0;
}

// One smoothing pass from `s` into `d`: a 5-tap weighted RMS whose missing
// terms at the edges are left out.
void smoothPass(const std::uint16_t* s, std::uint16_t* d) {
    static constexpr double weights[5] = {0.25, 0.5, 1.0, 0.5, 0.25};
    for (int i = 0; i < levelBlocks; ++i) {
        double sum = 0.0;
        for (int k = -2; k <= 2; ++k) {
            const int j = i + k;
            if (j < 0 || j >= levelBlocks) continue;
            const double v = s[j];
            sum += weights[k + 2] * v * v;
        }
        // 0.4 is one over the weights' sum of 2.5, so a steady level keeps its height. At the
        // first entry only 1.75 of the weight is there, so 1000 becomes 836.
        d[i] = static_cast<std::uint16_t>(std::sqrt(0.4 * sum));
    }
}

// Reads the sample in chunks and reduces it to the first level envelope.
bool readLevels(SampleEditorState& state, const SourceFormat& format, FrameReader read) {
    const std::int32_t blockLen = std::max(state.frames / levelBlocks, 1);
    std::vector<std::uint8_t> buffer;
    // Sized from the frame width, not from a fixed 16-bit stereo guess.
    buffer.resize(static_cast<std::size_t>(chunkFrames) * static_cast<std::size_t>(format.blockAlign));
    LevelAccumulator acc;
    std::int32_t at = 0;
    while (at < state.frames) {
        const std::int32_t n = state.frames - at >= chunkFrames ? chunkFrames : state.frames - at;
        if (read(at, n, buffer.data(), 0) == 0) return false;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint8_t* frame = buffer.data() + static_cast<std::size_t>(i) * format.blockAlign;
            std::int16_t left = 0;
            std::memcpy(&left, frame, 2);
            std::int32_t value = left;
            if (format.channels == 2) {
                std::int16_t right = 0;
                std::memcpy(&right, frame + 2, 2);
                value = (static_cast<std::int32_t>(left) + right) >> 1;  // toward minus infinity
            }
            addValue(acc, value, blockLen, state.levels[0]);
        }
        at += n;
    }
    return true;
}

// Biased rises are never negative, so -32768 lets the next one start a new run.
void closeRun(std::int32_t& p, std::int32_t& s, std::int32_t& n, std::int64_t& m) {
    p = -32768;
    s = noRun;
    n = 0;
    m = 0;
}

}  // namespace

DetectResult detectBeats(SampleEditorState& state, const SourceFormat& format, FrameReader read) {
    if (state.frames < minFrames || std::ceil(state.duration) > maxSeconds) return DetectResult::notQualified;
    if (format.bits != 16 || (format.channels != 1 && format.channels != 2) ||
        format.blockAlign < format.channels * 2 || read == nullptr)
        return DetectResult::unsupported;

    // Old results go only after the format is accepted. A failed read therefore leaves cleared
    // tables and no candidates, and compactBeats then returns at once.
    std::fill(std::begin(state.candidates), std::end(state.candidates), BeatEntry{});
    std::fill(std::begin(state.detectedBeats), std::end(state.detectedBeats), BeatEntry{});
    std::fill(std::begin(state.levels[0]), std::end(state.levels[0]), std::uint16_t{0});
    state.candidateEntries = 0;
    if (!readLevels(state, format, read)) return DetectResult::readFailed;

    double t = 0.0;
    const double step = state.duration / levelBlocks;
    for (int k = 0; k < levelBlocks; ++k) {
        state.blockTime[k] = t;
        t += step;
    }

    // 32 passes, the even count leaves the result in the first envelope.
    for (int pass = 0; pass < smoothingPasses; ++pass) {
        const int from = pass % 2;
        smoothPass(state.levels[from], state.levels[1 - from]);
    }

    // Rise of the smoothed level, biased by 32768 to fit 16 bits unsigned.
    const std::uint16_t* level = state.levels[0];
    std::uint16_t* rise = state.levels[1];
    for (int i = 0; i < levelBlocks - 1; ++i) {
        const std::int32_t before = i > 0 ? level[i - 1] : 0;
        // A climb from 100 to 400 across the two neighbours gives 2 * 300 / 3 = 200, stored as
        // 32968. Levels reach at most 32768, so results stay between 10923 and 54613.
        rise[i] = static_cast<std::uint16_t>(2 * (level[i + 1] - before) / 3 + 32768);
    }

    // Onsets: seven rising values in a row.
    std::int32_t freeSlots = beatSlots;
    const double mergeDistance = state.duration / beatSlots;
    std::int32_t p = -32768;
    std::int32_t s = noRun;
    std::int32_t n = 0;
    std::int64_t m = 0;
    for (int i = 0; i < levelBlocks - 1; ++i) {
        const std::int32_t r = rise[i];
        if (r <= p) {
            closeRun(p, s, n, m);
            continue;
        }
        if (s == noRun) {
            s = i;
            m = r;
        } else {
            ++n;
            m += r;
        }
        p = r;
        // n leaves out the run's first value. The beat is placed seven blocks before the run's
        // last one and weighs the last rise times the sum of the run, so steeper onsets score
        // higher.
        if (n == runLength) {
            addCandidate(state.candidates, freeSlots, state.blockTime[std::max(i - 7, 0)],
                         static_cast<std::int64_t>(r) * m, mergeDistance);
            closeRun(p, s, n, m);
        }
    }
    // The sample's two ends join last with distance 0, so they merge only with a weaker entry at
    // exactly their time; in a full table they can push out the weakest.
    addCandidate(state.candidates, freeSlots, 0.0, fixedStrength, 0.0);
    addCandidate(state.candidates, freeSlots, state.duration, fixedStrength, 0.0);
    state.candidateEntries = beatSlots - freeSlots;
    return DetectResult::detected;
}

// The table fills from its end downward, so freeSlots is both the number of free entries and the
// index of the lowest used one. A weaker entry within d is replaced; a stronger one nearby does
// not keep the new candidate from taking its own slot.
void addCandidate(BeatEntry (&table)[beatSlots], std::int32_t& freeSlots, double t, std::int64_t w, double d) {
    freeSlots = std::clamp(freeSlots, 0, beatSlots);
    if (freeSlots > 0) {
        for (int i = beatSlots - 1; i >= freeSlots; --i) {
            if (std::fabs(t - table[i].time) <= d && table[i].strength < w) {
                table[i] = {t, w};
                return;
            }
        }
        --freeSlots;
        table[freeSlots] = {t, w};
        return;
    }
    for (auto& entry : table) {
        if (std::fabs(t - entry.time) <= d && entry.strength < w) {
            entry = {t, w};
            return;
        }
    }
    // With no slot left, the weakest entry below w gives way; if there is none, the candidate is
    // dropped.
    BeatEntry* weakest = nullptr;
    for (auto& entry : table)
        if (entry.strength < w && (weakest == nullptr || entry.strength < weakest->strength)) weakest = &entry;
    if (weakest != nullptr) *weakest = {t, w};
}

void compactBeats(SampleEditorState& state) {
    if (state.candidateEntries <= 0) return;
    const int used = std::min(state.candidateEntries, beatSlots);
    std::fill(std::begin(state.detectedBeats), std::end(state.detectedBeats), BeatEntry{});
    int count = 0;
    // Walks from the first slot filled to the last, keeping the first entry seen of each exact
    // time.
    for (int i = beatSlots - 1; i >= beatSlots - used; --i) {
        const BeatEntry& c = state.candidates[i];
        bool seen = false;
        for (int j = 0; j < count && !seen; ++j) seen = state.detectedBeats[j].time == c.time;
        if (!seen) state.detectedBeats[count++] = c;
    }
    // Neighbour swaps keep equal strengths in their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int j = 0; j + 1 < count; ++j) {
            if (state.detectedBeats[j].strength < state.detectedBeats[j + 1].strength) {
                std::swap(state.detectedBeats[j], state.detectedBeats[j + 1]);
                swapped = true;
            }
        }
    }
    state.detectedCount = count;
}

void setBeatLevel(SampleEditorState& state, float v) {
    // v is a share of beatSlots, so half of it shows half the beats found: 5 of 10.
    const double shown = static_cast<double>(v) / beatSlots * state.detectedCount;
    // Clamped as doubles first because converting an out-of-range double to an integer is
    // undefined.
    state.shownBeats = std::clamp(static_cast<std::int32_t>(std::clamp(shown, -1.0, 65.0)), 0, state.detectedCount);
    state.evenBeats = std::clamp(static_cast<std::int32_t>(std::clamp(static_cast<double>(v), -1.0, 65.0)), 0, 64);
}

void drawBeatLines(const SampleEditorState& state, std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                   double viewStart, double viewEnd) {
    if (pixels == nullptr || width <= 0 || height <= 0 || !(viewEnd > viewStart)) return;
    auto line = [&](double t) {
        if (t < viewStart || t > viewEnd) return;
        std::int32_t x = static_cast<std::int32_t>((t - viewStart) / (viewEnd - viewStart) * width);
        x = std::clamp(x, 0, width - 1);
        for (std::int32_t y = 0; y < height; ++y) pixels[static_cast<std::size_t>(y) * width + x] = beatLineColour;
    };
    if (state.beatMode == 1) {
        // 8 s with 4 even beats draws 0, 2, 4 and 6; the end gets no line.
        for (std::int32_t k = 0; k < state.evenBeats; ++k) line(k * state.duration / state.evenBeats);
    } else if (state.beatMode == 2) {
        const std::int32_t shown = std::clamp(state.shownBeats, 0, std::min(state.detectedCount, beatSlots));
        for (std::int32_t k = 0; k < shown; ++k) line(state.detectedBeats[k].time);
    }
}

void snapToBeats(SampleEditorState& state, bool ctrl) {
    if (state.duration == 0.0) return;
    const double m0 = state.markTime[0].load();
    const double m1 = state.markTime[1].load();
    // A mark at 0 counts as not set: the second mark is used then, and 0 if both are.
    const double t = m0 != 0.0 ? m0 : (m1 != 0.0 ? m1 : 0.0);
    if (state.snapRange[0] > state.snapRange[1]) std::swap(state.snapRange[0], state.snapRange[1]);

    double lo = 0.0;
    double hi = state.duration;
    bool whole = state.beatMode == 0 || (state.beatMode == 1 && state.evenBeats <= 0);
    if (!whole && state.beatMode == 1) {
        const double step = state.duration / state.evenBeats;
        double a = 0.0;
        while (a < t) a += step;
        // a is the first even beat not before t: 8 s in 4 parts with t = 3 gives 2 to 4. A t
        // exactly on a line takes the part that ends there.
        lo = std::max(a - step, 0.0);
        hi = a;
    } else if (!whole && state.beatMode == 2) {
        const std::int32_t shown = std::clamp(state.shownBeats, 0, std::min(state.detectedCount, beatSlots));
        bool before = false;
        lo = 0.0;
        // The beats are sorted by strength, not time, so both scans look at every shown one. With
        // beats 5, 1 and 3 and t = 3.5, lo is 3 and hi is 5; a t on a beat takes the part that
        // starts there.
        for (std::int32_t k = 0; k < shown; ++k) {
            const double b = state.detectedBeats[k].time;
            if (b <= t && (!before || b > lo)) {
                lo = b;
                before = true;
            }
        }
        bool above = false;
        hi = state.duration;
        for (std::int32_t k = 0; k < shown; ++k) {
            const double b = state.detectedBeats[k].time;
            const bool counts = before ? b > lo : true;
            if (counts && (!above || b < hi)) {
                hi = b;
                above = true;
            }
        }
    }

    double start = lo;
    double end = hi;
    // Extends the earlier range to the clicked part: 2 to 4 plus 6 to 8 gives 2 to 8, including
    // the gap.
    if (!whole && ctrl && state.snapRange[0] != state.snapRange[1]) {
        if (hi <= state.snapRange[0]) {
            end = state.snapRange[1];
        } else if (state.snapRange[1] <= lo) {
            start = state.snapRange[0];
        } else {
            start = end = t;  // inside the marked range: stays at the clicked point
        }
    }
    if (start > end) std::swap(start, end);
    state.markTime[0].store(start);
    state.markTime[1].store(end);
    // An empty range stored here makes the next ctrl click select its part alone.
    state.snapRange[0] = start;
    state.snapRange[1] = end;
}

}  // namespace beats
