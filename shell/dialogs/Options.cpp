/*
 * Keeps the program's one settings record in memory, fills it with defaults, lays the contents of
 * the settings file over them and hands the result to the rest of the program by command. init
 * must come first, since reading, writing and broadcasting give up when there is no record. The
 * settings hold effects as registration indices, so buildPluginLists turns these into names before
 * each read or write. The record, both name lists and the last file result are shared by the
 * static methods without a lock.
 */
#include "shell/dialogs/Options.h"

#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "samples/Mp3EncoderSystem.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/dialogs/SettingsFile.h"
#include "shell/commands/ShellTrace.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/controls/SkinUi.h"

#include <cstring>
#include <new>

namespace {
Options* theOptions = nullptr;
PluginNameList installedNames;
PluginNameList displayNames;
SettingsFileResult fileResult = SettingsFileResult::missing;
}  // namespace

bool Options::init(std::uintptr_t window)
{
    (void)window;
    traceStep("Options::init");
    if (traceFailStep("Options::init"))
        return false;
    // A second call keeps the existing record and its font, but refills the defaults and reads the
    // file again.
    if (theOptions == nullptr) {
        theOptions = new (std::nothrow) Options();
        if (theOptions == nullptr)
            return false;
    }
    if (theOptions->dialogFont == nullptr)
        theOptions->dialogFont = FontFinder::find(INTERFACE_FONT_FACE, INTERFACE_FONT_SECOND_FACE, INTERFACE_FONT_SIZE,
                                                   INTERFACE_FONT_SIZE, &theOptions->fontFinder);
    theOptions->fillDefaults();
    load();
    // Set last, because openDialog refuses to run while this is 0.
    theOptions->ready = 1;
    return true;
}

void Options::free()
{
    traceStep("Options::free");
    delete theOptions;
    theOptions = nullptr;
}

Options* Options::instance() { return theOptions; }

void Options::fillDefaults()
{
    settings = Settings{};
    settings.encoderSystem = mp3EncoderDefaultSystem();
    settings.encoderCodec = mp3EncoderDefaultCodec();
    const std::int32_t bitrate = mp3EncoderDefaultBitrate();
    settings.encoderBitrate = bitrate > 0 ? bitrate : 128;
    settings.saveSmallerFilesOn = saveSmallerFiles() ? 1 : 0;
    settings.playFollowOn = trackInterface() ? trackInterface()->playFollow : 0;
    settings.fasterNavigationOn = 1;
    if (SkinUi* ui = skinUi())
        ui->getSkinFileName(settings.skinFileName, sizeof settings.skinFileName);
    settings.hiddenCount = 0;
    const int registered = effectCount();
    // With 130 effects registered and room for 128, the first 128 become visible, in registration
    // order.
    settings.visibleCount = registered < SETTINGS_EFFECT_LIST ? registered : SETTINGS_EFFECT_LIST;
    for (int i = 0; i < settings.visibleCount; ++i)
        settings.visibleEffects[i] = i;
    backup = settings;
}

PluginNameList& Options::installedList() { return installedNames; }
PluginNameList& Options::displayList() { return displayNames; }
SettingsFileResult Options::lastFileResult() { return fileResult; }

bool Options::buildPluginLists()
{
    installedNames = PluginNameList{};
    displayNames = PluginNameList{};
    const int installed = effectCount();
    // Names go in by effect index, so entry i belongs to effect i and a stored index can be used
    // directly below. The loop stops at the first refused name, since skipping it would shift the
    // later entries.
    for (int i = 0; i < installed; ++i) {
        char name[PLUGIN_LIST_NAME]{};
        effectName(i, name);
        if (!installedNames.append(name, 0))
            break;
    }
    if (theOptions == nullptr)
        return true;
    const Settings& s = theOptions->settings;
    // Each registered effect once, visible before hidden.
    bool listed[PLUGIN_LIST_CAPACITY]{};
    // With three effects, visible {2, 0} and hidden {2, 1} give 2, 0, then 1 flagged hidden; the
    // second 2 is skipped. Counts are clamped because they come from the settings as stored.
    auto add = [&](const std::int32_t* indices, std::int32_t count, std::uint32_t flags) {
        count = count < 0 ? 0 : (count > SETTINGS_EFFECT_LIST ? SETTINGS_EFFECT_LIST : count);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t index = indices[i];
            if (index < 0 || index >= installedNames.count || listed[index])
                continue;
            listed[index] = true;
            (void)displayNames.append(installedNames.entries[std::size_t(index)].name, flags);
        }
    };
    add(s.visibleEffects, s.visibleCount, 0);
    add(s.hiddenEffects, s.hiddenCount, PLUGIN_LIST_HIDDEN);
    return true;
}

bool Options::parseFile()
{
    if (theOptions == nullptr)
        return false;
    const PluginNameList* installed = buildPluginLists() ? &installedNames : nullptr;
    // The file is read into a copy, so a refused result leaves the current settings untouched. A
    // field the reader does not set keeps its present value.
    Settings read = theOptions->settings;
    fileResult = readSettingsFile(settingsFilePath(programFolder()), read, installed);
    if (fileResult != SettingsFileResult::ok)
        traceStep(settingsFileResultText(fileResult));
    if (fileResult != SettingsFileResult::ok && fileResult != SettingsFileResult::damaged)
        return false;
    // Taken as stored: a device or encoder that is not there now is the
    // business of the part that applies it, and Save writes it back.
    theOptions->settings = read;
    return true;
}

bool Options::save()
{
    traceStep("Options::save");
    if (theOptions == nullptr)
        return false;
    // Rebuilt from the settings, so the names match the indices being saved and not moves left
    // over from the plug-in dialog.
    const PluginNameList* display = buildPluginLists() ? &displayNames : nullptr;
    fileResult = writeSettingsFile(settingsFilePath(programFolder()), theOptions->settings, display);
    if (fileResult != SettingsFileResult::ok) {
        traceStep(settingsFileResultText(fileResult));
        return false;
    }
    return true;
}

void Options::load()
{
    traceStep("Options::load");
    if (theOptions == nullptr)
        return;
    (void)parseFile();
    // A newly installed effect becomes visible at the end of the picker.
    Settings& s = theOptions->settings;
    const int installed = effectCount();
    // Equal totals are taken as nothing new. With five effects, visible {0, 1, 2} and hidden {3},
    // the total is 4, so index 4 is appended to the visible list.
    if (installed < 1 || s.hiddenCount + s.visibleCount == installed)
        return;
    for (int index = 0; index < installed && s.visibleCount < SETTINGS_EFFECT_LIST; ++index) {
        bool listed = false;
        for (int i = 0; i < s.hiddenCount && !listed; ++i)
            listed = s.hiddenEffects[i] == index;
        for (int i = 0; i < s.visibleCount && !listed; ++i)
            listed = s.visibleEffects[i] == index;
        if (!listed)
            s.visibleEffects[s.visibleCount++] = index;
    }
}

void Options::broadcast()
{
    traceStep("Options::broadcast");
    if (theOptions == nullptr)
        return;
    dispatchCommand(CMD_APPLY_SETTINGS, 0, reinterpret_cast<std::uintptr_t>(&theOptions->settings));
}
