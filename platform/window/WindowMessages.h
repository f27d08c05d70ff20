#pragma once
// The numbers of the window layer: message codes, their parameter bits,
// system commands, virtual keys, message-box styles and results, window
// styles. The values are those the desktop's own programs know, so tables
// written against those (the plug-in interface passes virtual keys) hold.
// Codes from MSG_APPLICATION (0x8000) up belong to the application.

#include <cstdint>

namespace ui {

// Messages. first / second: the two pointer-wide parameters.
inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_CREATE = 0x0001;        // second: the creation parameter; result -1 fails creation
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;      // first: the window that lost the focus
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;     // first: the window that gets it
inline constexpr std::uint32_t WM_ENABLE = 0x000A;
inline constexpr std::uint32_t WM_SETTEXT = 0x000C;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;          // first: the exit code
inline constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr std::uint32_t WM_ENDSESSION = 0x0016;     // the session ends (SIGTERM): close without asking
inline constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr std::uint32_t WM_NCPAINT = 0x0085;
inline constexpr std::uint32_t EM_GETSEL = 0x00B0;        // an edit: answers start | end << 16 (byte offsets)
inline constexpr std::uint32_t EM_SETSEL = 0x00B1;        // an edit: selects first to second; 0, -1 all; first -1 none
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;       // first: virtual key; second: key data (below)
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;          // first: the character (Unicode code point)
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;    // first: the control to focus; second: the initial parameter
inline constexpr std::uint32_t WM_COMMAND = 0x0111;       // first: id | notification << 16; second: the control
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;    // first: SC_*
inline constexpr std::uint32_t WM_HSCROLL = 0x0114;       // from a trackbar: first: TB_* | position << 16; second: the control
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;     // first: MK_* flags; second: client x | y << 16
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;    // first: MK_* | delta << 16 (120 a notch); second: screen x | y << 16
inline constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215;  // second: the window that gets the capture
// A modal box opens: the capture holder ends its mouse mode (the default releases the capture).
inline constexpr std::uint32_t WM_CANCELMODE = 0x001F;
inline constexpr std::uint32_t WM_DROPFILES = 0x0233;     // first: the DropHandle
inline constexpr std::uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr std::uint32_t MSG_APPLICATION = 0x8000;  // first code of the application's own

// Mouse key flags (first parameter of the mouse messages).
inline constexpr std::uint32_t MK_LBUTTON = 0x0001;
inline constexpr std::uint32_t MK_RBUTTON = 0x0002;
inline constexpr std::uint32_t MK_SHIFT = 0x0004;
inline constexpr std::uint32_t MK_CONTROL = 0x0008;
inline constexpr std::uint32_t MK_MBUTTON = 0x0010;

// Key data of WM_KEYDOWN / WM_KEYUP: repeat count 1 in bits 0-15, the
// scan code in bits 16-23, bit 30 set when the key was already down (an
// auto-repeat), bit 31 set on release.
inline constexpr std::uint32_t KEY_DATA_REPEAT = 1u << 30;
inline constexpr std::uint32_t KEY_DATA_RELEASE = 1u << 31;

// System commands (first parameter of WM_SYSCOMMAND).
inline constexpr std::uint32_t SC_MINIMIZE = 0xF020;
inline constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr std::uint32_t SC_CLOSE = 0xF060;
inline constexpr std::uint32_t SC_RESTORE = 0xF120;

// Notification of WM_COMMAND from a push button or check box.
inline constexpr std::uint32_t BN_CLICKED = 0;

// Check boxes: BM_SETCHECK first 0 or 1; BM_GETCHECK answers it.
inline constexpr std::uint32_t BM_GETCHECK = 0x00F0;
inline constexpr std::uint32_t BM_SETCHECK = 0x00F1;

// List boxes. Indexes count from 0; LB_ERR (-1) for none or a bad index.
inline constexpr std::uint32_t LB_ADDSTRING = 0x0180;     // second: const char* (UTF-8); answers its index
inline constexpr std::uint32_t LB_DELETESTRING = 0x0182;  // first: index; answers the count left
inline constexpr std::uint32_t LB_RESETCONTENT = 0x0184;
inline constexpr std::uint32_t LB_SETCURSEL = 0x0186;     // first: index, or LB_ERR for none
inline constexpr std::uint32_t LB_GETCURSEL = 0x0188;
inline constexpr std::uint32_t LB_GETTEXT = 0x0189;       // first: index; second: std::string* receiving it
inline constexpr std::uint32_t LB_GETCOUNT = 0x018B;
inline constexpr std::uint32_t LB_GETITEMDATA = 0x0199;   // first: index; answers the item's value
inline constexpr std::uint32_t LB_SETITEMDATA = 0x019A;   // first: index; second: a pointer-wide value
inline constexpr std::intptr_t LB_ERR = -1;
// Combo boxes (a drop-down list): the same as the list box messages.
inline constexpr std::uint32_t CB_ADDSTRING = 0x0143;     // second: const char*; answers its index
inline constexpr std::uint32_t CB_DELETESTRING = 0x0144;  // first: index; answers the count left
inline constexpr std::uint32_t CB_GETCOUNT = 0x0146;
inline constexpr std::uint32_t CB_GETCURSEL = 0x0147;
inline constexpr std::uint32_t CB_GETLBTEXT = 0x0148;     // first: index; second: std::string* receiving it
inline constexpr std::uint32_t CB_RESETCONTENT = 0x014B;
inline constexpr std::uint32_t CB_SETCURSEL = 0x014E;     // first: index, or CB_ERR for none
inline constexpr std::uint32_t CB_GETITEMDATA = 0x0150;
inline constexpr std::uint32_t CB_SETITEMDATA = 0x0151;
inline constexpr std::uint32_t CB_SETITEMHEIGHT = 0x0153;  // first: 0 (the list's rows); second: pixels
inline constexpr std::intptr_t CB_ERR = -1;
inline constexpr std::uint32_t CBN_SELCHANGE = 1;         // WM_COMMAND notification: the user chose another row

// Trackbars: TBM_SETRANGE second: low | high << 16 (each signed 16 bits);
// TBM_SETPOS second: the position; TBM_GETPOS answers it. Their parent gets
// WM_HSCROLL when the user moves it: TB_THUMBTRACK while dragging,
// TB_THUMBPOSITION at the release, TB_LINEUP / TB_LINEDOWN / TB_PAGEUP /
// TB_PAGEDOWN / TB_TOP / TB_BOTTOM for keys and clicks beside the thumb,
// then TB_ENDTRACK.
inline constexpr std::uint32_t TBM_GETPOS = 0x0400;
inline constexpr std::uint32_t TBM_SETPOS = 0x0405;
inline constexpr std::uint32_t TBM_SETRANGE = 0x0406;
inline constexpr std::uint32_t TB_LINEUP = 0;
inline constexpr std::uint32_t TB_LINEDOWN = 1;
inline constexpr std::uint32_t TB_PAGEUP = 2;
inline constexpr std::uint32_t TB_PAGEDOWN = 3;
inline constexpr std::uint32_t TB_THUMBPOSITION = 4;
inline constexpr std::uint32_t TB_THUMBTRACK = 5;
inline constexpr std::uint32_t TB_TOP = 6;
inline constexpr std::uint32_t TB_BOTTOM = 7;
inline constexpr std::uint32_t TB_ENDTRACK = 8;
// Notifications of WM_COMMAND from a list box (the user changed the selection, double-clicked a row).
inline constexpr std::uint32_t LBN_SELCHANGE = 1;
inline constexpr std::uint32_t LBN_DBLCLK = 2;

// Virtual keys.
inline constexpr std::uint32_t VK_BACK = 8;
inline constexpr std::uint32_t VK_TAB = 9;
inline constexpr std::uint32_t VK_RETURN = 13;
inline constexpr std::uint32_t VK_SHIFT = 16;
inline constexpr std::uint32_t VK_CONTROL = 17;
inline constexpr std::uint32_t VK_MENU = 18;  // Alt
inline constexpr std::uint32_t VK_PAUSE = 19;
inline constexpr std::uint32_t VK_CAPITAL = 20;
inline constexpr std::uint32_t VK_ESCAPE = 27;
inline constexpr std::uint32_t VK_SPACE = 32;
inline constexpr std::uint32_t VK_PRIOR = 33;  // Page Up
inline constexpr std::uint32_t VK_NEXT = 34;   // Page Down
inline constexpr std::uint32_t VK_END = 35;
inline constexpr std::uint32_t VK_HOME = 36;
inline constexpr std::uint32_t VK_LEFT = 37;
inline constexpr std::uint32_t VK_UP = 38;
inline constexpr std::uint32_t VK_RIGHT = 39;
inline constexpr std::uint32_t VK_DOWN = 40;
inline constexpr std::uint32_t VK_INSERT = 45;
inline constexpr std::uint32_t VK_DELETE = 46;
// '0'-'9' are 48-57, 'A'-'Z' 65-90.
inline constexpr std::uint32_t VK_NUMPAD0 = 96;  // to VK_NUMPAD0 + 9 = 105
inline constexpr std::uint32_t VK_MULTIPLY = 106;
inline constexpr std::uint32_t VK_ADD = 107;
inline constexpr std::uint32_t VK_SUBTRACT = 109;
inline constexpr std::uint32_t VK_DECIMAL = 110;
inline constexpr std::uint32_t VK_DIVIDE = 111;
inline constexpr std::uint32_t VK_F1 = 112;  // to VK_F1 + 11 = 123 (F12)
inline constexpr std::uint32_t VK_NUMLOCK = 144;
inline constexpr std::uint32_t VK_SCROLL = 145;

// Message-box styles (buttons in the low 4 bits) and results.
inline constexpr std::uint32_t MB_OK = 0x0;
inline constexpr std::uint32_t MB_OKCANCEL = 0x1;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr std::uint32_t MB_YESNO = 0x4;
inline constexpr std::uint32_t MB_TYPEMASK = 0xF;
inline constexpr std::uint32_t MB_ICONERROR = 0x10;        // accepted, drawn like the others
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20;
inline constexpr std::uint32_t MB_ICONWARNING = 0x30;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr std::uint32_t MB_DEFBUTTON2 = 0x100;      // the second button is the default
inline constexpr std::uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr std::int32_t IDOK = 1;
inline constexpr std::int32_t IDCANCEL = 2;
inline constexpr std::int32_t IDYES = 6;
inline constexpr std::int32_t IDNO = 7;

// Window styles (WindowSpec::style).
inline constexpr std::uint32_t WS_MAIN = 0x0001;          // the window the SDL window shows (one at a time)
inline constexpr std::uint32_t WS_POPUP = 0x0002;         // top-level, screen coordinates, above the main window
inline constexpr std::uint32_t WS_CHILD = 0x0004;         // inside its parent, parent client coordinates
inline constexpr std::uint32_t WS_VISIBLE = 0x0008;
inline constexpr std::uint32_t WS_DISABLED = 0x0010;
inline constexpr std::uint32_t WS_TOPMOST = 0x0020;       // a popup kept above other popups
inline constexpr std::uint32_t WS_ACCEPTFILES = 0x0040;   // dropped files reach it as WM_DROPFILES
inline constexpr std::uint32_t WS_BORDER = 0x0080;        // the layer draws a one-pixel frame

// showWindow commands.
inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOWMINIMIZED = 2;
inline constexpr std::int32_t SW_SHOW = 5;
inline constexpr std::int32_t SW_MINIMIZE = 6;
inline constexpr std::int32_t SW_RESTORE = 9;
inline constexpr std::int32_t SW_SHOWDEFAULT = 10;

}  // namespace ui
