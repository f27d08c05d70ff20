/*
 * Hands out the current provider of sound devices through an atomic pointer, falling back to the
 * SDL backend while that pointer is null.
 */
#include "engine/AudioDeviceProvider.h"

#include "platform/sound/AudioDeviceSdl.h"

#include <atomic>

namespace {

// The system's sound through the SDL backend.
class SystemDevices : public AudioDeviceProvider {
public:
    bool listDevices(std::vector<AudioDeviceInfo>& out) override { return AudioDeviceSdl::listDevices(&out); }
    std::unique_ptr<AudioDevice> createDevice(std::int32_t index) override { return AudioDeviceSdl::create(index); }
};

std::atomic<AudioDeviceProvider*> installed{nullptr};

}  // namespace

void installAudioDeviceProvider(AudioDeviceProvider* provider)
{
    installed.store(provider);
}

AudioDeviceProvider& audioDeviceProvider()
{
    // Built on the first call and kept until the program exits, so callers may hold the reference.
    static SystemDevices system;
    AudioDeviceProvider* provider = installed.load();
    return provider ? *provider : system;
}
