#include "platform/sound/AudioDeviceSdl.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Samples per SDL callback: small enough for a short latency, large enough
// for the dummy and disk drivers, which sleep a buffer's time per callback.
constexpr Uint16 CALLBACK_SAMPLES = 1024;
// What the shared device plays; rings of other formats are converted.
constexpr int DEVICE_RATE = 44100;
constexpr int DEVICE_CHANNELS = 2;
// The name SDL lists for the one device of a driver that only has a default
// device (dummy among them): opening it by name is opening the default.
constexpr const char* SDL_DEFAULT_OUTPUT_NAME = "System audio output device";

// Holds SDL's audio subsystem for the object's lifetime (reference counted
// by SDL).
bool startSdlAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
void endSdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

// An open that fails (or a status asked of a device just closed) leaves
// SDL's error text in data SDL keeps per thread, which SDL frees only for
// its own threads: an output thread that tried to restore a lost device
// frees it when it ends.
struct SdlThreadData {
    ~SdlThreadData() { SDL_TLSCleanup(); }
};
thread_local SdlThreadData sdlThreadData;

}  // namespace

// One SDL audio device and the rings that play through it.
class SdlSharedDevice {
public:
    explicit SdlSharedDevice(std::string name) : deviceName(std::move(name)) {}
    ~SdlSharedDevice() { close(); }
    SdlSharedDevice(const SdlSharedDevice&) = delete;
    SdlSharedDevice& operator=(const SdlSharedDevice&) = delete;

    // The device for a name ("" the default) of the current driver: the one
    // already in use, or a new one.
    static std::shared_ptr<SdlSharedDevice> forName(const std::string& name) {
        static std::mutex registryMutex;
        // Never destroyed: rings may outlive static destruction order.
        static auto* registry = new std::map<std::string, std::weak_ptr<SdlSharedDevice>>();
        const char* driver = SDL_GetCurrentAudioDriver();
        const std::string key = std::string(driver != nullptr ? driver : "") + '\n' + name;
        std::scoped_lock guard(registryMutex);
        std::weak_ptr<SdlSharedDevice>& slot = (*registry)[key];
        std::shared_ptr<SdlSharedDevice> device = slot.lock();
        if (device == nullptr) {
            device = std::make_shared<SdlSharedDevice>(name);
            slot = device;
        }
        return device;
    }

    // Joins ring to the mix, opening the device for the first ring; false
    // (ring not joined) when the device cannot be opened.
    bool attach(AudioDeviceSdlRing* ring) {
        std::scoped_lock guard(mutex);
        if (rings.empty() && !open()) return false;
        const SDL_AudioDeviceID id = device.load();
        if (id != 0) SDL_LockAudioDevice(id);
        rings.push_back(ring);
        if (id != 0) SDL_UnlockAudioDevice(id);
        return true;
    }

    // Takes ring out of the mix (a callback in progress finishes first);
    // the last ring closes the device.
    void detach(AudioDeviceSdlRing* ring) {
        std::scoped_lock guard(mutex);
        const SDL_AudioDeviceID id = device.load();
        if (id != 0) SDL_LockAudioDevice(id);
        std::erase(rings, ring);
        if (id != 0) SDL_UnlockAudioDevice(id);
        if (rings.empty()) close();
    }

    // Opens a device that was lost again; true when it plays (also when
    // another ring restored it first).
    bool restore() {
        std::scoped_lock guard(mutex);
        if (!lost()) return true;
        close();
        return open();
    }

    [[nodiscard]] bool lost() const {
        const SDL_AudioDeviceID id = device.load();
        if (id == 0) return true;
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return false;
        // A device closed meanwhile is an SDL error too. Touched only here:
        // a thread's first touch registers its end, which allocates, and the
        // output threads ask on every fill.
        (void)&sdlThreadData;
        return true;
    }
    [[nodiscard]] bool isOpen() const { return device.load() != 0; }

    // Runs f while the callback cannot run.
    template <class F>
    void whileQuiet(F f) {
        std::scoped_lock guard(mutex);
        const SDL_AudioDeviceID id = device.load();
        if (id != 0) SDL_LockAudioDevice(id);
        f();
        if (id != 0) SDL_UnlockAudioDevice(id);
    }

private:
    bool open() {
        (void)&sdlThreadData;  // odr-use: this thread's SDL data goes with it
        SDL_AudioSpec want{};
        want.freq = DEVICE_RATE;
        want.format = AUDIO_S16LSB;
        want.channels = DEVICE_CHANNELS;
        want.samples = CALLBACK_SAMPLES;
        want.callback = &SdlSharedDevice::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts our format for the hardware.
        SDL_AudioDeviceID id =
            SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0, &want, &have, 0);
        if (id == 0) return false;
        // Sized before the device runs: the callback allocates nothing.
        mix.assign(std::size_t{std::max<Uint16>(have.samples, 1)} * DEVICE_CHANNELS, 0);
        device.store(id);
        // Plays silence while no ring plays: one stream for all.
        SDL_PauseAudioDevice(id, 0);
        return true;
    }

    void close() {
        if (SDL_AudioDeviceID id = device.exchange(0); id != 0) SDL_CloseAudioDevice(id);  // waits for a running callback
    }

    static void callback(void* self, std::uint8_t* stream, int length) {
        if (length > 0) static_cast<SdlSharedDevice*>(self)->fill(stream, static_cast<std::uint32_t>(length));
    }

    // On SDL's audio thread, under SDL's device lock.
    void fill(std::uint8_t* stream, std::uint32_t length) {
        const std::uint32_t frameBytes = DEVICE_CHANNELS * 2;
        const std::uint32_t capacity = std::uint32_t(mix.size() / DEVICE_CHANNELS);
        std::uint32_t left = length / frameBytes;
        while (left > 0) {
            const std::uint32_t n = std::min(left, capacity);
            std::fill_n(mix.data(), std::size_t{n} * DEVICE_CHANNELS, 0);
            for (AudioDeviceSdlRing* ring : rings)
                if (ring->playing.load(std::memory_order_acquire)) ring->mixInto(mix.data(), n);
            for (std::uint32_t i = 0; i < n * DEVICE_CHANNELS; ++i) {
                const auto v = static_cast<std::int16_t>(std::clamp<std::int32_t>(mix[i], -32768, 32767));
                std::memcpy(stream + 2 * std::size_t{i}, &v, 2);
            }
            stream += std::size_t{n} * frameBytes;
            left -= n;
        }
        if (std::uint32_t rest = length % frameBytes; rest != 0) std::memset(stream, 0, rest);
    }

    std::string deviceName;  // empty: the default device
    // Held by the rings' owner threads around open, close and ring changes;
    // never by the callback.
    std::mutex mutex;
    std::atomic<SDL_AudioDeviceID> device{0};
    // Changed under mutex and SDL's device lock; read by the callback.
    std::vector<AudioDeviceSdlRing*> rings;
    std::vector<std::int32_t> mix;  // one callback's frames, stereo
};

AudioDeviceSdlRing::AudioDeviceSdlRing(std::shared_ptr<SdlSharedDevice> device, const AudioRingFormat& format,
                                       std::uint32_t sizeBytes, std::uint32_t deviceRate)
    : shared(std::move(device)),
      ringFormat(format),
      memory(sizeBytes, format.bitsPerSample == 8 ? 0x80 : 0),
      frames(sizeBytes / format.blockAlign()) {
    const std::uint64_t step = (std::uint64_t{format.sampleRate} << 32) / deviceRate;
    stepWhole = std::uint32_t(step >> 32);
    stepFraction = std::uint32_t(step);
}

AudioDeviceSdlRing::~AudioDeviceSdlRing() { shared->detach(this); }

void AudioDeviceSdlRing::readFrame(std::uint32_t pos, std::int32_t* left, std::int32_t* right) const {
    const std::uint8_t* at = memory.data() + std::size_t{pos} * ringFormat.blockAlign();
    if (ringFormat.bitsPerSample == 16) {
        std::int16_t v[2] = {0, 0};
        std::memcpy(v, at, std::size_t{ringFormat.channels} * 2);
        *left = v[0];
        *right = ringFormat.channels == 2 ? v[1] : v[0];
    } else {
        *left = (std::int32_t(at[0]) - 128) * 256;
        *right = ringFormat.channels == 2 ? (std::int32_t(at[1]) - 128) * 256 : *left;
    }
}

// On SDL's audio thread.
void AudioDeviceSdlRing::mixInto(std::int32_t* mix, std::uint32_t count) {
    // Pairs with unlock: what the writer handed back before is visible here.
    (void)commits.load(std::memory_order_acquire);
    std::uint32_t pos = cursor.load(std::memory_order_acquire) / ringFormat.blockAlign();
    if (pos >= frames) pos = 0;
    const std::int64_t g = gain.load(std::memory_order_relaxed);
    for (std::uint32_t j = 0; j < count; ++j) {
        std::int32_t l = 0;
        std::int32_t r = 0;
        readFrame(pos, &l, &r);
        // Between two frames: linear; on a frame (always at the device's
        // rate) the frame itself, and the one after it is not touched.
        if (phase != 0) {
            std::int32_t l2 = 0;
            std::int32_t r2 = 0;
            readFrame(pos + 1 == frames ? 0 : pos + 1, &l2, &r2);
            l += std::int32_t((std::int64_t(l2 - l) * phase) >> 32);
            r += std::int32_t((std::int64_t(r2 - r) * phase) >> 32);
        }
        mix[2 * j] += std::int32_t((l * g + 32768) >> 16);
        mix[2 * j + 1] += std::int32_t((r * g + 32768) >> 16);
        const std::uint32_t before = phase;
        phase += stepFraction;
        pos += stepWhole + (phase < before ? 1 : 0);
        while (pos >= frames) pos -= frames;
    }
    cursor.store(pos * ringFormat.blockAlign(), std::memory_order_release);
}

AudioLockResult AudioDeviceSdlRing::lock(std::uint32_t offsetBytes, std::uint32_t countBytes, AudioRegion* region) {
    if (region == nullptr) return AudioLockResult::Failed;
    *region = {};
    if (shared->lost()) return AudioLockResult::BufferLost;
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

bool AudioDeviceSdlRing::restore() { return shared->restore(); }

bool AudioDeviceSdlRing::isLost() const { return shared->lost(); }

bool AudioDeviceSdlRing::play() {
    if (!shared->isOpen()) return false;
    playing.store(true, std::memory_order_release);
    return true;
}

bool AudioDeviceSdlRing::stop() {
    playing.store(false, std::memory_order_release);
    return true;
}

bool AudioDeviceSdlRing::setPlayCursor(std::uint32_t bytes) {
    if (bytes >= sizeBytes()) return false;
    shared->whileQuiet([&] {
        cursor.store(bytes - bytes % ringFormat.blockAlign(), std::memory_order_release);
        phase = 0;
    });
    return true;
}

bool AudioDeviceSdlRing::playCursor(std::uint32_t* bytes) {
    if (bytes == nullptr || !shared->isOpen()) return false;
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

AudioDeviceSdl::~AudioDeviceSdl() {
    shared.reset();
    endSdlAudio();
}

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
        if (name == SDL_DEFAULT_OUTPUT_NAME && SDL_GetNumAudioDevices(0) == 1) name.clear();
    }
    return std::unique_ptr<AudioDeviceSdl>(new AudioDeviceSdl(SdlSharedDevice::forName(name)));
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
    std::unique_ptr<AudioDeviceSdlRing> ring(new AudioDeviceSdlRing(shared, format, sizeBytes, DEVICE_RATE));
    // A ring that did not join is taken out of nothing when destroyed.
    if (!shared->attach(ring.get())) return nullptr;
    return ring;
}
