#pragma once
// The song load, save and mixdown jobs: the start operations ask what needs
// the user (overwrite, unused samples, MP3 compression), build a job and
// start the one song file thread; the thread shows the progress box, reads
// or writes the song (VKS with its samples, VKP linking them, a WAV or MP3
// mixdown of the marked range) and ends with CMD_SONG_LOADED (b = the new
// song, or 0) or CMD_SONG_SAVED through the dispatcher on its own thread.
//
// A save never puts the old file at risk: the new file is written beside it
// and renamed over it only when complete; otherwise "Unable to open file
// for writing" and the old file stays as it was.
//
// Threads: the start operations on the UI thread under the UI lock (they
// release it while a box is shown). They refuse while a job runs instead of
// waiting for it, since the job's progress box and completion need that
// lock. The job thread runs without the UI lock except inside the services
// that take it; its message boxes and dialogs go through the UI thread and
// wait for it.
//
// Ownership: the job record belongs to the thread; the song being saved to
// its owner (the current song); a song being loaded to the thread until
// CMD_SONG_LOADED hands it over, or the thread deletes it.

#include <cstdint>
#include <optional>
#include <string>

class Song;
struct Sample;

// Flags of a save job.
inline constexpr std::uint32_t SONG_JOB_EMBED_SAMPLES = 1u;
inline constexpr std::uint32_t SONG_JOB_COMPRESS_SAMPLES = 2u;

// What the jobs ask of the undo level, the trays and the open dialog; tests
// replace them. A null entry does the default given.
struct SongJobHooks {
    // Drops the undo level (default: clearUndo).
    void (*clearUndo)() = nullptr;
    // Empties the box clipboard (default: clearClipboard).
    void (*clearClipboard)() = nullptr;
    // Some editor, the clipboard, the undo level or the preview uses the
    // sample (default: isSampleUsedByPlugins).
    bool (*sampleUsedByPlugins)(const Sample& sample) = nullptr;
    // The open dialog for a missing linked sample, on the song load thread
    // without the UI lock: the chosen absolute path, or nothing for Cancel
    // (default: the audio open dialog, FileDialogs::openSoundFile).
    std::optional<std::string> (*askForMissingSample)(const std::string& missingPath) = nullptr;
};
void setSongJobHooks(const SongJobHooks& hooks);

// UI thread, under the UI lock. Saves `song` (or mixes it down) to its folder
// + title by the title's extension; true when the thread was started.
[[nodiscard]] bool startSongSave(std::uintptr_t instance, std::uintptr_t window, Song* song);
// The same to `path`, by its extension: a mixdown to a name of its own.
[[nodiscard]] bool startSongSaveTo(std::uintptr_t instance, std::uintptr_t window, Song* song,
                                   const std::string& path);
// UI thread, under the UI lock, right after Save As gave `song` a new name
// and ran Save: when a save job of the song runs, the song gets back this
// folder, title and file-name flag unless the job writes the file (it is
// cancelled or fails), and the result is true; false when none runs.
[[nodiscard]] bool keepNameUnlessSaved(Song* song, const std::string& folder, const std::string& title,
                                       bool hasFileName);
// UI thread, under the UI lock. Loads a song or project file into a new
// song; true when the thread was started.
[[nodiscard]] bool startSongLoad(std::uintptr_t instance, std::uintptr_t window, const std::string& path);

