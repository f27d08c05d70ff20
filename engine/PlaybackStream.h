#pragma once
// Streams an AudioSource to the sound device: an output opened for 44100 Hz,
// 2 channels, 16 bits whose mix asks the source for exactly the frames the
// device wants, turns the 32-bit block into 16 bits through the soft clipper
// and records peak levels for the meters.
//
// The source renders ahead of what is heard, so every jump of its position
// (a seek, a loop wrap) is queued as a position marker that pairs the
// stream's write count with the new position; the audible play time is the
// device's played count plus the offset of the last marker the play cursor
// has passed.
//
// Threads: start, stop and reopen on the UI thread; mix on the output thread
// (the only writer of the write count and the level rings while playing);
// pushMarkerAt on the output thread (loop wraps) and the UI thread (seeks);
// playTime on the UI and refresh timer threads; level on the timer thread.
// mix renders and counts each block under the RenderLock, so a seek (which
// sets the position and queues its marker under the same lock) is paired
// with the exact stream frame. The marker queue and the play-time offset are
// guarded by markerLock (taken after the RenderLock, never before), held for
// a few instructions; the output thread never allocates (markers come
// from a fixed pool of 1000).
//
// Ownership: the source is not owned and must outlive the playing state.

#include "core/CriticalSection.h"
#include "core/TimerListener.h"
#include "engine/DirectSoundOutput.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

class AudioBuffer;
class AudioSource;

struct PositionMarker {
    std::uint32_t writePos = 0;  // stream frames after which the position jumps
    std::int64_t songPos = 0;    // the position from there on
    PositionMarker* next = nullptr;
    std::uint8_t inUse = 0;
};

class PlaybackStream : public DirectSoundOutput, public TimerListener {
public:
    static constexpr std::int32_t MARKER_POOL_SIZE = 1000;
    static constexpr std::uint32_t LEVEL_SLOTS = 150;
    static constexpr std::uint32_t LEVEL_SLOT_FRAMES = 882;  // 1/50 s
    // Numeric-pad keys 0 to 9 address the cue table.
    static constexpr std::size_t CUE_SLOTS = 10;

    // UI thread. Opens the chosen device for (chunk, 2, 44100, 16); a
    // failure shows "Marvane failed to open your audio device driver" (once
    // for a device, whichever stream finds it failing first, until a stream
    // opens on it again) and leaves the stream closed.
    PlaybackStream(std::uint32_t chunkFrames, AudioSource* source);
    ~PlaybackStream() override;

    // UI thread. Starts streaming from the source's position; true when playing.
    bool start();
    // UI thread. Stops streaming and moves the source back to what was last heard.
    void stop();
    // UI thread. Reopens the output with another chunk on the device in use
    // and resizes the source's block; a playing stream plays on. A failure
    // is shown as at construction.
    void reopen(std::uint32_t chunkFrames);
    // UI thread. Opens the output again with its chunk on device
    // `deviceIndex` (-1: the device in use); a playing stream plays on. A
    // failure is shown as at construction. Let every output go first
    // (close) when they all move: a device may give one stream.
    void reopenOn(std::int32_t deviceIndex);

    // UI thread. A new try of the devices (the settings applied again): a
    // device that still fails is told of once more.
    static void forgetReportedFailure();

    // UI or refresh timer thread. The audible song position in seconds.
    [[nodiscard]] double playTime();
    // Any thread. Queues a marker at the current write count + delta; dropped
    // when all 1000 are in use.
    void pushMarkerAt(std::int32_t delta, std::int64_t songPos);
    void pushMarker(std::int64_t songPos) { pushMarkerAt(0, songPos); }
    // Refresh timer thread. right << 8 | left peak at the audible position; 0 while stopped.
    [[nodiscard]] std::uint16_t level();

    // UI thread. The source played; a stopped stream may be given another one
    // (Play while playing hands the same one again as the output reads it).
    void setSource(AudioSource* newSource) { source.store(newSource); }
    [[nodiscard]] AudioSource* audioSource() const { return source.load(); }
    [[nodiscard]] bool isPlaying() const { return playing.load(); }
    [[nodiscard]] std::uint32_t bufferFrames() const { return chunk; }
    [[nodiscard]] std::uint32_t streamWrittenFrames() const { return streamWritten.load(); }
    [[nodiscard]] std::int32_t queuedMarkers() const { return queued; }

    // Records the peaks of a 32-bit stereo block written from stream frame
    // `streamWritten` into the two rings of LEVEL_SLOTS slots of
    // LEVEL_SLOT_FRAMES frames: (max - min) >> 8 per slot and channel, at most
    // 255; a slot the block enters in its middle keeps the larger value.
    static void recordLevels(std::span<std::atomic<std::uint8_t>, LEVEL_SLOTS> left,
                             std::span<std::atomic<std::uint8_t>, LEVEL_SLOTS> right,
                             std::uint32_t streamWritten, const AudioBuffer& block);

    std::array<std::int64_t, CUE_SLOTS> cues{};

protected:
    void mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2) override;
    // UI thread, from start and stop. Empty here.
    virtual void onPlay();
    virtual void onStop();
    // Refresh timer thread, every 30 ms while playing. Empty here.
    void onTick() override;
    // UI thread, from the destructor of every class that overrides a virtual
    // the output or timer thread calls: ends the refresh ticks and the
    // output thread while the overrides still exist.
    void endThreads();

private:
    [[nodiscard]] bool openStream(std::uint32_t frames, std::int32_t deviceIndex);
    void reopenWith(std::uint32_t chunkFrames, std::int32_t deviceIndex);
    void clearMarkers();
    // Copies `count` frames of the block from frame `from` into the device
    // part, zeroing what the source did not render.
    void convertPart(const AudioBuffer* block, std::uint32_t from, void* part, std::uint32_t count);

    std::atomic<AudioSource*> source{nullptr};
    std::array<std::atomic<std::uint8_t>, LEVEL_SLOTS> levelsLeft{};
    std::array<std::atomic<std::uint8_t>, LEVEL_SLOTS> levelsRight{};
    std::atomic<bool> levelsLive{false};
    std::atomic<std::uint32_t> streamWritten{0};
    PositionMarker* markerHead = nullptr;
    PositionMarker* markerTail = nullptr;
    std::unique_ptr<PositionMarker[]> markerPool;
    std::int32_t poolSize = MARKER_POOL_SIZE;
    std::int32_t queued = 0;
    CriticalSection markerLock;
    PositionMarker lastMarker;
    std::int64_t offset = 0;
    // Read on any thread (the sample reads size their read-ahead by the
    // song player's), written by a reopen on the UI thread.
    std::atomic<std::uint32_t> chunk{0};
    bool timerRegistered = false;
    std::atomic<bool> playing{false};
};
