#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sound device layer under the output threads: a device made by one of
// the backends (AudioDeviceSdl for the system's sound, AudioDeviceNull whose
// play cursor follows a clock) creates looping rings of PCM. The output
// thread keeps a ring filled ahead of its play cursor through lock and
// unlock of regions; the device plays the ring over and over from the cursor.
//
// Threads: one owner thread (the output's) makes all calls on a device and
// its rings; the backend's own playback thread, if any, reads the ring and
// moves the cursor. Ownership: the caller owns the device and every ring;
// rings must be destroyed before their device.

// The PCM format of a ring: interleaved signed little-endian samples.
struct AudioRingFormat {
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;  // 8 or 16
    [[nodiscard]] std::uint32_t blockAlign() const { return std::uint32_t(channels) * bitsPerSample / 8; }
};

// A locked region of a ring: part2 is null (bytes2 0) unless it wraps.
struct AudioRegion {
    void* part1 = nullptr;
    std::uint32_t bytes1 = 0;
    void* part2 = nullptr;
    std::uint32_t bytes2 = 0;
};

enum class AudioLockResult {
    Ok,
    BufferLost,  // the ring's memory was taken away: restore, then lock again
    Failed,
};

// Volume range in hundredths of a decibel.
inline constexpr std::int32_t AUDIO_VOLUME_MIN = -10000;
inline constexpr std::int32_t AUDIO_VOLUME_MAX = 0;

// One looping ring being played by its device.
class AudioRing {
public:
    virtual ~AudioRing() = default;

    [[nodiscard]] virtual std::uint32_t sizeBytes() const = 0;
    [[nodiscard]] virtual const AudioRingFormat& format() const = 0;

    // Locks countBytes bytes from offsetBytes (both below the ring size and
    // multiples of the block align), in two parts when the region wraps.
    [[nodiscard]] virtual AudioLockResult lock(std::uint32_t offsetBytes, std::uint32_t countBytes,
                                               AudioRegion* region) = 0;
    // Hands a locked region back with the bytes written in each part.
    virtual bool unlock(const AudioRegion& region) = 0;
    // Gives a lost ring its memory back (its content is undefined then).
    [[nodiscard]] virtual bool restore() = 0;
    // True while the ring is lost (its next lock would report it).
    [[nodiscard]] virtual bool isLost() const { return false; }

    // Starts looping playback from the cursor / stops it, keeping the cursor.
    virtual bool play() = 0;
    virtual bool stop() = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    // Moves the play cursor (bytes from the ring's start).
    virtual bool setPlayCursor(std::uint32_t bytes) = 0;
    // The byte position that plays now; false when it cannot be told.
    [[nodiscard]] virtual bool playCursor(std::uint32_t* bytes) = 0;

    // Attenuation in hundredths of a decibel, AUDIO_VOLUME_MIN to 0 (values
    // outside are clamped); -10000 is silence.
    virtual bool setVolume(std::int32_t hundredthsDb) = 0;
    [[nodiscard]] virtual bool volume(std::int32_t* hundredthsDb) const = 0;
};

// One sound device as the system lists it.
struct AudioDeviceInfo {
    std::string description;  // the name shown to the user
    std::string module;       // the driver that provides it
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // A silent ring of sizeBytes bytes (a multiple of the block align);
    // null when the device cannot play this format or the size is 0.
    [[nodiscard]] virtual std::unique_ptr<AudioRing> createRing(const AudioRingFormat& format,
                                                                std::uint32_t sizeBytes) = 0;
};

// Gain factor of an attenuation in hundredths of a decibel (0 for -10000).
[[nodiscard]] double audioVolumeGain(std::int32_t hundredthsDb);
// Mono or stereo, 8 or 16 bits, 1000 to 192000 Hz.
[[nodiscard]] bool audioRingFormatValid(const AudioRingFormat& format);
