// The trays' layout: the divider's limits, the two lists' heights and scroll
// bars, and the rows built from the scroll positions.
#include "shell/tracks/Trays.h"

#include "engine/Players.h"
#include "platform/ProgramFolder.h"
#include "samples/SamplePool.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

FileBrowserList* theList = nullptr;

// Scroll bar parts: up arrow, body, down arrow.
constexpr std::int32_t PART_UP_ARROW = 52;
constexpr std::int32_t PART_BODY = 59;
constexpr std::int32_t PART_DOWN_ARROW = 53;
// The tray keeps at least this many rows, the browser at least that many.
constexpr std::int32_t TRAY_MIN_ROWS = 4;
constexpr std::int32_t BROWSER_MIN_ROWS = 3;
constexpr std::int32_t TRAY_NAME_MAX = 127;
constexpr std::int32_t BROWSER_NAME_MAX = 126;

std::int32_t areaHeight(const SkinUi& ui, std::int32_t id)
{
    const SkinArea* area = ui.findArea(id);
    return area != nullptr ? area->rect.height() : 0;
}

// A pressed browser row (or its moving copy) holds a sound opened from
// outside the pool: nothing else would ever free it.
void releaseOutsideSound(SkinControl& c)
{
    SamplePool* pool = SamplePool::instance();
    const bool ownsSound = isBrowserRowId(c.id) || c.id == CONTROL_ID_DRAG_COPY;
    if (!ownsSound || c.sample == nullptr || pool == nullptr || pool->contains(c.sample))
        return;
    Sample* sound = c.sample;
    c.sample = nullptr;  // a drag copy that holds it counts as a user
    if (previewSample() == sound)
        stopPreview();
    (void)pool->deleteIfUnlisted(sound);
}

void deleteRows(SkinUi& ui, std::int32_t firstId, std::int32_t lastId)
{
    for (SkinControl* c = ui.controls; c != nullptr;) {
        SkinControl* next = c->next;
        if (c->id >= firstId && c->id <= lastId) {
            releaseOutsideSound(*c);
            ui.deleteControl(c);
        }
        c = next;
    }
}

void placeTraySplitter(SkinUi& ui, std::int32_t samples)
{
    SkinControl* divider = ui.findControl(CONTROL_ID_TRAY_DIVIDER);
    const SkinArea* tray = ui.findArea(AREA_ID_TRAY);
    const SkinArea* browser = ui.findArea(AREA_ID_BROWSER);
    if (divider == nullptr || tray == nullptr || browser == nullptr)
        return;
    const std::int32_t row = areaHeight(ui, AREA_ID_FOLDER_ROW);
    divider->minimumY = tray->rect.top + TRAY_MIN_ROWS * row;
    // 64-bit: a pool of any size cannot wrap the bound.
    const std::int64_t all = std::int64_t(tray->rect.top) + std::int64_t(samples) * row;
    std::int64_t maximum = std::max<std::int64_t>(all, divider->minimumY);
    maximum = std::min<std::int64_t>(maximum, browser->rect.bottom - BROWSER_MIN_ROWS * row);
    divider->maximumY = std::int32_t(maximum);
    (void)ui.clampControlPosition(CONTROL_ID_TRAY_DIVIDER);
    ui.invalidateControl(*divider);
}

// Steps 2 to 4 of a list's layout: the scroll position carried across, the
// new top and bottom of the list and its scroll bar's owner, the new bar.
void layoutList(SkinUi& ui, std::int32_t listId, std::int32_t barId, std::int32_t rows, std::int32_t top,
                std::int32_t bottom, SliderChange onChange)
{
    SkinArea* list = ui.findArea(listId);
    SkinArea* bar = ui.findArea(barId);
    if (list == nullptr || bar == nullptr)
        return;
    const double total = double(areaHeight(ui, AREA_ID_FOLDER_ROW)) * double(rows);
    const double visible = std::min(double(list->rect.height()), total);
    double offset = 0.0;
    if (const Slider* old = Slider::findForArea(barId))
        offset = Slider::thumbValue(old, 0);
    if (offset + visible > total)
        offset = total - visible;
    offset = std::max(offset, 0.0);
    Slider::destroyForArea(bar);
    list->rect.top = top;
    list->rect.bottom = std::max(top, bottom);
    bar->rect.top = list->rect.top;
    bar->rect.bottom = list->rect.bottom;
    SliderDesc desc;
    desc.orientation = SLIDER_VERTICAL;
    desc.kind = SLIDER_SCROLL_BAR;
    desc.parts[0] = PART_UP_ARROW;
    desc.parts[2] = PART_BODY;
    desc.parts[4] = PART_DOWN_ARROW;
    desc.owner = bar;
    desc.minimum = 0.0;
    desc.maximum = total;
    desc.value0 = offset;
    desc.value1 = offset + visible;
    (void)Slider::create(desc, onChange);
}

void trayScrolled(Slider*, std::int32_t) { buildSampleTrayRows(); }
void browserScrolled(Slider*, std::int32_t) { buildBrowserRows(); }

// The fields every row shares; `top` and the picture are the caller's.
void fillRow(SkinControl& row, std::int32_t id, std::int32_t left, std::int32_t width, std::int32_t top,
             const RowWindow& window)
{
    row.type = SKIN_CONTROL_SMALL;
    row.id = id;
    row.left = left;
    row.width = width;
    row.top = top;
    row.height = window.visibleHeight;
    row.right = left + width;
    row.bottom = top + window.visibleHeight;
    row.previousLeft = row.left;
    row.previousTop = row.top;
    row.previousRight = row.right;
    row.previousBottom = row.bottom;
    row.initialFrame = 0;
    row.frames = 1;
    row.currentFrame = 0;
    row.states = 2;
    row.layout = SKIN_LAYOUT_ROWS;
    row.group = 1;
    row.frameWidth = width;
    row.frameHeight = window.visibleHeight;
    row.minimumX = 0;
    row.minimumY = 0;
    row.maximumX = SKIN_WINDOW_WIDTH;
    row.maximumY = SKIN_WINDOW_HEIGHT;
    row.labelAtBottom = std::uint32_t(window.cut);
    row.hiddenTop = window.hiddenTop;
    row.showLabel = 1;
    row.onTop = 1;
}

// A row's id names the sample's place in the pool. Places from 800 on wrap
// round into the same ids, so their rows stay inside the range that is
// deleted at each rebuild and never take the ids of other controls; the
// rows in view (600 pixels at most) never span 800 places, so ids in view
// stay unique.
std::int32_t trayRowId(std::int32_t poolIndex)
{
    constexpr std::int32_t places = TRAY_ROW_LAST_ID - TRAY_ROW_FIRST_ID + 1;
    return TRAY_ROW_FIRST_ID + poolIndex % places;
}

void copyName(char (&to)[128], const char* from, std::size_t most)
{
    const std::size_t n = std::min(std::strlen(from), most);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

FileBrowserList* fileBrowserList() { return theList; }
void setFileBrowserList(FileBrowserList* list) { theList = list; }

RowWindow rowWindow(std::int32_t index, std::int32_t rowHeight, std::int32_t rows, double offset,
                    std::int32_t height)
{
    RowWindow out;
    const std::int64_t first = offset > 0.0 ? std::int64_t(offset) : 0;
    const std::int64_t total = std::int64_t(rows) * rowHeight;
    const std::int64_t end = std::min(first + height, total);
    const std::int64_t start = std::int64_t(index) * rowHeight;
    const std::int64_t shownStart = std::max(start, first);
    const std::int64_t shownEnd = std::min(start + rowHeight, end);
    if (shownStart > start)
        out.cut = 1;
    if (shownEnd < start + rowHeight)
        out.cut = 2;
    out.visibleHeight = std::int32_t(std::clamp<std::int64_t>(shownEnd - shownStart, -1, rowHeight));
    out.hiddenAbove = std::int32_t(std::clamp<std::int64_t>(shownStart - start, 0, rowHeight));
    if (out.cut == 1)
        out.hiddenTop = out.visibleHeight - rowHeight;
    else if (out.cut == 2)
        out.hiddenTop = rowHeight - out.visibleHeight;
    return out;
}

void initTrays()
{
    traceStep("initTrays");
    if (theList == nullptr)
        return;
    theList->count = 0;
    scanBrowserFolder(programFolder());
    relayoutTrays();
}

void releaseRowSounds()
{
    if (SkinUi* ui = skinUi())
        for (SkinControl* c = ui->controls; c != nullptr; c = c->next) {
            releaseOutsideSound(*c);
            // A pool sound held by a dragged or pressed row would count as
            // used when the pool frees its sounds, and stay behind.
            if (isBrowserRowId(c->id) || c->id == CONTROL_ID_DRAG_COPY)
                c->sample = nullptr;
        }
}

void shutdownTrays()
{
    traceStep("shutdownTrays");
    if (SkinUi* ui = skinUi()) {
        deleteRows(*ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID);
        deleteRows(*ui, BROWSER_ROW_FIRST_ID, BROWSER_ROW_LAST_ID);
        // A row still being dragged when the program ends.
        deleteRows(*ui, CONTROL_ID_DRAG_COPY, CONTROL_ID_DRAG_COPY);
        Slider::destroyForArea(ui->findArea(AREA_ID_TRAY_SCROLL));
        Slider::destroyForArea(ui->findArea(AREA_ID_BROWSER_SCROLL));
    }
    if (theList != nullptr) {
        theList->storage.clear();
        theList->storage.shrink_to_fit();
        theList->entries = nullptr;
        theList->count = 0;
    }
}

void relayoutTrays()
{
    traceStep("relayoutTrays");
    SkinUi* ui = skinUi();
    SamplePool* pool = SamplePool::instance();
    // Without a pool (a window without the sample layer) there is nothing to size the tray by.
    if (ui == nullptr || pool == nullptr)
        return;
    scanRequestedBrowserFolder();
    const std::int32_t samples = pool->count();
    placeTraySplitter(*ui, samples);
    const SkinControl* divider = ui->findControl(CONTROL_ID_TRAY_DIVIDER);
    const SkinArea* tray = ui->findArea(AREA_ID_TRAY);
    const SkinArea* browser = ui->findArea(AREA_ID_BROWSER);
    if (divider == nullptr || tray == nullptr || browser == nullptr)
        return;
    layoutList(*ui, AREA_ID_TRAY, AREA_ID_TRAY_SCROLL, samples, tray->rect.top, divider->top, &trayScrolled);
    const std::int32_t entries = theList != nullptr ? theList->count : 0;
    layoutList(*ui, AREA_ID_BROWSER, AREA_ID_BROWSER_SCROLL, entries, divider->bottom, browser->rect.bottom,
               &browserScrolled);
    buildSampleTrayRows();
    buildBrowserRows();
}

void buildSampleTrayRows()
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return;
    deleteRows(*ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID);
    const SkinArea* bar = ui->findArea(AREA_ID_TRAY_SCROLL);
    const SkinArea* picture = ui->findArea(AREA_ID_TRAY_ROW);
    const SkinControl* divider = ui->findControl(CONTROL_ID_TRAY_DIVIDER);
    SamplePool* pool = SamplePool::instance();
    if (bar == nullptr || picture == nullptr || divider == nullptr || pool == nullptr) {
        ui->invalidateArea(AREA_ID_TRAY);
        return;
    }
    const Slider* slider = Slider::findForArea(AREA_ID_TRAY_SCROLL);
    const double offset = slider != nullptr ? Slider::thumbValue(slider, 0) : 0.0;
    const std::int32_t rowHeight = picture->rect.height();
    const std::int32_t samples = pool->count();
    std::int32_t top = bar->rect.top;
    std::int32_t index = 0;
    for (Sample* s = pool->firstSample(); s != nullptr; s = s->next, ++index) {
        const RowWindow window = rowWindow(index, rowHeight, samples, offset, bar->rect.height());
        if (window.visibleHeight <= 0)
            continue;
        SkinControl* row = ui->createControl();
        fillRow(*row, trayRowId(index), divider->left, picture->rect.width(), top, window);
        row->sourceX = picture->rect.left;
        row->sourceY = picture->rect.top + window.hiddenAbove;
        copyName(row->name, s->name.c_str(), TRAY_NAME_MAX);
        row->tooltip = &trayRowTooltip;
        row->sample = s;
        top += window.visibleHeight;
    }
    ui->invalidateArea(AREA_ID_TRAY);
}

void buildBrowserRows()
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return;
    deleteRows(*ui, BROWSER_ROW_FIRST_ID, BROWSER_ROW_LAST_ID);
    if (theList != nullptr && theList->count == 0) {
        // Nothing to show (a folder that went away): back to the program folder.
        scanBrowserFolder(programFolder());
    }
    const SkinArea* bar = ui->findArea(AREA_ID_BROWSER_SCROLL);
    const SkinControl* divider = ui->findControl(CONTROL_ID_TRAY_DIVIDER);
    const std::int32_t rowHeight = areaHeight(*ui, AREA_ID_FOLDER_ROW);
    if (theList == nullptr || bar == nullptr || divider == nullptr || rowHeight <= 0) {
        ui->invalidateArea(AREA_ID_BROWSER);
        return;
    }
    const Slider* slider = Slider::findForArea(AREA_ID_BROWSER_SCROLL);
    const double offset = std::max(0.0, slider != nullptr ? Slider::thumbValue(slider, 0) : 0.0);
    const std::int64_t skipped = std::int64_t(std::floor(offset / double(rowHeight)));
    std::int32_t top = bar->rect.top;
    for (std::int64_t j = skipped; j < theList->count; ++j) {
        const std::int64_t id = BROWSER_ROW_FIRST_ID + (j - skipped);
        if (id > BROWSER_ROW_LAST_ID)
            break;
        const RowWindow window = rowWindow(std::int32_t(j), rowHeight, theList->count, offset, bar->rect.height());
        if (window.visibleHeight <= 0)
            continue;
        BrowserEntry& entry = theList->entries[j];
        const bool parent = std::strcmp(entry.name, "..") == 0;
        const std::int32_t pictureId =
            parent ? AREA_ID_PARENT_ROW : (entry.isDir != 0 ? AREA_ID_FOLDER_ROW : AREA_ID_FILE_ROW);
        const SkinArea* picture = ui->findArea(pictureId);
        const SkinArea* folderPicture = ui->findArea(AREA_ID_FOLDER_ROW);
        if (picture == nullptr || folderPicture == nullptr)
            break;
        SkinControl* row = ui->createControl();
        fillRow(*row, std::int32_t(id), divider->left, folderPicture->rect.width(), top, window);
        row->sourceX = picture->rect.left;
        row->sourceY = picture->rect.top + window.hiddenAbove;
        copyName(row->name, entry.name, BROWSER_NAME_MAX);
        row->tooltip = entry.isDir != 0 ? nullptr : &trayRowTooltip;
        row->item = &entry;
        top += window.visibleHeight;
    }
    ui->invalidateArea(AREA_ID_BROWSER);
}

bool trayRowLabelInsets(const SkinControl& control, std::int32_t& left, std::int32_t& right)
{
    left = 0;
    right = 0;
    if (isSampleTrayRowId(control.id) || control.id == CONTROL_ID_DRAG_COPY) {
        // Clear of the listen and free zones.
        left = TRAY_ROW_ZONE;
        right = TRAY_ROW_ZONE;
    } else if (isBrowserRowId(control.id)) {
        const auto* entry = static_cast<const BrowserEntry*>(control.item);
        if (std::strcmp(control.name, "..") == 0)
            return false;  // the picture says it
        if (entry != nullptr && entry->isDir == 0)
            left = TRAY_ROW_ZONE;
    }
    return true;
}
