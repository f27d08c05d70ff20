#pragma once
// The one song load or song save thread that may run at a time. The thread
// calls its completion command (CMD_SONG_LOADED / CMD_SONG_SAVED) itself;
// the command marks it finished and the thread object is joined, never
// abandoned: at once when the command runs on another thread, otherwise by
// the UI thread as soon as it gets the join request the command posts, and
// in any case before another song file thread starts and at exit.
//
// Threads: start, joinFinished and waitForEnd on the UI thread; finished
// and isSongFileThreadIdle on any thread.
//
// The jobs that run on it are in SongJobs.h.

#include "core/Thread.h"
#include "shell/commands/ApplicationServices.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class SongFileThreads {
public:
    // Starts a song file thread (after joining a finished one). False when
    // one still runs or the thread cannot start.
    [[nodiscard]] bool start(std::unique_ptr<Thread> thread);
    // The completion commands: the thread has done its work (it returns
    // right after). Joins it when called from another thread; posts the
    // join request to the main window when called on the thread itself.
    void finished();
    // UI thread: joins a finished thread, if any.
    void joinFinished();
    // UI thread, at exit: waits without limit for a running thread, serving
    // messages sent to the UI thread meanwhile, then joins it.
    void waitForEnd();
    // No song file thread is working (none, or the one there has finished).
    [[nodiscard]] bool idle() const;
    // A thread object is held (running or finished, not yet joined).
    [[nodiscard]] bool holdsThread() const;

private:
    mutable std::mutex mutex;
    std::unique_ptr<Thread> thread;
    std::atomic<bool> done{true};
};

[[nodiscard]] SongFileThreads& songFileThreads();
// Starts loading a song or project file for the application's window
// (SongJobs.h); false when no thread was started.
[[nodiscard]] bool startSongLoad(const std::string& path);
