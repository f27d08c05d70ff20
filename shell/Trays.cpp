/*
 * Keeps the browser's folder and counts scan and layout requests in a record set from outside;
 * while none is set, these requests do nothing.
 */
#include "shell/Trays.h"

#include "platform/ProgramFolder.h"
#include "shell/ShellTrace.h"

#include <filesystem>
#include <system_error>

namespace {
FileBrowserList* theList = nullptr;
}

FileBrowserList* fileBrowserList() { return theList; }
void setFileBrowserList(FileBrowserList* list) { theList = list; }

void initTrays()
{
    traceStep("initTrays");
    if (theList != nullptr)
        scanBrowserFolder(programFolder());
}

void shutdownTrays()
{
    traceStep("shutdownTrays");
    if (theList != nullptr)
        *theList = FileBrowserList{};
}

void scanBrowserFolder(const std::string& folder)
{
    if (theList == nullptr)
        return;
    std::error_code error;
    // An empty name or one that is no directory keeps the present folder, yet still counts as a
    // scan. A path such as C:\Kits\..\Loops is stored as C:\Loops.
    if (!folder.empty() && std::filesystem::is_directory(folder, error))
        theList->folder = std::filesystem::absolute(folder, error).lexically_normal().string();
    ++theList->scans;
}

void relayoutTrays()
{
    if (theList != nullptr)
        ++theList->layouts;
}
