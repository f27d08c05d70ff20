#pragma once
// A plain window of the window layer bound to an object: the shared window
// procedure finds the object in the window's data and calls its virtual
// operations.
//
// Threads: UI thread (window procedures run only there).
// Ownership: the object outlives its window; the destructor destroys a
// window that still exists.

#include "platform/window/WindowLayer.h"

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window's creation; false fails it.
    [[nodiscard]] virtual bool onCreate(ui::WindowHandle window);
    virtual void onDestroy();
    // True when handled (the result is then *result); false: the default procedure answers.
    [[nodiscard]] virtual bool onMessage(std::uint32_t message, ui::MessageParam first, ui::MessageParam second,
                                         ui::MessageResult* result);

    // The procedure registered for every window of the class: WM_CREATE binds
    // the object given as creation parameter; WM_DESTROY runs onDestroy and
    // posts the quit message, then goes on to onMessage.
    static ui::MessageResult windowProc(ui::WindowHandle window, std::uint32_t message, ui::MessageParam first,
                                        ui::MessageParam second);

    ui::WindowHandle handle = ui::WindowHandle::none;
};
