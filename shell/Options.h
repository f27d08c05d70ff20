#pragma once
// The program's configuration: the Settings record and the one Options
// record that holds the current settings (and, once the options dialog
// exists, its window, controls and the backup taken when it opens).
//
// The settings reach the rest of the program only through CMD_APPLY_SETTINGS
// (broadcast). Nothing is written at exit.
//
// Threads: UI thread only (start-up, the options dialog, exit).
// Ownership: Options::init allocates the record, Options::free frees it.
//
// Still to come with the settings file and the options dialog: reading and
// writing "System/Vesko.cfg" (parseFile, save) and the dialog itself; until
// then the defaults are the settings, and load only completes the effect lists.

#include <cstdint>

inline constexpr int SETTINGS_EFFECT_LIST = 128;
inline constexpr int SETTINGS_SKIN_NAME = 261;

struct Settings {
    std::int32_t deviceIndex = -1;  // -1 the default sound device
    std::int32_t mixBufferMs = 100;
    std::int32_t encoderSystem = 0;
    std::int32_t encoderCodec = 0;
    std::int32_t encoderBitrate = 128;
    std::uint8_t saveSmallerFilesOn = 1;
    std::uint8_t playFollowOn = 0;
    std::uint8_t fasterNavigationOn = 1;
    char skinFileName[SETTINGS_SKIN_NAME]{};
    std::int32_t hiddenCount = 0;
    std::int32_t visibleCount = 0;
    std::int32_t hiddenEffects[SETTINGS_EFFECT_LIST]{};
    std::int32_t visibleEffects[SETTINGS_EFFECT_LIST]{};
};

class Options {
public:
    // Creates the record, fills the defaults and reads the settings file.
    // False only when the record cannot be allocated.
    [[nodiscard]] static bool init(std::uintptr_t window);
    static void free();
    // The record, null before init and after free.
    [[nodiscard]] static Options* instance();

    // Reads the settings file into the current settings (parseFile), then
    // appends every registered effect in neither list to the visible list.
    static void load();
    // Reads the settings file; whether one was taken. No file format yet:
    // always false, the settings stay as they are.
    [[nodiscard]] static bool parseFile();
    // Dispatches CMD_APPLY_SETTINGS with the current settings (synchronously).
    static void broadcast();

    [[nodiscard]] Settings& current() { return settings; }

    std::uint16_t ready = 0;
    std::uint16_t controlsReady = 0;
    std::uintptr_t dialogWindow = 0;

private:
    void fillDefaults();

    Settings settings;
    Settings backup;
};
