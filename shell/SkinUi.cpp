#include "shell/SkinUi.h"

#include "core/StringUtils.h"
#include "engine/Players.h"
#include "platform/Font.h"
#include "platform/ProgramFolder.h"
#include "platform/WindowLayer.h"
#include "samples/SamplePool.h"
#include "shell/CommandDispatcher.h"
#include "shell/Cursors.h"
#include "shell/DirtyRegions.h"
#include "shell/MouseTracker.h"
#include "shell/Options.h"
#include "shell/ProgressBox.h"
#include "shell/ShellTrace.h"
#include "shell/SongFileThreads.h"
#include "shell/TrackInterface.h"
#include "shell/Trays.h"
#include "shell/UiRefreshTimer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

SkinUi* theSkinUi = nullptr;

bool layerKeyDown(std::uint32_t virtualKey) { return ui::isUiThread() && ui::isKeyDown(virtualKey); }
ModifierState modifierState = &layerKeyDown;

// Control ids the commands act on.
constexpr std::int32_t CONTROL_PLAY = 1;
constexpr std::int32_t CONTROL_MOVE_ZOOM = 5;
constexpr std::int32_t CONTROL_ERASE = 14;
constexpr std::int32_t CONTROL_PITCH_DOWN = 15;
constexpr std::int32_t CONTROL_PITCH_UP = 16;
constexpr std::int32_t CONTROL_MINIMIZE = 17;
constexpr std::int32_t CONTROL_MAXIMIZE = 18;
constexpr std::int32_t CONTROL_RESTORE = 19;
constexpr std::int32_t CONTROL_QUIT = 20;
constexpr std::int32_t CONTROL_FULLSCREEN = 21;
constexpr std::int32_t CONTROL_NEW = 9;
constexpr std::int32_t CONTROL_OPEN = 10;
constexpr std::int32_t CONTROL_SAVE = 11;
constexpr std::int32_t CONTROL_SAVE_AS = 12;
constexpr std::int32_t CONTROL_COPY = 22;
constexpr std::int32_t CONTROL_PASTE = 23;
constexpr std::int32_t CONTROL_UNDO = 52;
constexpr std::int32_t CONTROL_REDO = 53;

ui::WindowHandle handleOf(std::uintptr_t window) { return ui::windowFromParam(window); }

}  // namespace

SkinUi* skinUi() { return theSkinUi; }
void setSkinUi(SkinUi* record) { theSkinUi = record; }
void setModifierState(ModifierState state) { modifierState = state != nullptr ? state : &layerKeyDown; }

SkinUi::~SkinUi() { freeLists(); }

bool SkinUi::init()
{
    traceStep("SkinUi::init");
    if (traceFailStep("SkinUi::init"))
        return false;
    freeLists();
    skin.release();
    editBox = 0;
    editActive = 0;
    fullscreen = 0;
    cursorKind = 0;
    meterUpdate = 0;
    findFullscreenMode();

    // The table controls in one array, linked in table order.
    controlArray = new SkinControl[SKIN_CONTROL_COUNT];
    controlCount = std::int32_t(SKIN_CONTROL_COUNT);
    SkinControl* previous = nullptr;
    for (std::size_t i = 0; i < SKIN_CONTROL_COUNT; ++i) {
        SkinControl& control = controlArray[i];
        control.setup(SKIN_CONTROL_TABLE[i]);
        control.prev = previous;
        if (previous != nullptr)
            previous->next = &control;
        else
            controls = &control;
        previous = &control;
    }
    // Each area row is pushed at the head: the list holds them in reverse order.
    for (const SkinAreaDesc& row : SKIN_AREA_TABLE) {
        SkinArea* area = createArea();
        if (area == nullptr)
            return false;
        area->id = row.id;
        area->rect = ui::Rect{row.x, row.y, row.x + row.width, row.y + row.height};
        area->state = row.state;
        area->kind = row.kind;
        area->flag = row.flag;
    }
    const SkinArea* window = findArea(AREA_ID_WINDOW);
    windowWidth = window->rect.width();
    windowHeight = window->rect.height();
    windowX = window->rect.left;
    windowY = window->rect.top;
    windowKind = window->kind;
    windowFlag = window->flag;
    keyFocus = 0;

    if (!font.init())
        return false;
    ticker = new InfoTicker;
    ui::Rect line;
    if (areaRect(AREA_ID_INFO_LINE, line))
        ticker->setRect(SkinRect{line.left, line.top, line.right, line.bottom});
    uiRefreshTimer().setTicker(ticker);
    uiRefreshTimer().setFadeFinishedHook(
        [](std::int32_t id, bool outwards) {
            if (SkinUi* record = skinUi())
                record->hoverFadeFinished(id, outwards);
        });

    // The divider moves up and down between the tray's four rows and the
    // browser's three until the trays lay themselves out.
    if (SkinControl* divider = findControl(CONTROL_ID_TRAY_DIVIDER)) {
        const ui::Rect tray = findArea(32)->rect;
        const ui::Rect browser = findArea(34)->rect;
        const std::int32_t row = findArea(37)->rect.height();
        divider->minimumY = tray.top + 4 * row;
        divider->maximumY = std::max(divider->minimumY, browser.bottom - 3 * row);
    }
    if (SkinControl* moveZoom = findControl(CONTROL_ID_MOVE_ZOOM)) {
        moveZoom->state = 2;
        moveZoom->currentFrame = 2;
        invalidateControl(*moveZoom);
    }
    return true;
}

void SkinUi::freeLists()
{
    for (SkinArea* area = areas; area != nullptr;) {
        SkinArea* next = area->next;
        if (area->rect.bottom <= SKIN_WINDOW_HEIGHT)
            invalidateRect(area->rect);
        delete area;
        area = next;
    }
    areas = nullptr;
    areaCount = 0;
    delete[] controlArray;
    controlArray = nullptr;
    controls = nullptr;
    controlCount = 0;
    if (ticker != nullptr) {
        uiRefreshTimer().setTicker(nullptr);
        delete ticker;
        ticker = nullptr;
    }
}

void SkinUi::shutdown()
{
    traceStep("SkinUi::shutdown");
    uiRefreshTimer().setFadeFinishedHook(nullptr);
    freeLists();
    font.release();
    skin.release();
}

void SkinUi::getSkinFileName(char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size == 0)
        return;
    std::strncpy(buffer, skin.fileName().c_str(), size - 1);
    buffer[size - 1] = '\0';
}

std::int32_t SkinUi::loadSkin(std::uintptr_t window, const char* name, bool showSplash)
{
    traceStep("SkinUi::loadSkin");
    if (name == nullptr)
        return 0;
    if (skin.ready() && skin.fileName() == name)
        return 1;
    if (showSplash)
        (void)ui::sendMessage(handleOf(window), MSG_SHOW_SPLASH, 0, 0);
    if (!applySkinImage(window, skin, name)) {
        const std::string fallback = defaultSkinPath(programFolder());
        if (!applySkinImage(window, skin, fallback.c_str()))
            traceStep("SkinUi::loadSkin no skin");
    }
    // Major plug-ins hear of the new skin with the plug-in host.
    invalidateRect(ui::Rect{0, 0, windowWidth, windowHeight});
    if (DirtyRegions* regions = dirtyRegions())
        (void)regions->flush();
    return 1;
}

bool SkinUi::applySkinImage(std::uintptr_t window, SkinImage& set, const char* name)
{
    (void)window;
    if (name == nullptr || *name == '\0')
        return false;
    // The header is checked before any pixel is allocated, and the file decoded once.
    if (set.load(name) != PngResult::ok)
        return false;
    for (SkinControl* control = controls; control != nullptr; control = control->next) {
        if (control->type != SKIN_CONTROL_BUTTON)
            continue;
        endHoverFade(control->id);
        control->hoverDirection = 0;
        control->hoverStep = 0;
        control->hoverShown = 0;
        if (control->currentFrame == control->frames)
            control->currentFrame = control->state;
    }
    return true;
}

void SkinUi::onKey(std::uint32_t virtualKey, std::uint32_t keyData)
{
    traceStep("SkinUi::onKey");
    constexpr std::uint32_t repeatBit = 1u << 30;
    const bool arrow = virtualKey >= 37 && virtualKey <= 40;
    if ((keyData & repeatBit) != 0 && !arrow)
        return;
    const bool ctrl = modifierState(17);
    const bool shift = modifierState(16);
    auto control = [](std::int32_t id) { dispatchCommand(CMD_CONTROL, 0, std::uintptr_t(id)); };
    if (ctrl) {
        switch (virtualKey) {
        case 'C': control(CONTROL_COPY); return;
        case 'N': control(CONTROL_NEW); return;
        case 'O': control(CONTROL_OPEN); return;
        case 'Q': control(CONTROL_QUIT); return;
        case 'S': control(shift ? CONTROL_SAVE_AS : CONTROL_SAVE); return;
        case 'V': control(CONTROL_PASTE); return;
        case 'Y': control(CONTROL_REDO); return;
        case 'Z': control(CONTROL_UNDO); return;
        default: break;
        }
        // Ctrl-A / Ctrl-D select through the current song's editor, which is still to come.
    }
    switch (virtualKey) {
    case 13: control(CONTROL_PLAY); return;
    case 32: control(CONTROL_MOVE_ZOOM); return;
    case 33: control(CONTROL_PITCH_UP); return;
    case 34: control(CONTROL_PITCH_DOWN); return;
    case 46: control(CONTROL_ERASE); return;
    case 96: control(std::int32_t(CONTROL_STOP)); return;
    default: break;
    }
    if (virtualKey >= 97 && virtualKey <= 105) {
        storeOrRecallCue(std::int32_t(virtualKey - 96), shift);
        return;
    }
    // Arrow keys go to the current major plug-in while the track area has the focus (to come with the editors).
}

void SkinUi::onCommand(std::uintptr_t window, std::uintptr_t instance, std::int32_t controlId)
{
    (void)instance;
    traceStep("SkinUi::onCommand");
    const ui::WindowHandle handle = handleOf(window);
    // Window-level actions run also while a song file thread works.
    switch (controlId) {
    case CONTROL_MINIMIZE:
        if (!ui::isMinimized(handle)) {
            if (fullscreen & 1u)
                leaveFullscreen(window);
            (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_MINIMIZE, 0);
        }
        return;
    case CONTROL_MAXIMIZE: (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_MAXIMIZE, 0); return;
    case CONTROL_RESTORE: (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_RESTORE, 0); return;
    case CONTROL_QUIT: (void)ui::postMessage(handle, ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0); return;
    case CONTROL_FULLSCREEN:
        if (fullscreen & 1u)
            leaveFullscreen(window);
        else
            enterFullscreen(window);
        return;
    case CONTROL_ID_PROGRESS_CANCEL: requestProgressCancel(); return;
    case std::int32_t(CONTROL_CONFIG): {
        // The dialog's procedures run outside the UI lock; applying settings takes it.
        CriticalSectionRelease release(lock);
        (void)Options::openDialog(window);
        return;
    }
    default: break;
    }
    if (!isSongFileThreadIdle())
        return;
    switch (controlId) {
    case CONTROL_PLAY: (void)playSong(trackInterface() != nullptr ? trackInterface()->currentSong : nullptr); return;
    case std::int32_t(CONTROL_STOP): stopOrRewind(); return;
    default: break;  // the other controls come with the skinned interface and the editors
    }
}

void SkinUi::openPath(std::uintptr_t instance, std::uintptr_t window, const std::string& path)
{
    (void)instance;
    traceStep("SkinUi::openPath");
    if (path.empty() || !isSongFileThreadIdle())
        return;
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (!exists || std::filesystem::is_directory(path, error)) {
        // A path that cannot be read counts as a folder: the browser shows its folder again.
        if (exists)
            scanBrowserFolder(path);
        else
            scanBrowserFolder(std::string());
        relayoutTrays();
        return;
    }
    const std::optional<std::string> extension = fileExtensionUpper(path);
    if (!extension)
        return;
    if (*extension == "WAV" || *extension == "MP3") {
        if (SamplePool* pool = SamplePool::instance()) {
            std::int32_t openError = SAMPLE_OPEN_OK;
            (void)pool->openSample(path, true, &openError, false);
        }
        relayoutTrays();
    } else if (*extension == "VKS" || *extension == "VKP") {
        (void)startSongLoad(path);
    } else if (*extension == "PNG") {
        (void)loadSkin(window, path.c_str(), true);
    }
}

void SkinUi::findFullscreenMode()
{
    // Desktop fullscreen keeps the display's own mode: always there.
    fullscreenAvailable = 1;
}

void SkinUi::enterFullscreen(std::uintptr_t window)
{
    traceStep("SkinUi::enterFullscreen");
    if (!fullscreenAvailable || (fullscreen & 1u))
        return;
    bool switched = false;
    {
        CriticalSectionRelease released(lock);
        switched = ui::setFullscreen(true);
    }
    if (!switched) {
        fullscreenAvailable = 0;  // for the rest of the run
        return;
    }
    fullscreen |= 1u;
    (void)window;
    invalidateRect(ui::Rect{0, 0, windowWidth, windowHeight});
}

void SkinUi::leaveFullscreen(std::uintptr_t window)
{
    (void)window;
    traceStep("SkinUi::leaveFullscreen");
    if (!fullscreenAvailable || !(fullscreen & 1u))
        return;
    {
        CriticalSectionRelease released(lock);
        (void)ui::setFullscreen(false);
    }
    fullscreen &= ~1u;
}

void SkinUi::setDialogFonts(std::uintptr_t window)
{
    // The dialogs choose their faces themselves ("MS Sans Serif" by default);
    // the skin's drawing font comes with the skinned interface.
    (void)window;
    traceStep("SkinUi::setDialogFonts");
}

void SkinUi::setCursorKind(std::uintptr_t instance, std::uintptr_t window, std::int32_t kind)
{
    (void)instance;
    const ui::CursorHandle cursor = cursorForKind(kind);
    if (cursor == ui::CursorHandle::none && kind != 0)
        return;  // kinds that change nothing
    {
        // The send waits for the UI thread.
        CriticalSectionRelease released(lock);
        (void)ui::sendMessage(handleOf(window), MSG_SET_CURSOR, 0, static_cast<ui::MessageParam>(cursor));
    }
    cursorKind = kind;
}

