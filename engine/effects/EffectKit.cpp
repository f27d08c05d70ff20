/*
 * Holds what the effects share: building, resetting and freeing control lists, filling effect
 * records, and block helpers for sample counts, constant knobs, copying and flushing. An effect's
 * init calls registerEffect, which builds the list and gives it to both the record and the
 * effect's own pointer; applyDefaults then resets that list on open and releaseControls ends it on
 * destroy. The table of known constant knobs is shared by all callers and lets knobConstant skip
 * its scan.
 */
#include "engine/effects/EffectKit.h"

#include "core/BlockLoops.h"

#include <cstdlib>

namespace effectkit {

// Both factors are widened before multiplying, so the product is not formed in 32 bits. Negative
// or zero dimensions count as no samples.
std::size_t sampleCount(const ProcessBlock& block) {
    if (block.frames <= 0 || block.channels <= 0) return 0;
    return static_cast<std::size_t>(block.frames) * static_cast<std::size_t>(block.channels);
}

namespace {

// Compared as bits (NaN equals itself), in pieces without an early exit
// inside a piece so that the loop vectorises; a piece that differs ends it.
#define MARVANE_ALL_EQUAL(NAME, ATTRIBUTE)                                             \
    ATTRIBUTE bool NAME(const uint32_t* bits, std::size_t count) {                    \
        const uint32_t first = bits[0];                                               \
        constexpr std::size_t piece = 512;                                            \
        for (std::size_t begin = 0; begin < count; begin += piece) {                  \
            const std::size_t end = count - begin < piece ? count : begin + piece;    \
            uint32_t differs = 0;                                                     \
            for (std::size_t i = begin; i < end; ++i) differs |= bits[i] ^ first;     \
            if (differs != 0) return false;                                           \
        }                                                                             \
        return true;                                                                  \
    }

// Needs at least one value, since bits[0] is read first. With 1200 values the pieces end at 512,
// 1024 and 1200; a difference at index 600 is noticed after the second piece and the third is not
// read.
MARVANE_ALL_EQUAL(allEqualBase, )
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
MARVANE_ALL_EQUAL(allEqualAvx2, __attribute__((target("avx2"))))
#endif
#undef MARVANE_ALL_EQUAL

}  // namespace

// One slot per knob number. Whoever fills a slot vouches that the array holds a single value over
// the stored number of frames, as knobConstant believes it without looking.
std::array<KnownConstantKnob, PLUGIN_MAX_KNOBS>& knownConstantKnobs() {
    static std::array<KnownConstantKnob, PLUGIN_MAX_KNOBS> known;
    return known;
}

void forgetKnownConstantKnobs() {
    // Clearing the pointer is enough: knobConstant rejects null arrays before the lookup, so a
    // leftover frame count can't match.
    for (KnownConstantKnob& knob : knownConstantKnobs()) knob.array.store(nullptr, std::memory_order_relaxed);
}

// False means the caller has to read the knob frame by frame, so it is the answer for a missing
// array or an empty block as well. Bitwise comparison is strict: 0.0 mixed with -0.0 counts as
// varying, which costs speed but not correctness.
bool knobConstant(const ProcessBlock& block, int k) {
    const float* values = block.knobValues[k];
    if (values == nullptr || block.frames <= 0) return false;
    const KnownConstantKnob& known = knownConstantKnobs()[static_cast<std::size_t>(k)];
    // An array known constant over 1024 frames is also constant over its first 512, hence >= and
    // not ==.
    if (known.array.load(std::memory_order_relaxed) == values &&
        known.frames.load(std::memory_order_relaxed) >= block.frames)
        return true;
    // A float array seen as its bits (same size and alignment).
    static_assert(sizeof(float) == sizeof(uint32_t) && alignof(float) == alignof(uint32_t));
    const auto* bits = reinterpret_cast<const uint32_t*>(values);
    const auto frames = static_cast<std::size_t>(block.frames);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Chosen at run time because the AVX2 version would be an illegal instruction on a processor
    // without it; both give the same answer.
    if (blockloops::usesAvx2()) return allEqualAvx2(bits, frames);
#endif
    return allEqualBase(bits, frames);
}

void passThrough(ProcessBlock& block) {
    const std::size_t n = sampleCount(block);
    // memmove, as the two buffers may overlap without being equal; for equal pointers the samples
    // are already in place.
    if (n != 0 && block.in != nullptr && block.out != nullptr && block.in != block.out)
        std::memmove(block.out, block.in, n * sizeof(int32_t));
}

// NaN and infinity pass through here, because neither compares below the threshold; flushFloats
// sets them to 0 too.
void flushDenormals(std::span<double> values, double below) {
    for (double& v : values)
        if (std::fabs(v) < below) v = 0.0;
}

void flushFloats(std::span<float> values, float below) {
    for (float& v : values)
        if (!std::isfinite(v) || std::fabs(v) < below) v = 0.0f;
}

ControlRecord* buildControls(std::span<const ControlSpec> specs) {
    if (specs.empty()) return nullptr;
    // The whole list is one zeroed allocation, so a single free releases it and no control may be
    // freed alone. Fields without a spec value, such as callbacks, start as zero.
    auto* controls = static_cast<ControlRecord*>(std::calloc(specs.size(), sizeof(ControlRecord)));
    if (controls == nullptr) return nullptr;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        ControlRecord& c = controls[i];
        const ControlSpec& s = specs[i];
        copyName(c.name, s.name);
        c.type = s.type;
        c.x = s.x;
        c.y = s.y;
        c.width = s.width;
        c.height = s.height;
        c.minValue = s.minValue;
        c.maxValue = s.maxValue;
        c.next = i + 1 < specs.size() ? &controls[i + 1] : nullptr;
    }
    // Must follow the loop, since links are found by walking the finished next chain.
    applyDefaults(controls, specs);
    return controls;
}

void applyDefaults(ControlRecord* controls, std::span<const ControlSpec> specs) {
    std::size_t i = 0;
    for (ControlRecord* c = controls; c != nullptr && i < specs.size(); c = c->next, ++i) {
        const ControlSpec& s = specs[i];
        // A control without a default keeps its value: 0 after building, the user's last setting
        // when open runs again.
        if (s.hasDefault) c->value = s.defaultValue;
        if (s.type == CONTROL_READOUT) {
            c->link = s.linkTo >= 0 ? controlAt(controls, static_cast<std::size_t>(s.linkTo)) : nullptr;
            c->readoutMode = 2;
        }
    }
}

void freeControls(ControlRecord* controls) { std::free(controls); }

// Nulling the caller's pointer makes a repeated release harmless and lets later null tests work.
void releaseControls(ControlRecord*& controls) {
    freeControls(controls);
    controls = nullptr;
}

bool registerEffect(EffectRecord& record, const char* name, std::span<const ControlSpec> specs,
                    ControlRecord*& controls, const RecordFields& fields) {
    // Built before anything is written, so a failed allocation or an empty spec list leaves the
    // record and the caller's pointer untouched.
    ControlRecord* list = buildControls(specs);
    if (list == nullptr) return false;
    copyName(record.name, name);
    controls = list;
    record.controls = list;
    record.stateBytes = fields.stateBytes;
    record.open = fields.open;
    record.destroy = fields.destroy;
    record.process = fields.process;
    record.realTime = 1;
    return true;
}

// Gives null for an index past the end or an empty list.
ControlRecord* controlAt(ControlRecord* controls, std::size_t index) {
    ControlRecord* c = controls;
    for (std::size_t i = 0; c != nullptr && i < index; ++i) c = c->next;
    return c;
}

void copyName(char (&field)[PLUGIN_NAME_LENGTH], const char* name) {
    std::memset(field, 0, sizeof field);
    if (name == nullptr) return;
    std::size_t n = std::strlen(name);
    // Longer names are cut to leave room for the terminating zero, which the memset has already
    // put there.
    if (n >= sizeof field) n = sizeof field - 1;
    std::memcpy(field, name, n);
}

}  // namespace effectkit
