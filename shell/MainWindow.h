#pragma once
// The one 800 x 600 window: its back buffer (the whole picture is drawn
// there and only the paint rectangle goes to the screen), its update region,
// the splash, and its message handler, which turns window messages into user
// commands and performs the UI services (cursor, modeless dialogs, focus,
// destruction, the splash) that other threads ask of the UI thread.
//
// Threads: UI thread (window procedures run only there); other threads reach
// it through sent or posted messages.

#include "shell/SplashScreen.h"
#include "shell/Window.h"

#include <memory>

class MainWindow final : public Window {
public:
    ~MainWindow() override;

    // In this order: the mouse tracker, the back buffer, the interface, the
    // players, the trays, the plug-in system, the track interface, the update
    // region, the dialog fonts, DirtyRegions' window, the refresh timer. A
    // failure shows its message and fails the creation.
    [[nodiscard]] bool onCreate(ui::WindowHandle window) override;
    void onDestroy() override;
    [[nodiscard]] bool onMessage(std::uint32_t message, ui::MessageParam first, ui::MessageParam second,
                                 ui::MessageResult* result) override;
    // Repaints the invalid part from the back buffer.
    void paint();

    // The back buffer (null before onCreate and after onDestroy).
    [[nodiscard]] ui::Surface* backBuffer() { return buffer.get(); }

    SplashScreen splash;
    ui::Region updateRegion;
    bool updateRegionMade = false;

private:
    [[nodiscard]] bool handleMouse(std::uint32_t message, ui::MessageParam first, ui::MessageParam second);
    // A modal box took the mouse in the middle of a press: the press's
    // release goes to the box, so the gesture ends here.
    void cancelMouseGesture();
    [[nodiscard]] bool handleSystemCommand(ui::MessageParam command, ui::MessageParam second,
                                           ui::MessageResult* result);

    std::unique_ptr<ui::Surface> buffer;
};
