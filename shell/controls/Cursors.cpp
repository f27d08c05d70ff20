/*
 * Fills a table of cursor handles once and answers lookups from it. Loading takes a system cursor
 * where the switch names one and otherwise builds one from the program's picture, remembering
 * which slots it built. A cursor kind is turned into a resource id first and then into a slot, so
 * both lookups share the table. Release empties the table, after which loading can fill it again.
 */
#include "shell/controls/Cursors.h"

#include "resources/ProgramPictures.h"

#include <array>
#include <atomic>

namespace {

constexpr std::uint32_t FIRST_CURSOR = 137;
constexpr std::uint32_t LAST_CURSOR = 145;
// Both ends count: 145 - 137 + 1 = 9 slots.
constexpr std::size_t CURSOR_COUNT = LAST_CURSOR - FIRST_CURSOR + 1;

std::array<std::atomic<std::uintptr_t>, CURSOR_COUNT> cursors{};
std::atomic<std::uintptr_t> notAllowed{0};
// Marks the slots whose cursor came from a picture; only those are destroyed on release.
std::array<bool, CURSOR_COUNT> ownPicture{};

// Resources that a system cursor stands for.
bool systemCursorFor(std::uint32_t id, ui::SystemCursor& kind)
{
    switch (id) {
    case RES_CURSOR_SIZE_NS: kind = ui::SystemCursor::sizeNS; return true;
    case RES_CURSOR_SIZE_WE: kind = ui::SystemCursor::sizeWE; return true;
    case RES_CURSOR_MOVE: kind = ui::SystemCursor::sizeAll; return true;
    case RES_CURSOR_ARROW: kind = ui::SystemCursor::arrow; return true;
    case RES_CURSOR_HAND: kind = ui::SystemCursor::hand; return true;
    default: return false;
    }
}

}  // namespace

bool loadProgramCursors()
{
    bool all = true;
    for (std::uint32_t id = FIRST_CURSOR; id <= LAST_CURSOR; ++id) {
        const std::size_t slot = id - FIRST_CURSOR;
        // A filled slot is kept, so a repeated call retries only the cursors that are still
        // missing.
        if (cursors[slot].load() != 0)
            continue;
        ui::CursorHandle cursor = ui::CursorHandle::none;
        ui::SystemCursor kind{};
        ProgramPicture picture;
        if (systemCursorFor(id, kind)) {
            cursor = ui::systemCursor(kind);
        } else if (loadProgramPicture(id, picture)) {
            cursor = ui::createCursor(picture.pixels.data(), picture.width, picture.height, picture.hotX, picture.hotY);
            ownPicture[slot] = true;
        }
        // A failure is remembered but does not stop the loop, so the remaining cursors are still
        // made.
        all = all && cursor != ui::CursorHandle::none;
        cursors[slot].store(static_cast<std::uintptr_t>(cursor));
    }
    if (notAllowed.load() == 0)
        notAllowed.store(static_cast<std::uintptr_t>(ui::systemCursor(ui::SystemCursor::no)));
    return all;
}

void releaseProgramCursors()
{
    for (std::size_t slot = 0; slot < CURSOR_COUNT; ++slot) {
        // The slot is emptied before its cursor is destroyed, so later lookups no longer hand out
        // that handle.
        const auto cursor = static_cast<ui::CursorHandle>(cursors[slot].exchange(0));
        if (ownPicture[slot] && cursor != ui::CursorHandle::none)
            ui::destroyCursor(cursor);
        ownPicture[slot] = false;
    }
    notAllowed.store(0);
}

ui::CursorHandle cursorForResource(std::uint32_t id)
{
    if (id < FIRST_CURSOR || id > LAST_CURSOR)
        return ui::CursorHandle::none;
    // The range test above keeps this index valid: 142 gives slot 5, while an id below 137 would
    // wrap to a huge unsigned value.
    return static_cast<ui::CursorHandle>(cursors[id - FIRST_CURSOR].load());
}

ui::CursorHandle cursorForKind(std::int32_t kind)
{
    // Kind 10, for example, selects resource 139 and so slot 2; kinds 3 and 4 fall to the default.
    switch (kind) {
    case 0: return cursorForResource(RES_CURSOR_ARROW);
    case 1: return cursorForResource(RES_CURSOR_LISTEN);
    case 2: return cursorForResource(RES_CURSOR_SIZE_NS);
    case 5: return cursorForResource(RES_CURSOR_ZOOM);
    case 6: return static_cast<ui::CursorHandle>(notAllowed.load());
    case 7: return cursorForResource(RES_CURSOR_HAND);
    case 8: return cursorForResource(RES_CURSOR_MOVE);
    case 9: return cursorForResource(RES_CURSOR_PENCIL);
    case 10: return cursorForResource(RES_CURSOR_SIZE_WE);
    case 11: return cursorForResource(RES_CURSOR_CROSS);
    default: return ui::CursorHandle::none;
    }
}
