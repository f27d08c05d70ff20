#pragma once

#include "platform/sound/AudioDevice.h"
#include "platform/sound/AudioDeviceClock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// How close the rings of one null device came to running dry, summed over
// all of them: an underrun is one stretch of time in which the cursor played
// frames no write had put into the ring; the lead is how far the written
// data reached past the cursor, as a fraction of the ring, at the moments
// the cursor was asked for or a region handed back. Any thread reads; the
// rings update it. The caller owns it; it must outlive the rings.
class AudioUnderrunWatch {
public:
    [[nodiscard]] std::uint64_t underruns() const { return underrunCount.load(); }
    // 1 until a playing ring was seen; may be negative after an underrun.
    [[nodiscard]] double smallestLead() const { return leastLead.load(); }
    void reset()
    {
        underrunCount.store(0);
        leastLead.store(1.0);
    }
    // Ring side.
    void addUnderrun() { underrunCount.fetch_add(1); }
    void seeLead(double lead)
    {
        double least = leastLead.load();
        while (lead < least && !leastLead.compare_exchange_weak(least, lead)) {
        }
    }

private:
    std::atomic<std::uint64_t> underrunCount{0};
    std::atomic<double> leastLead{1.0};
};

// A sound device that plays nothing: its rings are plain memory and the play
// cursor moves with a clock at the ring's sample rate (the steady clock, or a
// manual clock in tests). It also lets tests take a ring's memory away and
// make cursor queries fail, as real devices sometimes do, and it counts the
// underruns of its rings (the writes are taken as one stream: a region that
// starts where the previous one ended extends it; a write of the whole ring
// is the clearing before playback and holds nothing to be played).
//
// Threads: the owner thread calls everything; playCursor and isPlaying may
// also be called from other threads, and the clock may be moved from any
// thread. The clock (and the watch, if any) must outlive the device and its
// rings.
class AudioDeviceNullRing : public AudioRing {
public:
    AudioDeviceNullRing(const AudioDeviceClock& clock, const AudioRingFormat& format, std::uint32_t sizeBytes,
                        AudioUnderrunWatch* watch = nullptr);

    [[nodiscard]] std::uint32_t sizeBytes() const override { return std::uint32_t(memory.size()); }
    [[nodiscard]] const AudioRingFormat& format() const override { return ringFormat; }
    [[nodiscard]] AudioLockResult lock(std::uint32_t offsetBytes, std::uint32_t countBytes,
                                       AudioRegion* region) override;
    bool unlock(const AudioRegion& region) override;
    [[nodiscard]] bool restore() override;
    [[nodiscard]] bool isLost() const override { return lost; }
    bool play() override;
    bool stop() override;
    [[nodiscard]] bool isPlaying() const override;
    bool setPlayCursor(std::uint32_t bytes) override;
    [[nodiscard]] bool playCursor(std::uint32_t* bytes) override;
    bool setVolume(std::int32_t hundredthsDb) override;
    [[nodiscard]] bool volume(std::int32_t* hundredthsDb) const override;

    // Test hooks: the next locks report a lost buffer until restore(); a
    // restore that fails; cursor queries that fail.
    void loseBuffer() { lost = true; }
    void failRestores(bool fail) { restoreFails = fail; }
    void failCursorQueries(bool fail) { cursorFails = fail; }
    // The ring's bytes (what would be played).
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return memory; }
    [[nodiscard]] std::uint32_t locksHeld() const { return held; }
    // Restores asked for, whether they worked or not; any thread.
    [[nodiscard]] std::uint32_t restores() const { return restoreCalls.load(); }
    // This ring's own watch; any thread.
    [[nodiscard]] const AudioUnderrunWatch& underrunWatch() const { return ownWatch; }

private:
    [[nodiscard]] std::uint64_t framesNow() const;  // under stateLock
    // Compares the cursor with the end of the written data; under stateLock.
    void checkLead(std::uint64_t now);

    const AudioDeviceClock& clock;
    AudioRingFormat ringFormat;
    std::vector<std::uint8_t> memory;
    std::uint32_t ringFrames = 0;
    mutable std::mutex stateLock;  // the cursor's state, read by any thread
    bool playing = false;
    std::uint64_t baseFrame = 0;        // cursor (frames) when the clock read startMicroseconds
    std::uint64_t startMicroseconds = 0;
    std::int32_t attenuation = 0;
    // Test hooks, set from the test's thread while an output thread runs.
    std::atomic<bool> lost{false};
    std::atomic<bool> restoreFails{false};
    std::atomic<bool> cursorFails{false};
    std::atomic<std::uint32_t> restoreCalls{0};
    std::uint32_t held = 0;
    // The written stream, in the cursor's frames since the last cursor move;
    // under stateLock.
    bool streaming = false;
    bool starving = false;       // the current underrun is counted already
    std::uint64_t streamEnd = 0;  // first frame no write has reached
    std::uint32_t nextOffset = 0; // ring frame where the stream continues
    AudioUnderrunWatch ownWatch;
    AudioUnderrunWatch* sharedWatch = nullptr;
};

class AudioDeviceNull : public AudioDevice {
public:
    // The rings report their underruns to watch as well, when given.
    explicit AudioDeviceNull(const AudioDeviceClock& clock, AudioUnderrunWatch* watch = nullptr)
        : clock(clock), watch(watch) {}
    [[nodiscard]] std::unique_ptr<AudioRing> createRing(const AudioRingFormat& format,
                                                        std::uint32_t sizeBytes) override;
    // The one device this backend has.
    [[nodiscard]] static std::vector<AudioDeviceInfo> listDevices();

private:
    const AudioDeviceClock& clock;
    AudioUnderrunWatch* watch = nullptr;
};
