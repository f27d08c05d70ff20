// The SkinUi's control commands, keys and opened paths: what a click on a
// control or a key does, and what a path given on the command line, dropped
// or chosen in the open dialog opens. Actions whose part lives elsewhere go
// through ControlActions.
#include "core/Song.h"
#include "core/SongHost.h"
#include "core/StringUtils.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "platform/window/WindowLayer.h"
#include "resources/StringTable.h"
#include "samples/SamplePool.h"
#include "shell/Application.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/ControlActions.h"
#include "shell/dialogs/Options.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackButtons.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/commands/UserCommand.h"

#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace {

bool layerKeyDown(std::uint32_t virtualKey) { return ui::isUiThread() && ui::isKeyDown(virtualKey); }
ModifierState modifierState = &layerKeyDown;

constexpr std::uint32_t VK_SHIFT_KEY = 16;
constexpr std::uint32_t VK_CONTROL_KEY = 17;

// Control ids the commands act on.
enum : std::int32_t {
    CONTROL_PLAY = 1,
    CONTROL_LOOP = 4,
    CONTROL_MOVE_ZOOM = 5,
    CONTROL_NEW = 9,
    CONTROL_OPEN = 10,
    CONTROL_SAVE = 11,
    CONTROL_SAVE_AS = 12,
    CONTROL_ERASE = 14,
    CONTROL_PITCH_DOWN = 15,
    CONTROL_PITCH_UP = 16,
    CONTROL_MINIMIZE = 17,
    CONTROL_MAXIMIZE = 18,
    CONTROL_RESTORE = 19,
    CONTROL_QUIT = 20,
    CONTROL_FULLSCREEN = 21,
    CONTROL_COPY = 22,
    CONTROL_PASTE = 23,
    CONTROL_PREVIEW_PLAY = 25,
    CONTROL_PREVIEW_LOOP = 27,
    CONTROL_ENVELOPE_ADD = 28,
    CONTROL_ENVELOPE_DELETE = 29,
    CONTROL_EFFECT_ON_OFF = 30,
    CONTROL_PLUG_PICK = 42,
    CONTROL_SWITCH_PLUGIN = 48,
    CONTROL_EFFECT_CHAIN = 49,
    CONTROL_PITCH_BOX_LOCK = 50,
    CONTROL_ABOUT = 51,
    CONTROL_UNDO = 52,
    CONTROL_REDO = 53,
    CONTROL_PROGRESS_CANCEL = 54,
};

constexpr std::int32_t AREA_PICKER = 20;
constexpr std::int32_t CLICK_EVENT = 3;
// The longest path the system takes (PATH_MAX counts the terminating zero).
constexpr std::size_t PATH_LIMIT = PATH_MAX - 1;
constexpr std::size_t DIALOG_TITLE_LIMIT = 63;

ui::WindowHandle handleOf(std::uintptr_t window) { return ui::windowFromParam(window); }

Song* currentSong()
{
    TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->currentSong : nullptr;
}

void nestedControl(std::int32_t id) { dispatchCommand(CMD_CONTROL, 0, std::uintptr_t(id)); }

std::string dialogTitle()
{
    std::string title(loadString(STR_SONG_DIALOG_TITLE));
    if (title.size() > DIALOG_TITLE_LIMIT)
        title.resize(DIALOG_TITLE_LIMIT);
    return title;
}

// The upper-cased extension of the file name part only: a dot in a folder
// name is no extension.
std::optional<std::string> nameExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') == std::string::npos)
        return std::nullopt;
    return fileExtensionUpper(name);
}

// The browser's folder stands for the current directory, which nothing changes.
std::string browserFolder()
{
    const FileBrowserList* list = fileBrowserList();
    return list != nullptr ? list->folder : std::string();
}

// A song read or written keeps the folder of its file; a new song's folder
// is only the program's, and its dialog starts where the last one was left.
bool hasOwnFolder(const Song& song)
{
    if (song.folder.empty())
        return false;
    if (song.hasFileName)
        return true;
    const SongHost* host = songHost();
    return host == nullptr || song.folder != host->programFolder() + '/';
}

void restoreBrowserFolder(const std::string& folder)
{
    scanBrowserFolder(folder);
    relayoutTrays();
}

}  // namespace

void setModifierState(ModifierState state) { modifierState = state != nullptr ? state : &layerKeyDown; }

void SkinUi::onKey(std::uint32_t virtualKey, std::uint32_t keyData)
{
    traceStep("SkinUi::onKey");
    const bool arrow = virtualKey >= 37 && virtualKey <= 40;
    if ((keyData & ui::KEY_DATA_REPEAT) != 0 && !arrow)
        return;
    const bool ctrl = modifierState(VK_CONTROL_KEY);
    const bool shift = modifierState(VK_SHIFT_KEY);
    if (arrow) {
        if (keyFocus == 1 && isSongFileThreadIdle())
            (void)majorPluginActions().majorKey(std::int32_t(virtualKey), ctrl, shift);
        return;
    }
    switch (virtualKey) {
    case 13: nestedControl(CONTROL_PLAY); return;
    case 32: nestedControl(CONTROL_MOVE_ZOOM); return;
    case 33: nestedControl(CONTROL_PITCH_UP); return;
    case 34: nestedControl(CONTROL_PITCH_DOWN); return;
    case 46: nestedControl(CONTROL_ERASE); return;
    case 96: nestedControl(std::int32_t(CONTROL_STOP)); return;
    default: break;
    }
    // The cues and the selection are the song's: they wait for a song file thread.
    if (virtualKey >= 97 && virtualKey <= 105) {
        if (isSongFileThreadIdle())
            storeOrRecallCue(std::int32_t(virtualKey - 96), shift);
        return;
    }
    if (!ctrl)
        return;
    switch (virtualKey) {
    case 'A':
    case 'D':
        if (Song* song = currentSong(); song != nullptr && isSongFileThreadIdle()) {
            const bool changed = virtualKey == 'A' ? song->selectAll() : song->deselectAll();
            if (changed)
                redrawTrackViews();
        }
        return;
    case 'C': nestedControl(CONTROL_COPY); return;
    case 'N': nestedControl(CONTROL_NEW); return;
    case 'O': nestedControl(CONTROL_OPEN); return;
    case 'Q': nestedControl(CONTROL_QUIT); return;
    case 'S': nestedControl(shift ? CONTROL_SAVE_AS : CONTROL_SAVE); return;
    case 'V': nestedControl(CONTROL_PASTE); return;
    case 'Y': nestedControl(CONTROL_REDO); return;
    case 'Z': nestedControl(CONTROL_UNDO); return;
    default: return;
    }
}

void SkinUi::onCommand(std::uintptr_t window, std::uintptr_t instance, std::int32_t controlId)
{
    traceStep("SkinUi::onCommand");
    if (traceActive())
        traceStep("control " + std::to_string(controlId));
    SkinControl* control = findControl(controlId);
    if (control == nullptr)
        return;
    const std::int32_t frameBefore = control->currentFrame;
    if (!windowCommand(window, *control) && isSongFileThreadIdle())
        songCommand(window, instance, *control);

    // The command may have deleted or replaced the control: look it up again.
    control = findControl(controlId);
    if (control == nullptr)
        return;
    if (control->type == SKIN_CONTROL_BUTTON) {
        // A button pressed while a song file thread works springs back here.
        endHoverFade(control->id);
        control->currentFrame = control->state;
        control->hoverDirection = 0;
        control->hoverStep = 0;
        control->hoverShown = 0;
        invalidateControl(*control);
    } else if (control->currentFrame != frameBefore) {
        invalidateControl(*control);
    }
}

bool SkinUi::windowCommand(std::uintptr_t window, SkinControl& control)
{
    const ui::WindowHandle handle = handleOf(window);
    switch (control.id) {
    case CONTROL_MOVE_ZOOM: control.state = 2 - control.state; return true;
    case CONTROL_MINIMIZE:
        if (!ui::isMinimized(handle)) {
            if (fullscreen & 1u)
                leaveFullscreen(window);
            (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_MINIMIZE, 0);
        }
        return true;
    case CONTROL_MAXIMIZE: (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_MAXIMIZE, 0); return true;
    case CONTROL_RESTORE: (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_RESTORE, 0); return true;
    case CONTROL_QUIT: (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0); return true;
    case CONTROL_FULLSCREEN:
        if (fullscreen & 1u)
            leaveFullscreen(window);
        else
            enterFullscreen(window);
        return true;
    case std::int32_t(CONTROL_CONFIG): {
        // The dialog's procedures run outside the UI lock; applying settings takes it.
        CriticalSectionRelease release(lock);
        (void)Options::openDialog(window);
        return true;
    }
    case CONTROL_PREVIEW_LOOP: control.state = effectPanelActions().toggleBoxPreviewLoop() ? 2 : 0; return true;
    case CONTROL_PLUG_PICK:
        if (pickerOpen == 0) {
            ui::Rect at;
            if (areaRect(AREA_PICKER, at))
                effectPanelActions().openEffectPicker(at.left, at.top);
        } else {
            effectPanelActions().closeEffectPicker();
        }
        return true;
    case CONTROL_EFFECT_CHAIN: effectPanelActions().selectEffectByName("Effect chain"); return true;
    case CONTROL_PITCH_BOX_LOCK: control.state = majorPluginActions().togglePitchBoxLock() ? 2 : 0; return true;
    case CONTROL_ABOUT: {
        CriticalSectionRelease release(lock);
        aboutActions().showAbout(window);
        return true;
    }
    case CONTROL_PROGRESS_CANCEL: songSaveActions().requestProgressCancel(); return true;
    default: return false;
    }
}

void SkinUi::songCommand(std::uintptr_t window, std::uintptr_t instance, SkinControl& clicked)
{
    MajorPluginActions& major = majorPluginActions();
    const std::int32_t id = clicked.id;
    // A knob passed its release on when it happened.
    const bool passed = clicked.type == SKIN_CONTROL_KNOB;
    if (!passed && clicked.group == 3)
        effectPanelActions().dispatchEffectControlEvent(clicked, CLICK_EVENT);
    else if (!passed && clicked.group == 6)
        major.notifyMajorPlugin(&clicked, nullptr, CLICK_EVENT);
    // The panel or the plug-in may have deleted its own control.
    SkinControl* listed = findControl(id);
    if (listed == nullptr)
        return;
    SkinControl& control = *listed;
    // The track buttons' whole click (selection, effect view, on/off, Ctrl inverting the others).
    if (trackButtonClicked(control.id, modifierState(VK_CONTROL_KEY)))
        return;
    Song* song = currentSong();
    switch (control.id) {
    case CONTROL_PLAY: control.state = playSong(song) ? 2 : 0; return;
    case std::int32_t(CONTROL_STOP): stopOrRewind(); return;
    case CONTROL_LOOP:
        if (major.hasMajorPlugin()) {
            major.notifyMajorPlugin(&control, nullptr, CLICK_EVENT);
        } else if (song != nullptr) {
            // No editor to take the click: the song of the track interface loops itself.
            std::scoped_lock render(RenderLock::instance());
            song->loopOn = !song->loopOn;
        }
        control.state = song != nullptr && song->loopOn ? 2 : 0;
        return;
    case CONTROL_NEW:
        // The box releases the UI lock while it waits.
        if (showAlert(STR_NEW_SONG_CAPTION, STR_CLEAR_SONG_QUESTION, ui::MB_OKCANCEL) == ui::IDOK)
            newSong();
        return;
    case CONTROL_OPEN: openCommand(window, instance); return;
    case CONTROL_SAVE:
        if (song != nullptr && song->hasFileName)
            (void)songSaveActions().startSongSave(instance, window, song);
        else
            nestedControl(CONTROL_SAVE_AS);
        return;
    case CONTROL_SAVE_AS: saveAsCommand(window, instance); return;
    case CONTROL_ERASE:
    case CONTROL_PITCH_DOWN:
    case CONTROL_PITCH_UP:
    case CONTROL_COPY:
    case CONTROL_PASTE: major.notifyMajorPlugin(&control, nullptr, CLICK_EVENT); return;
    case CONTROL_PREVIEW_PLAY: control.state = effectPanelActions().playBoxPreview() ? 2 : 0; return;
    case std::int32_t(CONTROL_PREVIEW_STOP): effectPanelActions().stopBoxPreview(); return;
    case CONTROL_ENVELOPE_ADD: effectPanelActions().armEnvelopePointAdd(); return;
    case CONTROL_ENVELOPE_DELETE: effectPanelActions().deleteSelectedEnvelopePoints(); return;
    case CONTROL_EFFECT_ON_OFF:
        control.state = 2 - control.state;
        effectPanelActions().setCurrentInstanceActive(control.state == 2);
        return;
    case CONTROL_SWITCH_PLUGIN:
        major.cycleMajorPlugin();
        keyFocus = 1;
        return;
    case CONTROL_UNDO: control.enabled = undoActions().undoLastEdit() ? 1 : 0; return;
    case CONTROL_REDO: control.enabled = undoActions().redoLastEdit() ? 1 : 0; return;
    default: return;
    }
}

void SkinUi::openCommand(std::uintptr_t window, std::uintptr_t instance)
{
    // The Song Editor asks for the dialog; without any editor the track
    // interface's own song stands in for it.
    if (majorPluginActions().hasMajorPlugin() && !majorPluginActions().openUsesDialog())
        return;
    const std::string remembered = browserFolder();
    FileDialogActions& dialogs = fileDialogActions();
    (void)dialogs.initSongOpen(instance, window);
    std::string name;
    bool chosen = false;
    {
        CriticalSectionRelease release(lock);
        chosen = dialogs.openFile(window, name, dialogTitle());
    }
    if (chosen && !name.empty()) {
        if (Song* song = currentSong())
            (void)song->deselectAll();
        // The load runs on its own thread and the reader marks the song it
        // makes: the song current now keeps its own hasFileName.
        openPath(instance, window, name);
    }
    restoreBrowserFolder(remembered);
}

void SkinUi::saveAsCommand(std::uintptr_t window, std::uintptr_t instance)
{
    Song* song = currentSong();
    if (song == nullptr)
        return;
    FileDialogActions& dialogs = fileDialogActions();
    (void)dialogs.initSave(instance, window);
    // The title is offered without its extension, but the song keeps its
    // own until a name is chosen: a cancelled dialog leaves Save as it was.
    const std::string offered = song->title.substr(0, song->title.find('.'));
    std::string name = utf8Prefix(song->folder + offered, PATH_LIMIT);
    if (hasOwnFolder(*song))
        dialogs.startIn(song->folder);
    const std::string remembered = browserFolder();
    bool chosen = false;
    {
        CriticalSectionRelease release(lock);
        chosen = dialogs.fixExtension(window, name, dialogTitle());
    }
    restoreBrowserFolder(remembered);
    // The dialog ran without the lock: the current song may have changed.
    song = currentSong();
    const std::string chosenExtension = nameExtension(name).value_or(std::string());
    if (chosen && !name.empty() && song != nullptr && (chosenExtension == "WAV" || chosenExtension == "MP3")) {
        // A mixdown is an export: the song keeps its title, folder and file
        // name, so that Save goes on saving the song.
        (void)songSaveActions().startSongExport(instance, window, song, name);
    } else if (chosen && !name.empty() && song != nullptr) {
        // The song is named after a file only once that file is written: a
        // save that is not started, is cancelled or fails leaves the name.
        const std::string folderBefore = song->folder;
        const std::string titleBefore = song->title;
        const bool hadFileName = song->hasFileName;
        song->hasFileName = true;
        const std::size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) {
            song->folder = name.substr(0, slash + 1);
            song->title = name.substr(slash + 1);
        } else {
            song->title = name;
        }
        nestedControl(CONTROL_SAVE);
        // Its boxes ran without the lock: touch the song only if it is still there.
        if (song == currentSong() &&
            !songSaveActions().keepNameUnlessSaved(song, folderBefore, titleBefore, hadFileName)) {
            song->folder = folderBefore;
            song->title = titleBefore;
            song->hasFileName = hadFileName;
        }
    }
    invalidateSongTitle();
}

void SkinUi::openPath(std::uintptr_t instance, std::uintptr_t window, const std::string& path)
{
    (void)instance;
    traceStep("SkinUi::openPath");
    if (path.empty() || !isSongFileThreadIdle())
        return;
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (!exists || std::filesystem::is_directory(path, error)) {
        // A path that cannot be read counts as a folder: the browser shows its folder again.
        scanBrowserFolder(exists ? path : std::string());
        relayoutTrays();
        return;
    }
    const std::optional<std::string> extension = nameExtension(path);
    if (!extension)
        return;
    if (*extension == "WAV" || *extension == "MP3") {
        if (SamplePool* pool = SamplePool::instance()) {
            std::int32_t openError = SAMPLE_OPEN_OK;
            (void)pool->openSample(path, true, &openError, false);
        }
        relayoutTrays();
    } else if (*extension == "VKS" || *extension == "VKP") {
        // An editor that opens no songs (LoopMaker) keeps pointers into its
        // own: a loaded song would replace and free it under the editor.
        if (majorPluginActions().hasMajorPlugin() && !majorPluginActions().openUsesDialog()) {
            traceStep("song load refused");
            return;
        }
        (void)startSongLoad(path);
    } else if (*extension == "PNG") {
        (void)loadSkin(window, path.c_str(), true);
    }
}
