// Encode speed of both MP3 encoder systems against the lame command, at
// 128 kbit/s on the same ten seconds of 44.1 kHz stereo. The figure is
// "audio_s_per_s": seconds of audio encoded per second of wall time.

#include "platform/ProgramFolder.h"
#include "samples/Mp3EncoderSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Makes one raw PCM file with sox and encodes it through each encoder system from memory and
// through the lame command from disk. The input is made once and shared, while the encoders are
// started and shut down around each run. An empty sample vector is the sign that the input could
// not be made, and the benchmarks then skip.
constexpr double SECONDS = 10.0;

// The input and the outputs live in a temporary folder removed at exit.
struct Input {
    // Stays empty until the folder exists, which tells the destructor whether there is anything to
    // remove.
    std::string folder;
    std::string raw;
    std::vector<int16_t> pcm;

    Input() = default;
    // A copy would remove the folder while the other object still uses it.
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input()
    {
        if (!folder.empty()) {
            // The form with an error code does not throw on a failed removal, which a destructor
            // must not do.
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    }
};

bool makeInput(Input& made)
{
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mp3bench_XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable,
        // null-terminated buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) {
            return false;
        }
        // Stored before sox runs, so that the folder is removed even when the command fails.
        made.folder = buffer.data();
        made.raw = made.folder + "/in.raw";
        const std::string command = "sox -n -r 44100 -c 2 -b 16 -e signed-integer -t raw " + made.raw +
                                    " synth 10 brownnoise vol 0.4 synth 10 sine mix 440 vol 0.8";
        if (std::system(command.c_str()) != 0) {
            return false;
        }
        std::ifstream file(made.raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        made.pcm.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < made.pcm.size(); ++i) {
            // Joins two little-endian bytes: 0x34 and 0x12 become 0x1234. The casts to uint8_t
            // come first because char may be signed, and a low byte of 0xF0 would then fill the
            // high byte with ones.
            made.pcm[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                               (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        }
        return true;
    }
}

const Input& input()
{
    static Input in;
    // A static of its own, so that makeInput runs once even if it fails.
    static const bool made = makeInput(in);
    (void)made;
    return in;
}

// The encoder library is built next to the program; the benchmarks sit one
// folder below it.
bool initEncoders()
{
    const std::filesystem::path folder = programFolder();
    for (const std::filesystem::path& candidate : {folder, folder.parent_path()}) {
        if (std::filesystem::exists(candidate / "lame_enc.so")) {
            return mp3EncodersInit(candidate.c_str());
        }
    }
    return mp3EncodersInit(folder.c_str());
}

// The order matters: initialise and select once, then for every pass begin, fill and encode chunk
// by chunk, and finish. Finishing is inside the timed loop, so the figure covers whole files.
void encodeWith(benchmark::State& state, int32_t system)
{
    const Input& in = input();
    if (in.pcm.empty() || !initEncoders() || !mp3EncoderSystemAvailable(system)) {
        state.SkipWithError("no input or encoder system");
        mp3EncodersShutdown();
        return;
    }
    mp3EncoderSelect(system, 1, 128);
    const std::string out = in.folder + "/system" + std::to_string(system) + ".mp3";
    for (auto _ : state) {
        Mp3EncoderFormat format;
        if (!mp3EncoderBegin(format, out.c_str())) {
            state.SkipWithError("begin failed");
            break;
        }
        const std::span<int16_t> buffer = mp3EncoderInputBuffer(nullptr);
        const std::size_t frames = in.pcm.size() / 2;
        for (std::size_t at = 0; at < frames; at += MP3_CHUNK_FRAMES) {
            const std::size_t n = std::min<std::size_t>(MP3_CHUNK_FRAMES, frames - at);
            // Positions count frames but the vector holds samples, two per frame: frame 100 starts
            // at sample 200.
            std::copy_n(in.pcm.begin() + static_cast<std::ptrdiff_t>(at * 2), n * 2, buffer.begin());
            // A full chunk is passed as 0 and only a shorter last one by its frame count: an input
            // of two and a half chunks gives 0, 0 and half a chunk.
            benchmark::DoNotOptimize(mp3EncoderEncode(static_cast<int32_t>(n == MP3_CHUNK_FRAMES ? 0 : n)));
        }
        (void)mp3EncoderFinish();
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(SECONDS * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    mp3EncodersShutdown();
}

void BM_BladeLameSystem(benchmark::State& state)
{
    encodeWith(state, MP3_SYSTEM_BLADE);
}

void BM_CodecManagerSystem(benchmark::State& state)
{
    encodeWith(state, MP3_SYSTEM_ACM);
}

void BM_LameCommand(benchmark::State& state)
{
    const Input& in = input();
    if (in.pcm.empty()) {
        state.SkipWithError("no input");
        return;
    }
    // Raw input has no header, so rate, width, sign and byte order are spelled out to match what
    // sox wrote. Process start and file reading count in this figure.
    const std::string command = "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m s -b 128 " +
                                in.raw + " " + in.folder + "/command.mp3 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("lame failed");
            break;
        }
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(SECONDS * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// With UseRealTime the rate counters divide by wall time, which also covers the work of the lame
// process.
BENCHMARK(BM_BladeLameSystem)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CodecManagerSystem)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LameCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
