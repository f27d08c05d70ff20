#include "engine/effects/Reverb.h"

#include <cmath>
#include <cstdlib>
#include <utility>

using effectkit::knobAt;
using effectkit::truncSat;
using effectkit::truncSatPair;
using effectkit::wrapAdd;
using effectkit::wrapSub;

namespace {

enum : int { knobMix = 0, knobRoom = 1, knobTime = 2, knobPreDelay = 3 };

constexpr std::array<effectkit::ControlSpec, 8> controlSpecs{{
    effectkit::readout("Mix", 40, 20, 1),
    effectkit::knob("", 5, 5, Reverb::mixRange, 0.5f),
    effectkit::readout("Room size", 120, 20, 3),
    effectkit::knob("", 85, 5, Reverb::roomRange, 0.2f),
    effectkit::readout("Reverb time", 120, 60, 5),
    effectkit::knob("", 85, 45, Reverb::timeRange, 2.0f),
    effectkit::readout("Pre delay", 40, 60, 7),
    effectkit::knob("", 5, 45, Reverb::preDelayRange, 0.0f),
}};

// Comb lengths at room size 1, frames.
constexpr std::array<double, 4> combLengths{8003.0, 7954.0, 7123.0, 6791.0};

// Layout of the private state in i32 entries.
constexpr std::size_t lineEntries = 2 * Reverb::lineFrames;  // a line of pairs
constexpr std::size_t earlyOffset = 4 * lineEntries;
constexpr std::size_t allpass1Offset = 5 * lineEntries;
constexpr std::size_t allpass2Offset = allpass1Offset + 2 * Reverb::allpassFrames;
static_assert((allpass2Offset + 2 * Reverb::allpassFrames) * sizeof(int32_t) == Reverb::stateBytes);

constexpr uint32_t lineMask = Reverb::lineFrames - 1;
constexpr uint32_t allpassMask = Reverb::allpassFrames - 1;
constexpr uint32_t allpass1Loop = 7;   // written 7 frames behind: loop of 57 frames
constexpr uint32_t allpass2Loop = 23;  // loop of 41 frames

constexpr double scale = 1000000.0;       // filter memories are held in millionths
constexpr double highPassRate = 1.0 / 637.0;
constexpr double lowPassRate = 0.0125;
constexpr double soundSecondsPerMetre = 0.0029411764705882353;  // 1 / 340
constexpr double flushBelow = 1e-100;

ControlRecord* controls = nullptr;

// What one block's frames need besides the positions and filter memories.
struct Lines {
    int32_t* base;
    std::array<uint32_t, 4> reflection;
    std::array<uint32_t, 4> combDelay;
    std::array<double, 4> combGain;
    double invRate;
};

// The frames of one block with the channel count known at compile time (mono
// blocks; stereo ones take runStereo) and, when the mix knob holds one value,
// its value read once; the same operations in the same order as frame by
// frame.
template <uint32_t ch, bool mixConstant>
void run(const ProcessBlock& block, const Lines& lines, Reverb::State& s, uint32_t& position, uint32_t& combPosition,
         uint32_t& allpassPosition) {
    // Positions in samples: a line of pairs wraps at 16384, even indices only.
    constexpr uint32_t sampleMask = ch == 2 ? 2 * Reverb::lineFrames - 2 : Reverb::lineFrames - 1;
    const auto frames = static_cast<uint32_t>(block.frames);
    int32_t* const base = lines.base;
    int32_t* const early = base + earlyOffset;
    int32_t* const ap1 = base + allpass1Offset;
    int32_t* const ap2 = base + allpass2Offset;
    const int32_t* in = block.in;
    int32_t* out = block.out;
    const double invRate = lines.invRate;
    const float constantMix = mixConstant ? knobAt(block, knobMix, 0, Reverb::mixRange) : 0.0f;
    // Kept in locals: the line stores could otherwise alias them.
    const std::array<uint32_t, 4> reflection = lines.reflection;
    const std::array<uint32_t, 4> combDelay = lines.combDelay;
    const std::array<double, 4> combGain = lines.combGain;
    uint32_t a = position;
    uint32_t b = combPosition;
    uint32_t c = allpassPosition;
    double highPass[2] = {s.highPass[0], s.highPass[1]};
    double lowPass[2] = {s.lowPass[0], s.lowPass[1]};

    for (uint32_t i = 0; i < frames; ++i) {
        const float mix = mixConstant ? constantMix : knobAt(block, knobMix, i, Reverb::mixRange);
        const float dry = 1.0f - mix;
        for (uint32_t chan = 0; chan < ch; ++chan) {
            const std::size_t at = static_cast<std::size_t>(i) * ch + chan;
            const int32_t x = in[at];
            auto behind = [&](uint32_t position, uint32_t offset) {
                return ((ch * position - offset) & sampleMask) + chan;
            };
            // 1. High-pass into the early line.
            double& hp = highPass[chan];
            const double h = x - scale * hp;
            hp += h * highPassRate * invRate;
            early[ch * a + chan] = truncSat(h * 0.25);
            // 2. Pre-delay and three reflections.
            int32_t sum = 0;
            for (uint32_t offset : reflection) sum = wrapAdd(sum, early[behind(a, offset)]);
            // 3. Early low-pass, its value taken before the update.
            double& lp = lowPass[chan];
            const int32_t er = truncSat(scale * lp);
            lp += (sum - scale * lp) * lowPassRate * invRate;
            // 4. Parallel feedback combs.
            int32_t combSum = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                int32_t* comb = base + k * lineEntries;
                const int32_t y = comb[behind(b, combDelay[k])];
                comb[ch * b + chan] = wrapAdd(truncSat(y * combGain[k]), er);
                combSum = wrapAdd(combSum, y);
            }
            // 5. Two all-pass diffusers of gain one quarter.
            const int32_t t1 = wrapSub(ap1[ch * c + chan], combSum >> 2);
            ap1[ch * ((c - allpass1Loop) & allpassMask) + chan] = wrapAdd(t1 >> 2, combSum);
            const int32_t t2 = wrapSub(ap2[ch * c + chan], t1 >> 2);
            ap2[ch * ((c - allpass2Loop) & allpassMask) + chan] = wrapAdd(t2 >> 2, t1);
            // 6. Wet and dry.
            out[at] = truncSat(static_cast<float>(t2) * mix + static_cast<float>(x) * dry);
        }
        a = (a + 1) & lineMask;
        b = (b + 1) & lineMask;
        c = (c + 1) & allpassMask;
    }
    position = a;
    combPosition = b;
    allpassPosition = c;
    s.highPass[0] = highPass[0];
    s.highPass[1] = highPass[1];
    s.lowPass[0] = lowPass[0];
    s.lowPass[1] = lowPass[1];
}

__m128i loadPair(const int32_t* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); }

void storePair(int32_t* at, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v); }

// The stereo frames with the left and right channel in the two SSE2 lanes:
// the two entries of a frame lie side by side in every line, each lane does
// the scalar operations in the same order (integer sums wrap in any order),
// and a channel never reads what the other one writes in the same frame.
template <bool mixConstant>
void runStereo(const ProcessBlock& block, const Lines& lines, Reverb::State& s, uint32_t& position,
               uint32_t& combPosition, uint32_t& allpassPosition) {
    constexpr uint32_t sampleMask = 2 * Reverb::lineFrames - 2;
    const auto frames = static_cast<uint32_t>(block.frames);
    int32_t* const base = lines.base;
    int32_t* const early = base + earlyOffset;
    int32_t* const ap1 = base + allpass1Offset;
    int32_t* const ap2 = base + allpass2Offset;
    const int32_t* in = block.in;
    int32_t* out = block.out;
    const std::array<uint32_t, 4> reflection = lines.reflection;
    const std::array<uint32_t, 4> combDelay = lines.combDelay;
    __m128d combGain[4];
    for (std::size_t k = 0; k < 4; ++k) combGain[k] = _mm_set1_pd(lines.combGain[k]);
    const __m128d invRate = _mm_set1_pd(lines.invRate);
    const __m128d scaleV = _mm_set1_pd(scale);
    const __m128d highPassRateV = _mm_set1_pd(highPassRate);
    const __m128d lowPassRateV = _mm_set1_pd(lowPassRate);
    const __m128d quarter = _mm_set1_pd(0.25);
    const float constantMix = mixConstant ? knobAt(block, knobMix, 0, Reverb::mixRange) : 0.0f;
    uint32_t a = position;
    uint32_t b = combPosition;
    uint32_t c = allpassPosition;
    __m128d hp = _mm_loadu_pd(s.highPass);
    __m128d lp = _mm_loadu_pd(s.lowPass);

    for (uint32_t i = 0; i < frames; ++i) {
        const float mixValue = mixConstant ? constantMix : knobAt(block, knobMix, i, Reverb::mixRange);
        const __m128 mix = _mm_set1_ps(mixValue);
        const __m128 dry = _mm_set1_ps(1.0f - mixValue);
        const __m128i x = loadPair(in + 2 * i);
        // 1. High-pass into the early line.
        const __m128d h = _mm_sub_pd(_mm_cvtepi32_pd(x), _mm_mul_pd(scaleV, hp));
        hp = _mm_add_pd(hp, _mm_mul_pd(_mm_mul_pd(h, highPassRateV), invRate));
        storePair(early + 2 * a, truncSatPair(_mm_mul_pd(h, quarter)));
        // 2. Pre-delay and three reflections.
        __m128i sum = _mm_setzero_si128();
        for (uint32_t offset : reflection) sum = _mm_add_epi32(sum, loadPair(early + ((2 * a - offset) & sampleMask)));
        // 3. Early low-pass, its value taken before the update.
        const __m128d scaledLp = _mm_mul_pd(scaleV, lp);
        const __m128i er = truncSatPair(scaledLp);
        lp = _mm_add_pd(lp, _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(_mm_cvtepi32_pd(sum), scaledLp), lowPassRateV), invRate));
        // 4. Parallel feedback combs. A comb's gain lies in [0, 1) (a comb
        // is never shorter than 203 frames, the reverb time never above 5 s),
        // so its product stays below 2^31 in magnitude and truncSat is the
        // plain truncation.
        __m128i combSum = _mm_setzero_si128();
        for (std::size_t k = 0; k < 4; ++k) {
            int32_t* comb = base + k * lineEntries;
            const __m128i y = loadPair(comb + ((2 * b - combDelay[k]) & sampleMask));
            storePair(comb + 2 * b, _mm_add_epi32(_mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(y), combGain[k])), er));
            combSum = _mm_add_epi32(combSum, y);
        }
        // 5. Two all-pass diffusers of gain one quarter.
        const __m128i t1 = _mm_sub_epi32(loadPair(ap1 + 2 * c), _mm_srai_epi32(combSum, 2));
        storePair(ap1 + 2 * ((c - allpass1Loop) & allpassMask), _mm_add_epi32(_mm_srai_epi32(t1, 2), combSum));
        const __m128i t2 = _mm_sub_epi32(loadPair(ap2 + 2 * c), _mm_srai_epi32(t1, 2));
        storePair(ap2 + 2 * ((c - allpass2Loop) & allpassMask), _mm_add_epi32(_mm_srai_epi32(t2, 2), t1));
        // 6. Wet and dry.
        const __m128 wet = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(t2), mix), _mm_mul_ps(_mm_cvtepi32_ps(x), dry));
        storePair(out + 2 * i, truncSatPair(_mm_cvtps_pd(wet)));
        a = (a + 1) & lineMask;
        b = (b + 1) & lineMask;
        c = (c + 1) & allpassMask;
    }
    position = a;
    combPosition = b;
    allpassPosition = c;
    _mm_storeu_pd(s.highPass, hp);
    _mm_storeu_pd(s.lowPass, lp);
}

}  // namespace

Reverb::TapTable Reverb::buildTaps() {
    TapTable table{};
    std::size_t n = 0;
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            const int x = (j % 2 == 0) ? 100 * j + 65 : 100 * j + 35;
            const int y = (i % 2 != 0) ? 70 * i + 25 : 70 * i + 45;
            const int squared = (x - 20) * (x - 20) + (y - 12) * (y - 12);
            const double seconds = std::sqrt(static_cast<double>(squared)) * soundSecondsPerMetre;
            table[n++] = {truncSat(seconds * 44100.0), std::abs(i) + std::abs(j)};
        }
    }
    // Bubble sort by delay, ascending; equal delays keep their grid order.
    for (std::size_t pass = 0; pass + 1 < table.size(); ++pass)
        for (std::size_t k = 0; k + 1 < table.size() - pass; ++k)
            if (table[k].delay > table[k + 1].delay) std::swap(table[k], table[k + 1]);
    return table;
}

const Reverb::TapTable& Reverb::taps() {
    static const TapTable table = buildTaps();
    return table;
}

int32_t Reverb::init(EffectRecord* record) {
    (void)taps();
    const effectkit::RecordFields fields{stateBytes, &Reverb::open, &Reverb::destroy, &Reverb::process};
    return effectkit::registerEffect(*record, "Reverb", controlSpecs, controls, fields) ? 1 : 0;
}

void Reverb::open() { effectkit::applyDefaults(controls, controlSpecs); }

void Reverb::destroy() { effectkit::releaseControls(controls); }

void Reverb::process(ProcessBlock* block) {
    if (block == nullptr || block->frames <= 0) return;
    auto* memory = static_cast<int32_t*>(block->privateState);
    if (memory == nullptr) {
        effectkit::passThrough(*block);
        return;
    }
    State s = effectkit::loadState<State>(*block);
    uint32_t a = s.early & lineMask;
    uint32_t b = s.comb & lineMask;
    uint32_t c = s.allpass & allpassMask;
    const auto frames = static_cast<uint32_t>(block->frames);
    const int32_t channels = block->channels;
    if (channels != 1 && channels != 2) {
        // Left unchanged; the positions still advance.
        effectkit::passThrough(*block);
        s.early = (a + frames) & lineMask;
        s.comb = (b + frames) & lineMask;
        s.allpass = (c + frames) & allpassMask;
        effectkit::storeState(*block, s);
        return;
    }
    const auto ch = static_cast<uint32_t>(channels);
    const double room = knobAt(*block, knobRoom, 0, roomRange);
    const double decayFrames = static_cast<double>(knobAt(*block, knobTime, 0, timeRange)) * 44100.0;
    const uint32_t preDelay =
        static_cast<uint32_t>(truncSat(static_cast<double>(knobAt(*block, knobPreDelay, 0, preDelayRange)) * 8192.0)) *
        ch;

    std::array<uint32_t, 4> combDelay{};
    std::array<double, 4> combGain{};
    for (std::size_t k = 0; k < 4; ++k) {
        combDelay[k] = static_cast<uint32_t>(truncSat(room * combLengths[k])) * ch;
        // Each comb falls by 120 dB in decayFrames of its own length.
        combGain[k] = decayFrames != 0.0
                          ? std::exp(std::log(0.000001) * static_cast<double>(combDelay[k]) / decayFrames)
                          : 0.0;
    }
    const TapTable& table = taps();
    std::array<uint32_t, 4> reflection{preDelay, 0, 0, 0};
    for (std::size_t n = 1; n <= 3; ++n)
        reflection[n] = static_cast<uint32_t>(truncSat(table[n].delay * room)) * ch + preDelay;

    const double invRate = effectkit::inverseRate(block->rate);
    const Lines lines{memory, reflection, combDelay, combGain, invRate};
    const bool mixConstant = effectkit::knobConstant(*block, knobMix);
    if (ch == 2) {
        if (mixConstant)
            runStereo<true>(*block, lines, s, a, b, c);
        else
            runStereo<false>(*block, lines, s, a, b, c);
    } else {
        if (mixConstant)
            run<1, true>(*block, lines, s, a, b, c);
        else
            run<1, false>(*block, lines, s, a, b, c);
    }
    s.early = a;
    s.comb = b;
    s.allpass = c;
    effectkit::flushDenormals(s.highPass, flushBelow);
    effectkit::flushDenormals(s.lowPass, flushBelow);
    effectkit::storeState(*block, s);
}
