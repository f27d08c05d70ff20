/*
 * Finds the program folder through the /proc/self/exe link unless an override is set; the override
 * is read and written only under one lock.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::mutex folderLock;
std::string folderOverride;

std::string executableFolder()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) {
        return {};
    }
    return exe.parent_path().string();
}

} // namespace

std::string programFolder()
{
    {
        std::scoped_lock lock(folderLock);
        if (!folderOverride.empty()) {
            return folderOverride;
        }
    }
    return executableFolder();
}

void setProgramFolder(std::string folder)
{
    // The size test keeps a lone "/" as the root, while "/opt/app//" becomes "/opt/app".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    std::scoped_lock lock(folderLock);
    folderOverride = std::move(folder);
}
