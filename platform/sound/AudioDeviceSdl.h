#pragma once

#include "platform/sound/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The system's sound through SDL2 audio. One SDL audio device is opened per
// sound device, shared by every ring made on it (many sound systems give a
// program one stream only: SDL's dummy driver, ALSA on a hardware device
// without a software mixer): it opens with the first ring and closes with the
// last. The device plays 44100 Hz stereo 16-bit (SDL converts that for the
// hardware); its callback mixes the rings that play, each from its own play
// cursor at its own rate and volume, and sums them with saturation. A ring's
// cursor moves by what the device took from it while it played. A device that
// disappears (unplugged) makes the next lock of every ring report a lost
// buffer; restore opens the device again (once for all its rings).
//
// The driver is SDL's choice, or the one named by SDL_AUDIODRIVER (tests use
// "dummy", and "disk", which writes what it plays to SDL_DISKAUDIOFILE).
//
// Threads: each ring's owner thread calls that ring (playCursor and isPlaying
// also from other threads); rings of one device may have different owners,
// so the shared device guards its state with a mutex of its own, which SDL's
// audio thread never takes. The callback allocates nothing and takes no lock
// of ours (SDL holds its device lock around it, which ring changes take
// briefly). The writer and the callback touch the same ring bytes only if the
// writer fills the part that is playing, which the output thread's fill rule
// prevents.
class SdlSharedDevice;

class AudioDeviceSdlRing : public AudioRing {
public:
    ~AudioDeviceSdlRing() override;

    [[nodiscard]] std::uint32_t sizeBytes() const override { return std::uint32_t(memory.size()); }
    [[nodiscard]] const AudioRingFormat& format() const override { return ringFormat; }
    [[nodiscard]] AudioLockResult lock(std::uint32_t offsetBytes, std::uint32_t countBytes,
                                       AudioRegion* region) override;
    bool unlock(const AudioRegion& region) override;
    [[nodiscard]] bool restore() override;
    [[nodiscard]] bool isLost() const override;
    bool play() override;
    bool stop() override;
    [[nodiscard]] bool isPlaying() const override { return playing; }
    bool setPlayCursor(std::uint32_t bytes) override;
    [[nodiscard]] bool playCursor(std::uint32_t* bytes) override;
    bool setVolume(std::int32_t hundredthsDb) override;
    [[nodiscard]] bool volume(std::int32_t* hundredthsDb) const override;

private:
    friend class AudioDeviceSdl;
    friend class SdlSharedDevice;
    AudioDeviceSdlRing(std::shared_ptr<SdlSharedDevice> device, const AudioRingFormat& format,
                       std::uint32_t sizeBytes, std::uint32_t deviceRate);
    // SDL's audio thread: adds frames device frames of this ring, from its
    // cursor, to mix (stereo, 16-bit range) and moves the cursor on.
    void mixInto(std::int32_t* mix, std::uint32_t frames);
    // One frame at ring position pos as a stereo pair in the 16-bit range.
    void readFrame(std::uint32_t pos, std::int32_t* left, std::int32_t* right) const;

    std::shared_ptr<SdlSharedDevice> shared;
    AudioRingFormat ringFormat;
    std::vector<std::uint8_t> memory;
    std::uint32_t frames = 0;
    // Ring frames per device frame in 32.32 fixed point: 1.0 at 44100 Hz,
    // which copies the ring's frames exactly.
    std::uint32_t stepWhole = 1;
    std::uint32_t stepFraction = 0;
    // The fraction of a frame the device has taken beyond the cursor; the
    // callback's, and setPlayCursor's under SDL's device lock.
    std::uint32_t phase = 0;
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
    // Every object made for one sound device plays through the same SDL
    // audio device.
    [[nodiscard]] static std::unique_ptr<AudioDeviceSdl> create(std::int32_t index);
    // The output devices of the current driver, in SDL's order; false when
    // the list cannot be made (SDL audio does not start).
    [[nodiscard]] static bool listDevices(std::vector<AudioDeviceInfo>* devices);

    // Null also when the shared SDL device cannot be opened.
    [[nodiscard]] std::unique_ptr<AudioRing> createRing(const AudioRingFormat& format,
                                                        std::uint32_t sizeBytes) override;

private:
    explicit AudioDeviceSdl(std::shared_ptr<SdlSharedDevice> device) : shared(std::move(device)) {}
    std::shared_ptr<SdlSharedDevice> shared;
};
