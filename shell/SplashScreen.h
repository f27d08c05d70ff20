#pragma once
// The splash picture (resource 136) with the program's name, shown while the
// program starts and while a skin loads, until the next real paint of the
// main window. No screen capture: the picture lies over a solid colour.
//
// Threads: UI thread. Ownership: the main window's splash part holds the
// splash window; hide destroys it.

#include "platform/window/WindowLayer.h"

struct SplashScreen {
    ui::WindowHandle splashWindow = ui::WindowHandle::none;

    // Shows the splash: a topmost popup centred on the desktop before the main
    // window exists, a child centred on it afterwards. True at once when a
    // splash is already shown; false when it cannot be made.
    [[nodiscard]] bool show(ui::WindowHandle mainWindow);
    void hide();
    [[nodiscard]] bool isShown() const { return splashWindow != ui::WindowHandle::none; }
};
