#pragma once
// Sound devices for the output tests: null devices of the platform layer on
// one manual clock, installed as the outputs' device provider for the life
// of the object. Records which devices were made and every ring, so tests
// can read what was "played" and use the ring's fault hooks.

#include "engine/AudioDeviceProvider.h"
#include "platform/sound/AudioDeviceClock.h"
#include "platform/sound/AudioDeviceNull.h"

#include <cstdint>
#include <memory>
#include <vector>

class NullDevices : public AudioDeviceProvider {
public:
    NullDevices() { installAudioDeviceProvider(this); }
    ~NullDevices() override { installAudioDeviceProvider(nullptr); }
    NullDevices(const NullDevices&) = delete;
    NullDevices& operator=(const NullDevices&) = delete;

    bool listDevices(std::vector<AudioDeviceInfo>& out) override
    {
        out = list;
        return listWorks;
    }

    std::unique_ptr<AudioDevice> createDevice(std::int32_t index) override
    {
        created.push_back(index);
        if (failCreate)
            return nullptr;
        return std::make_unique<Device>(*this);
    }

    // The most recent ring.
    [[nodiscard]] AudioDeviceNullRing* ring() const { return rings.empty() ? nullptr : rings.back(); }

    AudioDeviceManualClock clock;
    std::vector<AudioDeviceInfo> list{{"No sound output", "null"}, {"Second output", "null"}};
    bool listWorks = true;
    bool failCreate = false;
    std::vector<std::int32_t> created;         // device indexes asked for
    std::vector<AudioDeviceNullRing*> rings;   // valid while their output holds them

private:
    class Device : public AudioDevice {
    public:
        explicit Device(NullDevices& owner) : owner(owner), backend(owner.clock) {}
        std::unique_ptr<AudioRing> createRing(const AudioRingFormat& format, std::uint32_t sizeBytes) override
        {
            std::unique_ptr<AudioRing> ring = backend.createRing(format, sizeBytes);
            if (ring)
                owner.rings.push_back(dynamic_cast<AudioDeviceNullRing*>(ring.get()));
            return ring;
        }

    private:
        NullDevices& owner;
        AudioDeviceNull backend;
    };
};
