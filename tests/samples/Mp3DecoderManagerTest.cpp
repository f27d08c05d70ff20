// The MP3 decoder manager on files made by lame, checked against mpg123's
// own decoding (mpg123 -w).

#include "samples/Mp3DecoderManager.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

using namespace sampletest;

namespace {

struct Material {
    const char* name;
    const char* make;       // shell command writing $OUT from the folder's WAV files
    const char* mpg123Opt;  // forces mpg123 to the stream's first format
    int channels;
    std::uint32_t rate;
    std::int64_t frames;    // expected length, -1: whatever mpg123 gives
    // Largest difference after a seek: half-rate (MPEG-2) streams may round
    // a sample one step differently from a decode from the start.
    int seekTolerance = 0;
};

// The sounds are made once per run in one folder.
const Material kMaterial[] = {
    {"cbr", "lame --quiet -b 128 st1.wav $OUT", "", 2, 44100, 44100},
    {"vbr", "lame --quiet -V 2 st1.wav $OUT", "", 2, 44100, 44100},
    // Frames too small for lame's Info tag: nothing to trim.
    {"low", "lame --quiet -b 32 --resample 44.1 st1.wav $OUT", "", 2, 44100, 40 * 1152},
    {"tiny", "lame --quiet -b 8 one8k.wav $OUT", "", 1, 8000, -1},
    {"cat", "lame --quiet -b 128 mono1.wav m.mp3 && lame --quiet -b 128 st1.wav s.mp3 && cat m.mp3 s.mp3 > $OUT",
     "--mono", 1, 44100, -1},
    // Low-rate VBR leans on the bit reservoir across many small frames.
    {"v9", "lame --quiet -V 9 --resample 44.1 st1.wav $OUT", "", 2, 44100, -1},
    {"lsf", "lame --quiet -b 64 mono22.wav $OUT", "", 1, 22050, 22050, 1},
    {"lsfvbr", "lame --quiet -V 9 st1.wav $OUT", "", 2, 22050, -1, 1},
};

class Mp3DecoderManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        const std::string d = sampletest::quoted(dir->path().string());
        // Tones with some noise, so that the encoder uses its bit reservoir.
        run("cd " + d + " && sox -n -r 44100 -c 2 -b 16 st1.wav synth 1.0 sine 440 sine 660 synth 1.0 whitenoise amod 0.3 0.5");
        run("cd " + d + " && sox -n -r 44100 -c 1 -b 16 mono1.wav synth 0.5 sine 330 synth 0.5 pinknoise amod 0.2 0.5");
        run("cd " + d + " && sox -n -r 22050 -c 1 -b 16 mono22.wav synth 1.0 sine 500 synth 1.0 brownnoise amod 0.3 0.5");
        run("cd " + d + " && sox -n -r 8000 -c 1 -b 16 one8k.wav synth 1s sine 440");
        // Deterministic PCM for the not-an-MP3 case (noise may hold a
        // plausible MPEG header by chance).
        run("cd " + d + " && sox -n -r 44100 -c 2 -b 16 sine.wav synth 1.0 sine 440 sine 660");
        for (const Material& m : kMaterial) {
            std::string out = dir->file(std::string(m.name) + ".mp3");
            std::string cmd = m.make;
            cmd.replace(cmd.find("$OUT"), 4, sampletest::quoted(out));
            run("cd " + d + " && " + cmd);
            std::string wav = dir->file(std::string(m.name) + ".ref.wav");
            run("mpg123 -q " + std::string(m.mpg123Opt) + " -w " + sampletest::quoted(wav) + " " + sampletest::quoted(out));
            (*reference())[m.name] = samples16(run("sox " + sampletest::quoted(wav) + " -t raw -"));
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(manager.init(&Mp3DecoderManagerTest::notify, 0x8018)); }
    void TearDown() override { manager.shutdown(); }

    static std::map<std::string, std::vector<std::int16_t>>* reference() {
        static std::map<std::string, std::vector<std::int16_t>> r;
        return &r;
    }
    static std::string path(const char* name) { return dir->file(std::string(name) + ".mp3"); }

    static void notify(std::uint32_t message, std::int32_t id) {
        lastMessage = message;
        lastId = id;
        ++notices;
    }

    // The expected output of decodeAt: the reference slice, silence past it.
    static std::vector<std::int16_t> slice(const std::vector<std::int16_t>& ref, int channels, std::int64_t first,
                                           std::uint32_t count) {
        std::vector<std::int16_t> v(std::size_t(count) * channels, 0);
        first = std::max<std::int64_t>(first, 0);
        std::int64_t frames = std::int64_t(ref.size()) / channels;
        for (std::int64_t i = 0; i < count && first + i < frames; ++i)
            for (int c = 0; c < channels; ++c) v[std::size_t(i * channels + c)] = ref[std::size_t((first + i) * channels + c)];
        return v;
    }

    // Index of the first differing value, or -1.
    static std::ptrdiff_t firstDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
        if (a.size() != b.size()) return std::ptrdiff_t(std::min(a.size(), b.size()));
        auto m = std::mismatch(a.begin(), a.end(), b.begin());
        return m.first == a.end() ? -1 : m.first - a.begin();
    }

    static std::vector<std::int16_t> decode(Mp3DecoderManager& m, std::int32_t id, std::int32_t first,
                                            std::uint32_t count, int channels) {
        std::vector<std::int16_t> v(std::size_t(count) * channels, 0x5555);
        m.decodeAt(id, first, count, v.data());
        return v;
    }

    static TempDir* dir;
    static inline std::atomic<std::uint32_t> lastMessage{0};
    static inline std::atomic<std::int32_t> lastId{0};
    static inline std::atomic<int> notices{0};
    Mp3DecoderManager manager;
};

TempDir* Mp3DecoderManagerTest::dir = nullptr;

TEST_F(Mp3DecoderManagerTest, WholeStreamEqualsMpg123AndKeepsTheLengthOfTheSound) {
    for (const Material& m : kMaterial) {
        SCOPED_TRACE(m.name);
        const auto& ref = reference()->at(m.name);
        std::int32_t id = manager.openFile(path(m.name));
        ASSERT_NE(id, 0);
        manager.waitIndex(id);
        ASSERT_TRUE(manager.isIndexed(id));
        Mp3Format f;
        ASSERT_TRUE(manager.format(id, &f));
        EXPECT_EQ(f.sampleRate, m.rate);
        EXPECT_EQ(f.channels, m.channels);
        EXPECT_EQ(f.bitsPerSample, 16);
        EXPECT_EQ(f.estimated, 0u);
        EXPECT_EQ(std::int64_t(f.totalSamples), std::int64_t(ref.size()) / m.channels);
        if (m.frames >= 0) {
            EXPECT_EQ(std::int64_t(f.totalSamples), m.frames);
        }
        EXPECT_EQ(firstDifference(decode(manager, id, 0, f.totalSamples, m.channels), ref), -1);
        manager.close(id);
    }
}

TEST_F(Mp3DecoderManagerTest, AnyRangeEqualsTheSameSliceOfTheSequentialDecode) {
    for (const Material& m : kMaterial) {
        SCOPED_TRACE(m.name);
        const auto& ref = reference()->at(m.name);
        const std::int64_t total = std::int64_t(ref.size()) / m.channels;
        std::int32_t id = manager.openFile(path(m.name));
        ASSERT_NE(id, 0);
        manager.waitIndex(id);
        const std::int32_t spf = m.rate >= 32000 ? 1152 : 576;
        struct Range { std::int64_t first; std::uint32_t count; };
        std::vector<Range> ranges = {
            {0, 10}, {1, 1}, {1000, 3000}, {47 + spf, std::uint32_t(spf)}, {47 + 5 * spf, 1},
            {total / 2, 777}, {total - 100, 300}, {total - 1, 1}, {total, 50}, {total + 10, 5}, {-20, 40},
            {3 * spf + 5, 2 * std::uint32_t(spf)}, {0, std::uint32_t(total)},
        };
        // Random ranges in random order seek back and forth on one decoder.
        std::mt19937 rng(std::uint32_t(total) ^ 0x9e37u);
        for (int i = 0; i < 40; ++i)
            ranges.push_back({std::int64_t(rng() % std::uint32_t(total + 200)) - 100, std::uint32_t(1 + rng() % 5000)});
        for (const Range& r : ranges) {
            SCOPED_TRACE(testing::Message() << "first " << r.first << " count " << r.count);
            if (m.seekTolerance > 0) {
                auto got = decode(manager, id, std::int32_t(r.first), r.count, m.channels);
                auto want = slice(ref, m.channels, r.first, r.count);
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t i = 0; i < got.size(); ++i) ASSERT_LE(std::abs(got[i] - want[i]), m.seekTolerance) << i;
                continue;
            }
            ASSERT_EQ(firstDifference(decode(manager, id, std::int32_t(r.first), r.count, m.channels),
                                      slice(ref, m.channels, r.first, r.count)),
                      -1);
        }
        manager.close(id);
    }
}

TEST_F(Mp3DecoderManagerTest, MemoryInputAndSharedStreamsReadTheSameSamples) {
    for (const char* name : {"vbr", "cat"}) {
        SCOPED_TRACE(name);
        const Material& m = *std::find_if(std::begin(kMaterial), std::end(kMaterial),
                                          [&](const Material& x) { return std::string(x.name) == name; });
        const auto& ref = reference()->at(name);
        const Bytes bytes = readFile(path(name));
        notices = 0;
        std::int32_t id = manager.openMemory(bytes.data(), std::uint32_t(bytes.size()));
        ASSERT_NE(id, 0);
        std::int32_t second = manager.share(id);
        ASSERT_NE(second, 0);
        manager.waitIndex(id);
        EXPECT_EQ(notices.load(), 1);
        EXPECT_EQ(lastMessage.load(), 0x8018u);
        EXPECT_EQ(lastId.load(), id);
        ASSERT_TRUE(manager.isIndexed(second));
        Mp3Format f;
        ASSERT_TRUE(manager.format(second, &f));
        EXPECT_EQ(std::int64_t(f.totalSamples), std::int64_t(ref.size()) / m.channels);
        for (std::int32_t first : {12345, 0, 30000, 999}) {
            EXPECT_EQ(firstDifference(decode(manager, second, first, 4000, m.channels), slice(ref, m.channels, first, 4000)), -1);
            EXPECT_EQ(firstDifference(decode(manager, id, first, 4000, m.channels), slice(ref, m.channels, first, 4000)), -1);
        }
        // Closing the stream that owns the index leaves the other one silent.
        manager.close(id);
        EXPECT_FALSE(manager.isIndexed(second));
        EXPECT_EQ(decode(manager, second, 0, 100, m.channels), std::vector<std::int16_t>(100 * m.channels, 0));
        manager.close(second);
        EXPECT_EQ(manager.openStreams(), 0);
    }
}

TEST_F(Mp3DecoderManagerTest, InputWithoutMpegAudioFailsTheOpenAtOnce) {
    const Bytes tiny = readFile(path("tiny"));
    ASSERT_GE(tiny.size(), 100u);
    Bytes noise(20000);
    std::mt19937 rng(7);
    for (auto& b : noise) b = std::uint8_t(rng());
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"wave.mp3", readFile(dir->file("sine.wav"))},
        {"noise.mp3", noise},
        {"text.mp3", Bytes(400, 'a')},
        {"zeros.mp3", Bytes(5000, 0)},
        {"short.mp3", Bytes(tiny.begin(), tiny.begin() + 99)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeFile(dir->file(name), bytes);
        EXPECT_EQ(manager.openFile(dir->file(name)), 0);
        if (name != "short.mp3") {  // the size limit is one of files only
            EXPECT_EQ(manager.openMemory(bytes.data(), std::uint32_t(bytes.size())), 0);
        }
    }
    EXPECT_EQ(manager.openFile(dir->file("missing.mp3")), 0);
    EXPECT_EQ(manager.openFile(dir->path().string()), 0);
    EXPECT_EQ(manager.openMemory(nullptr, 10), 0);
    EXPECT_EQ(manager.openStreams(), 0);

    // A file of exactly 100 bytes that starts like an MP3 opens.
    writeFile(dir->file("hundred.mp3"), Bytes(tiny.begin(), tiny.begin() + 100));
    std::int32_t id = manager.openFile(dir->file("hundred.mp3"));
    EXPECT_NE(id, 0);
    manager.waitIndex(id);
    Mp3Format f;
    EXPECT_TRUE(manager.format(id, &f));
    EXPECT_EQ(f.sampleRate, 8000u);
}

TEST_F(Mp3DecoderManagerTest, ThirtyThreeStreamsDoNotFit) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < MP3_MAX_STREAMS; ++i) {
        std::int32_t id = manager.openFile(path("tiny"));
        ASSERT_NE(id, 0);
        ids.push_back(id);
    }
    EXPECT_EQ(manager.openFile(path("tiny")), 0);
    EXPECT_EQ(manager.share(ids[0]), 0);
    manager.close(ids[5]);
    std::int32_t again = manager.openFile(path("tiny"));
    EXPECT_EQ(again, ids[5]);
    for (std::int32_t id : {0, -1, 33, 1000}) {
        EXPECT_FALSE(manager.isIndexed(id));
        Mp3Format f;
        EXPECT_FALSE(manager.format(id, &f));
        manager.close(id);
        manager.waitIndex(id);
    }
}

TEST_F(Mp3DecoderManagerTest, ClosingWhileTheIndexIsBuiltLeavesNoIndexAndFreesTheSlot) {
    const std::string d = sampletest::quoted(dir->path().string());
    run("cd " + d + " && sox -n -r 44100 -c 2 -b 16 long.wav synth 30 sine 300 && lame --quiet -b 128 long.wav long.mp3");
    for (int i = 0; i < 3; ++i) {
        std::int32_t id = manager.openFile(dir->file("long.mp3"));
        ASSERT_NE(id, 0);
        Mp3Format f;
        ASSERT_TRUE(manager.format(id, &f));  // the estimate, or the total once indexed
        EXPECT_EQ(f.channels, 2);
        manager.close(id);
        EXPECT_FALSE(manager.isIndexed(id));
        EXPECT_EQ(manager.openStreams(), 0);
    }
    std::int32_t id = manager.openFile(dir->file("long.mp3"));
    manager.waitIndex(id);
    Mp3Format f;
    ASSERT_TRUE(manager.format(id, &f));
    EXPECT_EQ(f.totalSamples, 30u * 44100u);
}

// A fuzzed stream that switches MPEG layer, version and rate from frame to
// frame. A seek in it can fail after the library has already replaced its
// output buffer (and freed the old one); the frame decoded last must not be
// handed out again from the freed buffer, and the decoder is opened afresh
// before its next use. Each read then gives what the same read gives on a
// stream opened for it alone.
TEST_F(Mp3DecoderManagerTest, AReadAfterAFailedSeekNeverReusesTheLastFrame) {
    const Bytes bytes =
        readFile(std::string(MARVANE_SOURCE_DIR) + "/tests/samples/data/format-changes-every-few-frames.mp3");
    ASSERT_FALSE(bytes.empty());
    std::int32_t id = manager.openMemory(bytes.data(), std::uint32_t(bytes.size()));
    ASSERT_NE(id, 0);
    manager.waitIndex(id);
    ASSERT_TRUE(manager.isIndexed(id));
    Mp3Format f;
    ASSERT_TRUE(manager.format(id, &f));
    const int channels = f.channels;
    struct Read { std::int32_t first; std::uint32_t count; };
    for (const Read& r : {Read{2507, 3172}, Read{-76, 429}, Read{8382, 4504}, Read{6525, 2456}, Read{2914, 4572},
                          Read{8799, 1241}}) {
        SCOPED_TRACE(testing::Message() << "first " << r.first << " count " << r.count);
        const std::vector<std::int16_t> got = decode(manager, id, r.first, r.count, channels);
        std::int32_t fresh = manager.openMemory(bytes.data(), std::uint32_t(bytes.size()));
        ASSERT_NE(fresh, 0);
        manager.waitIndex(fresh);
        EXPECT_EQ(firstDifference(got, decode(manager, fresh, r.first, r.count, channels)), -1);
        manager.close(fresh);
    }
    manager.close(id);
}

}  // namespace

namespace {

// SDL's disk driver writes what the preview plays into a file.
struct Mp3PreviewTest : Mp3DecoderManagerTest {
    std::string file;
    void SetUp() override {
        Mp3DecoderManagerTest::SetUp();
        file = dir->file("preview.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    void TearDown() override {
        Mp3DecoderManagerTest::TearDown();  // closes the device, and so the file
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    std::uintmax_t fileSize() const {
        std::error_code ec;
        auto n = std::filesystem::file_size(file, ec);
        return ec ? 0 : n;
    }
};

TEST_F(Mp3PreviewTest, PlaysTheStreamFromItsStartOverAndOverThenBuildsTheIndexAgain) {
    const auto& ref = reference()->at("cbr");
    std::int32_t id = manager.openFile(path("cbr"));
    ASSERT_NE(id, 0);
    std::int32_t other = manager.openFile(path("vbr"));
    ASSERT_NE(other, 0);
    manager.play(other);
    manager.play(id);  // ends the other preview first
    EXPECT_FALSE(manager.isPlaying(other));
    ASSERT_TRUE(manager.isPlaying(id));
    // Two whole rounds after the silence the paused device wrote first; how
    // much silence that is depends on the machine's load, so look, not guess.
    auto roundsPlayed = [&] {
        if (fileSize() < ref.size() * 2 * 2) return false;
        const std::vector<std::int16_t> sofar = samples16(readFile(file));
        auto from = std::search(sofar.begin(), sofar.end(), ref.begin(), ref.begin() + 2000);
        return from != sofar.end() && std::size_t(sofar.end() - from) >= ref.size() * 2;
    };
    for (int i = 0; i < 300 && !roundsPlayed(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    manager.stop(id);
    EXPECT_FALSE(manager.isPlaying(id));
    manager.waitIndex(id);
    EXPECT_TRUE(manager.isIndexed(id));
    manager.waitIndex(other);
    EXPECT_TRUE(manager.isIndexed(other));
    manager.shutdown();

    const std::vector<std::int16_t> played = samples16(readFile(file));
    // Where the sound starts (the paused device wrote silence before).
    auto start = std::search(played.begin(), played.end(), ref.begin(), ref.begin() + 2000);
    ASSERT_NE(start, played.end());
    const std::size_t at = std::size_t(start - played.begin());
    ASSERT_GE(played.size() - at, ref.size() * 2);
    for (std::size_t i = 0; i < ref.size() * 2; ++i)
        ASSERT_EQ(played[at + i], ref[i % ref.size()]) << "value " << i << " of the looping preview";
}

}  // namespace
