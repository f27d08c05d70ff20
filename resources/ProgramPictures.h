#pragma once
// The program's own pictures: the window icon (resource 124), the cursors
// that no system cursor stands for (resources 137, 141, 144 and 145; the
// others of 137 to 145 are the system's arrow, size and hand cursors) and the
// splash picture (resource 136). All are made here from small drawings, not
// taken from anywhere.
//
// Pixels are 0xAARRGGBB words, rows top to bottom (alpha 0 transparent).
// Pure data; any thread.

#include <cstdint>
#include <vector>

inline constexpr std::uint32_t RES_ICON = 124;
inline constexpr std::uint32_t RES_SPLASH = 136;
inline constexpr std::uint32_t RES_CURSOR_LISTEN = 137;   // a speaker: listen to a row
inline constexpr std::uint32_t RES_CURSOR_SIZE_NS = 138;  // knobs and the tray divider
inline constexpr std::uint32_t RES_CURSOR_SIZE_WE = 139;
inline constexpr std::uint32_t RES_CURSOR_MOVE = 140;
inline constexpr std::uint32_t RES_CURSOR_PENCIL = 141;
inline constexpr std::uint32_t RES_CURSOR_ARROW = 142;    // the window's normal cursor
inline constexpr std::uint32_t RES_CURSOR_HAND = 143;     // track buttons
inline constexpr std::uint32_t RES_CURSOR_ZOOM = 144;
inline constexpr std::uint32_t RES_CURSOR_CROSS = 145;

struct ProgramPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t hotX = 0;  // cursors: the hot spot
    std::int32_t hotY = 0;
    std::vector<std::uint32_t> pixels;
};

// The picture of a resource id; false for ids that have none of their own.
[[nodiscard]] bool loadProgramPicture(std::uint32_t id, ProgramPicture& picture);
