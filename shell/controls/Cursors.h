#pragma once
// The program's cursors 137 to 145 and the cursor kinds that select them: a
// system cursor where one fits, the program's own picture for the rest.
//
// Threads: loadProgramCursors and releaseProgramCursors on the UI thread
// (start-up and exit); the lookups on any thread once loaded.

#include "platform/window/WindowLayer.h"

#include <cstdint>

// Makes every cursor (UI thread, start-up). False when one cannot be made.
[[nodiscard]] bool loadProgramCursors();
void releaseProgramCursors();
// The cursor of a resource id 137 to 145, none for other ids or before loading.
[[nodiscard]] ui::CursorHandle cursorForResource(std::uint32_t id);
// The cursor a cursor kind selects: 0 the normal cursor (142), 1 137, 2 138,
// 5 144, 6 the system's "not allowed", 7 143, 8 140, 9 141, 10 139, 11 145;
// none for the kinds that change nothing.
[[nodiscard]] ui::CursorHandle cursorForKind(std::int32_t kind);
