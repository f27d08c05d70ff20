#pragma once
// The About box: the modal dialog of resource 125 with the program's own
// banner and pictures, its notes, a Close button and a button that opens the
// program's web page (string 546) in the desktop's browser.
//
// Threads: the UI thread, without the UI lock (the dialog runs its own loop).

#include "platform/window/Surface.h"
#include "platform/window/WindowLayer.h"

#include <cstdint>

// Runs the dialog over `owner` until it closes.
void showAboutBox(ui::WindowHandle owner);

// The dialog's procedure: Close ends it, the web button opens the address
// and ends it; everything else is left to the layer.
ui::MessageResult aboutDialogProc(ui::WindowHandle dialog, std::uint32_t message, ui::MessageParam first,
                                  ui::MessageParam second);

// The pictures of resources 156 (the banner), 128 and 158, drawn here; an
// empty surface for other ids.
[[nodiscard]] ui::Surface aboutPicture(std::uint32_t id, std::int32_t width, std::int32_t height);
