/*
 * Serves bounds-checked reads at a given offset from a stdio stream, tracking where the stream
 * stands so that sequential reads skip the seek.
 */
#include "core/FileByteSource.h"

#include <sys/types.h>

FileByteSource::~FileByteSource() { close(); }

bool FileByteSource::open(const std::string& path) {
    close();
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    if (fseeko(file, 0, SEEK_END) != 0) {
        close();
        return false;
    }
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        close();
        return false;
    }
    length = static_cast<std::uint64_t>(end);
    filePosition = 0;
    return true;
}

void FileByteSource::close() {
    if (file != nullptr)
        std::fclose(file);
    file = nullptr;
    length = 0;
    filePosition = 0;
}

bool FileByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Subtracting only after the offset check keeps the unsigned maths from wrapping: with length
    // 10 and offset 8, at most 2 bytes pass.
    if (file == nullptr || offset > length || out.size() > length - offset)
        return false;
    if (out.empty())
        return true;
    if (offset != filePosition) {
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
            return false;
        filePosition = offset;
    }
    const std::size_t got = std::fread(out.data(), 1, out.size(), file);
    // A short read is counted too, so the next call's seek test still matches the stream.
    filePosition += got;
    return got == out.size();
}
