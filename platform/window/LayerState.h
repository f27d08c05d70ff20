#pragma once
// Inside the window layer (not part of its interface): the window records,
// the queues and the SDL window, shared by the layer's source files.
//
// Locking: `mutex` guards the window map (existence, rectangles, invalid
// regions), the posted and sent queues and the flags other threads touch.
// The UI thread alone changes the map and the z-order lists; it reads them
// without the lock, other threads only under it. No window procedure is
// called with the lock held.

#include "platform/window/Font.h"
#include "platform/window/WindowLayer.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace ui::detail {

// Messages the layer sends to its own windows.
inline constexpr std::uint32_t LM_MESSAGE_BOX = 0x7F01;  // first: MessageBoxRequest*; result: the answer
inline constexpr std::uint32_t LM_PRESSED = 0x7F02;      // a push button was pressed by the keyboard
inline constexpr std::uint32_t LM_DIALOG_BOX = 0x7F03;   // first: DialogBoxRequest*; result: the answer

struct DialogState;

// A control window of a dialog.
struct ControlState {
    ControlKind kind = ControlKind::staticText;
    std::int32_t id = 0;
    std::uint32_t style = 0;
    bool pressed = false;   // a push button held down
    bool tracking = false;  // the mouse went down on it
    std::size_t caret = 0;  // an edit: byte offset of the caret in the text
    std::size_t anchor = 0; // an edit: the other end of the selection (== caret: none)
    bool selecting = false; // an edit: the mouse is dragging a selection
    std::int32_t scroll = 0;  // an edit: pixels scrolled to keep the caret in view
    Surface picture;          // a picture control's picture
    bool checked = false;     // a check box
    struct Item {
        std::string text;
        MessageParam data = 0;
    };
    std::vector<Item> items;  // a list box's rows
    std::int32_t selected = -1;
    std::int32_t top = 0;     // first row shown
    std::int32_t thumbGrab = -1;  // a list's scroll thumb dragged: the press's offset within it
    std::int32_t itemHeight = 0;  // a combo box's list rows (0: from the font)
    std::int32_t listTop = 0;     // a combo box's open list: first row shown
    std::uint32_t lastClickTick = 0;
    std::int32_t lastClickRow = -1;
    WindowHandle dropped = WindowHandle::none;  // a combo box's open list
    std::int32_t low = 0;     // a trackbar's range and position
    std::int32_t high = 100;
    std::int32_t position = 0;
    WindowHandle tip = WindowHandle::none;  // a trackbar's position tip while dragged
};

struct WindowRecord {
    WindowHandle handle = WindowHandle::none;
    std::uint32_t style = 0;
    WindowProc proc = nullptr;
    void* data = nullptr;
    std::string text;
    Rect rect;                                  // screen (top-level) or parent client (child) coordinates
    WindowHandle parent = WindowHandle::none;   // parent of a child, owner of a popup
    std::vector<WindowHandle> children;         // z-order, bottom first
    bool visible = false;
    bool enabled = true;
    bool minimized = false;
    bool destroying = false;
    Surface surface;                            // the window's picture
    Region invalid;                             // client coordinates
    bool erase = false;
    std::unique_ptr<DialogState> dialog;        // a dialog window
    std::unique_ptr<ControlState> control;      // a dialog's control
};

struct DialogState {
    DialogProc proc = nullptr;
    std::shared_ptr<const Font> font;  // the template's, or one the program gives (setDialogFont)
    bool hasCaption = false;
    std::intptr_t result = 0;  // a modal dialog's answer (a message box's button)
    bool ended = false;        // endDialog was called (a modal loop then ends)
};

struct SentMessage {
    WindowHandle window;
    std::uint32_t code;
    MessageParam first;
    MessageParam second;
    MessageResult result = 0;
    bool done = false;
};

struct DropState {
    std::vector<std::string> names;
    Point point;         // client coordinates of the target
    bool inside = false;
};

struct CursorRecord {
    SDL_Cursor* cursor = nullptr;  // null where the video driver has none
    bool system = false;
};

struct LayerState {
    std::mutex mutex;
    std::condition_variable sentDone;
    bool running = false;
    std::thread::id uiThread;

    std::uintptr_t nextId = 1;
    std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> windows;
    std::vector<WindowHandle> topLevel;  // the main window first, then popups bottom to top
    WindowHandle main = WindowHandle::none;
    WindowHandle focus = WindowHandle::none;
    WindowHandle capture = WindowHandle::none;
    WindowHandle messageWindow = WindowHandle::none;  // hidden, serves LM_MESSAGE_BOX
    std::vector<WindowHandle> modal;                  // open modal boxes, innermost last
    bool cancelModal = false;                         // cancelModalRequests: answer every modal request at once

    std::deque<Message> posted;
    std::deque<SentMessage*> sent;
    bool quit = false;
    std::int32_t quitCode = 0;
    bool paintAdded = false;
    bool wakePending = false;
    std::uint32_t wakeEvent = 0;

    // The SDL window and what it shows.
    SDL_Window* window = nullptr;
    Point frameOrigin;     // screen position of the SDL window's client (0, 0)
    Surface frame;         // the composed picture, SDL window size in logical pixels
    bool fullscreen = false;
    bool windowShown = false;
    std::vector<std::uint32_t> icon;  // 0xAARRGGBB, kept for an SDL window made later
    Size iconSize;

    // Input state.
    Point mouse;           // last mouse position, frame coordinates
    bool mouseInside = false;
    std::uint32_t buttons = 0;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
    std::uint16_t mods = 0;     // SDL key modifiers of the last key event
    std::vector<std::uint32_t> keysDown;
    std::uintptr_t nextDropId = 1;
    std::map<std::uintptr_t, DropState> drops;
    std::unique_ptr<DropState> pendingDrop;  // between drop begin and complete

    std::uintptr_t nextCursorId = 1;
    std::map<std::uintptr_t, CursorRecord> cursors;
    std::map<int, CursorHandle> systemCursors;
    CursorHandle cursor = CursorHandle::none;
    bool cursorShown = true;

    MessageBoxResponder* responder = nullptr;
};

LayerState& state();

// Lookups (UI thread, or under the lock); null for a stale handle.
WindowRecord* find(WindowHandle window);
[[nodiscard]] inline std::uintptr_t idOf(WindowHandle h) { return static_cast<std::uintptr_t>(h); }

// Screen position of a window's client (0, 0).
Point clientOrigin(const WindowRecord& w);
// The part of the frame a window shows (clipped by its parents), frame coordinates.
Rect visibleFrameRect(const WindowRecord& w);
bool isDescendant(WindowHandle window, WindowHandle ancestor);  // or the same window
WindowHandle topLevelOf(WindowHandle window);

// Screen.cpp: the SDL window, composing and presenting.
bool openScreen();
void closeScreen();
void updateScreenGeometry();            // after top-level windows changed
void presentFrameRect(const Rect& frameRect);  // composes and shows a part of the frame
void presentFrameRects(std::span<const Rect> frameRects);
void presentAll();
Point frameFromWindowPixels(std::int32_t x, std::int32_t y);  // SDL window pixels -> frame
Rect windowPixelsFromFrame(const Rect& frameRect);            // frame -> SDL window pixels

// MessageQueue.cpp
void pumpEvents();                      // SDL events -> posted messages (UI thread)
// SIGTERM and the X error handlers (SessionGuard.cpp): installed when the
// layer starts, removed when it stops; takeSessionEnd reports (once) that
// the end of the session was asked for.
void installSessionGuards();
void removeSessionGuards();
[[nodiscard]] bool takeSessionEnd();
void handleSdlEvent(const SDL_Event& event);
void serveSent();                       // runs sent messages (UI thread)
void wake();
MessageResult callProc(WindowHandle window, std::uint32_t code, MessageParam first, MessageParam second);

// Dialog.cpp
MessageResult dialogWindowProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second);
MessageResult controlWindowProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second);
// Dialog keys (Tab, Enter, Esc, Space): true when the dialog took the key.
// An edit control gets its keys first and hands these on itself (fromControl).
bool dialogKey(WindowHandle target, std::uint32_t virtualKey, bool fromControl = false);
const Font* dialogFont(WindowHandle control);

// Trackbar.cpp
MessageResult trackbarProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second);

// ListBox.cpp
MessageResult listBoxProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second);

// ComboBox.cpp
MessageResult comboBoxProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second);

// EditControl.cpp
MessageResult editControlProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second);

// ModalDialog.cpp
struct DialogBoxRequest {
    const DialogTemplate* dialogTemplate = nullptr;
    WindowHandle owner = WindowHandle::none;
    DialogProc proc = nullptr;
    MessageParam initParam = 0;
};
std::intptr_t runDialogBox(const DialogBoxRequest& request);
// The modal loop around an open dialog: shows and raises it, gives it the
// input until it is ended, destroys it and gives the focus back. The
// answer is the dialog's result; `quitAnswer` when a quit ended the loop
// (posted again for the outer loop); `cancelAnswer` when the dialog went
// away unended or modal requests are being cancelled.
std::intptr_t runModalLoop(WindowHandle dialog, WindowHandle previousFocus, std::intptr_t quitAnswer,
                           std::intptr_t cancelAnswer);
[[nodiscard]] bool modalRequestsCancelled();

// MessageBox.cpp
MessageResult messageWindowProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second);
std::int32_t runMessageBox(const MessageBoxRequest& request);

// Cursors.cpp
void releaseCursors();

}  // namespace ui::detail
