#pragma once
// Writing a file without putting the old one at risk: the new contents go
// to a new file beside the target (same folder, so the rename stays on one
// file system), and only a complete file is renamed over the target. A
// failed or abandoned write removes the temporary file and leaves the target
// as it was, byte for byte. The new file takes the mode of the file it
// replaces (owner and group too, where the process may change them), and
// its contents and then its name are flushed to the disk. Other hard links
// to the old file keep the old contents: a rename gives the name a new file.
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
    // Gives the temporary file the old file's mode, owner and group, flushes
    // it, renames it over the target and flushes the folder; false (and the
    // temporary file removed) when the flush or the rename fails.
    [[nodiscard]] bool commit();
    // Removes the temporary file, if any.
    void discard();

private:
    std::string target;
    std::string temporary;
    // The file replaced, as create found it.
    bool keepOld = false;
    unsigned oldMode = 0;
    unsigned oldOwner = 0;
    unsigned oldGroup = 0;
};

// The whole file in one go: every write and the close are checked. False
// leaves the target as it was.
[[nodiscard]] bool writeFileReplacing(const std::string& target, std::span<const std::uint8_t> bytes);
