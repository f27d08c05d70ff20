#pragma once

#include "platform/AudioDevice.h"
#include "platform/AudioDeviceClock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A sound device that plays nothing: its rings are plain memory and the play
// cursor moves with a clock at the ring's sample rate (the steady clock, or a
// manual clock in tests). It also lets tests take a ring's memory away and
// make cursor queries fail, as real devices sometimes do.
//
// Threads: the owner thread calls everything; playCursor and isPlaying may
// also be called from other threads, and the clock may be moved from any
// thread. The clock must outlive the device and its rings.
class AudioDeviceNullRing : public AudioRing {
public:
    AudioDeviceNullRing(const AudioDeviceClock& clock, const AudioRingFormat& format, std::uint32_t sizeBytes);

    [[nodiscard]] std::uint32_t sizeBytes() const override { return std::uint32_t(memory.size()); }
    [[nodiscard]] const AudioRingFormat& format() const override { return ringFormat; }
    [[nodiscard]] AudioLockResult lock(std::uint32_t offsetBytes, std::uint32_t countBytes,
                                       AudioRegion* region) override;
    bool unlock(const AudioRegion& region) override;
    [[nodiscard]] bool restore() override;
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

private:
    [[nodiscard]] std::uint64_t framesNow() const;  // under stateLock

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
};

class AudioDeviceNull : public AudioDevice {
public:
    explicit AudioDeviceNull(const AudioDeviceClock& clock) : clock(clock) {}
    [[nodiscard]] std::unique_ptr<AudioRing> createRing(const AudioRingFormat& format,
                                                        std::uint32_t sizeBytes) override;
    // The one device this backend has.
    [[nodiscard]] static std::vector<AudioDeviceInfo> listDevices();

private:
    const AudioDeviceClock& clock;
};
