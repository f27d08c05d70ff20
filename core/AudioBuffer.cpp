/*
 * Converts blocks of interleaved PCM between widths, channel counts and lengths, mixes them and
 * applies gain. convertInto, convertRange and convertTo all end in convert, which settles the
 * cases in a fixed order: null and format checks, change of length, equal width, widening, and
 * last narrowing through the soft clipper. Each branch relies on what the earlier ones excluded,
 * so their order matters. Plain sample loops are handed to blockloops, interpolation to
 * framestretch. ownsData decides whether allocate and freeData may touch the memory.
 */
#include "core/AudioBuffer.h"

#include "core/BlockLoops.h"
#include "core/FrameStretch.h"
#include "core/Saturate.h"

#include <cstdlib>
#include <cstring>

AudioBuffer::AudioBuffer(std::uint16_t channels, std::uint16_t bytesPerSample, std::uint32_t sampleRate)
    : AudioFormat(channels, bytesPerSample, sampleRate)
{
}

AudioBuffer::AudioBuffer(const AudioSpan& span, void* data)
    : AudioFormat(span), frames(span.frames), data(data), ownsData(false)
{
}

AudioBuffer::~AudioBuffer()
{
    freeData();
}

bool AudioBuffer::allocate(std::uint32_t frameCount)
{
    if (!ownsData)
        return false;
    // The old block goes before the new one is requested, so a failed allocation loses the old
    // samples too; frames is cleared by hand because freeData leaves it.
    freeData();
    frames = 0;
    // Widened before multiplying: 600,000,000 frames of 8 bytes are 4.8 billion bytes, more than
    // 32 bits hold.
    const std::size_t bytes = std::size_t{frameCount} * frameSize();
    if (bytes == 0)
        return true;
    data = std::malloc(bytes);
    if (data == nullptr)
        return false;
    frames = frameCount;
    return true;
}

void AudioBuffer::freeData()
{
    if (ownsData && data != nullptr)
        std::free(data);
    if (ownsData)
        data = nullptr;
}


bool AudioBuffer::convert(const void* source, const AudioSpan& sourceSpan, void* destination,
                          const AudioSpan& destinationSpan) const
{
    if (source == nullptr || destination == nullptr)
        return false;
    if (!sourceSpan.isSupported() || !destinationSpan.isSupported())
        return false;
    const std::uint32_t frameCount = sourceSpan.frames;
    const std::uint16_t sc = sourceSpan.channels;
    const std::uint16_t dc = destinationSpan.channels;
    const std::uint16_t sw = sourceSpan.bytesPerSample;
    const std::uint16_t dw = destinationSpan.bytesPerSample;

    if (frameCount != destinationSpan.frames) {
        // A change of length: only a 16-bit source is interpolated.
        if (sw != 2)
            return false;
        const auto* src = static_cast<const std::int16_t*>(source);
        // The neighbour of the last source frame is that frame itself, so
        // nothing past the source is read.
        if (dw == 2)
            framestretch::stretch(src, frameCount, sc, static_cast<std::int16_t*>(destination),
                                  destinationSpan.frames, dc);
        else
            framestretch::stretch(src, frameCount, sc, static_cast<std::int32_t*>(destination),
                                  destinationSpan.frames, dc);
        return true;
    }

    if (sw == dw) {
        if (sc == dc) {
            // memmove, so the two blocks may overlap here.
            std::memmove(destination, source, std::size_t{frameCount} * sc * sw);
            return true;
        }
        // Channel changes at equal width exist for 16-bit samples only.
        if (sw != 2)
            return false;
        const auto* src = static_cast<const std::int16_t*>(source);
        auto* dst = static_cast<std::int16_t*>(destination);
        if (sc == 2) {
            // The sum is an int and cannot overflow: 30000 and 20000 give 50000, halved to 25000.
            // The shift rounds down, so -3 becomes -2.
            for (std::uint32_t i = 0; i < frameCount; ++i)
                dst[i] = static_cast<std::int16_t>((src[2 * i] + src[2 * i + 1]) >> 1);
        } else {
            // Runs upwards, so the blocks must not overlap: in place, the first pass would
            // overwrite src[1] before it is read.
            for (std::uint32_t i = 0; i < frameCount; ++i) {
                dst[2 * i] = src[i];
                dst[2 * i + 1] = src[i];
            }
        }
        return true;
    }

    // The widths differ from here on, so a 2-byte source means a 4-byte destination. Values keep
    // their size: 1000 stays 1000, which leaves headroom for sums.
    if (sw == 2) {
        // 16 to 32 bits: sign extension.
        const auto* src = static_cast<const std::int16_t*>(source);
        auto* dst = static_cast<std::int32_t*>(destination);
        if (sc == dc) {
            blockloops::widen16To32(src, dst, std::size_t{frameCount} * sc);
        } else if (sc == 2) {
            for (std::uint32_t i = 0; i < frameCount; ++i)
                dst[i] = (std::int32_t{src[2 * i]} + src[2 * i + 1]) >> 1;
        } else {
            for (std::uint32_t i = 0; i < frameCount; ++i) {
                dst[2 * i] = src[i];
                dst[2 * i + 1] = src[i];
            }
        }
        return true;
    }

    // 32 to 16 bits through the clipper. The channel count changes with it, so
    // the destination never receives more samples than it holds.
    const auto* src = static_cast<const std::int32_t*>(source);
    auto* dst = static_cast<std::int16_t*>(destination);
    if (sc == dc) {
        clipper.clip32To16(src, dst, sc, frameCount);
        return true;
    }
    const SoftClipper::Curve curve = clipper.curveCoefficients();
    if (sc == 2) {
        for (std::uint32_t i = 0; i < frameCount; ++i) {
            // Averaged in 64 bits, as two 32-bit samples can sum past 32 bits, and before the
            // curve, so that opposite peaks such as 40000 and -40000 cancel to 0 instead of being
            // clipped first.
            const std::int64_t mid = (std::int64_t{src[2 * i]} + src[2 * i + 1]) >> 1;
            dst[i] = curve.apply(static_cast<std::int32_t>(mid));
        }
    } else {
        for (std::uint32_t i = 0; i < frameCount; ++i) {
            const std::int16_t v = curve.apply(src[i]);
            dst[2 * i] = v;
            dst[2 * i + 1] = v;
        }
    }
    return true;
}

bool AudioBuffer::convertInto(void* destination, const AudioSpan& destinationSpan) const
{
    if (destination == nullptr)
        return false;
    return convert(data, span(), destination, destinationSpan);
}

bool AudioBuffer::convertRange(std::uint32_t start, std::uint32_t count, void* destination,
                               const AudioSpan& destinationSpan) const
{
    // With start cut to frames, frames - start cannot wrap below zero, and comparing count with it
    // avoids the overflow that start + count could have.
    if (start > frames)
        start = frames;
    AudioSpan target = destinationSpan;
    // With 100 frames, start 90 and count 20, a 20-frame target shrinks to 10 and the rest of the
    // destination stays unwritten; a 40-frame target keeps its length, so the 10 frames are
    // stretched to 40, which needs a 16-bit source.
    if (count > frames - start) {
        // Only the remaining frames are converted; a destination sized for the
        // whole request takes them one to one instead of stretching them.
        if (target.frames == count)
            target.frames = frames - start;
        count = frames - start;
    }
    if (data == nullptr)
        return false;
    const auto* src = static_cast<const unsigned char*>(data) + std::size_t{start} * frameSize();
    return convert(src, AudioSpan(*this, count), destination, target);
}

bool AudioBuffer::convertTo(AudioBuffer& destination) const
{
    return convert(data, span(), destination.data, destination.span());
}

void AudioBuffer::clipTo16(const AudioFormat& target)
{
    if (target.bytesPerSample >= bytesPerSample || !isSupported() || data == nullptr)
        return;
    // The null destination asks for the in-place form. bytesPerSample stays 4, so a second call
    // would read the packed 16-bit samples as 32-bit ones.
    clipper.clip32To16(static_cast<const std::int32_t*>(data), nullptr, channels, frames);
}

void AudioBuffer::mixAdd(const void* source, std::uint32_t frameCount)
{
    if (source == nullptr || data == nullptr || !isSupported())
        return;
    if (frameCount > frames)
        frameCount = frames;
    const std::size_t count = std::size_t{frameCount} * channels;
    // Sums wrap: the addition is done on unsigned values.
    if (bytesPerSample == 2) {
        const auto* src = static_cast<const std::int16_t*>(source);
        auto* dst = static_cast<std::int16_t*>(data);
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                static_cast<std::uint16_t>(dst[i]) + static_cast<std::uint16_t>(src[i])));
    } else {
        blockloops::addWrapping(static_cast<std::int32_t*>(data), static_cast<const std::int32_t*>(source), count);
    }
}

void scaleSamplesQ15(std::int32_t gain, const std::int32_t* source, std::int32_t* destination,
                     std::uint32_t channels, std::uint32_t frames)
{
    if (source == nullptr)
        return;
    // In place, the const is cast away, so source must then point to writable memory. Any channel
    // count but 1 is taken as 2.
    std::int32_t* dst = destination != nullptr ? destination : const_cast<std::int32_t*>(source);
    const std::size_t count = std::size_t{frames} * (channels == 1 ? 1 : 2);
    blockloops::scaleQ15(source, dst, count, gain);
}
