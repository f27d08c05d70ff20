// Reads arbitrary bytes as a settings file: it is refused, taken whole or
// taken in part, never read out of bounds, and what was taken writes back
// to a file that reads the same.
#include "shell/dialogs/SettingsFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

PluginNameList installedEffects()
{
    PluginNameList list;
    for (const char* name : {"Echo", "ECHO", "Reverb", "Gain", "Phaser", "Chorus"})
        (void)list.append(name, 0);
    return list;
}

bool sameValues(const Settings& a, const Settings& b)
{
    return a.deviceIndex == b.deviceIndex && a.mixBufferMs == b.mixBufferMs && a.encoderSystem == b.encoderSystem &&
           a.encoderCodec == b.encoderCodec && a.encoderBitrate == b.encoderBitrate &&
           a.saveSmallerFilesOn == b.saveSmallerFilesOn && a.playFollowOn == b.playFollowOn &&
           a.fasterNavigationOn == b.fasterNavigationOn && std::strcmp(a.skinFileName, b.skinFileName) == 0 &&
           a.hiddenCount == b.hiddenCount && a.visibleCount == b.visibleCount &&
           std::memcmp(a.hiddenEffects, b.hiddenEffects, sizeof(std::int32_t) * std::size_t(a.hiddenCount)) == 0 &&
           std::memcmp(a.visibleEffects, b.visibleEffects, sizeof(std::int32_t) * std::size_t(a.visibleCount)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const PluginNameList installed = installedEffects();
    Settings read;
    const Settings before = read;
    const SettingsFileResult result = decodeSettings(std::span<const std::uint8_t>(data, size), read, &installed);
    if (result != SettingsFileResult::ok && result != SettingsFileResult::damaged) {
        if (!sameValues(read, before))
            std::abort();
        return 0;
    }
    if (read.hiddenCount < 0 || read.hiddenCount > SETTINGS_EFFECT_LIST || read.visibleCount < 0 ||
        read.visibleCount > SETTINGS_EFFECT_LIST)
        std::abort();
    PluginNameList display;
    for (int i = 0; i < read.visibleCount; ++i)
        (void)display.append(installed.entries[std::size_t(read.visibleEffects[i])].name, 0);
    for (int i = 0; i < read.hiddenCount; ++i)
        (void)display.append(installed.entries[std::size_t(read.hiddenEffects[i])].name, PLUGIN_LIST_HIDDEN);
    // A buffer length of 0 or less is not written and reads as what was there.
    Settings again;
    again.mixBufferMs = read.mixBufferMs;
    if (decodeSettings(encodeSettings(read, &display), again, &installed) != SettingsFileResult::ok ||
        !sameValues(read, again))
        std::abort();
    return 0;
}
