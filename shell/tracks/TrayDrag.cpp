// What the rows do with the mouse: listen, free, enter a folder, and the
// moving copy of a dragged row with where it is dropped.
#include "shell/tracks/Trays.h"

#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/WindowLayer.h"
#include "resources/StringTable.h"
#include "samples/SamplePool.h"
#include "shell/commands/ApplicationServices.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/ControlActions.h"
#include "shell/commands/MouseTracker.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TrayDropTarget.h"
#include "shell/commands/UserCommand.h"

#include "core/Song.h"

#include <algorithm>
#include <cstring>

namespace {

bool majorDragOver(Sample* sample, std::int32_t x, std::int32_t y)
{
    MajorPluginRecord* major = pluginSystem().currentMajor();
    return major != nullptr && major->dropOnMain != nullptr && major->dropOnMain(sample, x, y) != 0;
}

void majorDropped(Sample* sample, std::int32_t x, std::int32_t y)
{
    MajorPluginRecord* major = pluginSystem().currentMajor();
    if (major != nullptr && major->dropOnTray != nullptr)
        major->dropOnTray(sample, x, y);
}

bool majorTakesDrops()
{
    const MajorPluginRecord* major = pluginSystem().currentMajor();
    return major != nullptr && major->dropOnMain != nullptr;
}

const TrayDropTarget majorTarget{&majorDragOver, &majorDropped};
const TrayDropTarget* installedTarget = nullptr;

bool inArea(const SkinUi& ui, std::int32_t id, std::int32_t x, std::int32_t y)
{
    const SkinArea* area = ui.findArea(id);
    return area != nullptr && area->contains(x, y);
}

Song* currentSong()
{
    const TrackInterface* tracks = trackInterface();
    return tracks != nullptr ? tracks->currentSong : nullptr;
}

std::uint32_t openErrorText(std::int32_t error)
{
    switch (error) {
    case SAMPLE_OPEN_WAVE_FORMAT: return STR_WAVE_FORMAT_NOT_SUPPORTED;
    case SAMPLE_OPEN_MP3: return STR_ERROR_OPENING_MP3;
    case SAMPLE_OPEN_NOT_RECOGNIZED: return STR_FILE_FORMAT_NOT_RECOGNIZED;
    case SAMPLE_OPEN_MEMORY: return STR_MEMORY_ALLOCATION_ERROR;
    default: return STR_ERROR_OPENING_FILE;
    }
}

// The moving copy of a row; it moves like the divider and becomes the hot control.
void startRowDrag(SkinUi& ui, SkinControl& row)
{
    const SkinArea* picture = ui.findArea(AREA_ID_FOLDER_ROW);
    const std::int32_t height = picture != nullptr ? picture->rect.height() : row.frameHeight;
    SkinControl* copy = ui.createControl();
    copy->id = CONTROL_ID_DRAG_COPY;
    copy->type = SKIN_CONTROL_DIVIDER;
    copy->group = 1;
    copy->frames = 1;
    copy->states = 2;
    copy->initialFrame = 0;
    copy->currentFrame = 1;
    copy->left = row.left;
    copy->right = row.right;
    copy->width = row.width;
    std::memcpy(copy->name, row.name, sizeof(copy->name));
    copy->sourceX = row.sourceX;
    copy->sourceY = row.sourceY;
    copy->layout = row.layout;
    copy->frameWidth = row.frameWidth;
    copy->frameHeight = height;
    copy->height = height;
    copy->minimumX = row.minimumX;
    copy->minimumY = row.minimumY;
    copy->maximumX = row.maximumX;
    copy->maximumY = row.maximumY;
    copy->top = row.top;
    copy->pressOffsetX = row.pressOffsetX;
    copy->pressOffsetY = row.pressOffsetY;
    if (row.labelAtBottom == 1) {
        // The whole row moves, its hidden top included, under the same point.
        copy->sourceY += row.hiddenTop;
        const std::int32_t top = std::max(0, row.top + row.hiddenTop);
        copy->pressOffsetY += row.top - top;
        copy->top = top;
    }
    copy->bottom = copy->top + copy->height;
    copy->previousLeft = copy->left;
    copy->previousTop = copy->top;
    copy->previousRight = copy->right;
    copy->previousBottom = copy->bottom;
    copy->showLabel = 1;
    copy->onTop = 1;
    copy->isDragCopy = 1;
    copy->sample = row.sample;
    if (isBrowserRowId(row.id))
        row.sample = nullptr;  // the copy has it now
    row.currentFrame = row.initialFrame;
    ui.invalidateControl(*copy);
    if (MouseTracker* tracker = mouseTracker())
        tracker->setHotControl(CONTROL_ID_DRAG_COPY);
}

// The copy goes; where it was and where it is are redrawn.
void endRowDrag(SkinUi& ui, SkinControl& copy, const ui::Rect& before, const ui::Rect& now)
{
    ui.deleteControl(&copy);
    ui.invalidateRect(before);
    ui.invalidateRect(now);
}

void enterFolder(SkinUi& ui, const std::string& path)
{
    const CommandTarget& target = commandTarget();
    ui.openPath(target.instance, target.mainWindow, path);
}

// A tray row released in its free zone: the sample leaves the project unless something still plays it.
void freeTraySample(Sample* sample)
{
    SamplePool* pool = SamplePool::instance();
    // The save thread may be reading it; a load adds to the pool meanwhile.
    if (sample == nullptr || pool == nullptr || !isSongFileThreadIdle())
        return;
    const std::uint32_t used = isSampleUsedByPlugins(sample);
    if ((used & 1) != 0)
        return;
    if (TrackInterface* tracks = trackInterface()) {
        if ((used & 2) != 0 && tracks->clipboardSong != nullptr)
            tracks->clipboardSong->clear();
        if ((used & 4) != 0 && tracks->undoSong != nullptr) {
            tracks->undoSong->clear();
            tracks->undoAvailable = 0;
        }
    }
    (void)pool->releaseSample(sample);
}

}  // namespace

void setTrayDropTarget(const TrayDropTarget* target) { installedTarget = target; }
const TrayDropTarget& trayDropTarget() { return installedTarget != nullptr ? *installedTarget : majorTarget; }

bool onTrayItemDropped(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t event)
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return true;
    SkinControl* control = ui->clampControlPosition(id);
    if (control == nullptr)
        return true;
    // Dividers of the major plug-ins and the effect panel are theirs (the
    // panel's reach it with every event of its controls, from the mouse dispatch).
    if (control->group == 6)
        majorPluginActions().notifyMajorPlugin(control, nullptr, event);
    if (control->group == 6 || control->group == 3)
        return true;
    const ui::Rect before{control->previousLeft, control->previousTop, control->previousRight,
                          control->previousBottom};
    const ui::Rect now = control->rect();
    SamplePool* pool = SamplePool::instance();
    // While a song file thread runs a dragged sound reaches neither the song
    // nor the pool: it is only let go (the start of the thread ends a drag).
    const bool songThread = !isSongFileThreadIdle();
    if (event == 2) {
        if (isTrayControlId(id)) {
            relayoutTrays();
            return true;
        }
        const TrayDropTarget& target = trayDropTarget();
        const bool hasTarget = installedTarget != nullptr ? target.dragOver != nullptr : majorTakesDrops();
        if (id != CONTROL_ID_DRAG_COPY || songThread || !hasTarget || !inArea(*ui, AREA_ID_TRACKS, x, y) ||
            control->sample == nullptr)
            return true;
        Sample* sample = control->sample;
        (void)Sample::allocOverview(sample);
        const bool taken = target.dragOver(sample, x, y);
        if (pool != nullptr)
            (void)pool->addSample(sample, true);
        if (!taken)
            return true;
        if (MouseTracker* tracker = mouseTracker()) {
            tracker->setHotControl(0);
            tracker->setHotArea(AREA_ID_TRACKS);
        }
        endRowDrag(*ui, *control, before, now);
        relayoutTrays();
        return false;
    }
    if (event != 3 || id != CONTROL_ID_DRAG_COPY)
        return true;
    Sample* sample = control->sample;
    if (!songThread && inArea(*ui, AREA_ID_TRACKS, x, y)) {
        if (pool != nullptr && sample != nullptr)
            (void)pool->addSample(sample, true);
        if (sample != nullptr && trayDropTarget().dropped != nullptr)
            trayDropTarget().dropped(sample, x, y);
        if (MouseTracker* tracker = mouseTracker())
            tracker->setHotControl(0);
        endRowDrag(*ui, *control, before, now);
        relayoutTrays();
        return false;
    }
    if (!songThread && inArea(*ui, AREA_ID_TRAY, x, y)) {
        if (pool != nullptr && sample != nullptr)
            (void)pool->addSample(sample, true);
        relayoutTrays();
        endRowDrag(*ui, *control, before, now);
        return false;
    }
    // Dropped elsewhere: a sound from outside the pool is discarded, a pool sound stays.
    control->sample = nullptr;  // the copy lets go first: while it holds the sound, the sound is in use
    if (pool != nullptr && sample != nullptr) {
        if (previewSample() == sample)
            stopPreview();
        (void)pool->deleteIfUnlisted(sample);
    }
    relayoutTrays();
    endRowDrag(*ui, *control, before, now);
    return false;
}

bool trayRowMouse(SkinControl& row, std::int32_t event, std::int32_t x, std::int32_t y)
{
    (void)x;
    (void)y;
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return true;
    const bool browserRow = isBrowserRowId(row.id);
    const auto* entry = static_cast<const BrowserEntry*>(row.item);
    const bool folderRow = browserRow && entry != nullptr && entry->isDir != 0;
    const bool inListenZone = row.pressOffsetX < TRAY_ROW_ZONE;
    const bool inFreeZone = row.pressOffsetX >= row.width - TRAY_ROW_ZONE;
    SamplePool* pool = SamplePool::instance();
    // Listening, dragging, freeing and opening a file all wait for a song
    // file thread; the row only shows the press.
    if (!isSongFileThreadIdle()) {
        if (event == 1 || event == 3)
            row.currentFrame = event == 1 ? row.frames : row.initialFrame;
        return true;
    }

    if (event == 1) {
        row.currentFrame = row.frames;
        if (folderRow)
            return true;
        if (browserRow) {
            if (row.sample == nullptr && entry != nullptr && pool != nullptr) {
                std::int32_t error = SAMPLE_OPEN_OK;
                row.sample = pool->openSample(browserEntryPath(*entry), false, &error, false);
                if (row.sample == nullptr) {
                    // showAlert releases the UI lock while the box is up.
                    (void)showAlert(STR_ALERT_CAPTION, openErrorText(error), ui::MB_OK);
                    scanBrowserFolder(std::string());
                    relayoutTrays();
                    return false;  // the rows were built again
                }
            }
            if (inListenZone)
                startPreview(row.sample, currentSong());
            else
                startRowDrag(*ui, row);
            return true;
        }
        if (inListenZone)
            startPreview(row.sample, currentSong());
        else if (!inFreeZone)
            startRowDrag(*ui, row);
        return true;
    }
    if (event == 3) {
        row.currentFrame = row.initialFrame;
        if (browserRow) {
            if (!folderRow && row.sample != nullptr) {
                Sample* sound = row.sample;
                row.sample = nullptr;  // while the row holds it, the sound is in use
                if (previewSample() == sound)
                    stopPreview();
                // A pooled sample of the same name may have been handed out: only an outside one goes.
                if (pool != nullptr)
                    (void)pool->deleteIfUnlisted(sound);
            }
            return true;
        }
        if (!inFreeZone) {
            stopPreview();
            return true;
        }
        freeTraySample(row.sample);
        relayoutTrays();
        return false;
    }
    if (event == 4 && folderRow) {
        enterFolder(*ui, browserEntryPath(*entry));
        return false;
    }
    return true;
}
