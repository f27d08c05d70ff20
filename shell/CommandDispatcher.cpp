/*
 * Carries out the numbered commands sent to the main window and applies the program's settings.
 * dispatchCommand passes its arguments straight to handleUserCommand, which drops codes out of
 * range, serves a few commands before it looks up the skin, and runs the rest on the skin, mainly
 * under its lock. Handlers mark areas for redrawing and flush() follows. Settings that a running
 * song file thread reads are put aside in heldSettings by applySettings, and applyHeldSettings
 * applies them once that thread is idle.
 */
#include "shell/commands/CommandDispatcher.h"

#include "core/Event.h"
#include "core/Song.h"
#include "core/StringUtils.h"
#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/window/WindowLayer.h"
#include "resources/StringTable.h"
#include "samples/Mp3EncoderSystem.h"
#include "samples/SamplePool.h"
#include "shell/Application.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/effects/EffectPanel.h"
#include "shell/tracks/InPlaceEditor.h"
#include "shell/hosts/MajorHostServices.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/commands/MouseTracker.h"
#include "shell/dialogs/Options.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinImage.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The longest path the system takes (PATH_MAX counts the terminating zero).
constexpr std::size_t DROP_NAME_LIMIT = PATH_MAX - 1;
constexpr std::int32_t EDIT_CONTROL_ID = 100;
// editConfirm writes a zero after at most this many bytes, so editText has to hold 128.
constexpr std::size_t EDIT_TEXT_LIMIT = 127;
constexpr std::int32_t EDIT_MARGIN = 10;

ui::WindowHandle handleOf(std::uintptr_t window) { return ui::windowFromParam(window); }

void flush()
{
    if (DirtyRegions* regions = dirtyRegions())
        (void)regions->flush();
}

void invalidateWholeWindow(std::uintptr_t window)
{
    ui::Rect client;
    if (!ui::clientRect(handleOf(window), &client))
        client = ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT};
    if (DirtyRegions* regions = dirtyRegions())
        regions->addRect(client);
}

// A notice of the analysis thread names its sample by address and serial: a
// sample released meanwhile, or a new one at the same address, is not it.
Sample* analysedSample(const UserCommand& command)
{
    auto* sample = reinterpret_cast<Sample*>(command.b);
    // The pool is asked about the bare address first; reading the serial of a sample already freed
    // would touch dead memory.
    SamplePool* pool = SamplePool::instance();
    if (sample == nullptr || pool == nullptr || !pool->contains(sample))
        return nullptr;
    return sample->serial == std::uint64_t(command.a) ? sample : nullptr;
}

// CMD_MOUSE brings a packed position in b, the other command a control's id; a goes to onMouse
// unchanged in both cases. An id that no control has leaves the point at 0, 0, and the click is
// still processed.
void mouseCommand(SkinUi& skin, const CommandTarget& target, const UserCommand& command)
{
    if (!skin.isReady())
        return;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (command.code == CMD_MOUSE) {
        x = positionX(command.b);
        y = positionY(command.b);
    } else if (const SkinControl* control = skin.findControl(std::int32_t(command.b))) {
        // One pixel inside the corner: a control at left 40, top 20 is hit at 41, 21.
        x = control->left + 1;
        y = control->top + 1;
    }
    {
        CriticalSectionLock guard(skin.lock);
        if (skin.onMouse(target.mainWindow, target.instance, x, y, std::int32_t(command.a)) != 0)
            skin.fireClickedControls();
        // A press anywhere closes the edit box without taking its text.
        MouseTracker* tracker = mouseTracker();
        if (skin.editBox != 0 && tracker != nullptr && (tracker->leftDown() || tracker->rightDown()))
            dispatchCommand(CMD_EDIT_CLOSE, 0, skin.editBox);
    }
    if (MouseTracker* tracker = mouseTracker())
        tracker->beginRelativeDrag(target.mainWindow);
    flush();
}

// Closes the box only if b is the one now open, so a repeated or late close just flushes.
void editClose(SkinUi& skin, const CommandTarget& target, const UserCommand& command)
{
    if (command.b != 0 && command.b == skin.editBox) {
        const ui::WindowHandle box = handleOf(command.b);
        const ui::WindowHandle main = handleOf(target.mainWindow);
        ui::Rect outer;
        ui::Rect grown;
        // Measured before the window is destroyed, since it has no rectangle afterwards. The
        // screen position is turned into main window coordinates and widened by the margin: a 60
        // by 20 box at 100, 50 gives 90, 40 to 170, 80.
        if (ui::windowRect(box, &outer)) {
            const ui::Point topLeft = ui::screenToClient(main, ui::Point{outer.left, outer.top});
            grown = ui::Rect{topLeft.x, topLeft.y, topLeft.x + outer.width(), topLeft.y + outer.height()}.inflate(
                EDIT_MARGIN, EDIT_MARGIN);
        }
        (void)ui::sendMessage(main, MSG_SET_FOCUS, target.mainWindow, 0);
        (void)ui::sendMessage(main, MSG_DESTROY_WINDOW, command.b, 0);
        (void)ui::sendMessage(main, MSG_SET_FOCUS, target.mainWindow, 0);
        skin.editBox = 0;
        skin.editActive = 0;
        skin.invalidateRect(grown);
    }
    flush();
}

// Commits the text of the open box as a number, then closes the box through the ordinary close
// command. The close comes last because the text can be read only while the window exists.
void editConfirm(SkinUi& skin, const UserCommand& command)
{
    if (command.b == 0 || command.b != skin.editBox)
        return;
    const std::string text = ui::windowText(ui::dialogItem(handleOf(command.b), EDIT_CONTROL_ID));
    const std::size_t length = text.size() < EDIT_TEXT_LIMIT ? text.size() : EDIT_TEXT_LIMIT;
    std::memcpy(skin.editText, text.data(), length);
    skin.editText[length] = '\0';
    commitInPlaceEdit(parseDouble(skin.editText));
    dispatchCommand(CMD_EDIT_CLOSE, 0, command.b);
}

// Opens the dropped files one after another in drop order, under one hold of the lock. Without a
// drop point none is opened; a file whose name cannot be read is skipped and the rest go on.
void dropFiles(SkinUi& skin, const CommandTarget& target, const UserCommand& command)
{
    const auto drop = static_cast<ui::DropHandle>(command.a);
    {
        CriticalSectionLock guard(skin.lock);
        ui::Point point;
        if (ui::dropPoint(drop, &point)) {
            const std::uint32_t count = ui::dropFileCount(drop);
            for (std::uint32_t i = 0; i < count; ++i) {
                std::string name;
                if (!ui::dropFileName(drop, i, &name))
                    continue;
                name = utf8Prefix(name, DROP_NAME_LIMIT);
                if (!name.empty())
                    skin.openPath(target.instance, target.mainWindow, name);
            }
        }
    }
    // Reached even when nothing was opened, because the drop handle has to be released once its
    // names have been read.
    ui::finishDrop(drop);
}

// The settings a song file thread reads: the switch decides which effect
// instances its song file stores, the encoder's choice how it compresses
// each sample and encodes an MP3 mixdown. Changed while it runs, a save
// would store its samples and effects under two settings.
struct SongThreadSettings {
    std::uint8_t saveSmallerFilesOn = 1;
    std::int32_t encoderSystem = 0;
    std::int32_t encoderCodec = 0;
    std::int32_t encoderBitrate = 0;
};

// Held for the end of the running song file thread; under the UI lock.
std::optional<SongThreadSettings> heldSettings;

void applySongThreadSettings(const SongThreadSettings& s)
{
    setSaveSmallerFiles(s.saveSmallerFilesOn);
    mp3EncoderSelect(s.encoderSystem, s.encoderCodec, s.encoderBitrate);
}

// The settings go first, so that the start-up file opens with the chosen skin and players in
// place. Null settings change nothing, yet the file is still opened and the event signalled.
void applySettingsCommand(SkinUi& skin, const CommandTarget& target, const UserCommand& command)
{
    {
        CriticalSectionLock guard(skin.lock);
        applySettings(target.mainWindow, reinterpret_cast<const Settings*>(command.b));
        const std::string file = takeStartupFile();
        if (!file.empty())
            skin.openPath(target.instance, target.mainWindow, file);
    }
    // Signalled after the lock is released, so a thread woken by it does not at once have to wait
    // for this one.
    if (target.startupEvent != nullptr)
        (void)target.startupEvent->signal();
}

}  // namespace

// Runs the handler at once on the calling thread instead of posting a message. A caller that holds
// skin.lock may thus make the handler take it again, so the lock has to admit its own thread
// twice.
void dispatchCommand(std::uint32_t code, std::uintptr_t a, std::uintptr_t b)
{
    handleUserCommand(commandTarget(), UserCommand{code, a, b, 0});
}

void handleUserCommand(const CommandTarget& target, const UserCommand& command)
{
    if (traceActive() && (command.code == CMD_MOUSE || command.code == CMD_KEY || command.code == CMD_DROP_FILES))
        traceStep("command " + std::to_string(command.code) + " " + std::to_string(command.a) + " " +
                  std::to_string(command.b));
    if (command.code < CMD_FIRST || command.code > CMD_LAST)
        return;
    switch (command.code) {
    case CMD_UNUSED_800E:
    case CMD_UNUSED_800F:
    case CMD_UNUSED_801A:
        return;
    // Posted as a system close, so the message loop handles it later and the window is not closed
    // inside this call.
    case CMD_QUIT:
        (void)ui::postMessage(handleOf(target.mainWindow), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
        return;
    case CMD_REDRAW_ALL:
        invalidateWholeWindow(target.mainWindow);
        flush();
        return;
    case CMD_STOP_ALL:
        dispatchCommand(CMD_CONTROL, 0, CONTROL_STOP);
        dispatchCommand(CMD_CONTROL, 0, CONTROL_PREVIEW_STOP);
        return;
    default:
        break;
    }

    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    // In the cases below the guard's braces end before flush(), so the lock taken here is released
    // by then.
    switch (command.code) {
    case CMD_KEY: {
        CriticalSectionLock guard(skin->lock);
        skin->onKey(std::uint32_t(command.a), std::uint32_t(command.b));
    }
        flush();
        return;
    case CMD_CONTROL: {
        CriticalSectionLock guard(skin->lock);
        skin->onCommand(target.mainWindow, target.instance, std::int32_t(command.b));
    }
        flush();
        return;
    case CMD_MOUSE:
    case CMD_CLICK_CONTROL:
        mouseCommand(*skin, target, command);
        return;
    case CMD_FULLSCREEN_ON: {
        CriticalSectionLock guard(skin->lock);
        skin->enterFullscreen(target.mainWindow);
    }
        flush();
        return;
    case CMD_FULLSCREEN_OFF: {
        CriticalSectionLock guard(skin->lock);
        skin->leaveFullscreen(target.mainWindow);
    }
        if (DirtyRegions* regions = dirtyRegions())
            regions->discard(0);
        return;
    case CMD_EDIT_CONFIRM:
        editConfirm(*skin, command);
        return;
    case CMD_EDIT_CLOSE:
        editClose(*skin, target, command);
        return;
    case CMD_DROP_FILES:
        dropFiles(*skin, target, command);
        return;
    case CMD_SAMPLE_ANALYSED: {
        CriticalSectionLock guard(skin->lock);
        if (Sample* sample = analysedSample(command)) {
            traceStep("sampleAnalysed");
            // The thread has posted its last word: joining it is quick.
            sample->analysisThread.reset();
            // The effect panel shows the box that plays it with what the analysis found.
            if (const TimedItem* shown = panelObject(); shown != nullptr && !shown->isTrack() && shown->sample == sample)
                refreshEffectHostServices();
            skin->invalidateArea(AREA_TRACKS);
        } else {
            traceStep("sampleAnalysed stale");
        }
    }
        flush();
        return;
    case CMD_SONG_LOADED:
        {
            // This block ends before finished(), which may join a thread: waiting with the lock
            // held could block a thread that still wants it.
            CriticalSectionLock guard(skin->lock);
            setCurrentSong(reinterpret_cast<Song*>(command.b));
        }
        flush();
        // Last: a new job may start once the song is current. The finished
        // thread is joined (or handed to the UI thread to join), never dropped.
        songFileThreads().finished();
        return;
    case CMD_SONG_SAVED:
        songFileThreads().finished();
        return;
    case CMD_APPLY_SETTINGS:
        applySettingsCommand(*skin, target, command);
        return;
    case CMD_REDRAW_SONG_VIEW: {
        CriticalSectionLock guard(skin->lock);
        skin->invalidateArea(AREA_TRACKS);
    }
        flush();
        return;
    default:
        return;
    }
}

// Applies settings that were put aside while a song file thread ran. The idle test is made under
// the lock, because another job may have started by now; the settings then stay held until a later
// call.
void applyHeldSettings()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    CriticalSectionLock guard(skin->lock);
    if (!heldSettings || !isSongFileThreadIdle())
        return;
    traceStep("applyHeldSettings");
    applySongThreadSettings(*heldSettings);
    heldSettings.reset();
}

// Applies the settings group by group: output device, skin, song file thread, players, plug-in
// system and navigation, then checks that a usable skin exists. A track interface or plug-in
// system that is not there yet is passed over.
void applySettings(std::uintptr_t mainWindow, const Settings* settings)
{
    if (settings == nullptr)
        return;
    traceStep("applySettings");
    // The device and the mix-buffer length reopen every output.
    DeviceAlertGroup outputsOpening;
    SkinUi* skin = skinUi();
    const bool wasReady = skin != nullptr && skin->isReady();
    reopenAudioOutput(settings->deviceIndex);
    if (skin != nullptr)
        (void)skin->loadSkin(mainWindow, settings->skinFileName, false);
    const SongThreadSettings threadSettings{settings->saveSmallerFilesOn, settings->encoderSystem,
                                            settings->encoderCodec, settings->encoderBitrate};
    // With the thread idle the values take effect now, and older held ones are dropped so that
    // applyHeldSettings cannot later put them over these.
    if (isSongFileThreadIdle()) {
        heldSettings.reset();
        applySongThreadSettings(threadSettings);
    } else {
        traceStep("applySettings held for the song file thread");
        // Replaces whatever was held: after two changes during one save only the second is
        // applied.
        heldSettings = threadSettings;
    }
    traceStep("applySettings players");
    TrackInterface* ti = trackInterface();
    if (ti != nullptr)
        setPlayFollow(settings->playFollowOn);
    // A length of 0 or less (a file can hold one) plays at the default length.
    const std::int32_t mixBufferMs = settings->mixBufferMs > 0 ? settings->mixBufferMs : Settings{}.mixBufferMs;
    (void)setPlayerBufferMs(mixBufferMs);
    traceStep("applySettings plug-in system");
    if (pluginSystem().isSetUp())
        pluginSystem().setMixBufferMs(mixBufferMs);
    if (ti != nullptr)
        setFasterNavigation(settings->fasterNavigationOn);
    if (pluginSystem().isSetUp())
        pluginSystem().setVisibleEffects(settings->visibleCount, settings->visibleEffects);
    // A skin that was ready before, or is ready now, keeps the program going; a failed change of
    // skin alone does not end it.
    if (!wasReady && !(skin != nullptr && skin->isReady())) {
        // No skin at all: the program cannot show itself and ends, as a
        // failed start. The reason also goes to the standard error stream,
        // which is read where no window can show a box.
        traceStep("applySettings no skin");
        const std::string fallback = defaultSkinPath(programFolder());
        const std::string chosen = settings->skinFileName;
        const std::string text(loadString(STR_INIT_USER_INTERFACE_FAILED));
        if (chosen.empty() || chosen == fallback)
            std::fprintf(stderr, "marvane: %s: \"%s\" is not a usable skin\n", text.c_str(), fallback.c_str());
        else
            std::fprintf(stderr, "marvane: %s: neither \"%s\" nor \"%s\" is a usable skin\n", text.c_str(),
                         chosen.c_str(), fallback.c_str());
        (void)showAlert(STR_ALERT_CAPTION, STR_INIT_USER_INTERFACE_FAILED, ui::MB_OK);
        // Set before the close is posted, so that the flag stands when the message loop ends and
        // the exit code is chosen.
        if (Application* app = getApplication())
            app->startFailed = true;
        (void)ui::postMessage(handleOf(mainWindow), MSG_CLOSE_NOW, 0, 0);
        dispatchCommand(CMD_FULLSCREEN_OFF, 0, 0);
    }
}
