#pragma once
// The in-place value editor: a double click on a number shown in the window
// (the tempo display, an effect value, a plug-in's value) opens a small edit
// box over it; Enter hands the typed number to the opener's commit function,
// Esc or a press elsewhere drops it. One box at a time; its state is the
// SkinUi's editBox, editText, editActive and editCommit.
//
// Threads: editValueInPlace on any thread that may hold the UI lock (it
// releases it around the opening, which waits for the UI thread); the box
// is created, focused and destroyed on the UI thread; the commit function
// runs on the thread that dispatched CMD_EDIT_CONFIRM (the UI thread, from
// the box's key handling), without the UI lock.

#include "platform/window/Region.h"
#include "platform/window/WindowLayer.h"

#include <cstdint>
#include <string>

// How the value behind the pointer is read and shown.
inline constexpr std::int32_t EDIT_VALUE_INT = 1;     // int32_t, "%d"
inline constexpr std::int32_t EDIT_VALUE_FLOAT = 2;   // float, "%.3f"
inline constexpr std::int32_t EDIT_VALUE_DOUBLE = 3;  // double, "%.3f"
inline constexpr std::int32_t IN_PLACE_EDIT_ID = 100;

using EditCommitFn = void (*)(double value);

// Opens the box at the rectangle's top-left (main-window client
// coordinates), twice its width wide and as high, with the value formatted
// by its kind and the whole text selected. A box already open is closed
// first (without taking its text).
void editValueInPlace(std::uintptr_t mainWindow, EditCommitFn commit, const void* value, std::int32_t kind,
                      const ui::Rect& rect);
// Calls the stored commit function with the value, when one is stored.
void commitInPlaceEdit(double value);
// The value as the box shows it first ("120", "120.500"); empty for an unknown kind.
[[nodiscard]] std::string formatEditValue(const void* value, std::int32_t kind);

// A lenient number: the first run of digits is the integer part, the next
// run (whatever separates them) the fraction; further runs are ignored;
// every '-' counts -1 and every '+' +1, a negative total makes the value
// negative. No digits, an empty or a null text give 0.
[[nodiscard]] double parseDouble(const char* text);

ui::MessageResult inPlaceEditDialogProc(ui::WindowHandle dialog, std::uint32_t message, ui::MessageParam first,
                                        ui::MessageParam second);
ui::MessageResult inPlaceEditSubclassProc(ui::WindowHandle edit, std::uint32_t message, ui::MessageParam first,
                                          ui::MessageParam second);

// The tempo display's double click: the editor over the area with the
// current tempo, committed through setBpm (under the UI lock).
void editTempoInPlace(std::uintptr_t mainWindow, const ui::Rect& area);
