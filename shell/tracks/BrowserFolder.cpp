// The file browser's folder listing: which entries it shows and their order.
#include "shell/tracks/Trays.h"

#include "platform/ProgramFolder.h"
#include "shell/commands/ShellTrace.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

std::mutex pendingMutex;
std::optional<std::string> pendingFolder;

// The text after the last dot is "wav" or "mp3" in any case, in a name of at least 4 characters.
bool isListedSoundName(std::string_view name)
{
    if (name.size() < 4)
        return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string_view extension = name.substr(dot + 1);
    if (extension.size() != 3)
        return false;
    char lower[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = extension[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    extension = std::string_view(lower, 3);
    return extension == "wav" || extension == "mp3";
}

BrowserEntry makeEntry(std::string_view name, bool isDir)
{
    BrowserEntry entry;
    const std::size_t n = std::min(name.size(), sizeof(entry.name) - 1);
    std::memcpy(entry.name, name.data(), n);
    entry.name[n] = '\0';
    entry.isDir = isDir ? 1 : 0;
    return entry;
}

std::string normalFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error);
    if (error)
        return {};
    path = path.lexically_normal();
    std::string text = path.string();
    // "/a/b/" and "/a/b" are one folder.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The nearest folder above a gone one that is still there; the program
// folder when none is.
std::string nearestExistingFolder(const std::string& gone)
{
    std::error_code error;
    std::filesystem::path at(gone);
    while (at.has_relative_path()) {
        at = at.parent_path();
        if (std::filesystem::is_directory(at, error))
            return normalFolder(at.string());
    }
    const std::string program = programFolder();
    return !program.empty() && std::filesystem::is_directory(program, error) ? normalFolder(program) : std::string();
}

void readBrowserFolder(const std::string& folder);

}  // namespace

bool lessNoCase(const char* a, const char* b)
{
    auto lower = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return static_cast<unsigned char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
    };
    for (;; ++a, ++b) {
        const unsigned char x = lower(*a);
        const unsigned char y = lower(*b);
        if (x != y)
            return x < y;  // the end of the shorter text (0) comes first
        if (x == 0)
            return false;
    }
}

void sortBrowserEntries(FileBrowserList& list)
{
    std::vector<BrowserEntry> folders;
    std::vector<BrowserEntry> files;
    for (std::int32_t i = 0; i < list.count; ++i) {
        const BrowserEntry& e = list.entries[i];
        if (e.isDrive != 0)
            continue;
        (e.isDir != 0 ? folders : files).push_back(e);
    }
    auto byName = [](const BrowserEntry& a, const BrowserEntry& b) { return lessNoCase(a.name, b.name); };
    std::stable_sort(folders.begin(), folders.end(), byName);
    std::stable_sort(files.begin(), files.end(), byName);
    std::size_t folder = 0;
    std::size_t file = 0;
    for (std::int32_t i = 0; i < list.count; ++i) {
        BrowserEntry& e = list.entries[i];
        if (e.isDrive != 0)
            continue;
        BrowserEntry* next = e.next;
        e = folder < folders.size() ? folders[folder++] : files[file++];
        e.next = next;
    }
}

std::string browserEntryPath(const BrowserEntry& entry)
{
    const FileBrowserList* list = fileBrowserList();
    const std::string folder = list != nullptr ? list->folder : std::string();
    if (folder.empty() || folder.back() == '/')
        return folder + entry.name;
    return folder + "/" + entry.name;
}

void requestBrowserFolder(const std::string& folder)
{
    std::lock_guard guard(pendingMutex);
    pendingFolder = folder;
}

bool takeRequestedBrowserFolder(std::string& folder)
{
    std::lock_guard guard(pendingMutex);
    if (!pendingFolder)
        return false;
    folder = std::move(*pendingFolder);
    pendingFolder.reset();
    return true;
}

bool scanRequestedBrowserFolder()
{
    std::string folder;
    if (!takeRequestedBrowserFolder(folder))
        return false;
    traceStep("scanBrowserFolder");
    // A request that arrives while this one is read stays for the next layout.
    readBrowserFolder(folder);
    return true;
}

void scanBrowserFolder(const std::string& folder)
{
    traceStep("scanBrowserFolder");
    if (!folder.empty()) {
        // A folder chosen now wins over one requested before.
        std::lock_guard guard(pendingMutex);
        pendingFolder.reset();
    }
    readBrowserFolder(folder);
}

namespace {

void readBrowserFolder(const std::string& folder)
{
    FileBrowserList* list = fileBrowserList();
    if (list == nullptr)
        return;
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
        const std::string normal = normalFolder(folder);
        if (!normal.empty())
            list->folder = normal;
    }
    // A folder that went away (removed, renamed, its disk taken out) would
    // list only a ".." that leads nowhere: the browser leaves it.
    if (!list->folder.empty() && !std::filesystem::is_directory(list->folder, error))
        list->folder = nearestExistingFolder(list->folder);
    list->storage.clear();
    list->entries = nullptr;
    list->count = 0;
    if (list->folder.empty())
        return;

    // One pass over the listing: nothing is counted ahead that could grow in between.
    std::vector<BrowserEntry> found;
    const std::filesystem::path here(list->folder);
    // The listing holds no "." or ".." of its own; ".." is shown below any folder but the root.
    if (here.has_relative_path())
        found.push_back(makeEntry("..", true));
    std::filesystem::directory_iterator it(here, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // A folder whose name passes the sound test is listed twice, once as each.
        if (it->is_directory(typeError))
            found.push_back(makeEntry(name, true));
        if (isListedSoundName(name))
            found.push_back(makeEntry(name, false));
    }
    list->storage = std::move(found);
    list->count = std::int32_t(std::min<std::size_t>(list->storage.size(), std::size_t(INT32_MAX)));
    if (list->count == 0)
        return;
    list->entries = list->storage.data();
    for (std::int32_t i = 0; i < list->count; ++i)
        list->entries[i].next = i + 1 < list->count ? &list->entries[i + 1] : nullptr;
    sortBrowserEntries(*list);
}

}  // namespace
