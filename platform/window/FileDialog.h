#pragma once
// The open and save dialogs of this layer, drawn as a modal dialog over the
// owner: the folder shown ("Look in"), a list of its folders (".." first), a
// list of its files that match the chosen type's patterns, sorted without
// regard to case, a name field, a type list, OK and Cancel.
//
// The name field takes a name in the folder shown, a relative or absolute
// path (a folder there is entered), or a pattern with * or ? that lists the
// files matching it. A double click enters a folder or takes a file; a
// click on a file puts its name in the field. From the keyboard: Tab and
// Shift+Tab go round the lists, the name field, the type list and the
// buttons; the arrows, Page Up and Down, Home and End and a row's first
// letter move in a list (a file moved to goes into the name field); Enter enters the folder chosen
// in the folders list, else takes the name field. The lists scroll with a
// bar when their rows do not fit. Names beginning with "." are
// not listed. Nothing here changes the process's current directory.
//
// Threads: any; the dialog runs on the UI thread (a worker waits for it).
// The request belongs to the caller and must stay alive for the call.

#include "platform/window/WindowLayer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct FileFilter {
    std::string description;  // "Marvane files"
    std::string patterns;     // "*.VKS;*.VKP" (case does not matter; "*.*" is every file)
};

struct FileDialogRequest {
    WindowHandle owner = WindowHandle::none;
    std::string title;                 // empty: "Open" or "Save As"
    std::vector<FileFilter> filters;   // at least one for a useful list
    std::int32_t filterIndex = 1;      // from 1; receives the chosen type (out-of-range: the first)
    std::string folder;                // the folder last used, where the dialog starts (empty or
                                       // missing: the current directory); receives the folder
                                       // shown last, also when the dialog is cancelled
    std::string name;                  // initial name: a bare name, or a path whose folder is
                                       // shown when the file exists there or no folder was used
                                       // yet (else the name is offered in the folder last used);
                                       // receives the chosen absolute path
    bool save = false;                 // a save dialog: the file need not exist
    bool mustExist = true;             // an open dialog refuses names that are not files
};

// True when the user chose a file (request.name holds its absolute path);
// false for Cancel, a closed dialog or a layer that does not run.
[[nodiscard]] bool runFileDialog(FileDialogRequest& request);

// Tests install one to answer file dialogs without showing them (a run of
// random input must not wander the whole disk); it runs on the caller's thread.
class FileDialogResponder {
public:
    virtual ~FileDialogResponder() = default;
    // 1: chosen (request.name holds the absolute path), 0: cancelled, -1: show the dialog.
    virtual int answer(FileDialogRequest& request) = 0;
};
void setFileDialogResponder(FileDialogResponder* responder);  // null: none

// A file name matches one of the ';'-separated patterns (* and ?; case does
// not matter; "*.*" matches every name, also one without a dot).
[[nodiscard]] bool matchesFilePatterns(const std::string& name, const std::string& patterns);

// The folders and the matching files of a folder, sorted without regard to
// case (".." first unless it is the root); names beginning with "." left out.
struct FolderListing {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};
[[nodiscard]] FolderListing listFolder(const std::string& folder, const std::string& patterns);

}  // namespace ui
