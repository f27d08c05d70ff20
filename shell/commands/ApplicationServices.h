#pragma once
// What the parts of the window ask of the application above them: message
// boxes owned by the main window, the main window's back buffer and whether
// a song file thread works. The
// application defines them (Application.cpp); the parts include only this,
// so that they need not know the Application itself.
//
// Threads: the message boxes may be shown from any thread; the back buffer
// is read on the UI thread or under the UI lock.

#include <cstdint>
#include <string>

namespace ui {
class Surface;
}

// A message box owned by the main window (none before it exists) with the
// caption and text of string ids; the UI lock is wholly released while it
// is shown. The result is IDOK, IDCANCEL, IDYES or IDNO.
std::int32_t showAlert(std::uint32_t captionId, std::uint32_t textId, std::uint32_t style);
// The same with `prefix` in front of the text, the whole cut to 255 characters.
std::int32_t showAlertWithText(std::uint32_t captionId, std::uint32_t textId, std::uint32_t style,
                               const std::string& prefix);
// The main window's back buffer; null outside the application's lifetime or
// before the window has one.
[[nodiscard]] ui::Surface* mainWindowBackBuffer();
// No song load or save thread is working (shell/dialogs/SongFileThreads.h):
// while one is, every input that would change the song, the pool or
// playback is skipped where it enters. Any thread.
[[nodiscard]] bool isSongFileThreadIdle();
