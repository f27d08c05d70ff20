#pragma once
// The sample tray and the file browser beside the track area: the browser
// shows one folder (the list of its rows is the sixth record of the
// start-up block); the tray shows the samples of the pool.
//
// Threads: UI thread, under the UI lock.
//
// Still to come with the trays: the rows as skin controls, their drag and
// drop, the scroll bars and the divider; for now the browser only keeps its
// folder and the tray its layout requests.

#include <cstdint>
#include <string>

struct FileBrowserList {
    std::string folder;              // absolute; the program folder at first
    std::uint32_t scans = 0;         // times the folder was read
    std::uint32_t layouts = 0;       // times the trays were laid out
};

[[nodiscard]] FileBrowserList* fileBrowserList();
void setFileBrowserList(FileBrowserList* list);

void initTrays();
void shutdownTrays();
// Reads a folder into the browser; empty: the browser's folder again.
void scanBrowserFolder(const std::string& folder);
void relayoutTrays();
