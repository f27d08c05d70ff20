#pragma once

#include "platform/sound/AudioDevice.h"
#include "platform/codecs/Mp3Decoder.h"
#include "platform/sound/Mp3PreviewOutput.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Thread;
class Mp3DecoderManager;

inline constexpr std::int32_t MP3_MAX_STREAMS = 32;
inline constexpr std::uint32_t MP3_MIN_FILE_BYTES = 100;

// One MPEG frame of a stream, in stream order. Samples count per channel
// after the encoder's delay and padding are trimmed.
struct Mp3FrameIndexEntry {
    std::int32_t frame = 0;        // 0, 1, 2 ...
    std::int32_t offset = 0;       // byte offset of the frame in the input
    std::int32_t bytes = 0;        // up to the next frame (or the end of the input)
    std::int32_t firstSample = 0;  // samples before this frame
    std::int32_t sampleCount = 0;  // samples this frame decodes to
};

struct Mp3Format {
    std::uint32_t sampleRate = 0;
    std::uint8_t bitsPerSample = 0;
    std::uint8_t channels = 0;
    std::uint16_t unused = 0;
    std::uint32_t totalSamples = 0;  // per channel
    std::uint32_t estimated = 0;     // 1 while the total is only the estimate
};

// Called on the index thread when a stream's frame index is complete; it
// should only post a message.
using Mp3IndexNotifier = void (*)(std::uint32_t message, std::int32_t streamId);

// One stream slot. The fields from threadStream to indexing are the index
// thread's block.
struct Mp3Stream {
    std::unique_ptr<Mp3Decoder> decoder;
    // What the stream decodes: a file (path) or bytes the caller keeps alive.
    std::string path;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    std::atomic<bool> open{false};
    // Set (release) once index holds its final entries.
    std::atomic<std::int32_t> indexCount{0};
    std::uint32_t reserved = 0;
    std::vector<Mp3FrameIndexEntry> index;
    std::vector<std::int64_t> frameOffsets;  // byte offset of every frame from 0, for the decoder's seeks
    std::atomic<std::int32_t> sharedWith{0};  // stream whose index this one uses (0: its own)

    std::int32_t threadStream = 0;  // stream the thread works for (0: no thread)
    std::atomic<std::uint32_t> threadId{0};
    std::unique_ptr<Thread> thread;  // the index or the preview thread
    Mp3DecoderManager* manager = nullptr;
    std::atomic<std::uint32_t> estimatedSamples{0};
    std::atomic<std::int32_t> playing{0};
    std::atomic<std::int32_t> indexing{0};  // 1 running, 0 stop requested, -1 finished
    // From the start of an index thread until it has notified and is done
    // with the stream (what waitIndex waits for).
    std::atomic<bool> indexRunning{false};
};

// Random access to the PCM of MP3 sounds: up to 32 open streams, ids 1 to 32
// (0 means failure). Each stream gets a frame index built once by a thread of
// its own; reads then seek through that index to any sample position and
// give exactly the samples of a decode from the start.
//
// Threads: init, shutdown, openFile, openMemory, share, close and waitIndex
// are called by the owner (the sample pool, on the UI or a loading thread;
// they serialise among themselves). isIndexed and format may be called by any
// thread. decodeAt of a stream is called by one thread at a time (the reader
// that owns that stream id) and only once its index exists; before that it
// writes silence. The notifier runs on the index thread.
//
// Ownership: the manager owns decoders, indexes and threads; the caller of
// openMemory keeps the bytes alive until the stream is closed.
class Mp3DecoderManager {
public:
    Mp3DecoderManager();
    ~Mp3DecoderManager();
    Mp3DecoderManager(const Mp3DecoderManager&) = delete;
    Mp3DecoderManager& operator=(const Mp3DecoderManager&) = delete;

    [[nodiscard]] bool init(Mp3IndexNotifier notifier, std::uint32_t message);
    // Closes every open stream (index threads are stopped and joined).
    void shutdown();

    // Both start the stream's index thread. Files shorter than 100 bytes and
    // input in which the decoder finds no MPEG audio format are refused.
    [[nodiscard]] std::int32_t openFile(const std::string& path);
    [[nodiscard]] std::int32_t openMemory(const std::uint8_t* bytes, std::uint32_t size);
    // A second stream on the input of `id` that uses the index of `id`.
    [[nodiscard]] std::int32_t share(std::int32_t id);
    void close(std::int32_t id);

    // Waits (no limit) until the stream's index thread has finished with the
    // stream: its index is complete, or it was abandoned. Takes no lock that
    // open, share, close, play or stop take, so other threads go on using
    // the manager meanwhile; returns at once for a stream without an index
    // thread.
    void waitIndex(std::int32_t id);
    [[nodiscard]] bool isIndexed(std::int32_t id) const;
    // False for a stream that is not open, or that has neither an index nor
    // an estimate once its index thread has ended.
    [[nodiscard]] bool format(std::int32_t id, Mp3Format* out);
    // Writes count samples per channel of 16-bit PCM from sample firstSample
    // (interleaved for two channels) into out, which holds count x channels
    // values. Samples past the end of the stream, and every sample of a
    // stream without an index, are written as silence.
    void decodeAt(std::int32_t id, std::int32_t firstSample, std::uint32_t count, std::int16_t* out);

    // MP3 preview through the decoder's own output on the preview device
    // (setPreviewDeviceMaker), looping from the start until stop. A stream whose index is
    // still being built loses it; stop builds it again. One preview at a
    // time: play stops a preview of another stream first.
    void play(std::int32_t id);
    void stop(std::int32_t id);
    // Where previews play: each preview asks maker for its device (the
    // program's chosen sound device); null: the system's default device.
    using PreviewDeviceMaker = std::unique_ptr<AudioDevice> (*)();
    void setPreviewDeviceMaker(PreviewDeviceMaker maker);
    [[nodiscard]] bool isPlaying(std::int32_t id) const;

    [[nodiscard]] std::int32_t openStreams() const { return openCount.load(); }

private:
    friend class Mp3IndexThread;
    friend class Mp3PreviewThread;

    [[nodiscard]] Mp3Stream* stream(std::int32_t id);
    [[nodiscard]] const Mp3Stream* stream(std::int32_t id) const;
    // The stream whose index `id` uses (following sharedWith), or null.
    [[nodiscard]] const Mp3Stream* indexOwner(std::int32_t id) const;
    [[nodiscard]] std::int32_t openStream(const std::string& path, const std::uint8_t* bytes,
                                          std::uint32_t size);
    [[nodiscard]] bool startIndexThread(std::int32_t id);
    void stopIndexThread(Mp3Stream& s);
    void closeLocked(std::int32_t id);
    // Body of the index thread of stream id.
    void buildIndex(std::int32_t id);
    // Body of the preview thread of stream id.
    void runPreview(std::int32_t id);
    void stopLocked(std::int32_t id);
    // The index thread's last step on the stream; wakes waitIndex.
    void endIndexing(Mp3Stream& s);

    Mp3Stream streams[MP3_MAX_STREAMS];
    std::atomic<std::int32_t> openCount{0};
    Mp3IndexNotifier notifier = nullptr;
    std::uint32_t message = 0;
    std::mutex tableLock;  // open, share, close, play and stop
    // Guards the end of an index pass for waitIndex (never held while waiting
    // for anything else).
    std::mutex indexEndLock;
    std::condition_variable indexEnded;

    PreviewDeviceMaker previewDeviceMaker = nullptr;  // under tableLock
    std::unique_ptr<AudioDevice> previewDevice;  // made for each preview
    Mp3Decoder previewDecoder;
    Mp3PreviewOutput previewOutput;
    std::int32_t previewStream = 0;
};
