#pragma once
// The window layer: one SDL window on the desktop, and inside it the
// windows of this layer (the main window, and dialogs, message boxes, the
// edit box, the splash drawn over it), each with a handle, a window
// procedure, a place in the z-order, focus, capture and modality.
//
// Threads. startWindowLayer makes the calling thread the UI thread. Windows
// are created, destroyed, focused and painted on the UI thread; their
// procedures run only there. postMessage, sendMessage, invalidate*,
// messageBox and isWindow may be called from any thread: a post from a
// worker wakes the UI thread's wait, a send from a worker blocks until the
// UI thread has served it, and every wait of the UI thread inside the layer
// (getMessage, modal message boxes, waitServingMessages) serves sent
// messages, so a worker that sends while the UI thread waits cannot
// deadlock. A send to a window that goes away, or after stopWindowLayer,
// returns 0.
//
// Handles are pointer-wide ids that are never reused; a stale handle is
// harmless (every call with one fails or returns 0).
//
// Pictures: every window has its own Surface (its picture, client
// coordinates). The layer composes the main window's picture and the other
// windows over it in z-order and presents the result; a paint touches only
// the invalid part. The main window's picture is what its painter copied
// there (the shell draws into a back buffer it owns and copies the paint
// rectangle, as a plain copy).
//
// Coordinates: "screen" coordinates are desktop pixels; the main window's
// client (0, 0) is at its window position. In fullscreen the picture is
// scaled to the display and mouse positions are mapped back, so the client
// keeps its size (800 x 600) and coordinates.

#include "platform/window/DialogTemplate.h"
#include "platform/window/Region.h"
#include "platform/window/Surface.h"
#include "platform/window/WindowMessages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class Font;

enum class WindowHandle : std::uintptr_t { none = 0 };
enum class CursorHandle : std::uintptr_t { none = 0 };
enum class DropHandle : std::uintptr_t { none = 0 };

using MessageParam = std::uintptr_t;
using MessageResult = std::intptr_t;
using WindowProc = MessageResult (*)(WindowHandle window, std::uint32_t message, MessageParam first,
                                     MessageParam second);
// A dialog procedure answers nonzero when it handled the message (for
// WM_INITDIALOG: nonzero lets the layer focus the first tab stop).
using DialogProc = MessageResult (*)(WindowHandle dialog, std::uint32_t message, MessageParam first,
                                     MessageParam second);

[[nodiscard]] constexpr MessageParam toParam(WindowHandle h) { return static_cast<MessageParam>(h); }
[[nodiscard]] constexpr WindowHandle windowFromParam(MessageParam p) { return static_cast<WindowHandle>(p); }
// Positions in a parameter: x in bits 0-15, y in bits 16-31, each signed.
[[nodiscard]] constexpr MessageParam packPoint(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint32_t>(x) & 0xFFFFu) | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16);
}
[[nodiscard]] constexpr Point unpackPoint(MessageParam p) {
    return {static_cast<std::int16_t>(p & 0xFFFFu), static_cast<std::int16_t>((p >> 16) & 0xFFFFu)};
}

// --- Start and end (UI thread) ---
// SDL video and the fonts; false when SDL video cannot start.
[[nodiscard]] bool startWindowLayer();
// Destroys every window (each gets WM_DESTROY), answers pending sends with 0, ends SDL video.
void stopWindowLayer();
[[nodiscard]] bool isUiThread();

// --- Windows (UI thread unless noted) ---
struct WindowSpec {
    const char* title = nullptr;
    std::uint32_t style = WS_VISIBLE;     // WS_*
    Rect rect;                            // screen (WS_MAIN, WS_POPUP) or parent client (WS_CHILD) coordinates
    WindowHandle parent = WindowHandle::none;  // owner of a popup, parent of a child
    WindowProc proc = nullptr;            // null: defaultWindowProc
    void* createParam = nullptr;          // WM_CREATE's second parameter
};
// Runs WM_CREATE before it returns; none when the procedure answered -1.
[[nodiscard]] WindowHandle createWindow(const WindowSpec& spec);
// WM_DESTROY to the window, then to its children and owned popups; false for a stale handle.
bool destroyWindow(WindowHandle window);
[[nodiscard]] bool isWindow(WindowHandle window);  // any thread
[[nodiscard]] WindowHandle mainWindow();           // the WS_MAIN window, or none
[[nodiscard]] WindowHandle windowParent(WindowHandle window);
bool showWindow(WindowHandle window, std::int32_t command);  // SW_*
[[nodiscard]] bool isWindowVisible(WindowHandle window);
bool enableWindow(WindowHandle window, bool enable);
[[nodiscard]] bool isWindowEnabled(WindowHandle window);
bool setWindowData(WindowHandle window, void* data);    // the procedure's own pointer
// Replaces the window's procedure (a subclass calls the one returned for
// what it does not handle itself); null for a stale window or a null proc.
WindowProc setWindowProc(WindowHandle window, WindowProc proc);
[[nodiscard]] void* windowData(WindowHandle window);
bool setWindowText(WindowHandle window, const char* text);
[[nodiscard]] std::string windowText(WindowHandle window);
// Outer rectangle in screen coordinates; client rectangle from (0, 0).
[[nodiscard]] bool windowRect(WindowHandle window, Rect* rect);
[[nodiscard]] bool clientRect(WindowHandle window, Rect* rect);
// Moves and sizes (screen or parent coordinates as in WindowSpec); the main
// window moves the SDL window. The picture keeps its content where it still fits.
bool moveWindow(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
[[nodiscard]] Point clientToScreen(WindowHandle window, Point p);
[[nodiscard]] Point screenToClient(WindowHandle window, Point p);
// Z-order: later siblings lie on top; this raises a window among its siblings.
bool bringWindowToTop(WindowHandle window);
// The topmost visible window under a screen point (children before parents).
[[nodiscard]] WindowHandle windowFromPoint(Point screen);
// Keyboard focus; returns the window that had it (none for a stale handle).
WindowHandle setFocus(WindowHandle window);
[[nodiscard]] WindowHandle focusWindow();
// The default answers: SC_CLOSE sends WM_CLOSE, WM_CLOSE destroys,
// SC_MINIMIZE / SC_RESTORE minimise and restore, WM_PAINT validates,
// WM_ERASEBKGND clears the update area to black (result 1), WM_DROPFILES
// finishes the drop; everything else 0.
MessageResult defaultWindowProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second);

// --- Messages ---
struct Message {
    WindowHandle window = WindowHandle::none;  // none: a message to the thread (WM_QUIT)
    std::uint32_t code = WM_NULL;
    MessageParam first = 0;
    MessageParam second = 0;
};
// UI thread. Waits for the next message (serving sent messages meanwhile):
// posted messages and input in order, then WM_QUIT, then WM_PAINT of a
// window with an invalid part. False for WM_QUIT (message->first: the code).
[[nodiscard]] bool getMessage(Message* message);
// The same without waiting; false when nothing is there.
[[nodiscard]] bool peekMessage(Message* message, bool remove);
// Adds WM_CHAR for the keys that produce a character without text input (Enter, Esc, Tab, Backspace).
void translateMessage(const Message& message);
// Calls the window's procedure (dialog keys first go to the dialog); 0 for a stale window.
MessageResult dispatchMessage(const Message& message);
// Any thread. False for a stale window or after stopWindowLayer. A post to none goes to the UI thread's queue.
bool postMessage(WindowHandle window, std::uint32_t code, MessageParam first, MessageParam second);
// Any thread. On the UI thread the procedure runs at once; elsewhere the
// call waits until the UI thread has run it. Result 0 for a stale window.
MessageResult sendMessage(WindowHandle window, std::uint32_t code, MessageParam first, MessageParam second);
void postQuitMessage(std::int32_t exitCode);  // any thread
// UI thread: waits until done() holds or the time runs out, serving sent
// messages (posted ones stay queued). done is asked after every served
// message, after wakeUiThread and at least every 10 ms. True when done.
[[nodiscard]] bool waitServingMessages(const std::function<bool()>& done, std::uint32_t timeoutMs = UINT32_MAX);
void wakeUiThread();  // any thread
// A paint request was added since the UI thread last looked (this call,
// getMessage and peekMessage look, and clear it).
[[nodiscard]] bool paintAddedSinceLastLook();

// --- Paint ---
// Any thread. Adds to the window's invalid region (null: the whole client);
// paints are coalesced into one WM_PAINT. erase asks for WM_ERASEBKGND first.
bool invalidateRect(WindowHandle window, const Rect* rect, bool erase);
bool invalidateRegion(WindowHandle window, const Region& region, bool erase);
bool validateRect(WindowHandle window, const Rect* rect);
// A copy of the invalid region (client coordinates); false for a stale window.
[[nodiscard]] bool updateRegion(WindowHandle window, Region* region);
struct PaintInfo {
    Surface* surface = nullptr;  // the window's picture, clipped to region while painting
    Region region;               // what is being painted
    Rect rect;                   // its bounding box
};
// UI thread. beginPaint validates; endPaint presents what was painted.
[[nodiscard]] bool beginPaint(WindowHandle window, PaintInfo* paint);
void endPaint(WindowHandle window, const PaintInfo& paint);
// Paints now when the window has an invalid part.
bool updateWindow(WindowHandle window);
// The window's picture for drawing outside a paint; presentRect shows a part of it.
[[nodiscard]] Surface* windowSurface(WindowHandle window);
bool presentRect(WindowHandle window, const Rect& rect);

// --- Keyboard and mouse state (UI thread) ---
// Whether the key is down as of the key message being handled (key messages
// update it when they are dispatched, so the state follows the order of input).
[[nodiscard]] bool isKeyDown(std::uint32_t virtualKey);  // VK_SHIFT, VK_CONTROL and the others
[[nodiscard]] Point cursorPos();                         // screen coordinates
// Where the pointer is on the screen now, not where the last event saw it
// relative to a window that may have moved since (on the dummy driver: cursorPos).
[[nodiscard]] Point globalCursorPos();
[[nodiscard]] std::uint32_t doubleClickTime();           // milliseconds
[[nodiscard]] std::uint32_t tickCount();                 // milliseconds since start
// Mouse messages go to the capture window wherever the mouse is. Returns the previous one.
// A modal box that opens takes the mouse: the holder gets WM_CANCELMODE and loses the capture.
WindowHandle setCapture(WindowHandle window);
bool releaseCapture();
[[nodiscard]] WindowHandle captureWindow();
// Holds the cursor inside a screen rectangle (within the main window and the
// display); false when none of it is on the display. Null frees it.
bool clipCursor(const Rect* screen);
// Moves the cursor to a screen point (within the main window); a point off
// the display puts it on the display's nearest edge, where cursorPos then is.
bool setCursorPos(Point screen);

// --- Cursors (UI thread) ---
enum class SystemCursor : std::uint8_t { arrow, sizeAll, sizeWE, sizeNS, sizeNWSE, sizeNESW, hand, no, ibeam, wait };
[[nodiscard]] CursorHandle systemCursor(SystemCursor kind);
// A cursor from width x height pixels 0xAARRGGBB (alpha 0 transparent) with
// its hot spot; made once and kept until destroyCursor or stopWindowLayer.
[[nodiscard]] CursorHandle createCursor(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                        std::int32_t hotX, std::int32_t hotY);
void destroyCursor(CursorHandle cursor);
// Shows the cursor (none hides it); returns the previous one.
CursorHandle setCursor(CursorHandle cursor);
[[nodiscard]] CursorHandle currentCursor();

// --- Dropped files: WM_DROPFILES carries a DropHandle (UI thread) ---
[[nodiscard]] std::uint32_t dropFileCount(DropHandle drop);
[[nodiscard]] bool dropFileName(DropHandle drop, std::uint32_t index, std::string* name);
// The drop point in the target's client coordinates; true when inside its client area.
[[nodiscard]] bool dropPoint(DropHandle drop, Point* point);
void finishDrop(DropHandle drop);  // frees it; later calls with it fail

// --- The desktop and the SDL window (UI thread) ---
[[nodiscard]] Size desktopSize();
bool minimizeWindow(WindowHandle window);  // the main window minimises the SDL window
bool restoreWindow(WindowHandle window);
[[nodiscard]] bool isMinimized(WindowHandle window);
// Desktop fullscreen with the client scaled to the display; false when the display refuses.
[[nodiscard]] bool setFullscreen(bool on);
[[nodiscard]] bool isFullscreen();
// Opens the address in the desktop's browser (no shell sees it).
[[nodiscard]] bool openUrl(const char* url);
// Tests catch the addresses openUrl gets instead of opening them; null opens them.
using UrlOpener = bool (*)(const char* url);
void setUrlOpener(UrlOpener opener);
// The SDL window's icon from width x height pixels 0xAARRGGBB.
bool setAppIcon(const std::uint32_t* pixels, std::int32_t width, std::int32_t height);

// --- Message boxes (any thread; shown on the UI thread, modal) ---
struct MessageBoxRequest {
    WindowHandle owner = WindowHandle::none;
    std::string caption;
    std::string text;
    std::uint32_t style = MB_OK;
};
// Tests install one to answer boxes; it runs on the UI thread.
class MessageBoxResponder {
public:
    virtual ~MessageBoxResponder() = default;
    // IDOK, IDCANCEL, IDYES or IDNO; 0 shows the box as usual.
    virtual std::int32_t answer(const MessageBoxRequest& request) = 0;
};
void setMessageBoxResponder(MessageBoxResponder* responder);  // null: none
[[nodiscard]] MessageBoxResponder* messageBoxResponder();
// Text wrapped under a caption strip, buttons by MB_* with the default ring
// (Enter) and the cancel button (Esc; OK alone for MB_OK, No for MB_YESNO).
// The owner (and the rest of the program's windows) get no input meanwhile.
// 0 when the layer is not running.
std::int32_t messageBox(WindowHandle owner, const char* text, const char* caption, std::uint32_t style);

// --- Modal dialogs (any thread; shown on the UI thread) ---
// Creates the dialog as createDialog does (shown, whatever the template
// says) and runs a nested loop on the UI thread until its procedure calls
// endDialog; the loop keeps painting and serving sent and posted messages,
// and input reaches only the innermost modal window. From a worker the
// request goes to the UI thread and the worker waits for the answer. The
// answer is endDialog's result; IDCANCEL when the dialog could not be made,
// went away without endDialog, a quit ended the loop (the quit is posted
// again for the outer loop) or modal requests are being cancelled.
// 0 when the layer is not running.
std::intptr_t dialogBox(const DialogTemplate& dialogTemplate, WindowHandle owner, DialogProc proc,
                        MessageParam initParam);
// UI thread: ends a dialogBox's loop with result (also from WM_INITDIALOG);
// false for a window that is not a dialog. A modeless dialog is not ended by it.
bool endDialog(WindowHandle dialog, std::intptr_t result);
// From now until stopWindowLayer every modal request, waiting or new, from
// any thread, is answered at once with its cancel answer (IDCANCEL; for a
// message box what Esc answers) and shows nothing; open modal loops end so.
// For the program's exit, before it waits for its worker threads.
void cancelModalRequests();

// --- Modeless dialogs (UI thread) ---
// Creates the dialog and its controls, calls proc with WM_INITDIALOG
// (second: initParam); afterwards WM_COMMAND for button clicks, Enter (the
// default button's id, else IDOK) and Esc (IDCANCEL). Tab moves the focus
// among the tab stops. The dialog is a popup owned by owner (a child with DS_CHILD).
[[nodiscard]] WindowHandle createDialog(const DialogTemplate& dialogTemplate, WindowHandle owner, DialogProc proc,
                                        MessageParam initParam);
// Adds a control to a dialog made by createDialog, as a template's control
// would be (rectangle in the dialog's client coordinates); none for a stale dialog.
[[nodiscard]] WindowHandle createDialogControl(WindowHandle dialog, const DialogControl& control);
[[nodiscard]] WindowHandle dialogItem(WindowHandle dialog, std::int32_t id);
// The font the dialog and its controls draw with from now on, in place of
// the template's (controls made afterwards sit below a caption strip of its
// height). False for a stale dialog or a null font.
bool setDialogFont(WindowHandle dialog, std::shared_ptr<const Font> font);
[[nodiscard]] std::int32_t dialogItemId(WindowHandle control);
// The picture a ControlKind::picture control shows (copied; drawn at its
// top-left corner, clipped to the control). False for another kind or a stale handle.
bool setControlPicture(WindowHandle control, const Surface& picture);

}  // namespace ui
