#pragma once

#include "core/AudioFormat.h"
#include "core/AudioSpan.h"
#include "core/SoftClipper.h"

#include <cstdint>

// A block of interleaved PCM frames, owned (allocated by `allocate`, freed by
// the buffer) or borrowed (a view on memory someone else owns and frees).
// Converts between the two widths (16-bit samples and 32-bit sums, the latter
// reduced through the buffer's soft clipper), between one and two channels
// and between frame counts (linear interpolation), and mixes by addition.
//
// Threads: a buffer belongs to one thread at a time; the conversions and
// mixAdd allocate nothing and run on the audio thread for every block.
// Renderers and preview sources derive from it.
class AudioBuffer : public AudioFormat {
public:
    // Owning and empty: frames 0, no data.
    AudioBuffer(std::uint16_t channels, std::uint16_t bytesPerSample, std::uint32_t sampleRate);
    // Borrowed view on `data`, described by `span`; never frees it.
    AudioBuffer(const AudioSpan& span, void* data);
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;
    ~AudioBuffer() override;

    // Replaces the owned block by frames x frame size bytes (contents
    // undefined). False at once for a borrowed buffer; false with frames 0 and
    // no data when the allocation fails. Not for the audio thread.
    [[nodiscard]] bool allocate(std::uint32_t frameCount);
    // Frees owned data; `frames` is left as it was.
    void freeData();

    // This buffer's format and frame count as a span.
    [[nodiscard]] AudioSpan span() const { return AudioSpan(*this, frames); }

    // The conversion kernel, run with this buffer's clipper. Supported: equal
    // frame counts (copy; 16-bit channel change; 16 to 32 bits; 32 to 16 bits
    // through the clipper, with channel change) and a change of frame count
    // from a 16-bit source. Returns false and writes nothing for the rest
    // (32-bit channel change at equal width, 32-bit source with a different
    // frame count, unsupported formats, null pointers). The destination must
    // hold its span's frames.
    [[nodiscard]] bool convert(const void* source, const AudioSpan& sourceSpan, void* destination,
                               const AudioSpan& destinationSpan) const;
    // All frames of this buffer into `destination` in `destinationSpan`'s form.
    [[nodiscard]] bool convertInto(void* destination, const AudioSpan& destinationSpan) const;
    // Frames [start, start + count) of this buffer (count cut at the end).
    [[nodiscard]] bool convertRange(std::uint32_t start, std::uint32_t count, void* destination,
                                    const AudioSpan& destinationSpan) const;
    // All frames into another buffer's data, in its format and frame count.
    [[nodiscard]] bool convertTo(AudioBuffer& destination) const;

    // When `target` is narrower than this buffer, soft-clips this buffer's
    // 32-bit samples in place to 16-bit ones packed from the start of `data`;
    // the fields stay as they are (the caller reads the result as 16-bit).
    void clipTo16(const AudioFormat& target);

    // Adds frameCount frames of `source` (this buffer's format) into `data`,
    // sample by sample; the sums wrap. At most `frames` frames are added.
    void mixAdd(const void* source, std::uint32_t frameCount);

    std::uint32_t frames = 0;
    SoftClipper clipper{SoftClipper::BUFFER_LIMIT};
    void* data = nullptr;
    bool ownsData = true;
};

// Applies a Q15 gain: every sample s becomes (s x gain) >> 15 (64-bit product,
// arithmetic shift, truncated to 32 bits). 32768 keeps the level, 16384
// halves it. A null destination works in place. One sample per frame for one
// channel, two otherwise. Audio thread; allocates nothing.
void scaleSamplesQ15(std::int32_t gain, const std::int32_t* source, std::int32_t* destination,
                     std::uint32_t channels, std::uint32_t frames);
