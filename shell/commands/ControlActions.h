#pragma once
// What the window's controls and keys ask of the parts that carry the
// action out, where those parts are not in the shell's command code itself:
// song saving and the progress box, the open and save dialogs, undo, the
// About box, the effect panel with its picker, envelope and box preview, and
// the current major plug-in. One small interface per part; each part installs
// its own object, and until then the default does nothing visible. The
// defaults of the parts that exist (saving and the progress box, the file
// dialogs, undo, the current major plug-in) call them; tests install their own.
//
// Threads: the thread of the command that calls them (the UI thread for
// controls and keys), under the UI lock. Ownership: the installer keeps its
// object alive until it installs null again; null restores the default.

#include <cstdint>
#include <string>

class Song;
struct SkinArea;
struct SkinControl;

// Saving the current song on the song file thread, and the progress box's Cancel.
class SongSaveActions {
public:
    virtual ~SongSaveActions() = default;
    // Starts saving `song` under its folder and title; false when it cannot start.
    virtual bool startSongSave(std::uintptr_t instance, std::uintptr_t window, Song* song);
    // Mixes `song` down to `path` (WAV or MP3) and leaves its title and folder.
    virtual bool startSongExport(std::uintptr_t instance, std::uintptr_t window, Song* song,
                                 const std::string& path);
    // Right after Save As named `song` and ran Save: true when a save of the
    // song was started, which gives it back the name it had (folder, title,
    // file-name flag) unless it writes the file; false when none was.
    virtual bool keepNameUnlessSaved(Song* song, const std::string& folder, const std::string& title,
                                     bool hasFileName);
    // The progress box's Cancel (control 54) was clicked.
    virtual void requestProgressCancel();
};

// The open and save dialogs. `name` holds the initial name and receives the
// chosen one; the results are true when a name was chosen.
class FileDialogActions {
public:
    virtual ~FileDialogActions() = default;
    virtual bool initSongOpen(std::uintptr_t instance, std::uintptr_t owner);
    virtual bool openFile(std::uintptr_t owner, std::string& name, const std::string& title);
    virtual bool initSave(std::uintptr_t instance, std::uintptr_t owner);
    // Runs the save dialog, then gives the name the extension of the chosen type.
    virtual bool fixExtension(std::uintptr_t owner, std::string& name, const std::string& title);
    // The next dialog starts in this folder.
    virtual void startIn(const std::string& folder);
};

// The single undo level; each returns whether a further step is available.
class UndoActions {
public:
    virtual ~UndoActions() = default;
    virtual bool undoLastEdit();
    virtual bool redoLastEdit();
};

// The About box, modal over the window; called with the UI lock released.
class AboutActions {
public:
    virtual ~AboutActions() = default;
    virtual void showAbout(std::uintptr_t window);
};

// The effect panel's bar, the effect picker, the envelope editor and the box
// preview. Each group's defaults live with the part that does the work.
class EffectPanelActions {
public:
    virtual ~EffectPanelActions() = default;
    // The box preview: true while it plays / while it loops.
    virtual bool playBoxPreview();
    virtual void stopBoxPreview();
    virtual bool toggleBoxPreviewLoop();
    virtual void armEnvelopePointAdd();
    virtual void deleteSelectedEnvelopePoints();
    virtual void setCurrentInstanceActive(bool on);
    // Opens the picker with its top-left corner at (x, y).
    virtual void openEffectPicker(std::int32_t x, std::int32_t y);
    virtual void closeEffectPicker();
    virtual void selectEffectByName(const char* name);
    // A click (event) on a control of the effect panel (group 3).
    virtual void dispatchEffectControlEvent(SkinControl& control, std::int32_t event);
};

// The current major plug-in (the editor that owns the track area).
class MajorPluginActions {
public:
    virtual ~MajorPluginActions() = default;
    // Passes an event on: a control of group 6 to the plug-in's control
    // callback, another control to its command callback, an area to its area
    // callback. Nothing without a current plug-in or while a song file thread runs.
    virtual void notifyMajorPlugin(SkinControl* control, SkinArea* area, std::int32_t event);
    // A current plug-in is there to take the events.
    [[nodiscard]] virtual bool hasMajorPlugin();
    // The plug-in's record asks for the open dialog on the Open control.
    [[nodiscard]] virtual bool openUsesDialog();
    virtual void cycleMajorPlugin();
    // The plug-in's key operation; false when it has none.
    virtual bool majorKey(std::int32_t virtualKey, bool ctrl, bool shift);
    // Flips the track interface's pitch-box lock; true when it is now on.
    virtual bool togglePitchBoxLock();
};

[[nodiscard]] SongSaveActions& songSaveActions();
[[nodiscard]] FileDialogActions& fileDialogActions();
[[nodiscard]] UndoActions& undoActions();
[[nodiscard]] AboutActions& aboutActions();
[[nodiscard]] EffectPanelActions& effectPanelActions();
[[nodiscard]] MajorPluginActions& majorPluginActions();
void setSongSaveActions(SongSaveActions* actions);
void setFileDialogActions(FileDialogActions* actions);
void setUndoActions(UndoActions* actions);
void setAboutActions(AboutActions* actions);
void setEffectPanelActions(EffectPanelActions* actions);
void setMajorPluginActions(MajorPluginActions* actions);
