/*
 * Starts the interface, players, trays, plug-in system and track interface when the main window is
 * created, then turns window messages into commands and pictures. onMessage sends command numbers
 * straight to dispatchCommand, system commands to handleSystemCommand, and what its switch does
 * not know to handleMouse, which gets an event code from the mouse tracker and dispatches
 * CMD_MOUSE. paint draws into the back buffer under the skin's lock and then copies the paint
 * rectangle to the screen; it shows nothing until onCreate has made that buffer. onDestroy drops
 * the buffer and asks the message loop to quit.
 */
#include "shell/MainWindow.h"

#include "core/Thread.h"
#include "engine/BoxPreview.h"
#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "shell/Application.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/dialogs/DialogRecord.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/commands/MouseTracker.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/controls/UiRefreshTimer.h"

namespace {

// The result is false whatever the user answers, so onCreate can show the message and fail in one
// return statement.
bool failed(std::uint32_t textId)
{
    (void)showAlert(STR_ALERT_CAPTION, textId, ui::MB_OK);
    return false;
}

bool createPlayersStep()
{
    traceStep("createPlayers");
    // On this path the user sees two boxes in a row: the device message here, then the player
    // engine message from onCreate.
    if (traceFailStep("createPlayers")) {
        // What a player that cannot open its device reports first.
        (void)showAlert(STR_ALERT_CAPTION, STR_AUDIO_DEVICE_FAILED, ui::MB_OK);
        return false;
    }
    return createPlayers();
}

bool setupPluginSystem()
{
    traceStep("setupPluginSystem");
    if (traceFailStep("setupPluginSystem"))
        return false;
    // The box preview's source and player first: they live as long as the plug-in system.
    if (!createBoxPreview())
        return false;
    PluginSetup setup;
    setup.hooks = &shellPluginHooks();
    setup.majors = builtinMajorPlugins();
    setup.effects = builtinEffectList();
    // The preview was created first, so a failed set-up has to take it down again here; onCreate
    // does not undo earlier steps. setup is moved from and must not be read after this call.
    if (!pluginSystem().setUp(std::move(setup))) {
        deleteBoxPreview();
        return false;
    }
    setUpEnvelopePanel();
    return true;
}

}  // namespace

// Covers a window that goes away before its first paint, which is where the splash is otherwise
// hidden.
MainWindow::~MainWindow() { splash.hide(); }

bool MainWindow::onCreate(ui::WindowHandle window)
{
    traceStep("MainWindow::onCreate");
    if (MouseTracker* tracker = mouseTracker())
        tracker->reset();
    ui::Rect client;
    // Without a client rectangle the skin's own size is used, so the buffer still gets the size
    // the picture is drawn for.
    if (!ui::clientRect(window, &client))
        client = ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT};
    // Buffer and client area share one coordinate system with its origin at 0, 0; paint relies on
    // this when it copies a rectangle to the same place.
    buffer = std::make_unique<ui::Surface>(client.width(), client.height());
    SkinUi* skin = skinUi();
    if (skin == nullptr || !skin->init())
        return failed(STR_INIT_USER_INTERFACE_FAILED);
    if (!createPlayersStep())
        return failed(STR_INIT_PLAYER_ENGINE_FAILED);
    initTrays();
    if (!setupPluginSystem())
        return failed(STR_INIT_PLUGIN_SYSTEM_FAILED);
    if (!initTrackInterface())
        return failed(STR_INIT_TRACK_INTERFACE_FAILED);
    updateRegion.clear();
    updateRegionMade = true;
    skin->setDialogFonts(ui::toParam(window));
    if (DirtyRegions* regions = dirtyRegions())
        regions->setWindow(ui::toParam(window));
    (void)startUiRefreshTimer();
    return true;
}

void MainWindow::onDestroy()
{
    traceStep("MainWindow::onDestroy");
    updateRegion.clear();
    updateRegionMade = false;
    buffer.reset();
    // Window 0 takes back the handle given in onCreate, so the regions object does not keep one
    // for a destroyed window.
    if (DirtyRegions* regions = dirtyRegions())
        regions->setWindow(0);
    ui::postQuitMessage(0);
}

void MainWindow::paint()
{
    ui::PaintInfo info;
    if (!ui::beginPaint(handle, &info))
        return;
    SkinUi* skin = skinUi();
    // Paint requests can arrive while creation is still under way, so the buffer and a ready skin
    // are both checked before drawing.
    if (buffer && skin != nullptr && skin->isReady() && info.surface != nullptr && !info.region.isEmpty()) {
        updateRegion = info.region;
        {
            // The lock covers only the drawing into the buffer. The copy to the screen comes after
            // its release, so other threads that need the lock do not wait for it.
            CriticalSectionLock guard(skin->lock);
            skin->paint(*buffer, updateRegion, info.rect);
        }
        info.surface->blit(info.rect.left, info.rect.top, *buffer, info.rect);
        ui::endPaint(handle, info);
        traceStep("MainWindow::painted");
        return;
    }
    // Once beginPaint has succeeded, endPaint must follow on both ways out, even when nothing was
    // drawn.
    ui::endPaint(handle, info);
}

bool MainWindow::handleSystemCommand(ui::MessageParam command, ui::MessageParam second, ui::MessageResult* result)
{
    // The low four bits of a system command belong to the system and must be masked off before
    // comparing: 0xF032 counts as 0xF030.
    switch (command & 0xFFF0u) {
    case ui::SC_MAXIMIZE:
        // Both requests are posted, so they are handled after this call and in this order. By the
        // time the maximize request comes back the window has been restored, and the other branch
        // switches to full screen.
        if (ui::isMinimized(handle)) {
            (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_RESTORE, 0);
            (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_MAXIMIZE, 0);
            *result = ui::defaultWindowProc(handle, ui::WM_SYSCOMMAND, command, second);
        } else {
            dispatchCommand(CMD_FULLSCREEN_ON, 0, 0);
            *result = 0;
        }
        return true;
    case ui::SC_CLOSE:
        traceStep("close question");
        // Playback stops before the default handling closes the window. After Cancel the message
        // still counts as handled, so the default handling never sees it and the window stays.
        if (showAlert(STR_QUIT_CAPTION, STR_QUIT_QUESTION, ui::MB_OKCANCEL) == ui::IDOK) {
            traceStep("close answered OK");
            stopPlayback();
            *result = ui::defaultWindowProc(handle, ui::WM_SYSCOMMAND, command, second);
        } else {
            traceStep("close answered Cancel");
            *result = 0;
        }
        return true;
    default:
        return false;
    }
}

// Returns false only for messages that are not mouse messages; a mouse message is consumed even
// when it leads to no command.
bool MainWindow::handleMouse(std::uint32_t message, ui::MessageParam first, ui::MessageParam second)
{
    std::int32_t kind = 0;
    switch (message) {
    case ui::WM_LBUTTONDOWN: kind = MOUSE_KIND_LEFT_DOWN; break;
    case ui::WM_MBUTTONDOWN: kind = MOUSE_KIND_MIDDLE_DOWN; break;
    case ui::WM_RBUTTONDOWN: kind = MOUSE_KIND_RIGHT_DOWN; break;
    case ui::WM_LBUTTONUP: kind = MOUSE_KIND_LEFT_UP; break;
    case ui::WM_MBUTTONUP: kind = MOUSE_KIND_MIDDLE_UP; break;
    case ui::WM_RBUTTONUP: kind = MOUSE_KIND_RIGHT_UP; break;
    case ui::WM_MOUSEMOVE: kind = MOUSE_KIND_MOVE; break;
    case ui::WM_MOUSEWHEEL: {
        // The wheel distance is the signed high word: 0xFF88 becomes -120, which is a turn down.
        // Without the 16-bit cast it would read as a large positive number.
        const auto delta = std::int16_t(std::uint16_t((first >> 16) & 0xFFFFu));
        if (delta == 0)
            return true;
        kind = delta > 0 ? MOUSE_KIND_WHEEL_UP : MOUSE_KIND_WHEEL_DOWN;
        break;
    }
    default: return false;
    }
    ui::Point point = ui::unpackPoint(second);
    // Wheel messages carry screen coordinates, the other mouse messages client coordinates, so
    // only the wheel's point is converted.
    if (message == ui::WM_MOUSEWHEEL)
        point = ui::screenToClient(handle, point);
    MouseTracker* tracker = mouseTracker();
    if (tracker == nullptr)
        return true;
    ui::Rect outer;
    (void)ui::windowRect(handle, &outer);
    const std::uint32_t code =
        tracker->onMouseMessage(kind, point.x, point.y, std::uint32_t(first & 0xFFFFu), outer, ui::tickCount());
    const std::uint32_t event = code & 0xFFFFu;
    // The low 16 bits of the code are the event. Events 1, 5 and 9 take the mouse capture so that
    // moves and the release still arrive outside the window; 3, 7 and 11 give it back and end a
    // relative drag.
    if (event == 1 || event == 5 || event == 9) {
        (void)ui::setCapture(handle);
    } else if (event == 3 || event == 7 || event == 11) {
        (void)ui::releaseCapture();
        tracker->endRelativeDrag(ui::toParam(handle));
    }
    const ui::MessageParam position = packPosition(point.x, point.y);
    dispatchCommand(CMD_MOUSE, event, position);
    // A double click is an extra command after the ordinary event at the same position: 4 for
    // left, 8 for right, 12 for middle.
    switch (code & MOUSE_DOUBLE_MASK) {
    case MOUSE_DOUBLE_LEFT: dispatchCommand(CMD_MOUSE, 4, position); break;
    case MOUSE_DOUBLE_MIDDLE: dispatchCommand(CMD_MOUSE, 12, position); break;
    case MOUSE_DOUBLE_RIGHT: dispatchCommand(CMD_MOUSE, 8, position); break;
    default: break;
    }
    return true;
}

void MainWindow::cancelMouseGesture()
{
    // The command that opened the box let go of the UI lock around it (a
    // worker that asked for it too): what the mouse holds hears its release
    // first, so nothing stays armed behind the box.
    if (SkinUi* skin = skinUi(); skin != nullptr && skin->isReady()) {
        // The guard ends with this block, so the skin's lock is no longer held when the tracker is
        // changed and the capture released.
        CriticalSectionLock guard(skin->lock);
        skin->endGesturesForModalBox();
    }
    if (MouseTracker* tracker = mouseTracker()) {
        tracker->endRelativeDrag(ui::toParam(handle));
        // Buttons up, no hot control or area, no drag asked for: the next
        // message is a plain move or a new press, never the old drag.
        tracker->reset();
    }
    (void)ui::releaseCapture();
}

// Returns whether the message was handled; result starts at 0, so cases that only return true
// answer 0.
bool MainWindow::onMessage(std::uint32_t message, ui::MessageParam first, ui::MessageParam second,
                           ui::MessageResult* result)
{
    *result = 0;
    if (message >= CMD_FIRST && message <= CMD_LAST) {
        dispatchCommand(message, first, second);
        return true;
    }
    switch (message) {
    case ui::WM_PAINT:
        // A newer paint request is queued: this one waits for it (nothing validated).
        if (ui::paintAddedSinceLastLook())
            return true;
        // The first paint ends the start-up phase: the splash goes and the thread drops back to
        // normal priority. Later paints skip this.
        if (splash.isShown()) {
            splash.hide();
            setCurrentThreadPriority(THREAD_PRIORITY_NORMAL);
        }
        paint();
        return true;
    case ui::WM_CANCELMODE:
        traceStep("mouse gesture cancelled");
        cancelMouseGesture();
        return true;
    case ui::WM_NCPAINT:
    case ui::WM_DISPLAYCHANGE:
    case ui::WM_CAPTURECHANGED:
        return true;
    // Answering 1 claims the background is erased. paint covers the area from the back buffer, so
    // a separate erase would only flicker.
    case ui::WM_ERASEBKGND:
        *result = 1;
        return true;
    case ui::WM_KEYDOWN:
        dispatchCommand(CMD_KEY, first, second);
        return true;
    case ui::WM_SYSCOMMAND:
        return handleSystemCommand(first, second, result);
    case ui::WM_ENDSESSION:
        // The session ends (a logout): nobody is there to answer the quit
        // question, so the program closes as after an OK.
        traceStep("end of session");
        stopPlayback();
        *result = ui::defaultWindowProc(handle, ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
        return true;
    case ui::WM_DROPFILES:
        dispatchCommand(CMD_DROP_FILES, first, second);
        return true;
    // The value setCursor returns travels back as the message result, so a thread that wants it
    // has to send this message, not post it.
    case MSG_SET_CURSOR:
        traceStep("MSG_SET_CURSOR");
        *result = ui::MessageResult(static_cast<std::uintptr_t>(ui::setCursor(static_cast<ui::CursorHandle>(second))));
        return true;
    case MSG_CREATE_DIALOG_INDIRECT: {
        // The vector receives the converted controls and is declared out here so that it outlives
        // the createDialog call. If the record cannot be converted, the result stays 0.
        std::vector<ui::DialogControl> controls;
        ui::DialogTemplate dialogTemplate;
        if (dialogTemplateFromRecord(reinterpret_cast<const PluginDialogTemplate*>(first), controls, dialogTemplate))
            *result = ui::MessageResult(ui::toParam(ui::createDialog(
                dialogTemplate, handle, reinterpret_cast<ui::DialogProc>(second), ui::toParam(handle))));
        return true;
    }
    case MSG_CREATE_DIALOG:
        if (const ui::DialogTemplate* dialogTemplate = dialogTemplateResource(std::uint32_t(first)))
            *result = ui::MessageResult(ui::toParam(ui::createDialog(
                *dialogTemplate, handle, reinterpret_cast<ui::DialogProc>(second), ui::toParam(handle))));
        return true;
    case MSG_DESTROY_WINDOW:
        (void)ui::destroyWindow(ui::windowFromParam(first));
        return true;
    case MSG_SET_FOCUS:
        (void)ui::setFocus(ui::windowFromParam(first));
        return true;
    // Calls the default handling directly and so bypasses the quit question in
    // handleSystemCommand.
    case MSG_CLOSE_NOW:
        *result = ui::defaultWindowProc(handle, ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
        return true;
    case MSG_SHOW_SPLASH:
        (void)splash.show(handle);
        return true;
    case MSG_UPDATE_NOW:
        (void)ui::updateWindow(handle);
        return true;
    case MSG_JOIN_SONG_THREAD:
        // The finished thread is joined first, since the settings applied next were held back on
        // its account.
        songFileThreads().joinFinished();
        // What an Options Save held for the thread takes effect now.
        applyHeldSettings();
        return true;
    default:
        break;
    }
    return handleMouse(message, first, second);
}
