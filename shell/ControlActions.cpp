/*
 * Lets the skin's controls reach saving, file dialogs, undo, the effect panel and the major
 * plug-ins through replaceable objects. Each kind of action has a default object and a slot that
 * points to it at first; a setter swaps the slot and an accessor returns what it holds. The
 * default methods shown here forward to global functions, to FileDialogs or to the plug-in
 * system's current record. The slots carry no lock of their own.
 */
#include "shell/commands/ControlActions.h"

#include "engine/plugins/PluginSystem.h"
#include "shell/dialogs/FileDialogs.h"
#include "shell/hosts/MajorBoxServices.h"
#include "shell/hosts/MajorHostServices.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/controls/SkinControl.h"
#include "shell/SongJobs.h"
#include "shell/tracks/UndoClipboard.h"

namespace {

// The plug-in system's current record, when it is set up.
MajorPluginRecord* currentMajor()
{
    // Asked only once the system is set up; until then callers see null, the same as having no
    // current plug-in.
    PluginSystem& plugins = pluginSystem();
    return plugins.isSetUp() ? plugins.currentMajor() : nullptr;
}

SongSaveActions defaultSongSave;
FileDialogActions defaultFileDialogs;
UndoActions defaultUndo;
AboutActions defaultAbout;
EffectPanelActions defaultEffectPanel;
MajorPluginActions defaultMajorPlugin;

SongSaveActions* songSave = &defaultSongSave;
FileDialogActions* fileDialogs = &defaultFileDialogs;
UndoActions* undo = &defaultUndo;
AboutActions* about = &defaultAbout;
EffectPanelActions* effectPanel = &defaultEffectPanel;
MajorPluginActions* majorPlugin = &defaultMajorPlugin;

// Null puts the default back, so a slot is never null and the accessors can dereference it
// unchecked. The slot only borrows the object: whoever installs one keeps it alive until it is
// replaced.
template <typename T>
void install(T*& slot, T* actions, T& fallback)
{
    slot = actions != nullptr ? actions : &fallback;
}

}  // namespace

// The leading :: picks the global function. Without it the name would find this member again and
// the call would recurse without end; the other forwarders of the same name need it too.
bool SongSaveActions::startSongSave(std::uintptr_t instance, std::uintptr_t window, Song* song)
{
    return ::startSongSave(instance, window, song);
}

bool SongSaveActions::startSongExport(std::uintptr_t instance, std::uintptr_t window, Song* song,
                                      const std::string& path)
{
    return ::startSongSaveTo(instance, window, song, path);
}

bool SongSaveActions::keepNameUnlessSaved(Song* song, const std::string& folder, const std::string& title,
                                          bool hasFileName)
{
    return ::keepNameUnlessSaved(song, folder, title, hasFileName);
}

void SongSaveActions::requestProgressCancel() { ::requestProgressCancel(); }

bool UndoActions::undoLastEdit() { return ::undoLastEdit(); }
bool UndoActions::redoLastEdit() { return ::redoLastEdit(); }

bool FileDialogActions::initSongOpen(std::uintptr_t instance, std::uintptr_t owner)
{
    return FileDialogs::initSongOpen(instance, owner);
}

bool FileDialogActions::openFile(std::uintptr_t owner, std::string& name, const std::string& title)
{
    return FileDialogs::openFile(owner, name, title.c_str());
}

bool FileDialogActions::initSave(std::uintptr_t instance, std::uintptr_t owner)
{
    return FileDialogs::initSave(instance, owner);
}

bool FileDialogActions::fixExtension(std::uintptr_t owner, std::string& name, const std::string& title)
{
    return FileDialogs::fixExtension(owner, name, title.c_str());
}

void FileDialogActions::startIn(const std::string& folder) { FileDialogs::startIn(folder); }

// Passes on only the control, the area and the event; the remaining arguments of the global
// function are filled with 0.
void MajorPluginActions::notifyMajorPlugin(SkinControl* control, SkinArea* area, std::int32_t event)
{
    ::notifyMajorPlugin(control, 0, area, 0, 0, event);
}

bool MajorPluginActions::hasMajorPlugin() { return currentMajor() != nullptr; }

bool MajorPluginActions::openUsesDialog()
{
    // Without a current plug-in the answer is false, as for one that does not use the dialog.
    const MajorPluginRecord* major = currentMajor();
    return major != nullptr && major->openUsesDialog != 0;
}

void MajorPluginActions::cycleMajorPlugin()
{
    if (pluginSystem().isSetUp())
        pluginSystem().cycleMajorPlugin();
}

// True means that the key was handed to the plug-in, not that the plug-in did something with it.
// False means there is no current plug-in or it has no key handler, so the caller still has the
// key to deal with.
bool MajorPluginActions::majorKey(std::int32_t virtualKey, bool ctrl, bool shift)
{
    MajorPluginRecord* major = currentMajor();
    if (major == nullptr || major->onKey == nullptr)
        return false;
    major->onKey(virtualKey, ctrl ? 1 : 0, shift ? 1 : 0);
    return true;
}

bool MajorPluginActions::togglePitchBoxLock() { return ::togglePitchBoxLock(); }

SongSaveActions& songSaveActions() { return *songSave; }
FileDialogActions& fileDialogActions() { return *fileDialogs; }
UndoActions& undoActions() { return *undo; }
AboutActions& aboutActions() { return *about; }
EffectPanelActions& effectPanelActions() { return *effectPanel; }
MajorPluginActions& majorPluginActions() { return *majorPlugin; }

void setSongSaveActions(SongSaveActions* actions) { install(songSave, actions, defaultSongSave); }
void setFileDialogActions(FileDialogActions* actions) { install(fileDialogs, actions, defaultFileDialogs); }
void setUndoActions(UndoActions* actions) { install(undo, actions, defaultUndo); }
void setAboutActions(AboutActions* actions) { install(about, actions, defaultAbout); }
void setEffectPanelActions(EffectPanelActions* actions) { install(effectPanel, actions, defaultEffectPanel); }
void setMajorPluginActions(MajorPluginActions* actions) { install(majorPlugin, actions, defaultMajorPlugin); }
