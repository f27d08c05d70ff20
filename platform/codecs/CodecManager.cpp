/*
 * Keeps one process-wide list of codec drivers and hands out raw pointers as handles for opened
 * drivers and running conversions. Lookups work on a copy of the list taken under the registry
 * lock, so driver methods and callbacks run without it. A caller picks an id, opens the driver,
 * opens a stream from it, then prepares a header, converts and unprepares it. The calls here check
 * handles and header state; the conversion object does the encoding.
 */
#include "platform/codecs/CodecManager.h"

#include "platform/codecs/LameCodecDriver.h"

#include <algorithm>
#include <mutex>

// Shares ownership of the driver, so an open handle keeps working after codecManagerRemoveDriver
// has dropped the driver from the list.
struct CodecDriverInstance {
    std::shared_ptr<CodecDriver> driver;
};

// Owns the conversion but holds no reference to the driver, so a conversion must not rely on its
// driver staying alive.
struct CodecStream {
    std::unique_ptr<CodecConversion> conversion;
};

namespace {

constexpr CodecDriverId BUILT_IN_DRIVER = 1;

// The lock guards the other three fields. Ids count up from 2 and a removed one is not handed to
// the next driver, so a stale id finds nothing.
struct Registry {
    std::mutex lock;
    std::vector<std::pair<CodecDriverId, std::shared_ptr<CodecDriver>>> drivers;
    CodecDriverId nextId = BUILT_IN_DRIVER + 1;
    bool builtInPresent = true;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

std::shared_ptr<CodecDriver> builtInDriver()
{
    // Built on first use and kept while hidden, so switching the built-in driver back on lists the
    // same object again.
    static const std::shared_ptr<CodecDriver> driver = std::make_shared<LameCodecDriver>();
    return driver;
}

std::vector<std::pair<CodecDriverId, std::shared_ptr<CodecDriver>>> listDrivers()
{
    Registry& r = registry();
    std::scoped_lock lock(r.lock);
    std::vector<std::pair<CodecDriverId, std::shared_ptr<CodecDriver>>> list;
    if (r.builtInPresent) {
        list.emplace_back(BUILT_IN_DRIVER, builtInDriver());
    }
    list.insert(list.end(), r.drivers.begin(), r.drivers.end());
    return list;
}

std::shared_ptr<CodecDriver> findDriver(CodecDriverId id)
{
    for (auto& [driverId, driver] : listDrivers()) {
        if (driverId == id) {
            return driver;
        }
    }
    return nullptr;
}

} // namespace

uint32_t codecManagerVersion()
{
    return CODEC_MANAGER_VERSION;
}

bool codecDriverEnum(const std::function<bool(CodecDriverId)>& callback, uint32_t /*flags*/)
{
    if (!callback) {
        return false;
    }
    // Work on a copy so that a callback may open drivers or change the list.
    for (auto& entry : listDrivers()) {
        if (!callback(entry.first)) {
            break;
        }
    }
    // Stopping early or having no drivers still counts as success; false means the callback was
    // empty.
    return true;
}

bool codecDriverDetails(CodecDriverId id, CodecDriverDetails& details)
{
    const std::shared_ptr<CodecDriver> driver = findDriver(id);
    if (!driver) {
        return false;
    }
    details = driver->details();
    return true;
}

bool codecDriverOpen(CodecDriverId id, CodecDriverHandle& handle)
{
    // Cleared first, so a failed open leaves null, which codecDriverClose accepts.
    handle = nullptr;
    std::shared_ptr<CodecDriver> driver = findDriver(id);
    if (!driver) {
        return false;
    }
    handle = new CodecDriverInstance{std::move(driver)};
    return true;
}

void codecDriverClose(CodecDriverHandle handle)
{
    delete handle;
}

bool codecMetrics(CodecDriverHandle handle, uint32_t metric, uint32_t& value)
{
    if (handle == nullptr || metric != CODEC_METRIC_MAX_SIZE_FORMAT) {
        return false;
    }
    value = handle->driver->maxFormatSize();
    return true;
}

bool codecFormatEnum(CodecDriverHandle handle, const CodecWaveFormat& probe,
                     const std::function<bool(const CodecFormatDetails&)>& callback)
{
    if (handle == nullptr || !callback) {
        return false;
    }
    for (const CodecFormatDetails& format : handle->driver->formats(probe)) {
        if (!callback(format)) {
            break;
        }
    }
    return true;
}

bool codecStreamOpen(CodecStreamHandle& stream, CodecDriverHandle driver, const CodecWaveFormat& source,
                     const CodecWaveFormat& destination, uint32_t /*flags*/)
{
    stream = nullptr;
    if (driver == nullptr) {
        return false;
    }
    std::unique_ptr<CodecConversion> conversion = driver->driver->open(source, destination);
    if (!conversion) {
        return false;
    }
    stream = new CodecStream{std::move(conversion)};
    return true;
}

bool codecStreamPrepareHeader(CodecStreamHandle stream, CodecStreamHeader& header)
{
    // Preparing twice is refused, and both buffers must be set even if one will go unused; the
    // lengths are not looked at here.
    if (stream == nullptr || header.prepared || header.source == nullptr || header.destination == nullptr) {
        return false;
    }
    header.prepared = true;
    return true;
}

bool codecStreamConvert(CodecStreamHandle stream, CodecStreamHeader& header, uint32_t flags)
{
    if (stream == nullptr || !header.prepared) {
        return false;
    }
    // Zeroed before the driver runs, so a conversion that fails early does not leave the counts of
    // the previous chunk.
    header.sourceLengthUsed = 0;
    header.destinationLengthUsed = 0;
    return stream->conversion->convert(header, flags);
}

bool codecStreamUnprepareHeader(CodecStreamHandle stream, CodecStreamHeader& header)
{
    if (stream == nullptr || !header.prepared) {
        return false;
    }
    header.prepared = false;
    return true;
}

void codecStreamClose(CodecStreamHandle stream)
{
    delete stream;
}

CodecDriverId codecManagerAddDriver(std::shared_ptr<CodecDriver> driver)
{
    if (!driver) {
        return 0;
    }
    Registry& r = registry();
    std::scoped_lock lock(r.lock);
    const CodecDriverId id = r.nextId++;
    r.drivers.emplace_back(id, std::move(driver));
    return id;
}

void codecManagerRemoveDriver(CodecDriverId id)
{
    Registry& r = registry();
    std::scoped_lock lock(r.lock);
    // An unknown id changes nothing, and neither does the built-in driver's id 1, which is not
    // kept in this vector.
    std::erase_if(r.drivers, [id](const auto& entry) { return entry.first == id; });
}

void codecManagerSetBuiltInDriver(bool present)
{
    Registry& r = registry();
    std::scoped_lock lock(r.lock);
    r.builtInPresent = present;
}
