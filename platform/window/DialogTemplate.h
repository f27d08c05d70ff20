#pragma once
// The record a modeless dialog is made from, and the dialog procedure.
//
// A template is plain constant data (the program's dialog resources are
// static arrays of it); createDialog copies what it needs, so a template
// built on the stack may go away after the call. Sizes and positions are in
// pixels, control rectangles in the dialog's client coordinates (below the
// caption strip when the dialog has a caption).
//
// Control kinds of this layer: static text, push buttons, check boxes
// (BM_GETCHECK / BM_SETCHECK; a click toggles and sends BN_CLICKED), list
// boxes (LB_* messages, LBN_SELCHANGE / LBN_DBLCLK notifications), combo
// boxes as drop-down lists (CB_* messages, CBN_SELCHANGE), group
// boxes, trackbars (TBM_* messages, WM_HSCROLL to the dialog), pictures
// (setControlPicture) and single-line edits (text through windowText / setWindowText; EM_SETSEL
// (0, -1) selects it all; an edit gets its keys first and hands Enter, Esc
// and Tab on to its dialog, so a subclass can take them).
// The other kinds are named so templates can list them; a control of a kind
// the layer does not draw yet is created as an inert window with its id and
// text.

#include "platform/window/Region.h"
#include "platform/window/WindowMessages.h"  // IDOK, IDCANCEL for control ids

#include <cstdint>
#include <span>
#include <string>

namespace ui {

enum class ControlKind : std::uint8_t {
    staticText,
    pushButton,
    edit,
    listBox,
    comboBox,
    checkBox,
    trackbar,
    groupBox,
    picture,
};

// Control styles.
inline constexpr std::uint32_t CS_DEFAULT_BUTTON = 0x0001;  // Enter presses it (drawn with a ring)
inline constexpr std::uint32_t CS_TABSTOP = 0x0002;         // Tab stops at it (push buttons always do)
inline constexpr std::uint32_t CS_DISABLED = 0x0004;
inline constexpr std::uint32_t CS_HIDDEN = 0x0008;
inline constexpr std::uint32_t CS_TEXT_CENTRE = 0x0010;     // static text centred
inline constexpr std::uint32_t CS_TEXT_RIGHT = 0x0020;      // static text right-aligned
inline constexpr std::uint32_t CS_AUTOSCROLL = 0x0040;      // edit: scrolls horizontally
inline constexpr std::uint32_t CS_TOOLTIP = 0x0080;         // trackbar: shows its position above the thumb while dragged
inline constexpr std::uint32_t CS_TICKS = 0x0100;           // trackbar: a tick above the channel at every position
inline constexpr std::uint32_t CS_SCROLLBAR = 0x0200;       // list box, combo box's list: the scroll bar shows even
                                                            // when every row fits (greyed)

// A trackbar with CS_TOOLTIP asks its dialog for the tip's text whenever it
// shows or moves the tip: WM_NOTIFY with first = the control's id and
// second = a TooltipText* whose text holds the position as a number; the
// dialog may put other text in its place.
inline constexpr std::uint32_t WM_NOTIFY = 0x004E;
struct TooltipText {
    std::int32_t id = 0;
    std::string text;
};

struct DialogControl {
    ControlKind kind = ControlKind::staticText;
    std::int32_t id = 0;         // WM_COMMAND's id; IDOK and IDCANCEL as usual
    const char* text = nullptr;  // UTF-8; null is empty
    Rect rect;                   // dialog client coordinates
    std::uint32_t style = 0;     // CS_*
};

// Dialog styles.
inline constexpr std::uint32_t DS_CAPTION = 0x0001;  // a caption strip with the title on top
inline constexpr std::uint32_t DS_BORDER = 0x0002;   // a one-pixel frame
inline constexpr std::uint32_t DS_CENTRE = 0x0004;   // centred on the owner, position ignored
inline constexpr std::uint32_t DS_CHILD = 0x0008;    // a child of the owner (clipped to it) instead of a popup
inline constexpr std::uint32_t DS_VISIBLE = 0x0010;  // shown at once

struct DialogTemplate {
    const char* caption = nullptr;          // UTF-8 title
    Rect rect;                              // position in the owner's client coordinates and outer size
    std::uint32_t style = DS_CAPTION | DS_BORDER | DS_VISIBLE;
    std::span<const DialogControl> controls;
    const char* fontFace = nullptr;         // null: "MS Sans Serif"
    std::int32_t fontHeight = -11;          // a font request height (Font.h)
};

}  // namespace ui
