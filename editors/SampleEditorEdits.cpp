/*
 * Turns the editor's buttons into edits of the bound sample. A callback first checks that there is
 * something to work on, turns the marker times into frames with recomputeMarkFrames, then calls
 * the range operations, which assemble a complete new buffer and pass it to the host through
 * replaceWith. The single copy buffer in the state is more than a clipboard: Cut, Reverse,
 * Normalize and Make Clip route audio through it too, so they overwrite what was copied before.
 * Positions arrive as sample frames and are mapped by editFrame when effects are on, so buffer
 * sizes and offsets count mapped frames.
 */
#include "editors/SampleEditorEdits.h"

#include "editors/SampleEditor.h"
#include "engine/effects/EffectKit.h"
#include "samples/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace sampleeditor {
namespace {

constexpr const char* unsupportedText =
    "The Sample Editor changes the values of 16-bit mono or stereo samples only.";
constexpr const char* widthMismatchText = "The copied audio has another sample width than this sample.";

// Dereferences without a check, so a callback tests the context's state for null before anything
// here runs.
SampleEditorState& state() { return *sampleEditorContext().state; }
EffectRecord& record() { return *sampleEditorContext().record; }

// A missing control block counts as off, which keeps edits in the sample's own format.
bool effectsOn() {
    const ControlRecord* c = effectkit::controlAt(sampleEditorContext().controls, controlEffectsOn);
    return c != nullptr && c->value > 0.0f;
}

// A zero-filled buffer of frames x blockAlign bytes; null when the size is
// not representable or memory runs out.
void* allocFrames(std::int64_t frames, std::int32_t blockAlign) {
    if (frames <= 0 || blockAlign <= 0) return nullptr;
    // Keeps the byte total within 32 bits: at 4 bytes a frame the limit is 536870911 frames.
    if (frames > std::numeric_limits<std::int32_t>::max() / blockAlign) return nullptr;
    return std::calloc(static_cast<std::size_t>(frames), static_cast<std::size_t>(blockAlign));
}

// Reads edit-format frames [from, to) into dest; an empty range reads nothing.
bool readPart(const EditFormat& f, std::int32_t from, std::int32_t to, std::uint8_t* dest) {
    // An empty range is a success, so an edit touching the very start or end of the sample needs
    // no special case.
    if (to <= from) return true;
    if (record().readBoxAudio == nullptr) return false;
    return record().readBoxAudio(from, to - from, dest, f.effects ? 1 : 0) != 0;
}

// Clears the record along with the flag, so no later edit can see the freed pointer.
void freeCopy() {
    SampleEditorState& s = state();
    std::free(s.copy.data);
    s.copy = {};
    s.copyValid = 0;
}

// The data stays the caller's, which frees it after this returns. The length is read again at once
// because a second edit in the same click, such as the delete after an insert, takes its total
// from state().frames.
bool replaceWith(const EditFormat& f, std::int32_t frames, void* data) {
    EffectRecord& r = record();
    if (r.replaceBoxSample == nullptr) return false;
    SampleBufferRecord buffer{static_cast<std::uint32_t>(f.rate), f.bits, f.channels, frames, data};
    r.replaceBoxSample(r.object, &buffer);
    readLength();
    return true;
}

std::int32_t frameBytes(const SampleBufferRecord& b) { return b.bits / 8 * b.channels; }

bool canEditBox() { return record().object != nullptr && !objectIsTrack() && objectSample() != nullptr; }

// Both are atomics because the preview thread reads them while this runs.
void unmark() {
    state().marked.store(0);
    state().selecting.store(0);
}

}  // namespace

bool valuesSupported(std::int32_t bits, std::int32_t channels) {
    return bits == 16 && (channels == 1 || channels == 2);
}

// With effects on the layout is fixed at 44100 Hz, 16-bit stereo, 4 bytes a frame, whatever the
// sample holds; otherwise it is the sample's own. A zero or negative value in any field fails the
// call, so later size calculations and the division by sourceRate can rely on positive numbers.
bool editFormat(EditFormat& format) {
    Sample* sample = objectSample();
    if (sample == nullptr) return false;
    format.sourceRate = sample->functions.getSampleRate(sample);
    format.effects = effectsOn();
    if (format.effects) {
        format.rate = effectsRate;
        format.bits = 16;
        format.channels = 2;
        format.blockAlign = 4;
    } else {
        format.rate = format.sourceRate;
        format.bits = sample->functions.getBitsPerSample(sample);
        format.channels = sample->functions.getChannels(sample);
        format.blockAlign = sample->functions.getBlockAlign(sample);
    }
    return format.blockAlign > 0 && format.channels > 0 && format.bits > 0 && format.rate > 0 &&
           format.sourceRate > 0;
}

std::int32_t editFrame(const EditFormat& format, std::int32_t frame) {
    if (!format.effects || format.sourceRate == effectsRate || format.sourceRate <= 0) return frame;
    // Multiplied in 64 bits, since frame x 44100 passes the 32-bit range from frame 48696 on. At
    // 48000 Hz frame 100 becomes 4410000 / 48000 = 91.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(frame) * effectsRate / format.sourceRate);
}

// The old copy goes first, so any failure leaves the buffer empty and copyValid at 0. The ends may
// come in either order. Two different frames can map to the same one with effects on (at 96000 Hz,
// frames 1 and 2 both give 0); the length is then 0, allocFrames returns null and nothing is
// copied.
bool copyRange(std::int32_t from, std::int32_t to) {
    SampleEditorState& s = state();
    freeCopy();
    EditFormat f;
    if (!editFormat(f)) return false;
    const std::int32_t lo = editFrame(f, std::min(from, to));
    const std::int32_t hi = editFrame(f, std::max(from, to));
    s.copy.rate = static_cast<std::uint32_t>(f.rate);
    s.copy.bits = f.bits;
    s.copy.channels = f.channels;
    void* data = allocFrames(hi - lo, f.blockAlign);
    if (data == nullptr) return false;
    // A failed read leaves no copy: a clip or paste of silence would follow.
    if (!readPart(f, lo, hi, static_cast<std::uint8_t*>(data))) {
        std::free(data);
        return false;
    }
    s.copy.frames = hi - lo;
    s.copy.data = data;
    s.copyValid = 1;
    return true;
}

// Joins what lies before and after the range. With 1000 frames and a range of 200 to 500, 700
// remain: frames 0 to 200 go to the start of the buffer and 500 to 1000 follow at frame 200.
bool deleteRange(std::int32_t from, std::int32_t to) {
    EditFormat f;
    if (!editFormat(f)) return false;
    const std::int32_t total = editFrame(f, state().frames);
    const std::int32_t lo = std::clamp(editFrame(f, std::min(from, to)), 0, total);
    const std::int32_t hi = std::clamp(editFrame(f, std::max(from, to)), 0, total);
    const std::int32_t remain = total - (hi - lo);
    // A range covering the whole sample is refused, so the box never gets an empty one.
    if (remain <= 0) return false;
    auto* data = static_cast<std::uint8_t*>(allocFrames(remain, f.blockAlign));
    if (data == nullptr) return false;
    const bool read = readPart(f, 0, lo, data) &&
                      readPart(f, hi, total, data + static_cast<std::size_t>(lo) * f.blockAlign);
    const bool done = read && replaceWith(f, remain, data);
    std::free(data);
    return done;
}

// Builds head, copy and tail in one buffer. A copy with the same layout goes in byte for byte at
// any bit width; otherwise both sides must be 16-bit and only mono and stereo are converted into
// each other. A mismatch shows a notice and leaves the sample alone.
bool insertCopy(std::int32_t at) {
    SampleEditorState& s = state();
    EditFormat f;
    if (s.copyValid == 0 || s.copy.data == nullptr || s.copy.frames <= 0 || !editFormat(f)) return false;
    const SampleBufferRecord& c = s.copy;
    const bool sameLayout = c.bits == f.bits && c.channels == f.channels && frameBytes(c) == f.blockAlign;
    if (!sameLayout) {
        if (c.bits != f.bits) {
            SampleEditor::notice(widthMismatchText);
            return false;
        }
        if (!valuesSupported(c.bits, c.channels) || !valuesSupported(f.bits, f.channels) ||
            f.blockAlign != 2 * f.channels) {
            SampleEditor::notice(unsupportedText);
            return false;
        }
    }
    const std::int32_t total = editFrame(f, s.frames);
    at = std::clamp(editFrame(f, at), 0, total);
    // Summed in 64 bits so that two long samples cannot wrap before the range check.
    const std::int64_t length = static_cast<std::int64_t>(total) + c.frames;
    if (length > std::numeric_limits<std::int32_t>::max()) return false;
    auto* data = static_cast<std::uint8_t*>(allocFrames(length, f.blockAlign));
    if (data == nullptr) return false;
    // A failed read is only remembered here; the later steps are skipped through done, and the
    // buffer is freed at one place.
    bool done = readPart(f, 0, at, data);
    std::uint8_t* out = data + static_cast<std::size_t>(at) * f.blockAlign;
    if (sameLayout) {
        std::memcpy(out, c.data, static_cast<std::size_t>(c.frames) * f.blockAlign);
    } else {
        const auto* in = static_cast<const std::int16_t*>(c.data);
        // Equal bits but different layouts leave just two cases here: mono into stereo, or stereo
        // into mono. The memcpy writes blockAlign bytes, so v[1] is used for a stereo target only.
        for (std::int32_t i = 0; i < c.frames; ++i) {
            std::int16_t v[2];
            if (c.channels == 1) {
                v[0] = v[1] = in[i];  // mono into both channels
            } else {
                // (left + right) / 2 toward minus infinity
                v[0] = static_cast<std::int16_t>((static_cast<std::int32_t>(in[2 * i]) + in[2 * i + 1]) >> 1);
            }
            std::memcpy(out + static_cast<std::size_t>(i) * f.blockAlign, v, static_cast<std::size_t>(f.blockAlign));
        }
    }
    done = done && readPart(f, at, total, out + static_cast<std::size_t>(c.frames) * f.blockAlign);
    done = done && replaceWith(f, static_cast<std::int32_t>(length), data);
    std::free(data);
    return done;
}

// Moves whole frames, so left and right keep their places and any sample width works. Of four
// frames, the new frame 0 is the old frame 3.
bool reverseCopy() {
    SampleBufferRecord& c = state().copy;
    const std::int32_t width = frameBytes(c);
    if (c.data == nullptr || c.frames <= 0 || width <= 0) return false;
    auto* scratch = static_cast<std::uint8_t*>(allocFrames(c.frames, width));
    if (scratch == nullptr) return false;
    const auto* in = static_cast<const std::uint8_t*>(c.data);
    for (std::int32_t i = 0; i < c.frames; ++i)
        std::memcpy(scratch + static_cast<std::size_t>(i) * width,
                    in + static_cast<std::size_t>(c.frames - 1 - i) * width, static_cast<std::size_t>(width));
    std::memcpy(c.data, scratch, static_cast<std::size_t>(c.frames) * width);
    std::free(scratch);
    return true;
}

// Scales the copy so that its loudest value, over both channels together, lands on 32760; the
// balance between the channels is kept. With a peak of 20000, -10001 becomes -16381.638 and is cut
// to -16381.
bool normalizeCopy() {
    SampleBufferRecord& c = state().copy;
    if (c.data == nullptr || c.frames <= 0 || !valuesSupported(c.bits, c.channels)) return false;
    auto* values = static_cast<std::int16_t*>(c.data);
    const std::size_t count = static_cast<std::size_t>(c.frames) * static_cast<std::size_t>(c.channels);
    std::int32_t peak = 0;
    // Widened before abs, because 32768, the magnitude of -32768, does not fit 16 bits.
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<std::int32_t>(values[i])));
    // Silence has nothing to scale and would divide by zero below; it still counts as done.
    if (peak == 0) return true;
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<std::int16_t>(std::trunc(values[i] * 32760.0 / peak));
    return true;
}

}  // namespace sampleeditor

using namespace sampleeditor;

// An empty range keeps the earlier copy, and the marking stays so the range can be used again.
void SampleEditor::onCopy() {
    if (sampleEditorContext().state == nullptr || objectSample() == nullptr) return;
    recomputeMarkFrames();
    SampleEditorState& s = state();
    if (s.marked.load() != 0 && s.markFrame[0] != s.markFrame[1]) (void)copyRange(s.markFrame[0], s.markFrame[1]);
}

// Deletes only after the copy worked, so audio that could not be saved is not removed.
void SampleEditor::onCut() {
    if (sampleEditorContext().state == nullptr || objectSample() == nullptr) return;
    recomputeMarkFrames();
    SampleEditorState& s = state();
    if (s.marked.load() == 0 || s.markFrame[0] == s.markFrame[1]) return;
    // Tracks only copy.
    if (copyRange(s.markFrame[0], s.markFrame[1]) && canEditBox()) (void)deleteRange(s.markFrame[0], s.markFrame[1]);
    unmark();
}

// Leaves the copy buffer as it is, unlike Cut.
void SampleEditor::onErase() {
    if (sampleEditorContext().state == nullptr || !canEditBox()) return;
    recomputeMarkFrames();
    SampleEditorState& s = state();
    if (s.marked.load() == 0 || s.markFrame[0] == s.markFrame[1]) return;
    (void)deleteRange(s.markFrame[0], s.markFrame[1]);
    unmark();
}

namespace {
// The copy replaces the marked range: inserted at its end, then the range
// deleted, only once the insertion worked.
void replaceRangeWithCopy(std::int32_t a, std::int32_t b) {
    const std::int32_t lo = std::min(a, b);
    const std::int32_t hi = std::max(a, b);
    // With equal markers there is no range to remove, and the copy is just inserted at that point.
    if (insertCopy(hi) && lo != hi) (void)deleteRange(lo, hi);
}
}  // namespace

// Accepts equal markers, unlike Cut or Erase: they mark an insertion point.
void SampleEditor::onPaste() {
    if (sampleEditorContext().state == nullptr || !canEditBox()) return;
    recomputeMarkFrames();
    SampleEditorState& s = state();
    if (s.copyValid == 0 || s.marked.load() == 0) return;
    replaceRangeWithCopy(s.markFrame[0], s.markFrame[1]);
    unmark();
}

void SampleEditor::onReverse() {
    if (sampleEditorContext().state == nullptr || !canEditBox()) return;
    recomputeMarkFrames();
    SampleEditorState& s = state();
    if (s.marked.load() == 0 || s.markFrame[0] == s.markFrame[1]) return;
    // Held in locals, so the later steps work on the frames the copy was taken from.
    const std::int32_t a = s.markFrame[0];
    const std::int32_t b = s.markFrame[1];
    if (!copyRange(a, b) || !reverseCopy()) return;
    replaceRangeWithCopy(a, b);
    unmark();
}

// Rebuilds the sample from three parts, before, inside and after the range, with only the middle
// one scaled. The range stays marked afterwards.
void SampleEditor::onNormalize() {
    if (sampleEditorContext().state == nullptr || !canEditBox()) return;
    recomputeMarkFrames();
    SampleEditorState& s = state();
    if (s.marked.load() == 0) return;
    EditFormat f;
    if (!editFormat(f)) return;
    if (!valuesSupported(f.bits, f.channels) || f.blockAlign != 2 * f.channels) {
        notice(unsupportedText);
        return;
    }
    const std::int32_t lo = std::min(s.markFrame[0], s.markFrame[1]);
    const std::int32_t hi = std::max(s.markFrame[0], s.markFrame[1]);
    const std::int32_t total = editFrame(f, s.frames);
    auto* data = static_cast<std::uint8_t*>(allocFrames(total, f.blockAlign));
    if (data == nullptr) return;
    // Assembled part by part through the copy buffer; any failed part aborts.
    std::size_t at = 0;
    // Neighbouring parts map their shared boundary to the same frame, so their lengths add up to
    // total without a gap or overlap. The size check guards the memcpy should a part come out
    // longer.
    auto part = [&](std::int32_t from, std::int32_t to, bool normalize) {
        if (from >= to) return true;
        if (!copyRange(from, to) || (normalize && !normalizeCopy())) return false;
        const std::size_t bytes = static_cast<std::size_t>(s.copy.frames) * static_cast<std::size_t>(f.blockAlign);
        if (at + bytes > static_cast<std::size_t>(total) * static_cast<std::size_t>(f.blockAlign)) return false;
        std::memcpy(data + at, s.copy.data, bytes);
        at += bytes;
        return true;
    };
    if (part(0, lo, false) && part(lo, hi, true) && part(hi, s.frames, false)) (void)replaceWith(f, total, data);
    std::free(data);
}

// A marked range is copied first; without one, or without a bound sample, the clip is made from
// the copy already held. If copying the range fails, the buffer is empty and no clip is added.
void SampleEditor::onMakeClip() {
    if (sampleEditorContext().state == nullptr) return;
    SampleEditorState& s = state();
    if (objectSample() != nullptr) {
        recomputeMarkFrames();
        if (s.marked.load() != 0 && s.markFrame[0] != s.markFrame[1]) (void)copyRange(s.markFrame[0], s.markFrame[1]);
    }
    EffectRecord& r = record();
    if (s.copyValid == 0 || r.addSampleFromData == nullptr) return;
    char name[48];
    // The counter is padded to three digits: tray name "kick" and counter 7 give "kick007".
    std::snprintf(name, sizeof name, "%s%03ld", s.trayName, static_cast<long>(s.clipCounter));
    (void)r.addSampleFromData(nullptr, name, &s.copy);
    ++s.clipCounter;
}
