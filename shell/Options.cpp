/*
 * Keeps one heap-allocated settings record and hands it to the program as a command. init creates
 * the record, fills it from the running program's own state and completes the effect lists;
 * broadcast then sends a pointer to it. load and broadcast do nothing before init or after free.
 */
#include "shell/Options.h"

#include "engine/plugins/PluginSystem.h"
#include "samples/Mp3EncoderSystem.h"
#include "shell/CommandDispatcher.h"
#include "shell/ShellTrace.h"
#include "shell/TrackInterface.h"
#include "shell/SkinUi.h"

#include <cstring>
#include <new>

namespace {
Options* theOptions = nullptr;
}

bool Options::init(std::uintptr_t window)
{
    (void)window;
    traceStep("Options::init");
    if (traceFailStep("Options::init"))
        return false;
    // A second init reuses the record but resets its settings to the defaults, so pointers from
    // instance stay valid while changed values are lost.
    if (theOptions == nullptr) {
        theOptions = new (std::nothrow) Options();
        if (theOptions == nullptr)
            return false;
    }
    theOptions->fillDefaults();
    load();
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
    // The list holds 128 entries: with 130 registered effects only indexes 0 to 127 are listed.
    settings.visibleCount = registered < SETTINGS_EFFECT_LIST ? registered : SETTINGS_EFFECT_LIST;
    for (int i = 0; i < settings.visibleCount; ++i)
        settings.visibleEffects[i] = i;
    backup = settings;
}

bool Options::parseFile() { return false; }

void Options::load()
{
    traceStep("Options::load");
    if (theOptions == nullptr)
        return;
    (void)parseFile();
    // A newly installed effect becomes visible at the end of the picker.
    Settings& s = theOptions->settings;
    const int installed = effectCount();
    // Equal totals mean that no effect is missing, as right after fillDefaults with at most 128
    // effects. With 130 the totals differ, but the loop below stops at once because the visible
    // list is full.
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
    // The command carries the record's address, not a copy, so the record must not be freed while
    // the command is handled.
    dispatchCommand(CMD_APPLY_SETTINGS, 0, reinterpret_cast<std::uintptr_t>(&theOptions->settings));
}
