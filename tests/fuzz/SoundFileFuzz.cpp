// Opens arbitrary bytes as a WAV / AIFF file and reads every sample, with
// seeks; then opens the same bytes as a sample and reads it through the
// function table with conversion and wrap.
#include "samples/SamplePool.h"
#include "samples/SoundFile.h"

#include "platform/ProgramFolder.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A pool whose program folder is private to this run; "fuzz.wav" in it
// leads to the in-memory file, so the sample code opens it as a WAV.
SamplePool* fuzzPool()
{
    static SamplePool* pool = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "marvane-fuzz-XXXXXX").string();
        if (!mkdtemp(folder.data())) return static_cast<SamplePool*>(nullptr);
        setProgramFolder(folder);
        std::error_code ignored;
        std::filesystem::create_symlink(memoryFilePath(), folder + "/fuzz.wav", ignored);
        auto* p = new SamplePool();
        (void)p->init();
        return p;
    }();
    return pool;
}

// Shuts the pool down at exit, as the program does.
void closePool()
{
    if (SamplePool* pool = fuzzPool()) {
        const std::string folder = pool->currentFolder();
        pool->shutdown();
        delete pool;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

void readAsSample(const uint8_t* data, size_t size)
{
    SamplePool* pool = fuzzPool();
    if (!pool) return;
    int32_t error = 0;
    Sample* sample = pool->openSample(pool->currentFolder() + "/fuzz.wav", false, &error, false);
    if (!sample) return;
    const int32_t frames = sample->functions.getFrameCount(sample);
    std::vector<int32_t> out(2 * 4096 + 16);
    // Request shapes from the input's last bytes: rate, channels, width, range.
    const uint8_t a = size ? data[size - 1] : 0, b = size > 1 ? data[size - 2] : 0;
    SampleReadRequest r;
    r.rate = 4000 + 1000 * (a % 50);
    r.channels = 1 + (a & 1);
    r.bits = (a & 2) ? 32 : 16;
    r.source = SAMPLE_READ_SECONDARY;
    const int32_t start = frames > 0 ? int32_t(b) * 37 % frames : b;
    const int32_t end = start + 1 + (b % 64) * 60;
    r.frames = std::min(end - start, 4096);
    r.data = out.data();
    (void)sample->functions.readFrames(sample, start, end, &r);
    (void)pool->deleteIfUnlisted(sample);
}

}  // namespace

// The pool is made once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)fuzzPool();
    std::atexit(&closePool);
    return 0;
}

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
    readAsSample(data, size);
    return 0;
}
