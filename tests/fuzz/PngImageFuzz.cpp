// Reads arbitrary bytes as a PNG file: the header alone, then a full decode
// within a size limit (libpng's errors come back through setjmp).
#include "platform/PngImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

// One in-memory file for the whole run, reached by path like a real one.
struct MemoryFile {
    int fd = memfd_create("png-fuzz", 0);
    std::string path = fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
};

const MemoryFile& memoryFile() {
    static const MemoryFile file;
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MemoryFile& file = memoryFile();
    if (file.fd < 0 || ftruncate(file.fd, 0) != 0) {
        return 0;
    }
    if (size > 0 && pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    PngHeader header;
    (void)readPngHeader(file.path, header);
    PngPicture picture;
    if (readPngRgba(file.path, {256, 256, false}, picture) == PngResult::ok) {
        // A decoded picture is complete: one colour word and one alpha byte per pixel.
        if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) ||
            picture.alpha.size() != picture.pixels.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
