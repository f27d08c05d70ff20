#include "core/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

constexpr int NAME_ATTEMPTS = 100;

// The longest name one folder entry may have, in bytes.
constexpr std::size_t NAME_LIMIT = 255;

// Distinct for every call in this process, and unlikely to meet another
// process's: a counter, the clock and the thread. The target's own name is
// the stem; where name and suffix together would pass the limit the stem is
// cut (at a character boundary), so any name the target may have can be
// written.
std::string candidateName(const std::string& target, int attempt)
{
    static std::atomic<std::uint64_t> counter{0};
    const auto clock = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto thread = std::uint64_t(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), ".part-%llx-%llx-%d", static_cast<unsigned long long>(counter.fetch_add(1)),
                  static_cast<unsigned long long>((clock ^ thread) & 0xFFFFFFFFFFull), attempt);
    const std::size_t slash = target.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t stemLength = target.size() - nameStart;
    const std::size_t suffixLength = std::strlen(suffix);
    if (stemLength + suffixLength > NAME_LIMIT) {
        stemLength = NAME_LIMIT - suffixLength;
        // Never end on half a UTF-8 sequence: back up over continuation bytes.
        while (stemLength > 0 && (static_cast<unsigned char>(target[nameStart + stemLength]) & 0xC0) == 0x80)
            --stemLength;
    }
    return target.substr(0, nameStart + stemLength) + suffix;
}

}  // namespace

FileReplace::FileReplace(std::string targetPath) : target(std::move(targetPath)) {}

FileReplace::~FileReplace() { discard(); }

bool FileReplace::create()
{
    discard();
    std::error_code error;
    // A link is followed: the file it names is what gets replaced.
    if (std::filesystem::is_symlink(target, error)) {
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (error)
            return false;
        target = resolved.string();
    }
    // Only a regular file is ever replaced: a rename over a device, a folder
    // or a pipe would put our file in its place.
    const std::filesystem::file_status status = std::filesystem::status(target, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return false;
    struct stat old {};
    keepOld = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    oldMode = old.st_mode & 07777;
    oldOwner = old.st_uid;
    oldGroup = old.st_gid;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string name = candidateName(target, attempt);
        // O_EXCL: fails when the name exists, so nothing of anyone else is
        // opened. A file that replaces another is the owner's alone until it
        // gets the old file's mode (commit); a new one gets the usual mode.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepOld ? 0600 : 0666);
        if (fd >= 0) {
            if (::close(fd) != 0) {
                std::remove(name.c_str());
                return false;
            }
            temporary = name;
            return true;
        }
        if (!std::filesystem::exists(name, error))
            return false;  // not a name clash: the folder refuses
    }
    return false;
}

bool FileReplace::commit()
{
    if (temporary.empty())
        return false;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        discard();
        return false;
    }
    if (keepOld) {
        // The owner and group where the process may (a group of its own when
        // not the owner), then the mode (a change of owner clears set-id bits).
        if (::fchown(fd, static_cast<uid_t>(oldOwner), static_cast<gid_t>(oldGroup)) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(oldGroup));
        (void)::fchmod(fd, static_cast<mode_t>(oldMode));
    }
    // The contents reach the disk before the name does.
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(temporary, target, error);
    if (!ok || error) {
        discard();
        return false;
    }
    temporary.clear();
    // The rename itself reaches the disk with the folder.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        (void)::close(dir);
    }
    return true;
}

void FileReplace::discard()
{
    if (temporary.empty())
        return;
    std::remove(temporary.c_str());
    temporary.clear();
}

bool writeFileReplacing(const std::string& target, std::span<const std::uint8_t> bytes)
{
    FileReplace replace(target);
    if (!replace.create())
        return false;
    std::FILE* file = std::fopen(replace.temporaryPath().c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok && replace.commit();
}
