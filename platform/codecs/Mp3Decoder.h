#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One MPEG audio decoder (layers I to III) on one input: a file named by an
// absolute path, or bytes in memory that the caller keeps alive while the
// decoder is open. Output is 16-bit signed PCM in one fixed format per open,
// the sample rate and channel count of the first frame: later frames with
// another channel count are mixed down or duplicated by the library, so a
// frame never holds more than 1152 samples per channel of that format.
//
// Encoder delay and padding announced by the encoder's Info tag are trimmed
// (gapless decoding): a 1.000 s sound made by lame decodes to exactly 44100
// frames, and frame sample counts and positions count trimmed samples. A
// delay that spans whole frames skips them; the frames just before the first
// one handed out are decoded with the library's default pre-frames, so the
// start comes out as the mpg123 command decodes it.
//
// seekFrame positions the decoder so that the next decoded frame is what a
// sequential decode from the start gives: the pre-roll covers the bit
// reservoir (at least four frames and 1024 bytes of input before the frame
// ahead of the target), and since the library's synthesis filter keeps a
// ring offset that advances with every frame it decodes, the pre-roll
// starts where that offset comes out as in the sequential decode. Near the
// start the input is opened afresh and decoded from its first frame. MPEG-1
// streams come out bit for bit; half-rate (MPEG-2) streams may differ by one
// step in a few samples after a seek.
//
// After an error, decodeFrame keeps failing until the next seekFrame or
// restart, which open the input afresh first.
//
// Not thread-safe: one thread uses a decoder at a time. Distinct decoders may
// be used on distinct threads at once.
class Mp3Decoder {
public:
    enum class Status {
        Ok,     // a frame was decoded (its sample count may be 0 after trimming)
        End,    // end of the input
        Error,  // the input cannot be decoded further
    };

    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Opens the input and reads up to its first frame; false (and closed)
    // unless the library finds MPEG audio and reports its format.
    [[nodiscard]] bool openFile(const std::string& path);
    [[nodiscard]] bool openMemory(std::span<const std::uint8_t> bytes);
    void close();
    [[nodiscard]] bool isOpen() const { return handle != nullptr; }

    [[nodiscard]] std::uint32_t sampleRate() const { return rate; }
    [[nodiscard]] std::uint16_t channels() const { return channelCount; }
    static constexpr std::uint16_t bitsPerSample = 16;
    // Size of the input in bytes (-1 when unknown).
    [[nodiscard]] std::int64_t inputSize() const { return size; }
    // Length in milliseconds as far as known now (Info tag or an estimate
    // from the input size); 0 when unknown.
    [[nodiscard]] std::uint32_t durationMs();

    // Decodes the next frame.
    [[nodiscard]] Status decodeFrame();
    // The last decoded frame: interleaved samples, samples per channel, the
    // library's frame number (0 for the first audio frame) and the byte
    // offset of the frame in the input.
    [[nodiscard]] std::span<const std::int16_t> frameSamples() const { return frameData; }
    [[nodiscard]] std::uint32_t frameSampleCount() const;
    [[nodiscard]] std::int64_t frameNumber() const { return lastFrame; }
    [[nodiscard]] std::int64_t frameOffset() const { return lastOffset; }

    // Makes frame `frame` the next one decodeFrame yields, identical to a
    // sequential decode. A no-op when the decoder stands there already.
    [[nodiscard]] bool seekFrame(std::int64_t frame);
    // Opens the same input afresh (decoder state as after openFile or
    // openMemory), keeping the format and the frame offsets.
    [[nodiscard]] bool restart() { return reopen(); }

    // Whether the decoding library could be set up (once per process).
    [[nodiscard]] static bool libraryReady();

    // Byte offsets of the frames 0, 1, 2 ... (from an earlier full pass over
    // the same input), so that seeks jump instead of parsing from the start.
    void setFrameOffsets(std::span<const std::int64_t> offsets);
    // The offsets of the frames met so far (all of them after a full pass).
    [[nodiscard]] std::vector<std::int64_t> frameOffsetTable() const;
    [[nodiscard]] bool hasFrameOffsets() const { return !offsets.empty(); }

private:
    struct Input;
    [[nodiscard]] bool openHandle();
    [[nodiscard]] bool reopen();
    [[nodiscard]] bool reopenHandle();
    void noteStart(void* h);
    void saveLibraryIndex();
    void restoreLibraryIndex();

    void* handle = nullptr;  // mpg123_handle
    std::unique_ptr<Input> input;
    std::uint32_t rate = 0;
    std::uint16_t channelCount = 0;
    std::int64_t size = -1;
    std::span<const std::int16_t> frameData;
    bool pending = false;  // frameData is the next frame to hand out
    std::int64_t lastFrame = -1;
    std::int64_t lastOffset = 0;
    std::int64_t nextFrame = 0;      // frame the next decodeFrame yields
    std::uint64_t synthFrames = 0;   // frames through the synthesis filter since the open
    long startPreframes = 0;         // the library's pre-frames for the start of a stream
    std::int64_t startFrame = 0;     // first frame handed out after an open (a long delay skips some)
    std::int64_t startPreroll = 0;   // frames decoded but not handed out ahead of it
    // The library reported an error (a frame of another format, a failed
    // seek). Its handle is then closed and opened again before the next seek:
    // a handle that could not set its decoder up for a frame still holds that
    // frame as one to decode and discard ahead of a seek target, and a later
    // seek next to it would decode it with the old setup into an output
    // buffer sized for the old format.
    bool broken = false;
    std::vector<std::int64_t> offsets;
};
