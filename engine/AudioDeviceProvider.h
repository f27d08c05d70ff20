#pragma once
// Where the outputs get their sound devices: the system's devices by
// default, or whatever a test installs (a null device on a manual clock).
//
// Threads: the outputs call it on the UI thread; install only while no
// output exists.

#include "platform/sound/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

class AudioDeviceProvider {
public:
    virtual ~AudioDeviceProvider() = default;
    // The devices in the order the system lists them; false when listing fails.
    [[nodiscard]] virtual bool listDevices(std::vector<AudioDeviceInfo>& out) = 0;
    // Device `index` of that list, or the default device for -1; null on failure.
    [[nodiscard]] virtual std::unique_ptr<AudioDevice> createDevice(std::int32_t index) = 0;
};

// Installs a provider (null: back to the system's devices).
void installAudioDeviceProvider(AudioDeviceProvider* provider);
// The installed provider, or the one for the system's devices.
[[nodiscard]] AudioDeviceProvider& audioDeviceProvider();
