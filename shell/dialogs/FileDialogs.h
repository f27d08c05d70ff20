#pragma once
// The program's open and save dialogs: one shared description, prepared for
// the kind of choice right before each use (a sound file, anything the
// program opens, a place to save a song or a mixdown), then run; and the
// extension a saved name gets from the chosen type.
//
// Types of the save dialog by index: 1 "VKS" (song with samples), 2 "VKP"
// (project with links), 3 "WAV", 4 "MP3" (listed only when an MP3 encoder is
// present).
//
// Threads: the UI thread, or the song load thread while the UI thread waits
// for it (the dialog itself always runs on the UI thread). The description
// is not used by two threads at once; openSoundFile prepares and runs in one
// step for the song reader's prompt. openFile and fixExtension release every
// level of the UI lock the calling thread holds while the dialog is open and
// take them again afterwards.

#include <cstdint>
#include <string>

class FileDialogs {
public:
    // Prepare the shared description (texts from the string table); true.
    static bool initAudioOpen(std::uintptr_t instance, std::uintptr_t owner);
    static bool initSongOpen(std::uintptr_t instance, std::uintptr_t owner);
    static bool initSave(std::uintptr_t instance, std::uintptr_t owner);

    // Runs the open dialog prepared by initAudioOpen or initSongOpen; name
    // holds the initial name and receives the chosen absolute path. False
    // for Cancel (name unchanged).
    [[nodiscard]] static bool openFile(std::uintptr_t owner, std::string& name, const char* title);
    // Runs the save dialog prepared by initSave, then gives the name the
    // chosen type's extension (fixNameExtension), whatever the answer. False
    // for Cancel. The chosen type is chosenType() afterwards.
    static bool fixExtension(std::uintptr_t owner, std::string& name, const char* title);
    // The next dialog starts in this folder instead of where the last one
    // was left (Save As of a song that has a folder of its own).
    static void startIn(const std::string& folder);

    // The song reader's prompt for a missing sound file: the audio open
    // dialog, prepared and run in one step. False for Cancel.
    [[nodiscard]] static bool openSoundFile(std::uintptr_t owner, std::string& name, const char* title);

    // The type (index clamped into 1 to 4) decides the extension: a name
    // without one (none, or one longer than 5 characters) gets "." and the
    // type's extension in lower case appended; another extension is
    // replaced by it; the type's own, in any case, stays as typed. Only the
    // last part of a path counts.
    static void fixNameExtension(std::string& name, std::int32_t type);
    // The upper-case extension of a save type ("VKS" ...), clamped as above.
    [[nodiscard]] static const char* typeExtension(std::int32_t type);

    // What the shared description holds now: the filter pairs as
    // zero-terminated strings with an extra zero at the end, the number of
    // types, the type chosen by the last dialog (from 1), the flags
    // (0x1000: the file must exist).
    [[nodiscard]] static std::string filterText();
    [[nodiscard]] static std::size_t typeCount();
    [[nodiscard]] static std::int32_t chosenType();
    [[nodiscard]] static std::uint32_t flags();

    // Whether an MP3 encoder is present (the sample pool's answer by default); tests replace it.
    using EncoderQuery = bool (*)();
    static void setEncoderQuery(EncoderQuery query);
};
