// Opens arbitrary bytes as a WAV / AIFF file and reads every sample, with
// seeks, as the sample code does.
#include "samples/SoundFile.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One in-memory file for the whole run, reached by path like a real one.
const std::string& memoryFilePath()
{
    static const std::string path = [] {
        const int fd = memfd_create("soundfile-fuzz", 0);
        return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

// The module's stderr lines would flood the fuzzer's log: they go to
// /dev/null while an input runs, sanitizer reports to the real stderr.
struct QuietStderr {
    QuietStderr() { dup2(nullFd(), 2); }
    ~QuietStderr() { dup2(realFd(), 2); }
    static int realFd()
    {
        static const int fd = [] {
            const int saved = dup(2);
            __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(saved)));
            return saved;
        }();
        return fd;
    }
    static int nullFd()
    {
        realFd();
        static const int fd = open("/dev/null", O_WRONLY);
        return fd;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = memoryFilePath();
    if (path.empty()) return 0;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    const QuietStderr quiet;
    SoundFileFormat format;
    int error = 0;
    SoundFile* sound = wave_open(path.c_str(), &format, &error);
    if (!sound) return 0;
    std::vector<int16_t> buffer(4096);
    int32_t total = 0;
    for (int32_t got; (got = wave_read(sound, buffer.data(), int32_t(buffer.size()))) > 0;) {
        total += got;
        if (total > (1 << 22)) break;
    }
    if (sound->count > 0 && wave_seek(sound, sound->count / 2)) (void)wave_read(sound, buffer.data(), 16);
    (void)wave_seek(sound, sound->count + 1);
    (void)wave_close(sound);
    return 0;
}
