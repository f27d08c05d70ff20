#pragma once
// Writing a file without putting the old one at risk: the new contents go
// to a new file beside the target (same folder, so the rename stays on one
// file system), and only a complete file is renamed over the target. A
// failed or abandoned write removes the temporary file and leaves the target
// as it was, byte for byte.
//
// Threads: the thread that writes; one object per write. Paths are absolute.

#include <cstdint>
#include <span>
#include <string>

class FileReplace {
public:
    explicit FileReplace(std::string target);
    ~FileReplace();  // discards what was not committed
    FileReplace(const FileReplace&) = delete;
    FileReplace& operator=(const FileReplace&) = delete;

    // Creates the temporary file (empty, exclusively, a name no one else
    // has). False when the target's folder cannot take a new file or the
    // target exists and is not a regular file (a device, a folder); a
    // symbolic link is followed to the file it names.
    [[nodiscard]] bool create();
    // The temporary file's path (empty before create).
    [[nodiscard]] const std::string& temporaryPath() const { return temporary; }
    // Renames the temporary file over the target; false (and the temporary
    // file removed) when the rename fails.
    [[nodiscard]] bool commit();
    // Removes the temporary file, if any.
    void discard();

private:
    std::string target;
    std::string temporary;
};

// The whole file in one go: every write and the close are checked. False
// leaves the target as it was.
[[nodiscard]] bool writeFileReplacing(const std::string& target, std::span<const std::uint8_t> bytes);
