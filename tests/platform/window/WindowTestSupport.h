/*
 * Records the messages that windows receive and feeds the layer with input for them. A window made
 * with recordingProc appends each message to the list behind received() before passing it to the
 * default procedure, and tests read the list whole or by code through receivedOf. LayerFixture
 * empties that list and starts the layer before a test, and stops the layer afterwards. The push
 * helpers only put events into SDL's queue, so a test has to call pump before it looks for their
 * messages.
 */
#pragma once
// Shared by the window layer's tests: a running layer per test, a window
// procedure that records what it gets, and helpers that push SDL input.
#include "platform/window/WindowLayer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

struct Received {
    ui::WindowHandle window;
    std::uint32_t code;
    ui::MessageParam first;
    ui::MessageParam second;
};

// Messages of interest (not paint or focus traffic) to every recording window.
inline std::vector<Received>& received() {
    // A static inside an inline function exists once in the program, so all files that include
    // this header share the same list.
    static std::vector<Received> list;
    return list;
}

inline ui::MessageResult recordingProc(ui::WindowHandle w, std::uint32_t code, ui::MessageParam a, ui::MessageParam b) {
    // Recorded before the default procedure runs, because that may send further messages. So the
    // list shows them in the order they were sent: WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY.
    received().push_back({w, code, a, b});
    return ui::defaultWindowProc(w, code, a, b);
}

inline std::vector<Received> receivedOf(std::uint32_t code) {
    // The result is a copy, so it stays the same while later messages are recorded or the list is
    // cleared.
    std::vector<Received> out;
    for (const Received& r : received())
        if (r.code == code) out.push_back(r);
    return out;
}

class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        received().clear();
        // A fatal failure here makes GoogleTest skip the test body; TearDown still runs.
        ASSERT_TRUE(ui::startWindowLayer()) << SDL_GetError();
    }
    void TearDown() override {
        // Takes away a responder that a test may have set, so that it does not answer in the next
        // one.
        ui::setMessageBoxResponder(nullptr);
        ui::stopWindowLayer();
    }
    // The 800 x 600 main window at (100, 50).
    ui::WindowHandle makeMain(ui::WindowProc proc = &recordingProc) {
        ui::WindowSpec spec;
        spec.title = "Test";
        spec.style = ui::WS_MAIN | ui::WS_VISIBLE | ui::WS_ACCEPTFILES;
        spec.rect = {100, 50, 900, 650};
        spec.proc = proc;
        return ui::createWindow(spec);
    }
    // Handles everything queued now (paints included) and returns.
    static void pump() {
        ui::Message m;
        // A window that is never validated keeps producing WM_PAINT, so the loop is bounded to
        // 10000 messages instead of waiting for an empty queue.
        for (int guard = 0; guard < 10000 && ui::peekMessage(&m, true); ++guard) {
            // Stops at the quit; whatever is queued behind it is not handled.
            if (m.code == ui::WM_QUIT) break;
            ui::translateMessage(m);
            ui::dispatchMessage(m);
        }
    }
};

inline void pushMouseMove(int x, int y) {
    // The empty braces set all other fields to zero, so the event names no particular SDL window.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

inline void pushMouseButton(int x, int y, std::uint8_t button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

inline void pushKey(SDL_Keycode sym, SDL_Scancode scan, bool down, std::uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

inline void pressKey(SDL_Keycode sym, SDL_Scancode scan, std::uint16_t mod = 0) {
    pushKey(sym, scan, true, mod);
    pushKey(sym, scan, false, mod);
}
