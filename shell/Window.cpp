/*
 * Routes a window's messages to the object stored in its data: WM_CREATE stores it, WM_DESTROY
 * removes it, and messages outside that span get the default procedure.
 */
#include "shell/Window.h"

Window::~Window()
{
    // The data is cleared first, so the WM_DESTROY that follows finds no object: it neither calls
    // into a half-destroyed one nor posts the quit message.
    if (handle != ui::WindowHandle::none && ui::isWindow(handle)) {
        (void)ui::setWindowData(handle, nullptr);
        (void)ui::destroyWindow(handle);
    }
    handle = ui::WindowHandle::none;
}

bool Window::onCreate(ui::WindowHandle) { return true; }

void Window::onDestroy() {}

bool Window::onMessage(std::uint32_t, ui::MessageParam, ui::MessageParam, ui::MessageResult*) { return false; }

ui::MessageResult Window::windowProc(ui::WindowHandle window, std::uint32_t message, ui::MessageParam first,
                                     ui::MessageParam second)
{
    if (message == ui::WM_CREATE) {
        auto* object = reinterpret_cast<Window*>(second);
        if (object == nullptr)
            return ui::defaultWindowProc(window, message, first, second);
        (void)ui::setWindowData(window, object);
        // Bound before onCreate, which may already use the handle or cause messages that need the
        // object.
        object->handle = window;
        // The object is unbound before -1 fails the creation, so the window's destruction posts no
        // quit message.
        if (!object->onCreate(window)) {
            (void)ui::setWindowData(window, nullptr);
            object->handle = ui::WindowHandle::none;
            return -1;
        }
        return 0;
    }
    auto* object = static_cast<Window*>(ui::windowData(window));
    if (object == nullptr)
        return ui::defaultWindowProc(window, message, first, second);
    if (message == ui::WM_DESTROY) {
        object->onDestroy();
        ui::postQuitMessage(0);
    }
    ui::MessageResult result = 0;
    if (!object->onMessage(message, first, second, &result))
        result = ui::defaultWindowProc(window, message, first, second);
    // Unbinding comes last so that onMessage still sees WM_DESTROY with the handle set. A handler
    // must not delete the object during that message, as it is used here.
    if (message == ui::WM_DESTROY) {
        (void)ui::setWindowData(window, nullptr);
        object->handle = ui::WindowHandle::none;
    }
    return result;
}
