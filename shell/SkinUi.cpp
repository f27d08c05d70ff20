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
#include "shell/ShellTrace.h"
#include "shell/SongFileThreads.h"
#include "shell/TrackInterface.h"
#include "shell/Trays.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

SkinUi* theSkinUi = nullptr;

bool layerKeyDown(std::uint32_t virtualKey) { return ui::isUiThread() && ui::isKeyDown(virtualKey); }
ModifierState modifierState = &layerKeyDown;

// The window areas: id, x, y, width, height, state, kind, flag.
struct AreaRow {
    std::int32_t id, x, y, width, height, state, kind, flag;
};
constexpr AreaRow AREA_TABLE[] = {
    {1, 0, 0, 800, 600, 0, 1, 0},       {2, 148, 80, 633, 400, 0, 1, 0},   {3, 148, 67, 633, 9, 0, 1, 0},
    {32, 6, 20, 102, 180, 0, 1, 0},     {33, 108, 20, 9, 180, 0, 1, 0},    {34, 6, 215, 102, 278, 0, 1, 0},
    {35, 108, 215, 9, 278, 0, 1, 0},    {4, 197, 1389, 99, 16, 0, 1, 0},   {5, 86, 510, 27, 16, 0, 1, 0},
    {6, 631, 10, 147, 48, 0, 1, 0},     {7, 414, 519, 347, 73, 0, 1, 0},   {8, 149, 513, 257, 81, 0, 1, 0},
    {9, 415, 1353, 119, 13, 0, 1, 0},   {10, 400, 1353, 15, 11, 0, 1, 0},  {11, 0, 1160, 32, 32, 0, 1, 0},
    {12, 534, 1353, 28, 13, 0, 1, 0},   {13, 18, 1389, 13, 13, 0, 1, 0},   {19, 562, 1353, 3, 9, 0, 1, 0},
    {14, 0, 1405, 257, 81, 0, 1, 0},    {36, 152, 49, 104, 8, 0, 1, 0},    {16, 271, 49, 110, 8, 0, 1, 0},
    {85, 381, 49, 48, 8, 0, 1, 0},      {86, 6, 7, 111, 9, 0, 1, 0},       {37, 200, 1339, 100, 16, 0, 1, 0},
    {38, 0, 1339, 100, 16, 0, 1, 0},    {39, 200, 1355, 100, 16, 0, 1, 0}, {40, 0, 1355, 100, 16, 0, 1, 0},
    {17, 296, 1389, 148, 7, 0, 1, 0},   {18, 444, 1389, 142, 7, 0, 1, 0},  {15, 638, 1389, 55, 7, 0, 1, 0},
    {41, 586, 1389, 52, 7, 0, 1, 0},    {28, 207, 1371, 25, 10, 0, 5, 1},  {29, 332, 1371, 25, 10, 0, 5, 1},
    {30, 57, 1389, 28, 13, 0, 5, 1},    {20, 224, 513, 132, 0, 0, 1, 0},   {22, 257, 1405, 132, 80, 0, 1, 0},
    {26, 389, 1405, 11, 80, 0, 1, 0},   {50, 18, 1380, 9, 9, 0, 2, 1},     {51, 36, 1380, 9, 9, 0, 2, 1},
    {52, 54, 1380, 9, 9, 0, 2, 1},      {53, 72, 1380, 9, 9, 0, 2, 1},     {54, 18, 1371, 9, 9, 0, 2, 1},
    {55, 36, 1371, 9, 9, 0, 2, 1},      {56, 54, 1371, 9, 9, 0, 2, 1},     {57, 72, 1371, 9, 9, 0, 2, 1},
    {58, 117, 1380, 30, 9, 0, 2, 1},    {59, 0, 1371, 9, 30, 0, 2, 1},     {63, 177, 1380, 9, 9, 0, 2, 1},
    {70, 176, 484, 577, 9, 0, 1, 0},    {71, 785, 80, 9, 400, 0, 1, 0},    {72, 495, 503, 196, 9, 0, 1, 0},
    {82, 770, 500, 26, 45, 0, 1, 0},    {83, 204, 1381, 117, 5, 0, 1, 0},  {31, 622, 1340, 83, 22, 0, 1, 0},
    {84, 225, 503, 130, 9, 0, 1, 0},
};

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

// The plain picture's colours (0x00BBGGRR colour values).
constexpr std::uint32_t PLAIN_BACKGROUND = ui::rgb(0x1C, 0x1E, 0x24);
constexpr std::uint32_t PLAIN_PANEL = ui::rgb(0x24, 0x27, 0x2F);
constexpr std::uint32_t PLAIN_LINE = ui::rgb(0x34, 0x38, 0x44);
constexpr std::uint32_t PLAIN_TITLE = ui::rgb(0xE8, 0xB0, 0x4A);
constexpr std::uint32_t PLAIN_TEXT = ui::rgb(0x9A, 0xA0, 0xAE);
constexpr std::uint32_t PLAIN_HINT = ui::rgb(0x6A, 0x70, 0x7E);

ui::WindowHandle handleOf(std::uintptr_t window) { return ui::windowFromParam(window); }

}  // namespace

SkinUi* skinUi() { return theSkinUi; }
void setSkinUi(SkinUi* record) { theSkinUi = record; }
void setModifierState(ModifierState state) { modifierState = state != nullptr ? state : &layerKeyDown; }

bool SkinUi::init()
{
    traceStep("SkinUi::init");
    if (traceFailStep("SkinUi::init"))
        return false;
    skin = SkinBitmapSet{};
    editBox = 0;
    editActive = 0;
    fullscreen = 0;
    cursorKind = 0;
    findFullscreenMode();
    areas.clear();
    // Each row is pushed at the head of the list: the list holds them in reverse order.
    for (auto row = std::rbegin(AREA_TABLE); row != std::rend(AREA_TABLE); ++row)
        areas.push_back(SkinArea{row->id, ui::Rect{row->x, row->y, row->x + row->width, row->y + row->height},
                                 row->state, row->kind, row->flag});
    controls.clear();
    const SkinArea* window = findArea(AREA_ID_WINDOW);
    windowWidth = window->rect.width();
    windowHeight = window->rect.height();
    windowX = window->rect.left;
    windowY = window->rect.top;
    keyFocus = 0;
    return true;
}

void SkinUi::shutdown()
{
    traceStep("SkinUi::shutdown");
    for (const SkinArea& area : areas)
        if (area.rect.bottom <= SKIN_WINDOW_HEIGHT)
            invalidateRect(area.rect);
    areas.clear();
    controls.clear();
    skin = SkinBitmapSet{};
}

void SkinUi::getSkinFileName(char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size == 0)
        return;
    std::strncpy(buffer, skin.fileName, size - 1);
    buffer[size - 1] = '\0';
}

std::int32_t SkinUi::loadSkin(std::uintptr_t window, const char* name, bool showSplash)
{
    traceStep("SkinUi::loadSkin");
    if (name == nullptr)
        return 0;
    if (skin.ready && std::strcmp(skin.fileName, name) == 0)
        return 1;
    if (showSplash)
        (void)ui::sendMessage(handleOf(window), MSG_SHOW_SPLASH, 0, 0);
    if (!applySkinImage(window, skin, name)) {
        const std::string folder = programFolder();
        const std::string fallback = folder.empty() ? std::string("Kivo.png") : folder + "/Kivo.png";
        if (!applySkinImage(window, skin, fallback.c_str()) && !skin.ready && !traceFailStep("SkinUi::plainSkin")) {
            // No skin file can be read yet: the plain picture is the default skin.
            makePlainSkin(skin);
            traceStep("SkinUi::plainSkin");
        }
    }
    invalidateRect(ui::Rect{0, 0, windowWidth, windowHeight});
    if (DirtyRegions* regions = dirtyRegions())
        (void)regions->flush();
    return 1;
}

bool SkinUi::applySkinImage(std::uintptr_t window, SkinBitmapSet& set, const char* name)
{
    (void)window;
    (void)set;
    // Reading skin pictures comes with the skin files; no file qualifies yet.
    (void)name;
    return false;
}

void SkinUi::makePlainSkin(SkinBitmapSet& set) const
{
    set.width = SKIN_WINDOW_WIDTH;
    set.height = SKIN_IMAGE_HEIGHT;
    set.colourPixels.assign(std::size_t(set.width) * std::size_t(set.height), 0);
    set.mask.assign(std::size_t(set.width) * std::size_t(set.height), 255);
    set.workPixels.assign(set.colourPixels.size(), 0);
    ui::Surface picture = ui::Surface::view(set.colourPixels.data(), set.width, set.height, set.width);
    const ui::Rect window{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT};
    picture.fillRect(window, PLAIN_BACKGROUND);
    picture.frameRect(window, PLAIN_LINE);
    // The track area with its 16 rows, the trays beside it and the panel below.
    ui::Rect tracks;
    if (areaRect(AREA_ID_TRACKS, tracks)) {
        picture.fillRect(tracks, PLAIN_PANEL);
        picture.frameRect(tracks.inflate(1, 1), PLAIN_LINE);
        for (int row = 1; row < 16; ++row) {
            const std::int32_t y = tracks.top + row * tracks.height() / 16;
            picture.drawLine(tracks.left, y, tracks.right, y, PLAIN_LINE);
        }
    }
    for (const std::int32_t id : {32, 34, 7, 8}) {
        ui::Rect rect;
        if (areaRect(id, rect)) {
            picture.fillRect(rect, PLAIN_PANEL);
            picture.frameRect(rect, PLAIN_LINE);
        }
    }
    // A quiet plate for the name over the track rows.
    const ui::Rect plate{290, 222, 640, 330};
    picture.fillRect(plate, PLAIN_BACKGROUND);
    picture.frameRect(plate, PLAIN_LINE);
    if (auto title = ui::Font::create("Arial", -40))
        title->draw(picture, "Marvane", ui::Rect{290, 228, 640, 276}, PLAIN_TITLE, ui::TEXT_CENTRE | ui::TEXT_SINGLELINE);
    if (auto text = ui::Font::create("Tahoma", -13)) {
        text->draw(picture, "Grovana Marvane", ui::Rect{290, 280, 640, 298}, PLAIN_TEXT,
                   ui::TEXT_CENTRE | ui::TEXT_SINGLELINE);
        text->draw(picture, "Grovana Marvane", ui::Rect{6, 4, 300, 18}, PLAIN_TEXT, ui::TEXT_SINGLELINE);
        // The keys that work without the skin's controls.
        text->draw(picture, "Enter  play      Numpad 0  stop      Ctrl+Q  quit", ui::Rect{290, 304, 640, 322},
                   PLAIN_HINT, ui::TEXT_CENTRE | ui::TEXT_SINGLELINE);
    }
    std::memcpy(set.fileName, PLAIN_SKIN_NAME, std::strlen(PLAIN_SKIN_NAME) + 1);
    set.ready = 1;
}

void SkinUi::paint(ui::Surface& backBuffer, const ui::Region& region, const ui::Rect& paintRect)
{
    if (!skin.ready)
        return;
    // The skin picture is the background of every repaint.
    ui::Surface picture = ui::Surface::view(skin.colourPixels.data(), skin.width, skin.height, skin.width);
    backBuffer.setClipRegion(region);
    backBuffer.blit(paintRect.left, paintRect.top, picture, paintRect);
    backBuffer.clearClip();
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

std::int32_t SkinUi::onMouse(std::uintptr_t window, std::uintptr_t instance, std::int32_t x, std::int32_t y,
                             std::int32_t event)
{
    (void)instance;
    traceStep("SkinUi::onMouse");
    MouseTracker* tracker = mouseTracker();
    const bool press = event == 1 || event == 5 || event == 9;
    const bool wheel = event == 13 || event == 14;
    if ((press || wheel) && tracker != nullptr) {
        tracker->setHotControl(0);
        tracker->setHotArea(0);
        // The first area in list order holding the point; area 1, last, holds every point.
        for (const SkinArea& area : areas) {
            if (area.id != AREA_ID_WINDOW && area.rect.bottom > SKIN_WINDOW_HEIGHT)
                continue;
            if (area.rect.contains(ui::Point{x, y})) {
                tracker->setHotArea(area.id);
                break;
            }
        }
    }
    const std::int32_t hot = tracker != nullptr ? tracker->hotArea() : 0;
    const SkinArea* area = hot != 0 ? findArea(hot) : nullptr;
    if (area == nullptr || !((event >= 1 && event <= 7) || wheel))
        return 0;
    onAreaMouse(*area, event, x, y, window);
    return 1;
}

void SkinUi::onAreaMouse(const SkinArea& area, std::int32_t event, std::int32_t x, std::int32_t y,
                         std::uintptr_t window)
{
    (void)x;
    (void)y;
    if (area.id != AREA_ID_WINDOW)
        return;  // the areas' owners come with the skinned interface and the editors
    // A drag on the window background moves the window.
    const ui::WindowHandle handle = handleOf(window);
    if (event == 1 && !(fullscreen & 1u)) {
        ui::Rect outer;
        if (!ui::windowRect(handle, &outer))
            return;
        const ui::Point cursor = ui::cursorPos();
        dragPressX = cursor.x;
        dragPressY = cursor.y;
        dragWindowX = outer.left;
        dragWindowY = outer.top;
        dragActive = 1;
    } else if (event == 2 && dragActive) {
        const ui::Point cursor = ui::cursorPos();
        CriticalSectionRelease released(lock);
        (void)ui::moveWindow(handle, cursor.x + dragWindowX - dragPressX, cursor.y + dragWindowY - dragPressY,
                             windowWidth, windowHeight);
    } else if (event == 3) {
        dragActive = 0;
    }
}

void SkinUi::fireClickedControls() { traceStep("SkinUi::fireClickedControls"); }

const SkinControl* SkinUi::findControl(std::int32_t id) const
{
    for (const SkinControl& control : controls)
        if (control.id == id)
            return &control;
    return nullptr;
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

const SkinArea* SkinUi::findArea(std::int32_t id) const
{
    for (const SkinArea& area : areas)
        if (area.id == id)
            return &area;
    return nullptr;
}

bool SkinUi::areaRect(std::int32_t id, ui::Rect& rect) const
{
    const SkinArea* area = findArea(id);
    if (area == nullptr)
        return false;
    rect = area->rect;
    return true;
}

void SkinUi::invalidateRect(const ui::Rect& rect)
{
    if (DirtyRegions* regions = dirtyRegions())
        regions->addRect(rect);
}

void SkinUi::invalidateArea(std::int32_t id)
{
    ui::Rect rect;
    if (areaRect(id, rect))
        invalidateRect(rect);
}
