#pragma once

#include "platform/sound/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The system's sound through SDL2 audio. Every ring opens its own SDL audio
// device (SDL converts the ring's format to what the hardware takes); SDL's
// audio thread calls back for more sound, and the callback copies the bytes
// from the ring at the play cursor, applies the volume and advances the
// cursor, wrapping at the ring's end. A device that disappears (unplugged)
// makes the next lock report a lost buffer; restore opens it again.
//
// The driver is SDL's choice, or the one named by SDL_AUDIODRIVER (tests use
// "dummy", and "disk", which writes what it plays to SDL_DISKAUDIOFILE).
//
// Threads: the owner thread calls everything (playCursor and isPlaying also
// from other threads); SDL's audio thread runs the callback, which allocates nothing and takes no lock of ours. The writer
// and the callback touch the same ring bytes only if the writer fills the
// part that is playing, which the output thread's fill rule prevents.
class AudioDeviceSdlRing : public AudioRing {
public:
    ~AudioDeviceSdlRing() override;

    [[nodiscard]] std::uint32_t sizeBytes() const override { return std::uint32_t(memory.size()); }
    [[nodiscard]] const AudioRingFormat& format() const override { return ringFormat; }
    [[nodiscard]] AudioLockResult lock(std::uint32_t offsetBytes, std::uint32_t countBytes,
                                       AudioRegion* region) override;
    bool unlock(const AudioRegion& region) override;
    [[nodiscard]] bool restore() override;
    bool play() override;
    bool stop() override;
    [[nodiscard]] bool isPlaying() const override { return playing; }
    bool setPlayCursor(std::uint32_t bytes) override;
    [[nodiscard]] bool playCursor(std::uint32_t* bytes) override;
    bool setVolume(std::int32_t hundredthsDb) override;
    [[nodiscard]] bool volume(std::int32_t* hundredthsDb) const override;

private:
    friend class AudioDeviceSdl;
    AudioDeviceSdlRing(const std::string& deviceName, const AudioRingFormat& format, std::uint32_t sizeBytes);
    [[nodiscard]] bool openDevice();
    void closeDevice();
    static void callback(void* self, std::uint8_t* stream, int length);
    void fill(std::uint8_t* stream, std::uint32_t length);

    std::string deviceName;  // empty: the default device
    AudioRingFormat ringFormat;
    std::vector<std::uint8_t> memory;
    std::atomic<std::uint32_t> device{0};  // SDL_AudioDeviceID, 0 while closed
    std::atomic<bool> playing{false};
    std::int32_t attenuation = 0;
    std::atomic<std::uint32_t> cursor{0};
    // Counts unlocks: publishes the bytes written to SDL's audio thread.
    std::atomic<std::uint32_t> commits{0};
    // Gain in 1/65536 steps; 65536 is unity.
    std::atomic<std::int32_t> gain{65536};
};

class AudioDeviceSdl : public AudioDevice {
public:
    ~AudioDeviceSdl() override;

    // The default device (index -1) or the device at that index of
    // listDevices; null when SDL audio cannot start or the index is unknown.
    [[nodiscard]] static std::unique_ptr<AudioDeviceSdl> create(std::int32_t index);
    // The output devices of the current driver, in SDL's order; false when
    // the list cannot be made (SDL audio does not start).
    [[nodiscard]] static bool listDevices(std::vector<AudioDeviceInfo>* devices);

    [[nodiscard]] std::unique_ptr<AudioRing> createRing(const AudioRingFormat& format,
                                                        std::uint32_t sizeBytes) override;

private:
    explicit AudioDeviceSdl(std::string name) : deviceName(std::move(name)) {}
    std::string deviceName;
};
