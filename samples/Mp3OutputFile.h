#pragma once
// The file an MP3 encoding writes: a path the caller names, or a new file
// with an unpredictable name created exclusively in a temporary folder.
//
// Used by one encoding at a time on the thread that encodes. Owns the open
// file; closing keeps the file on disk (its name stays readable).

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

class Mp3OutputFile {
public:
    Mp3OutputFile() = default;
    ~Mp3OutputFile();
    Mp3OutputFile(const Mp3OutputFile&) = delete;
    Mp3OutputFile& operator=(const Mp3OutputFile&) = delete;

    // Creates (or truncates) the file at path; with a null or empty path a
    // file "ML_XXXXXX" is created exclusively in the system's temporary
    // folder. Closes a file still open first.
    [[nodiscard]] bool open(const char* path);
    // Appends bytes; false when no file is open or the write fails.
    [[nodiscard]] bool append(std::span<const uint8_t> bytes);
    // Closes the file; false when its last bytes could not be written.
    [[nodiscard]] bool close();
    // Closes and deletes the file when it was a temporary one of ours.
    void discard();

    [[nodiscard]] bool isOpen() const { return file != nullptr; }
    [[nodiscard]] const std::string& name() const { return fileName; }

private:
    std::FILE* file = nullptr;
    std::string fileName;
    bool temporary = false;
};
