#include "shell/dialogs/SongFileThreads.h"

#include "platform/window/WindowLayer.h"
#include "shell/commands/ShellTrace.h"
#include "shell/commands/UserCommand.h"

SongFileThreads& songFileThreads()
{
    static SongFileThreads threads;
    return threads;
}

bool isSongFileThreadIdle() { return songFileThreads().idle(); }

bool SongFileThreads::start(std::unique_ptr<Thread> next)
{
    if (!next)
        return false;
    joinFinished();
    std::lock_guard guard(mutex);
    if (thread)
        return false;
    done.store(false);
    if (!next->start(false, 0)) {
        done.store(true);
        return false;
    }
    thread = std::move(next);
    return true;
}

void SongFileThreads::finished()
{
    traceStep("SongFileThreads::finished");
    std::unique_ptr<Thread> ended;
    {
        std::lock_guard guard(mutex);
        done.store(true);
        if (!thread)
            return;
        if (thread->id() != currentThreadId())
            ended = std::move(thread);
    }
    if (ended) {
        (void)ended->waitForEnd(WAIT_FOREVER);
        return;
    }
    // On the thread itself, which cannot join itself: the UI thread does it.
    (void)ui::postMessage(ui::mainWindow(), MSG_JOIN_SONG_THREAD, 0, 0);
}

void SongFileThreads::joinFinished()
{
    std::unique_ptr<Thread> ended;
    {
        std::lock_guard guard(mutex);
        if (thread && done.load())
            ended = std::move(thread);
    }
    if (ended) {
        (void)ended->waitForEnd(WAIT_FOREVER);
        traceStep("SongFileThreads::joined");
    }
}

namespace {

// At exit a box a song file thread asks for is answered at once, as its
// cancel button would answer it: nobody is left to read it.
class CancelEveryBox final : public ui::MessageBoxResponder {
public:
    std::int32_t answer(const ui::MessageBoxRequest& request) override
    {
        switch (request.style & ui::MB_TYPEMASK) {
        case ui::MB_OK: return ui::IDOK;
        case ui::MB_YESNO: return ui::IDNO;
        default: return ui::IDCANCEL;
        }
    }
};

}  // namespace

void SongFileThreads::waitForEnd()
{
    std::unique_ptr<Thread> running;
    {
        std::lock_guard guard(mutex);
        running = std::move(thread);
    }
    if (!running)
        return;
    traceStep("SongFileThreads::waitForEnd");
    // The thread may send to the UI thread before it ends: keep serving, and
    // answer its boxes with Cancel.
    if (ui::isUiThread()) {
        CancelEveryBox cancel;
        ui::MessageBoxResponder* previous = ui::messageBoxResponder();
        ui::setMessageBoxResponder(&cancel);
        (void)ui::waitServingMessages([&] { return !running->isRunning(); });
        ui::setMessageBoxResponder(previous);
    }
    (void)running->waitForEnd(WAIT_FOREVER);
    done.store(true);
}

bool SongFileThreads::idle() const { return done.load(); }

bool SongFileThreads::holdsThread() const
{
    std::lock_guard guard(mutex);
    return thread != nullptr;
}
