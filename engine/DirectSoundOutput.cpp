#include "engine/DirectSoundOutput.h"

#include "core/Saturate.h"
#include "engine/AudioDeviceProvider.h"
#include "engine/DenormalGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

std::atomic<std::int32_t> programVolume{0};
// The settings' device: every output opens there, so that a device that
// gives one stream serves them all.
std::atomic<std::int32_t> chosenIndex{DirectSoundOutput::DEFAULT_DEVICE};

constexpr std::int32_t VOLUME_MIN = -10000;
constexpr std::int32_t VOLUME_MAX = 0;

// k of the curve: the attenuation reaches -10000 at v = -10000 and 0 at v = 0.
const double CURVE_K = -0.0001 * std::log(20.0 / 10020.0);

std::int32_t clampVolume(std::int32_t v) { return std::clamp(v, VOLUME_MIN, VOLUME_MAX); }

}  // namespace

std::int32_t outputVolume() { return programVolume.load(); }

void setOutputVolume(std::int32_t hundredthsDb) { programVolume.store(clampVolume(hundredthsDb)); }

std::int32_t DirectSoundOutput::volumeCurve(std::int32_t volume)
{
    const double v = clampVolume(volume);
    const double a = 20.0 - 10020.0 * std::exp(-CURVE_K * (v + 10000.0));
    return clampVolume(saturateToInt<std::int32_t>(a));
}

std::int32_t DirectSoundOutput::inverseVolumeCurve(std::int32_t attenuation)
{
    const double a = clampVolume(attenuation);
    const double v = -std::log((20.0 - a) / 10020.0) / CURVE_K - 10000.0;
    return clampVolume(saturateToInt<std::int32_t>(v));
}

void DirectSoundOutput::chooseDevice(std::int32_t deviceIndex) { chosenIndex.store(deviceIndex); }

std::int32_t DirectSoundOutput::chosenDevice() { return chosenIndex.load(); }

std::uint32_t DirectSoundOutput::ringFramesFor(std::uint32_t chunkFrames)
{
    const std::uint64_t least = std::uint64_t{chunkFrames} * 4;
    std::uint64_t frames = 1;
    while (frames < least)
        frames <<= 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0x80000000u));
}

DirectSoundOutput::DirectSoundOutput(bool createDefault)
{
    (void)refreshDevices(true);
    if (createDefault && !device) {
        // The index comes from the settings file: one outside the list
        // means the default device.
        std::int32_t index = chosenDevice();
        if (index < DEFAULT_DEVICE || index >= static_cast<std::int32_t>(deviceList.size()))
            index = DEFAULT_DEVICE;
        device = audioDeviceProvider().createDevice(index);
        if (device)
            currentDevice = index;
    }
    // The program-wide volume is left as it is: it already holds the user's
    // setting, not a device value.
}

DirectSoundOutput::~DirectSoundOutput()
{
    if (opened && outputRunning.load()) {
        readVolumeBack();
        stop();
    }
    (void)waitForEnd(WAIT_FOREVER);
    buffer.reset();
    device.reset();
    deviceList.clear();
}

bool DirectSoundOutput::refreshDevices(bool force)
{
    if (devicesListed && !force)
        return true;
    deviceList.clear();
    devicesListed = false;
    std::vector<AudioDeviceInfo> found;
    if (audioDeviceProvider().listDevices(found)) {
        for (const AudioDeviceInfo& info : found)
            deviceList.push_back({info.description, info.module});
        devicesListed = !deviceList.empty();
    }
    return devicesListed;
}

void DirectSoundOutput::readVolumeBack()
{
    // The ring holds the curve value of the program volume unless someone
    // changed it behind our back; reading it back through the inverse curve
    // would lose a little to truncation each time, so a matching value keeps
    // the program volume exactly.
    std::int32_t attenuation = 0;
    {
        std::scoped_lock guard(ringMutex);
        if (!buffer || !buffer->volume(&attenuation))
            return;
    }
    if (attenuation != volumeCurve(outputVolume()))
        setOutputVolume(inverseVolumeCurve(attenuation));
}

void DirectSoundOutput::closeRing()
{
    if (!opened)
        return;
    if (outputRunning.load()) {
        readVolumeBack();
        stop();
    }
    (void)waitForEnd(WAIT_FOREVER);
    buffer.reset();
    opened = false;
}

void DirectSoundOutput::close() { closeRing(); }

bool DirectSoundOutput::open(std::uint32_t chunkFrames, std::uint16_t channels, std::uint32_t rate,
                             std::uint16_t bits, std::int32_t deviceIndex, std::uint32_t ringFrames)
{
    closeRing();

    // -1 keeps the device in use. The index comes from the settings file:
    // one outside the list means the default device.
    bool keep = deviceIndex == DEFAULT_DEVICE;
    if (deviceIndex < DEFAULT_DEVICE || deviceIndex >= static_cast<std::int32_t>(deviceList.size()))
        deviceIndex = DEFAULT_DEVICE;
    keep = device && (keep || deviceIndex == currentDevice);
    if (!keep) {
        device.reset();
        device = audioDeviceProvider().createDevice(deviceIndex);
        if (!device)
            return false;
        currentDevice = deviceIndex;
    }

    chunk = chunkFrames == 0 ? DEFAULT_CHUNK_FRAMES : std::clamp(chunkFrames, MIN_CHUNK_FRAMES, MAX_CHUNK_FRAMES);
    // A ring must be a power of two of at least four chunks for the fill rule.
    ring = ringFramesFor(std::max(chunk, ringFrames / 4));

    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = bits;
    if (format.blockAlign() == 0 || rate == 0)
        return false;
    buffer = device->createRing(format, ring * format.blockAlign());
    opened = buffer != nullptr;
    return opened;
}

void DirectSoundOutput::start()
{
    if (!opened || outputRunning.load())
        return;
    written.store(0);
    played.store(0);
    {
        std::scoped_lock guard(ringMutex);
        (void)buffer->setVolume(volumeCurve(outputVolume()));
        buffer->stop();
        buffer->setPlayCursor(0);
    }

    void* part1 = nullptr;
    void* part2 = nullptr;
    std::uint32_t frames1 = 0;
    std::uint32_t frames2 = 0;
    if (lockRegion(0, ring, &part1, &frames1, &part2, &frames2)) {
        const std::uint32_t align = format.blockAlign();
        if (part1)
            std::memset(part1, 0, std::size_t{frames1} * align);
        if (part2)
            std::memset(part2, 0, std::size_t{frames2} * align);
        AudioRegion region{part1, frames1 * align, part2, frames2 * align};
        std::scoped_lock guard(ringMutex);
        buffer->unlock(region);
    }

    stopEvent.reset();
    if (!Thread::start(false, 0))
        return;
    (void)Thread::setPriority(priority);
    outputRunning.store(true);
}

void DirectSoundOutput::stopThread()
{
    requestStop();
    stopEvent.signal();
    (void)waitForEnd(WAIT_FOREVER);
    stopEvent.reset();
}

void DirectSoundOutput::stop()
{
    if (!opened || !outputRunning.load())
        return;
    stopThread();
    std::scoped_lock guard(ringMutex);
    buffer->stop();
    outputRunning.store(false);
}

bool DirectSoundOutput::lockRegion(std::uint32_t offsetFrames, std::uint32_t countFrames, void** part1,
                                   std::uint32_t* frames1, void** part2, std::uint32_t* frames2)
{
    if (!buffer)
        return false;
    const std::uint32_t align = format.blockAlign();
    AudioRegion region;
    std::scoped_lock guard(ringMutex);
    AudioLockResult result = buffer->lock(offsetFrames * align, countFrames * align, &region);
    if (result == AudioLockResult::BufferLost) {
        if (!buffer->restore()) {
            ringLost = true;
            return false;
        }
        ringLost = false;
        result = buffer->lock(offsetFrames * align, countFrames * align, &region);
    }
    if (result != AudioLockResult::Ok)
        return false;
    *part1 = region.part1;
    *frames1 = region.bytes1 / align;
    *part2 = region.part2;
    *frames2 = region.bytes2 / align;
    return true;
}

std::uint32_t DirectSoundOutput::writePosition() const
{
    return ring == 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(written.load()) % ring);
}

std::int64_t DirectSoundOutput::playedSamples()
{
    std::uint32_t cursorBytes = 0;
    {
        std::scoped_lock guard(ringMutex);
        if (!buffer || ring == 0 || !buffer->playCursor(&cursorBytes))
            return 0;
    }
    const std::int64_t writtenNow = written.load();
    const std::int64_t cursor = (cursorBytes / format.blockAlign()) % ring;
    std::int64_t q = static_cast<std::int64_t>(static_cast<std::uint64_t>(writtenNow) % ring);
    while (q < cursor)
        q += ring;
    const std::int64_t queued = q - cursor;
    std::int64_t count = writtenNow - queued;
    // Never less than reported before: a jittering cursor or a reading that
    // races the output thread would otherwise step the play time backwards.
    std::int64_t previous = played.load();
    while (true) {
        if (count < previous) {
            count = previous;
            break;
        }
        if (played.compare_exchange_weak(previous, count))
            break;
    }
    return count;
}

void DirectSoundOutput::setPriority(std::int32_t newPriority)
{
    priority = newPriority;
    if (outputRunning.load())
        (void)Thread::setPriority(priority);
}

bool DirectSoundOutput::setVolume(std::int32_t hundredthsDb)
{
    if (!opened)
        return false;
    setOutputVolume(hundredthsDb);
    if (!outputRunning.load())
        return true;
    std::scoped_lock guard(ringMutex);
    return buffer->setVolume(volumeCurve(outputVolume()));
}

void DirectSoundOutput::mix(void*, std::uint32_t, void*, std::uint32_t) {}

bool DirectSoundOutput::nap(std::uint32_t ms)
{
    return stopEvent.wait(ms) || stopRequested();
}

bool DirectSoundOutput::fillChunk()
{
    void* part1 = nullptr;
    void* part2 = nullptr;
    std::uint32_t frames1 = 0;
    std::uint32_t frames2 = 0;
    if (!lockRegion(writePosition(), chunk, &part1, &frames1, &part2, &frames2))
        return false;
    mix(part1, frames1, part2, part2 ? frames2 : 0);
    const std::uint32_t align = format.blockAlign();
    {
        std::scoped_lock guard(ringMutex);
        buffer->unlock(AudioRegion{part1, frames1 * align, part2, frames2 * align});
    }
    written.fetch_add(chunk);
    return true;
}

bool DirectSoundOutput::recover()
{
    std::scoped_lock guard(ringMutex);
    // A ring lost while nothing was filled (the cursor of a closed device
    // tells nothing, so no fill would find it) is restored here too.
    if (ringLost || buffer->isLost()) {
        if (!buffer->restore()) {
            ringLost = true;
            return false;
        }
        ringLost = false;
    }
    return true;
}

std::uint32_t DirectSoundOutput::run(std::uintptr_t)
{
    DenormalGuard denormals;
    for (int i = 0; i < 3; ++i)
        (void)fillChunk();  // a failed lock skips that chunk
    const std::uint32_t napMs = static_cast<std::uint32_t>(std::uint64_t{chunk} * 1000 / (4 * std::uint64_t{format.sampleRate}));
    bool ringPlays = false;
    {
        std::scoped_lock guard(ringMutex);
        ringPlays = buffer->play();
    }
    while (!stopRequested()) {
        if (nap(napMs))
            break;
        if (!recover())
            continue;  // still lost: tried again after the next nap
        if (!ringPlays) {
            // Started while the device was lost: filled ahead as at the
            // start before it plays, or the device would read the chunk
            // being written.
            bool filled = true;
            while (filled && written.load() < 3 * std::int64_t{chunk})
                filled = fillChunk();
            if (filled) {
                std::scoped_lock guard(ringMutex);
                ringPlays = buffer->play();
            }
            continue;
        }
        // A cursor that cannot be read counts as nothing played: no fill.
        const std::int64_t playedNow = playedSamples();
        while (written.load() - playedNow < 2 * std::int64_t{chunk}) {
            if (!fillChunk())
                break;
        }
    }
    return 0;
}
