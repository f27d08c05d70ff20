#pragma once
// The sample tray and the file browser in the window's left column: the
// tray shows one row per sample of the pool, the browser the sub-folders and
// sound files of one folder. A divider (control 100) shares the height; each
// list has a scroll bar. Rows are small skin controls that are deleted and
// built again whenever the lists, the divider or a scroll position change;
// only rows in view exist, rows cut by the edge are made shorter. The row
// picture areas (37 to 40) give the row height of both lists.
//
// The browser's folder is held in the list record (absolute), never as the
// process's current directory.
//
// Threads: UI thread, under the UI lock (plug-ins call relayoutTrays through
// a host service while the host holds it).
//
// Ownership: the list record is the sixth record of the start-up block and
// owns its entry array; rows point into it (`item`) until the next scan, so
// the browser rows are rebuilt after every scan. Tray rows point at pool
// samples (`sample`) until the next rebuild.

#include "shell/controls/SkinControl.h"

#include <cstdint>
#include <string>
#include <vector>

struct MajorPluginRecord;  // Sample comes with SkinControl.h

inline constexpr std::int32_t AREA_ID_TRAY = 32;
inline constexpr std::int32_t AREA_ID_TRAY_SCROLL = 33;
inline constexpr std::int32_t AREA_ID_BROWSER = 34;
inline constexpr std::int32_t AREA_ID_BROWSER_SCROLL = 35;
inline constexpr std::int32_t AREA_ID_FOLDER_ROW = 37;
inline constexpr std::int32_t AREA_ID_PARENT_ROW = 38;
inline constexpr std::int32_t AREA_ID_FILE_ROW = 39;
inline constexpr std::int32_t AREA_ID_TRAY_ROW = 40;
inline constexpr std::int32_t CONTROL_ID_DRAG_COPY = 9999;
// A tray row's id is 200 + its sample's place in the pool list; a browser
// row's is 3000 + its place counted from the first entry in view.
inline constexpr std::int32_t TRAY_ROW_FIRST_ID = 200;
inline constexpr std::int32_t TRAY_ROW_LAST_ID = 999;
inline constexpr std::int32_t BROWSER_ROW_FIRST_ID = 3000;
inline constexpr std::int32_t BROWSER_ROW_LAST_ID = 7999;
// Width of the listen zone at a row's left and of the free zone at a tray row's right.
inline constexpr std::int32_t TRAY_ROW_ZONE = 9;

[[nodiscard]] constexpr bool isTrayControlId(std::int32_t id) { return id >= 100 && id <= 199; }
[[nodiscard]] constexpr bool isSampleTrayRowId(std::int32_t id)
{
    return id >= TRAY_ROW_FIRST_ID && id <= TRAY_ROW_LAST_ID;
}
[[nodiscard]] constexpr bool isBrowserRowId(std::int32_t id)
{
    return id >= BROWSER_ROW_FIRST_ID && id <= BROWSER_ROW_LAST_ID;
}

struct BrowserEntry {
    char name[256] = {};     // as the listing gives it (cut to 255 bytes)
    std::uint32_t isDir = 0;
    std::uint32_t isDrive = 0;  // never set here: the file system has one root
    BrowserEntry* next = nullptr;
};

struct FileBrowserList {
    std::string folder;  // absolute; the program folder at first
    std::int32_t count = 0;
    BrowserEntry* entries = nullptr;  // into `storage`; null when empty
    std::vector<BrowserEntry> storage;
};

[[nodiscard]] FileBrowserList* fileBrowserList();
void setFileBrowserList(FileBrowserList* list);

// Main window creation: the program folder is read and the trays laid out.
void initTrays();
// Exit: the rows, the entries and both scroll bars go.
void shutdownTrays();
// Exit, before the pool ends: a pressed browser row or a dragged copy lets
// go of its sound, freeing one it opened from outside the pool (the rows stay).
void releaseRowSounds();
// Reads `folder` into the browser and sorts it; empty (or a folder that is
// not there): the browser's folder again.
void scanBrowserFolder(const std::string& folder);
// Any thread (a sound opened by the song load thread): the browser is to
// show `folder` from the next relayoutTrays on. Rows point into the entries,
// so the folder is read there, on the UI thread, not here.
void requestBrowserFolder(const std::string& folder);
// UI thread: the folder requested since the last scan, once.
[[nodiscard]] bool takeRequestedBrowserFolder(std::string& folder);
// UI thread: reads the folder requested since the last scan, if any; a
// request made meanwhile is kept for the next call.
bool scanRequestedBrowserFolder();
// Drives first, then folders, then files, each group in lessNoCase order.
void sortBrowserEntries(FileBrowserList& list);
// Byte order after mapping A to Z to lower case; a prefix comes first.
[[nodiscard]] bool lessNoCase(const char* a, const char* b);
// The absolute path of an entry of the browser's folder.
[[nodiscard]] std::string browserEntryPath(const BrowserEntry& entry);

// Reads a requested folder, places the divider, resizes both lists, makes
// both scroll bars again and rebuilds both row sets. Called after every change of the pool, the song
// or the browser folder.
void relayoutTrays();
// Rebuild one row set from its scroll bar's position.
void buildSampleTrayRows();
void buildBrowserRows();

// What a row of a list with `rows` rows of height `rowHeight` shows of row
// `index` when the list is scrolled by `offset` pixels and `height` pixels
// are in view: visible height 0 or less means no control.
struct RowWindow {
    std::int32_t visibleHeight = 0;
    std::int32_t hiddenAbove = 0;  // pixels of the row above the view
    std::int32_t cut = 0;          // 0 whole, 1 cut at the top, 2 cut at the bottom
    std::int32_t hiddenTop = 0;    // as the control record keeps it
};
[[nodiscard]] RowWindow rowWindow(std::int32_t index, std::int32_t rowHeight, std::int32_t rows, double offset,
                                  std::int32_t height);

// Tooltip of tray rows and browser file rows: listen, free or drag zone.
[[nodiscard]] const SkinTooltip* trayRowTooltip(std::uintptr_t instance, std::int32_t id, std::int32_t x,
                                                std::int32_t y);
// The plug-in's usesSample answer, else whether a box of its song plays the sample.
[[nodiscard]] bool pluginUsesSample(Sample* sample, MajorPluginRecord* major);
// 1 a major plug-in uses it or it is previewed, 2 the clipboard holds it,
// 4 the undo level holds it; 0: nothing holds it and it may be freed.
[[nodiscard]] std::uint32_t isSampleUsedByPlugins(Sample* sample);

// Press, drag and release of the divider and of a dragged row's copy (9999);
// false when the control is gone or is not to be redrawn.
[[nodiscard]] bool onTrayItemDropped(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t event);
// What a tray or browser row does with a mouse event (1 to 8) after the
// small-control handling; false when the rows were rebuilt (the control is gone).
[[nodiscard]] bool trayRowMouse(SkinControl& row, std::int32_t event, std::int32_t x, std::int32_t y);
// Label insets of rows and the dragged copy; false: no label at all.
[[nodiscard]] bool trayRowLabelInsets(const SkinControl& control, std::int32_t& left, std::int32_t& right);
