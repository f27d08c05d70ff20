#pragma once
// Shared by the shell's tests that need a real main window but no skin or
// program: the window layer on SDL's dummy video driver and one 800 x 600
// main window. UI thread; the caller stops the layer in its TearDown.
#include "platform/window/WindowLayer.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Starts the layer and opens the window titled `title` into `*window`, with
// the messages of its creation handled. Call it inside
// ASSERT_NO_FATAL_FAILURE: it fails fatally when either step fails.
inline void openDummyMainWindow(const char* title, ui::WindowHandle* window)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_TRUE(ui::startWindowLayer());
    ui::WindowSpec spec;
    spec.title = title;
    spec.style = ui::WS_MAIN | ui::WS_VISIBLE;
    spec.rect = ui::Rect{0, 0, 800, 600};
    *window = ui::createWindow(spec);
    ASSERT_NE(*window, ui::WindowHandle::none);
    ui::Message message;
    while (ui::peekMessage(&message, true))
        (void)ui::dispatchMessage(message);
}
