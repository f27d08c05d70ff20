#include "shell/controls/SkinUi.h"

#include "core/StringUtils.h"
#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/Font.h"
#include "platform/ProgramFolder.h"
#include "platform/window/WindowLayer.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/controls/Cursors.h"
#include "shell/controls/FontFinder.h"
#include "shell/effects/EffectPanel.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/effects/EffectPicker.h"
#include "shell/commands/MouseTracker.h"
#include "shell/dialogs/Options.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/commands/ShellTrace.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/controls/UiRefreshTimer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

SkinUi* theSkinUi = nullptr;

ui::WindowHandle handleOf(std::uintptr_t window) { return ui::windowFromParam(window); }

}  // namespace

SkinUi* skinUi() { return theSkinUi; }
void setSkinUi(SkinUi* record) { theSkinUi = record; }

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
        control.tooltip = &SkinUi::controlTooltip;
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
    // Controls made later (track buttons, plug-in controls) are separate allocations.
    for (SkinControl* control = controls; control != nullptr;) {
        SkinControl* next = control->next;
        const bool inArray = controlArray != nullptr && control >= controlArray && control < controlArray + controlCount;
        if (!inArray)
            delete control;
        control = next;
    }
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
    if (pickerOpen != 0)
        closeEffectPicker();  // its slider is not among the lists freed here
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
    // The effect panel draws its plate and names into the new pictures.
    reopenEffectPanel();
    // Every editor takes what it draws from the new pictures.
    PluginSystem& plugins = pluginSystem();
    for (int slot = 0; slot < plugins.majorCount(); ++slot)
        if (MajorPluginRecord* major = plugins.major(slot); major != nullptr && major->registered != 0 &&
                                                            major->skinLoaded != nullptr)
            major->skinLoaded();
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
    // The window's text font is found here, at window creation: the labels,
    // the progress title and the in-place editor draw with it. The other
    // dialogs choose their faces themselves ("MS Sans Serif" by default).
    (void)window;
    traceStep("SkinUi::setDialogFonts");
    (void)interfaceFont();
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

