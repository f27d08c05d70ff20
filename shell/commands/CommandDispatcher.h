#pragma once
// The one dispatcher of user commands. dispatchCommand runs a command on the
// calling thread: the UI thread for everything that comes from a window
// message, a song file thread for its completion, the refresh timer for its
// auto-repeat. Commands that touch the interface run under the UI lock
// (SkinUi::lock, recursive: nested commands take it again on the same
// thread) and end with one flush of the calling thread's dirty region.
//
// Threads: any; see above. The commands whose steps need the UI thread
// (drops, the edit box, the close question) are raised only there.

#include "shell/commands/UserCommand.h"

struct Settings;

// Builds the command {code, a, b, 0} and runs it with the application's target.
void dispatchCommand(std::uint32_t code, std::uintptr_t a, std::uintptr_t b);
// The dispatcher: codes outside 0x8009 to 0x801C, and 0x800E, 0x800F and
// 0x801A, do nothing.
void handleUserCommand(const CommandTarget& target, const UserCommand& command);
// Hands a settings record to the sound output, the skin, the encoder, the
// players, the plug-in host and the track interface; null does nothing.
// While a song file thread runs, the "Save smaller files" switch and the MP3
// encoder's choice, which that thread reads, are held for its end.
void applySettings(std::uintptr_t mainWindow, const Settings* settings);
// UI thread, once the song file thread has ended: applies what an
// applySettings held for it (nothing while a thread still runs).
void applyHeldSettings();

// The target the dispatcher works on (the Application's); tests may point it elsewhere.
[[nodiscard]] CommandTarget& commandTarget();
