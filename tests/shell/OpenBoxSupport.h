#pragma once
// Shared by the tests of boxes that open in the middle of a mouse gesture:
// a browser row whose file was removed after the folder was read, and a
// hand that acts on the open box from inside its modal loop (a hidden
// window of the test's own gets a posted message, which the box's loop
// dispatches once the box exists). UI thread only.
#include "platform/window/LayerState.h"
#include "platform/window/WindowLayer.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/Trays.h"

#include "core/CriticalSection.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// A folder with one sound made by sox, read into the browser, then the sound
// removed: the rectangle of its browser row (empty when the row is missing).
inline ui::Rect removedBrowserRow(const std::filesystem::path& sounds, const std::string& name)
{
    std::filesystem::create_directories(sounds);
    const std::string path = (sounds / name).string();
    if (std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth 0.2 noise 2>/dev/null").c_str()) != 0)
        return {};
    ui::Rect row;
    SkinUi* skin = skinUi();
    CriticalSectionLock guard(skin->lock);
    scanBrowserFolder(sounds.string());
    relayoutTrays();
    for (const SkinControl* c = skin->controls; c != nullptr; c = c->next)
        if (isBrowserRowId(c->id) && std::string(c->name) == name)
            row = c->rect();
    std::filesystem::remove(path);
    return row;
}

// Runs a job on the UI thread once the innermost modal box is open.
class OpenBoxHand {
public:
    OpenBoxHand()
    {
        ui::WindowSpec spec;
        spec.style = ui::WS_POPUP;
        spec.rect = {0, 0, 1, 1};
        spec.proc = &OpenBoxHand::proc;
        window = ui::createWindow(spec);
    }
    ~OpenBoxHand()
    {
        (void)ui::destroyWindow(window);
        current() = nullptr;
    }
    // The job gets the open box (none when no box is open).
    void whenOpen(std::function<void(ui::WindowHandle)> job)
    {
        current() = this;
        pending = std::move(job);
        (void)ui::postMessage(window, ui::MSG_APPLICATION + 0x3F0, 0, 0);
    }
    [[nodiscard]] bool ran() const { return done; }

private:
    static OpenBoxHand*& current()
    {
        static OpenBoxHand* hand = nullptr;
        return hand;
    }
    static ui::MessageResult proc(ui::WindowHandle w, std::uint32_t code, ui::MessageParam a, ui::MessageParam b)
    {
        OpenBoxHand* hand = current();
        if (code != ui::MSG_APPLICATION + 0x3F0 || hand == nullptr || !hand->pending)
            return ui::defaultWindowProc(w, code, a, b);
        const auto& modal = ui::detail::state().modal;
        const ui::WindowHandle box = modal.empty() ? ui::WindowHandle::none : modal.back();
        auto job = std::move(hand->pending);
        hand->pending = nullptr;
        hand->done = true;
        job(box);
        return 0;
    }

    ui::WindowHandle window = ui::WindowHandle::none;
    std::function<void(ui::WindowHandle)> pending;
    bool done = false;
};

// A box whose answer never comes would keep its modal loop going for good:
// after `ticks` x 50 ms (once `first` has run, when given) the guard ends
// every modal loop, which the test then reports as a failure.
class ModalGuard {
public:
    explicit ModalGuard(int ticks = 200, std::function<void()> first = {})
        : watcher([this, ticks, first = std::move(first)] {
              if (first)
                  first();
              for (int i = 0; i < ticks && !over.load(); ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              if (!over.load()) {
                  ended = true;
                  ui::cancelModalRequests();
              }
          })
    {
    }
    ~ModalGuard() { stop(); }
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;
    // Stops watching; true when the guard had to end the boxes.
    bool stop()
    {
        over = true;
        if (watcher.joinable())
            watcher.join();
        return ended.load();
    }

private:
    std::atomic<bool> over{false};
    std::atomic<bool> ended{false};
    std::thread watcher;
};
