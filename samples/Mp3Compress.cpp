/*
 * Compresses one sample into a new temporary MP3 file and records its name with the sample. It
 * asks the encoder for a format, converts the frame counts to the rate the encoder chose, then
 * feeds one silent chunk, the sound, and at least two more silent chunks. A failed step skips the
 * remaining encoding, but the encoder is still finished before the file is removed. Only a
 * complete file replaces the one from an earlier compression.
 */
#include "samples/Mp3Compress.h"

#include "samples/Mp3EncoderSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// At least this many chunks go into every compressed sample, however short.
constexpr int32_t MIN_CHUNKS = 7;

// x * to / from, rounded to nearest, in 64 bits.
int32_t scaleFrames(int32_t x, uint32_t to, uint32_t from)
{
    // Zero and negative values pass through unchanged, and a zero source rate would otherwise
    // divide by zero.
    if (x <= 0 || from == 0) {
        return x;
    }
    // Half the divisor is added to round: 1000 frames from 44100 to 48000 give 48022050 / 44100,
    // which is 1088.
    const int64_t scaled = (static_cast<int64_t>(x) * to + from / 2) / from;
    return static_cast<int32_t>(std::min<int64_t>(scaled, INT32_MAX));
}

// A new, empty file with an unpredictable name, created exclusively.
std::string createOutputFile(const std::string& folder)
{
    std::string pattern = folder;
    if (pattern.empty() || pattern.back() != '/') {
        pattern += '/';
    }
    pattern += "mp3_XXXXXX.mp3";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps fills in the six X characters in place, hence the writable, terminated copy; 4 is
    // the length of the ".mp3" suffix that must stay.
    const int descriptor = mkstemps(buffer.data(), 4);
    if (descriptor < 0) {
        return {};
    }
    ::close(descriptor);
    return buffer.data();
}

bool encodeSilence(std::span<int16_t> input, int32_t& chunks)
{
    std::fill(input.begin(), input.end(), int16_t{0});
    // Counted even if the encoding fails, which is harmless because the callers stop then.
    ++chunks;
    return mp3EncoderEncode();
}

} // namespace

bool compressMp3(Sample* sample, std::string& outputName)
{
    outputName.clear();
    SamplePool* pool = SamplePool::instance();
    if (sample == nullptr || sample->sourceInfo == nullptr || sample->readState == nullptr || pool == nullptr) {
        return false;
    }
    SampleSourceInfo& info = *sample->sourceInfo;
    info.alignFlag = 1;
    info.firstSoundFrame = Sample::findFirstSound(sample);

    const uint32_t sampleRate = static_cast<uint32_t>(std::max(Sample::getSampleRate(sample), 0));
    Mp3EncoderFormat format;
    format.rate = sampleRate;
    format.bitsPerSample = static_cast<uint8_t>(Sample::getBitsPerSample(sample));
    format.channels = static_cast<uint8_t>(std::clamp(Sample::getChannels(sample), 0, 255));
    format.frames = static_cast<uint32_t>(std::max(Sample::getFrameCount(sample), 0));
    // Checked before the file is created, so this exit leaves nothing to remove.
    if (sampleRate == 0) {
        return false;
    }

    const std::string path = createOutputFile(pool->enterTempFolder());
    if (path.empty()) {
        return false;
    }
    if (!mp3EncoderBegin(format, path.c_str())) {
        // The empty file already exists at this point and has to be removed.
        std::remove(path.c_str());
        return false;
    }

    // The encoder may have chosen another rate: count in its frames.
    const uint32_t encoderRate = format.rate;
    info.encoderRate = static_cast<int32_t>(encoderRate);
    int32_t frames = static_cast<int32_t>(format.frames);
    if (encoderRate != sampleRate) {
        frames = scaleFrames(frames, encoderRate, sampleRate);
        info.firstSoundFrame = scaleFrames(info.firstSoundFrame, encoderRate, sampleRate);
    }

    int32_t n = 0;
    const std::span<int16_t> input = mp3EncoderInputBuffer(&n);
    bool ok = !input.empty() && n > 0;
    int32_t chunks = 0;
    ok = ok && encodeSilence(input, chunks);

    SampleReadRequest request;
    // Samples are read straight into the encoder's own input buffer, so nothing is copied between
    // reading and encoding.
    request.data = input.data();
    request.rate = static_cast<int32_t>(encoderRate);
    request.channels = format.channels;
    request.bits = 16;
    request.source = SAMPLE_READ_SECONDARY;
    int32_t position = 0;
    // Positions count in encoder frames. With n = 1152 and 3000 frames, the pieces are 1152, 1152
    // and 696.
    while (ok && frames - position > 0) {
        const int32_t count = std::min(n, frames - position);
        // Cleared before each read, so frames the read does not deliver are silence and not the
        // previous chunk's sound.
        std::fill(input.begin(), input.end(), int16_t{0});
        request.frames = count;
        (void)Sample::readFrames(sample, position, position + count, &request);
        position += count;
        ++chunks;
        // A short last piece is padded with silence by the encoder system.
        ok = mp3EncoderEncode(count == n ? 0 : count);
    }
    ok = ok && encodeSilence(input, chunks) && encodeSilence(input, chunks);
    // The 3000-frame example has 1 + 3 + 2 = 6 chunks by now, so one more silent chunk is added.
    while (ok && chunks < MIN_CHUNKS) {
        ok = encodeSilence(input, chunks);
    }

    outputName = mp3EncoderOutputName();
    // A file whose last bytes did not reach the disk is not kept.
    const bool finished = mp3EncoderFinish();
    // Finishing is done first and combined afterwards, so the encoder is closed even when a chunk
    // failed.
    ok = ok && finished;
    if (!ok) {
        std::remove(path.c_str());
        outputName.clear();
        return false;
    }
    // One compression file per sample: an earlier save's file goes now.
    if (!info.tempMp3Name.empty() && info.tempMp3Name != outputName) {
        std::remove(info.tempMp3Name.c_str());
    }
    info.tempMp3Name = outputName;
    return true;
}
