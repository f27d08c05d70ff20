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
// The settings file "System/Vesko.cfg" is read at init and again after the
// plug-ins are loaded (load), and written only by save (the options dialog's
// Save); the file format lives in SettingsFile. The options dialog (its
// procedures live in OptionsDialog.cpp) edits the current settings and
// applies them at Save; Cancel applies the backup taken at opening.

#include "shell/controls/FontFinder.h"

#include <cstdint>
#include <memory>

enum class SettingsFileResult;
namespace ui {
enum class WindowHandle : std::uintptr_t;
}
struct PluginNameList;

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
    // Reads the settings file; whether one was taken. A missing, short or
    // foreign file leaves the current settings as they were; a damaged one
    // gives what it still holds (lastFileResult says which). Values are
    // taken as stored: a device or encoder that does not exist now, or a
    // buffer length the players cannot use, is dealt with where it is applied.
    [[nodiscard]] static bool parseFile();
    // Writes the current settings to the file (the old file stays when that
    // fails); whether it was written.
    [[nodiscard]] static bool save();
    // The result of the last parseFile or save.
    [[nodiscard]] static SettingsFileResult lastFileResult();
    // Fills the two temporary name lists: the installed list (every registered
    // effect in registration order) and the display list (the visible
    // effects in picker order, then the hidden ones flagged hidden; indices
    // that are not registered or already listed are skipped).
    [[nodiscard]] static bool buildPluginLists();
    [[nodiscard]] static PluginNameList& installedList();
    [[nodiscard]] static PluginNameList& displayList();
    // Dispatches CMD_APPLY_SETTINGS with the current settings (synchronously).
    static void broadcast();

    [[nodiscard]] Settings& current() { return settings; }
    // The options dialog's font ("Microsoft Sans Serif", else "Tahoma", at
    // 9; made by init) and the face and size it was found with.
    [[nodiscard]] const std::shared_ptr<const ui::Font>& font() const { return dialogFont; }
    [[nodiscard]] const FontFinder& fontFound() const { return fontFinder; }
    [[nodiscard]] const Settings& saved() const { return backup; }

    // The options dialog (OptionsDialog.cpp), UI thread, outside the UI lock.
    // Opens it modeless over the main window (which is disabled meanwhile);
    // true when a dialog was made. False when not ready or already open.
    [[nodiscard]] static bool openDialog(std::uintptr_t mainWindow);
    static std::intptr_t dialogProc(ui::WindowHandle dialog, std::uint32_t message, std::uintptr_t first,
                                    std::uintptr_t second);
    static std::intptr_t pluginDialogProc(ui::WindowHandle dialog, std::uint32_t message, std::uintptr_t first,
                                          std::uintptr_t second);
    std::uintptr_t pluginDialog = 0;
    std::uintptr_t ownerWindow = 0;

    std::uint16_t ready = 0;
    std::uint16_t controlsReady = 0;
    std::uintptr_t dialogWindow = 0;

private:
    void fillDefaults();
    void createControls();
    void fillCodecList();
    void fillBitrateList();
    void chooseSkin();
    void openPluginDialog();
    void takePluginLists();
    void onCommand(std::int32_t id, std::uint32_t notification);
    void endDialog();
    // Applies the current settings (Save, Cancel).
    void applyLive();

    Settings settings;
    Settings backup;
    FontFinder fontFinder;  // the face and size found (its own font unused)
    std::shared_ptr<const ui::Font> dialogFont;
};
