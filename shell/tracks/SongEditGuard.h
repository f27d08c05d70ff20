#pragma once
// Holds, for its scope, what an edit of a song the players may be rendering
// needs: the UI lock (when the interface exists), then the engine's render
// lock. Every box insertion, removal, move or re-timing of such a song goes
// through one of these, so the documented order (UI lock, then render lock)
// is kept in one place. Both locks are recursive: an edit made of smaller
// edits may nest guards.
//
// Threads: the UI thread and the song threads that work under the UI lock.
// Nothing inside the scope may wait for another thread or show a box.

#include "engine/RenderLock.h"
#include "shell/controls/SkinUi.h"

class SongEditGuard {
public:
    SongEditGuard() : ui(skinUi() != nullptr ? &skinUi()->lock : nullptr)
    {
        if (ui != nullptr)
            ui->lock();
        RenderLock::instance().lock();
    }
    ~SongEditGuard()
    {
        RenderLock::instance().unlock();
        if (ui != nullptr)
            ui->unlock();
    }
    SongEditGuard(const SongEditGuard&) = delete;
    SongEditGuard& operator=(const SongEditGuard&) = delete;

private:
    CriticalSection* ui;
};
