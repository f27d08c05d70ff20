#pragma once
// The options dialog's layout and the pure parts of its behaviour: the 20
// controls (their id is their place in the layout), the mapping between the
// mix-buffer trackbar's positions and milliseconds, and the moves of the
// plug-in dialog on the display list. The procedures themselves are
// Options::dialogProc and Options::pluginDialogProc (OptionsDialog.cpp).
//
// Constant data and functions over their arguments; any thread.

#include "platform/window/DialogTemplate.h"
#include "shell/dialogs/SettingsFile.h"

#include <cstdint>
#include <span>

inline constexpr std::int32_t OPTION_DEVICE_LIST = 0;
inline constexpr std::int32_t OPTION_SAVE = 1;
inline constexpr std::int32_t OPTION_CANCEL = 2;
inline constexpr std::int32_t OPTION_SKIN = 3;
inline constexpr std::int32_t OPTION_MIX_BUFFER = 4;
inline constexpr std::int32_t OPTION_FASTER_NAVIGATION = 7;
inline constexpr std::int32_t OPTION_PLAY_FOLLOW = 9;
inline constexpr std::int32_t OPTION_PLUGINS = 11;
inline constexpr std::int32_t OPTION_SAVE_SMALLER_FILES = 12;
inline constexpr std::int32_t OPTION_SYSTEM_LIST = 15;
inline constexpr std::int32_t OPTION_CODEC_LIST = 17;
inline constexpr std::int32_t OPTION_BITRATE_LIST = 19;
inline constexpr std::int32_t OPTION_CONTROL_COUNT = 20;

// The dialog's outer size. The caption strip lies inside the window here,
// so the height is the 240-pixel client area's need plus the strip.
inline constexpr std::int32_t OPTIONS_DIALOG_WIDTH = 320;
inline constexpr std::int32_t OPTIONS_DIALOG_HEIGHT = 262;

// Trackbar positions 1 to 6 stand for 50 to 300 ms.
inline constexpr std::int32_t MIX_BUFFER_POSITIONS = 6;
inline constexpr std::int32_t MIX_BUFFER_STEP_MS = 50;

// The controls in id order, rectangles in the dialog's client coordinates.
// Texts are filled from the string table at run time (null here).
[[nodiscard]] std::span<const ui::DialogControl> optionsLayout();
// The string id of a control's text; 0 for none.
[[nodiscard]] std::uint32_t optionsControlText(std::int32_t id);

// The position that shows `ms`: 50 to 300 in steps of 50, anything else 4 (200 ms).
[[nodiscard]] std::int32_t mixBufferPosition(std::int32_t ms);
// The length a position stands for; positions outside 1 to 6 give 200 ms.
[[nodiscard]] std::int32_t mixBufferMsOfPosition(std::int32_t position);

// Moves on the display list (visible entries flag 0 in picker order, hidden
// ones PLUGIN_LIST_HIDDEN); names are found ignoring case. False, with the
// list unchanged, when the name is not there or the move is not possible.
// Hide flags the entry hidden.
[[nodiscard]] bool pluginListHide(PluginNameList& list, const char* name);
// Show clears the flag and moves the entry to the front of the list.
[[nodiscard]] bool pluginListShow(PluginNameList& list, const char* name);
// Swaps the entry with the one before (step -1) or after (+1) it in the
// whole list, hidden entries included.
[[nodiscard]] bool pluginListMove(PluginNameList& list, const char* name, int step);
