#pragma once
// The settings file "System/Vesko.cfg" under the program folder: the magic
// "VCFG", then tagged little-endian 32-bit values ("DSID", "SKNM", "BSIZ",
// "SMFF", "GFXM", "CODC", "PFLW") and the effect lists "PLHD" (hidden) and
// "PLVS" (visible, in picker order), which store names so that indices are
// rebuilt when the set of plug-ins changes. There is no length field: tags
// are found by searching.
//
// Reading takes each tag's first record, each value only where it lies
// wholly inside the file and each name never past its end; what a damaged
// file lacks keeps the value the caller had. Values are taken as stored
// (the parts that apply them cope with a device or encoder that is gone). Writing goes to a temporary file in the same folder that is renamed
// over the old one, so a failed save leaves the old file as it was.
//
// Pure functions over their arguments (no globals, the current directory is
// never used or changed); any thread, one save at a time per folder.

#include "shell/dialogs/Options.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int PLUGIN_LIST_CAPACITY = 128;
inline constexpr int PLUGIN_LIST_NAME = 32;  // terminating zero included
inline constexpr std::uint32_t PLUGIN_LIST_HIDDEN = 1;
// No settings file written by the program comes near this; larger files are
// refused before anything is read.
inline constexpr std::int64_t SETTINGS_FILE_LIMIT = std::int64_t(1) << 20;

// A temporary list of effect names: the registered effects in registration
// order (installed), or the picker's visible names followed by the hidden
// ones (display, flag PLUGIN_LIST_HIDDEN).
struct PluginNameEntry {
    char name[PLUGIN_LIST_NAME]{};
    std::uint32_t flags = 0;
};

struct PluginNameList {
    std::int32_t count = 0;
    std::int32_t capacity = PLUGIN_LIST_CAPACITY;
    std::array<PluginNameEntry, PLUGIN_LIST_CAPACITY> entries{};

    // Entries in use: count, within 0 and the capacity.
    [[nodiscard]] int used() const;
    // Appends a name (cut to 31 characters); false when the list is full.
    bool append(const char* name, std::uint32_t flags);
    // The first entry whose name equals `name` exactly, else the first that
    // equals it ignoring case; -1 when none does.
    [[nodiscard]] int find(const char* name) const;
};

enum class SettingsFileResult {
    ok,
    missing,        // no file (or no program folder)
    unreadable,     // not a regular file, or reading failed
    tooShort,       // under 8 bytes
    tooLarge,       // over SETTINGS_FILE_LIMIT
    foreignMagic,   // does not begin with "VCFG"
    damaged,        // read in part: a record runs past the end, or a tag is missing
    noFolder,       // the settings folder cannot be made
    writeFailed,    // the new file could not be written; the old one stays
};

[[nodiscard]] const char* settingsFileResultText(SettingsFileResult result);

// The file's absolute path; empty when the program folder is unknown.
[[nodiscard]] std::string settingsFilePath(const std::string& programFolder);

// The file's bytes for `settings`. The lists come from `display` (their counts
// are the numbers of names written); null writes no lists.
[[nodiscard]] std::vector<std::uint8_t> encodeSettings(const Settings& settings, const PluginNameList* display);

// Reads file bytes into `settings`. The lists are matched against `installed`
// (each effect listed once, at most SETTINGS_EFFECT_LIST per list); null keeps
// the lists as they were. ok and damaged take what was found; any other
// result leaves `settings` untouched.
[[nodiscard]] SettingsFileResult decodeSettings(std::span<const std::uint8_t> bytes, Settings& settings,
                                                const PluginNameList* installed);

[[nodiscard]] SettingsFileResult readSettingsFile(const std::string& path, Settings& settings,
                                                  const PluginNameList* installed);
// Makes the file's folder (0755) when it is missing, then replaces the file.
[[nodiscard]] SettingsFileResult writeSettingsFile(const std::string& path, const Settings& settings,
                                                   const PluginNameList* display);
