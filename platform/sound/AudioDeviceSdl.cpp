#include "platform/sound/AudioDeviceSdl.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Samples per SDL callback: small enough for a short latency, large enough
// for the dummy and disk drivers, which sleep a buffer's time per callback.
constexpr Uint16 CALLBACK_SAMPLES = 1024;

// Holds SDL's audio subsystem for the object's lifetime (reference counted
// by SDL).
bool startSdlAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
void endSdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

}  // namespace

AudioDeviceSdlRing::AudioDeviceSdlRing(const std::string& name, const AudioRingFormat& format,
                                       std::uint32_t sizeBytes)
    : deviceName(name), ringFormat(format), memory(sizeBytes, format.bitsPerSample == 8 ? 0x80 : 0) {}

AudioDeviceSdlRing::~AudioDeviceSdlRing() { closeDevice(); }

bool AudioDeviceSdlRing::openDevice() {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(ringFormat.sampleRate);
    want.format = ringFormat.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(ringFormat.channels);
    want.samples = CALLBACK_SAMPLES;
    want.callback = &AudioDeviceSdlRing::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts the ring's format for the hardware.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0, &want, &have, 0);
    if (id == 0) return false;
    device.store(id);
    if (playing.load()) SDL_PauseAudioDevice(id, 0);
    return true;
}

void AudioDeviceSdlRing::closeDevice() {
    if (SDL_AudioDeviceID id = device.exchange(0); id != 0) SDL_CloseAudioDevice(id);  // waits for a running callback
}

void AudioDeviceSdlRing::callback(void* self, std::uint8_t* stream, int length) {
    if (length > 0) static_cast<AudioDeviceSdlRing*>(self)->fill(stream, static_cast<std::uint32_t>(length));
}

// On SDL's audio thread.
void AudioDeviceSdlRing::fill(std::uint8_t* stream, std::uint32_t length) {
    const std::uint32_t size = sizeBytes();
    // Pairs with unlock: what the writer handed back before is visible here.
    (void)commits.load(std::memory_order_acquire);
    std::uint32_t pos = cursor.load(std::memory_order_acquire);
    if (pos >= size) pos = 0;
    std::uint8_t* out = stream;
    std::uint32_t left = length;
    while (left > 0) {
        std::uint32_t n = std::min(left, size - pos);
        std::memcpy(out, memory.data() + pos, n);
        out += n;
        left -= n;
        pos += n;
        if (pos == size) pos = 0;
    }
    cursor.store(pos, std::memory_order_release);

    const std::int32_t g = gain.load(std::memory_order_relaxed);
    if (g == 65536) return;
    if (ringFormat.bitsPerSample == 16) {
        for (std::uint32_t i = 0; i + 1 < length; i += 2) {
            std::int16_t v;
            std::memcpy(&v, stream + i, 2);
            std::int64_t scaled = (std::int64_t(v) * g + 32768) >> 16;
            v = static_cast<std::int16_t>(std::clamp<std::int64_t>(scaled, -32768, 32767));
            std::memcpy(stream + i, &v, 2);
        }
    } else {
        for (std::uint32_t i = 0; i < length; ++i) {
            std::int64_t centred = std::int64_t(stream[i]) - 128;
            std::int64_t scaled = (centred * g + 32768) >> 16;
            stream[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(scaled, -128, 127) + 128);
        }
    }
}

AudioLockResult AudioDeviceSdlRing::lock(std::uint32_t offsetBytes, std::uint32_t countBytes, AudioRegion* region) {
    if (region == nullptr) return AudioLockResult::Failed;
    *region = {};
    SDL_AudioDeviceID id = device.load();
    if (id == 0 || SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED) return AudioLockResult::BufferLost;
    const std::uint32_t size = sizeBytes();
    if (offsetBytes >= size || countBytes == 0 || countBytes > size) return AudioLockResult::Failed;
    region->part1 = memory.data() + offsetBytes;
    region->bytes1 = std::min(countBytes, size - offsetBytes);
    if (region->bytes1 < countBytes) {
        region->part2 = memory.data();
        region->bytes2 = countBytes - region->bytes1;
    }
    return AudioLockResult::Ok;
}

bool AudioDeviceSdlRing::unlock(const AudioRegion& region) {
    const std::uint8_t* begin = memory.data();
    const std::uint8_t* end = begin + memory.size();
    auto inside = [&](const void* p, std::uint32_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        return p == nullptr ? n == 0 : (b >= begin && n <= std::uint32_t(end - b));
    };
    if (!inside(region.part1, region.bytes1) || !inside(region.part2, region.bytes2)) return false;
    commits.fetch_add(1, std::memory_order_release);
    return true;
}

bool AudioDeviceSdlRing::restore() {
    closeDevice();
    return openDevice();
}

bool AudioDeviceSdlRing::play() {
    SDL_AudioDeviceID id = device.load();
    if (id == 0) return false;
    playing.store(true);
    SDL_PauseAudioDevice(id, 0);
    return true;
}

bool AudioDeviceSdlRing::stop() {
    playing.store(false);
    if (SDL_AudioDeviceID id = device.load(); id != 0) SDL_PauseAudioDevice(id, 1);
    return true;
}

bool AudioDeviceSdlRing::setPlayCursor(std::uint32_t bytes) {
    if (bytes >= sizeBytes()) return false;
    SDL_AudioDeviceID id = device.load();
    if (id != 0) SDL_LockAudioDevice(id);
    cursor.store(bytes - bytes % ringFormat.blockAlign(), std::memory_order_release);
    if (id != 0) SDL_UnlockAudioDevice(id);
    return true;
}

bool AudioDeviceSdlRing::playCursor(std::uint32_t* bytes) {
    if (bytes == nullptr || device.load() == 0) return false;
    *bytes = cursor.load(std::memory_order_acquire);
    return true;
}

bool AudioDeviceSdlRing::setVolume(std::int32_t hundredthsDb) {
    attenuation = std::clamp(hundredthsDb, AUDIO_VOLUME_MIN, AUDIO_VOLUME_MAX);
    gain.store(static_cast<std::int32_t>(std::lround(audioVolumeGain(attenuation) * 65536.0)), std::memory_order_relaxed);
    return true;
}

bool AudioDeviceSdlRing::volume(std::int32_t* hundredthsDb) const {
    if (hundredthsDb == nullptr) return false;
    *hundredthsDb = attenuation;
    return true;
}

AudioDeviceSdl::~AudioDeviceSdl() { endSdlAudio(); }

std::unique_ptr<AudioDeviceSdl> AudioDeviceSdl::create(std::int32_t index) {
    if (!startSdlAudio()) return nullptr;
    std::string name;
    if (index >= 0) {
        const char* found = index < SDL_GetNumAudioDevices(0) ? SDL_GetAudioDeviceName(index, 0) : nullptr;
        if (found == nullptr) {
            endSdlAudio();
            return nullptr;
        }
        name = found;
    }
    return std::unique_ptr<AudioDeviceSdl>(new AudioDeviceSdl(std::move(name)));
}

bool AudioDeviceSdl::listDevices(std::vector<AudioDeviceInfo>* devices) {
    if (devices == nullptr) return false;
    devices->clear();
    if (!startSdlAudio()) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name != nullptr) devices->push_back({name, driver != nullptr ? driver : ""});
    }
    endSdlAudio();
    return true;
}

std::unique_ptr<AudioRing> AudioDeviceSdl::createRing(const AudioRingFormat& format, std::uint32_t sizeBytes) {
    if (!audioRingFormatValid(format) || sizeBytes == 0 || sizeBytes % format.blockAlign() != 0) return nullptr;
    std::unique_ptr<AudioDeviceSdlRing> ring(new AudioDeviceSdlRing(deviceName, format, sizeBytes));
    if (!ring->openDevice()) return nullptr;
    return ring;
}
