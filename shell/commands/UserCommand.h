#pragma once
// The user commands: every user action and every worker notice becomes one
// UserCommand {code, a, b} that handleUserCommand carries out, and the window
// messages with which other threads ask the UI thread for window services.
// The codes are part of the plug-in interface and of the window messages:
// keep the numbers.
//
// a and b are pointer-wide: they carry a drop handle, a Sample, a Song or a
// Settings record as often as a number.

#include <cstdint>

class Event;

// Window services performed by the main window on the UI thread (sent, as a rule).
inline constexpr std::uint32_t MSG_SET_CURSOR = 0x8002;
inline constexpr std::uint32_t MSG_CREATE_DIALOG_INDIRECT = 0x8003;
inline constexpr std::uint32_t MSG_CREATE_DIALOG = 0x8004;
inline constexpr std::uint32_t MSG_DESTROY_WINDOW = 0x8005;
inline constexpr std::uint32_t MSG_SET_FOCUS = 0x8006;
inline constexpr std::uint32_t MSG_CLOSE_NOW = 0x8007;
inline constexpr std::uint32_t MSG_SHOW_SPLASH = 0x8008;

// The shell's own messages to the main window (beside the services above).
inline constexpr std::uint32_t MSG_UPDATE_NOW = 0x8020;        // paints the invalid part now (flushAndUpdate from a worker)
inline constexpr std::uint32_t MSG_JOIN_SONG_THREAD = 0x8021;  // joins a song file thread that has finished

// Commands; the main window forwards 0x8009 to 0x801C to dispatchCommand.
inline constexpr std::uint32_t CMD_KEY = 0x8009;
inline constexpr std::uint32_t CMD_CONTROL = 0x800A;
inline constexpr std::uint32_t CMD_MOUSE = 0x800B;
inline constexpr std::uint32_t CMD_FULLSCREEN_ON = 0x800C;
inline constexpr std::uint32_t CMD_FULLSCREEN_OFF = 0x800D;
inline constexpr std::uint32_t CMD_UNUSED_800E = 0x800E;  // accepted, does nothing
inline constexpr std::uint32_t CMD_UNUSED_800F = 0x800F;  // accepted, does nothing
inline constexpr std::uint32_t CMD_QUIT = 0x8010;
inline constexpr std::uint32_t CMD_EDIT_CONFIRM = 0x8011;
inline constexpr std::uint32_t CMD_EDIT_CLOSE = 0x8012;
inline constexpr std::uint32_t CMD_DROP_FILES = 0x8013;
inline constexpr std::uint32_t CMD_SAMPLE_ANALYSED = 0x8014;
inline constexpr std::uint32_t CMD_SONG_LOADED = 0x8015;
inline constexpr std::uint32_t CMD_SONG_SAVED = 0x8016;
inline constexpr std::uint32_t CMD_APPLY_SETTINGS = 0x8017;
inline constexpr std::uint32_t CMD_REDRAW_SONG_VIEW = 0x8018;
inline constexpr std::uint32_t CMD_REDRAW_ALL = 0x8019;
inline constexpr std::uint32_t CMD_UNUSED_801A = 0x801A;  // accepted, does nothing
inline constexpr std::uint32_t CMD_STOP_ALL = 0x801B;
inline constexpr std::uint32_t CMD_CLICK_CONTROL = 0x801C;

inline constexpr std::uint32_t CMD_FIRST = CMD_KEY;
inline constexpr std::uint32_t CMD_LAST = CMD_CLICK_CONTROL;

// Table control ids the dispatcher itself names.
inline constexpr std::uint32_t CONTROL_STOP = 2;
inline constexpr std::uint32_t CONTROL_CONFIG = 24;  // opens the options dialog
inline constexpr std::uint32_t CONTROL_PREVIEW_STOP = 26;  // mStop, the box preview's

// Skin area ids the dispatcher itself names.
inline constexpr std::int32_t AREA_TRACKS = 2;

struct UserCommand {
    std::uint32_t code = 0;
    std::uintptr_t a = 0;
    std::uintptr_t b = 0;
    std::uintptr_t reserved = 0;  // always 0
};

// What every command acts on: the main window, the instance and the start-up
// event that CMD_APPLY_SETTINGS signals. The main window handle is the window
// layer's pointer-wide id; the instance is the program's (unused on this
// platform, kept so that plug-in services can pass it on).
struct CommandTarget {
    std::uintptr_t mainWindow = 0;
    std::uintptr_t instance = 0;
    Event* startupEvent = nullptr;
};

// Packs a position as x in the low 16 bits and y in the high 16 bits, each signed.
[[nodiscard]] constexpr std::uintptr_t packPosition(std::int32_t x, std::int32_t y)
{
    return std::uintptr_t(std::uint16_t(std::int16_t(x))) | (std::uintptr_t(std::uint16_t(std::int16_t(y))) << 16);
}
[[nodiscard]] constexpr std::int32_t positionX(std::uintptr_t packed)
{
    return std::int16_t(std::uint16_t(packed & 0xFFFF));
}
[[nodiscard]] constexpr std::int32_t positionY(std::uintptr_t packed)
{
    return std::int16_t(std::uint16_t((packed >> 16) & 0xFFFF));
}
