/*
 * Writes encoded bytes through a stdio handle to a named file or a fresh temporary one. A
 * successful open stores the file's name, appends go through the handle, and close reports whether
 * the buffered rest reached the disk. The name outlives close, so discard can still delete a
 * temporary file afterwards.
 */
#include "samples/Mp3OutputFile.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

Mp3OutputFile::~Mp3OutputFile()
{
    (void)close();
}

bool Mp3OutputFile::open(const char* path)
{
    (void)close();
    // Cleared before anything can fail, so that after a failed open discard finds no older file to
    // delete.
    fileName.clear();
    temporary = false;
    if (path != nullptr && path[0] != '\0') {
        file = std::fopen(path, "wb");
        if (file == nullptr) {
            return false;
        }
        fileName = path;
        return true;
    }

    std::error_code error;
    std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error || folder.empty()) {
        return false;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    std::string pattern = folder + "ML_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkstemp needs a terminated, writable array and puts the chosen name into it.
    buffer.push_back('\0');
    // mkstemp creates the file with O_EXCL and owner-only rights.
    const int descriptor = mkstemp(buffer.data());
    if (descriptor < 0) {
        return false;
    }
    file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        ::close(descriptor);
        std::remove(buffer.data());
        return false;
    }
    fileName = buffer.data();
    temporary = true;
    return true;
}

bool Mp3OutputFile::append(std::span<const uint8_t> bytes)
{
    if (file == nullptr) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool Mp3OutputFile::close()
{
    if (file == nullptr) {
        return true;
    }
    // Buffered bytes are written here: a full disk shows only now.
    const bool ok = std::fclose(file) == 0;
    // fclose ends the handle even when it fails, so it must not be used again.
    file = nullptr;
    return ok;
}

void Mp3OutputFile::discard()
{
    (void)close();
    if (temporary && !fileName.empty()) {
        std::remove(fileName.c_str());
        fileName.clear();
    }
    temporary = false;
}
