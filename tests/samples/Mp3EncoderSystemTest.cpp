/*
 * Drives the MP3 encoder system from loading to a finished file and judges the result from
 * outside: sox makes input, mpg123 decodes what was written and soxi reads its properties. A test
 * initialises the encoders from a folder, selects system, codec and bitrate, begins a file, fills
 * the shared input buffer before encoding a chunk, and finishes. Selection and open file live
 * behind free functions as process-wide state, so the fixture shuts them down after each test. The
 * folder passed to the initialisation decides whether system 1 exists, and the codec manager's
 * built-in driver decides about system 2.
 */
#include "samples/Mp3EncoderSystem.h"

#include "samples/AcmMp3Encoder.h"

#include "platform/codecs/CodecManager.h"
#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"
#include "tests/samples/fakeenc/FakeEncoderState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The build folder: the program's folder, where the encoder library is built.
std::string buildFolder()
{
    // weakly_canonical folds the ".." away and, unlike canonical, accepts a path whose tail does
    // not exist.
    return std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
}

// A folder with no encoder library in it, so that initialising from here leaves system 1
// unavailable.
std::string emptyFolder()
{
    return std::string(MARVANE_TEST_BINARY_DIR) + "/samples/fakeenc/empty";
}

// Owns a uniquely named folder and deletes it with its contents at the end of the scope. Copying
// is disabled because two owners would remove the same tree, the first one while the other still
// uses it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mp3enc_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
        // copy of the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) {
            path = buffer.data();
        }
    }
    ~TempFolder()
    {
        // The error_code overload reports a failed removal through its argument; the throwing one
        // would end the program from inside a destructor.
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

int run(const std::string& command)
{
    // The result is the wait status, not the plain exit code: 0 means that the command ran and
    // succeeded, and other values say no more than that it did not.
    return std::system(command.c_str());
}

// Returns what a command prints, read through a pipe. A command that cannot be started or prints
// nothing gives an empty string, which then fails the caller's comparison.
std::string output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        pclose(pipe);
    }
    // The tools end their answer with a newline, so "44100\n" has to become "44100" before it is
    // compared.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Reads a headerless file of 16-bit little-endian samples, channels still interleaved. An odd last
// byte is dropped by the division, and a file that cannot be opened gives an empty vector.
std::vector<int16_t> readRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Both bytes go through uint8_t because a negative char would spread its sign over the
        // high byte: 0x80 0x01 must give 0x0180, or 384, and not -128.
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

// Encodes interleaved PCM through the selected system in 1152-frame chunks,
// the last one short.
bool encode(const std::vector<int16_t>& pcm, Mp3EncoderFormat& format, const std::string& path)
{
    // Begin may change the format, so the channel count is used only after this call.
    if (!mp3EncoderBegin(format, path.c_str())) {
        return false;
    }
    int32_t frames = 0;
    // The span is fetched once and refilled for each chunk; the encoder takes its samples from
    // this buffer, not from an argument of the encode call.
    const std::span<int16_t> input = mp3EncoderInputBuffer(&frames);
    if (frames != MP3_CHUNK_FRAMES || input.size() != static_cast<std::size_t>(frames) * format.channels) {
        return false;
    }
    const std::size_t total = pcm.size() / format.channels;
    for (std::size_t at = 0; at < total; at += static_cast<std::size_t>(frames)) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(frames), total - at);
        std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(at * format.channels), n * format.channels, input.begin());
        // An argument of 0 means a full chunk. 3000 frames go in as 0, 0 and 696. The short last
        // chunk leaves samples of the previous one behind it in the buffer, which the encoder has
        // to replace with silence.
        if (!mp3EncoderEncode(n == static_cast<std::size_t>(frames) ? 0 : static_cast<int32_t>(n))) {
            return false;
        }
    }
    return mp3EncoderFinish();
}

// The lag counts frames, not samples, and the ratio is in decibels. The start value of -100 lies
// far below what a usable match gives, so the first plausible lag replaces it.
struct Alignment {
    std::size_t lag = 0;
    double snr = -100;
};

// Signal-to-noise ratio of the output against the input when the output is read lag frames later.
// A step above 1 looks at a subset of the samples.
double snrAt(const std::vector<int16_t>& in, const std::vector<int16_t>& out, std::size_t channels, std::size_t lag,
             std::size_t step)
{
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < in.size(); i += step) {
        // The lag is multiplied by the channel count so that left is compared with left: a lag of
        // 10 frames in stereo moves 20 samples.
        const std::size_t j = i + lag * channels;
        // Input without a matching output sample is compared with silence, so a truncated decode
        // lowers the ratio.
        const double y = j < out.size() ? out[j] : 0.0;
        signal += double(in[i]) * in[i];
        noise += (in[i] - y) * (in[i] - y);
    }
    // The floor of 1.0 keeps an exact match from dividing by zero. Noise with a hundredth of the
    // signal's power gives 20 dB.
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

// The decoder's output lags the input by the codec delay: find the lag with
// the best signal-to-noise ratio (on a subset of samples first) and report
// the ratio over every sample.
Alignment align(const std::vector<int16_t>& in, const std::vector<int16_t>& out, std::size_t channels)
{
    Alignment best;
    for (std::size_t lag = 0; lag < 2500; ++lag) {
        // The step is a multiple of the channel count, so the search looks at the first channel of
        // every seventh frame: samples 0, 14, 28 in stereo. That keeps 2500 trial lags affordable.
        const double snr = snrAt(in, out, channels, lag, 7 * channels);
        // The strict comparison keeps the smallest lag when several score the same, which can
        // happen with a periodic tone.
        if (snr > best.snr) {
            best = {lag, snr};
        }
    }
    // The search ratio ignored the other channel and six of seven frames, so it is replaced by one
    // over all samples at the lag found.
    best.snr = snrAt(in, out, channels, best.lag, 1);
    return best;
}

// Undoes the process-wide settings after each test, whether it passed or stopped at an assertion.
class Mp3EncoderSystemTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        mp3EncodersShutdown();
        // Some tests switch the driver off. Left off, system 2 would be missing for later tests in
        // the same process.
        codecManagerSetBuiltInDriver(true);
        setProgramFolder({});
    }
};

} // namespace

TEST_F(Mp3EncoderSystemTest, BothSystemsFromTheProgramFolder)
{
    setProgramFolder(buildFolder());
    ASSERT_TRUE(mp3EncodersInit(programFolder().c_str()));
    EXPECT_EQ(mp3EncoderSystemCount(), 2);
    EXPECT_EQ(mp3EncoderSystemName(1), "Blade / LAME");
    EXPECT_EQ(mp3EncoderSystemName(2), "Windows ACM Codec");
    // Systems and codecs are numbered from 1, so 0 is not a valid number and yields an empty name.
    EXPECT_EQ(mp3EncoderSystemName(0), "");
    ASSERT_EQ(mp3EncoderCodecCount(1), 1);
    EXPECT_EQ(mp3EncoderCodecName(1, 1), "lame_enc.so");
    EXPECT_EQ(mp3EncoderCodecName(1, 2), "");
    ASSERT_EQ(mp3EncoderBitrateCount(1, 1), 14);
    EXPECT_EQ(mp3EncoderBitrate(1, 1, 0), 32);
    EXPECT_EQ(mp3EncoderBitrate(1, 1, 8), 128);
    EXPECT_EQ(mp3EncoderBitrate(1, 1, 13), 320);
    // Bitrates, unlike codecs, are indexed from 0: with 14 entries the last index is 13, and 14
    // answers 0 kbit/s, as does the invalid codec number below.
    EXPECT_EQ(mp3EncoderBitrate(1, 1, 14), 0);
    EXPECT_EQ(mp3EncoderBitrate(1, 0, 0), 0);
    ASSERT_EQ(mp3EncoderCodecCount(2), 1);
    EXPECT_NE(mp3EncoderCodecName(2, 1).find("MPEG Layer-3"), std::string::npos);
    EXPECT_GT(mp3EncoderBitrateCount(2, 1), 14); // MPEG-1 and MPEG-2 rates
    EXPECT_EQ(mp3EncoderCodecCount(3), 0);

    EXPECT_EQ(mp3EncoderDefaultSystem(), 1);
    EXPECT_EQ(mp3EncoderDefaultCodec(), 1);
    EXPECT_EQ(mp3EncoderDefaultBitrate(), 128);
    // A selection becomes the new default, which is how the choice is read back.
    mp3EncoderSelect(2, 1, 192);
    EXPECT_EQ(mp3EncoderDefaultSystem(), 2);
    EXPECT_EQ(mp3EncoderDefaultBitrate(), 192);
}

TEST_F(Mp3EncoderSystemTest, NullFolderAndNoEncoders)
{
    // A null folder fails before any system object exists, yet the default bitrate still answers
    // 128.
    EXPECT_FALSE(mp3EncodersInit(nullptr));
    EXPECT_EQ(mp3EncoderSystem(), nullptr);
    EXPECT_EQ(mp3EncoderDefaultSystem(), 0);
    EXPECT_EQ(mp3EncoderDefaultBitrate(), 128);

    // The driver goes off before initialisation, so that together with the empty folder neither
    // system is found.
    codecManagerSetBuiltInDriver(false);
    EXPECT_FALSE(mp3EncodersInit(emptyFolder().c_str()));
    EXPECT_FALSE(mp3EncoderSystemAvailable(1));
    EXPECT_FALSE(mp3EncoderSystemAvailable(2));
    // Names do not depend on availability, so a missing system can still be listed by name.
    EXPECT_EQ(mp3EncoderSystemName(1), "Blade / LAME");
    EXPECT_EQ(mp3EncoderDefaultSystem(), 0);
    EXPECT_EQ(mp3EncoderDefaultCodec(), 0);
    // Selecting while nothing is available must leave the state unusable but answerable: begin and
    // encode refuse, the buffer is empty and the output name is blank.
    mp3EncoderSelect(1, 1, 128);
    Mp3EncoderFormat format;
    EXPECT_FALSE(mp3EncoderBegin(format, nullptr));
    EXPECT_TRUE(mp3EncoderInputBuffer(nullptr).empty());
    EXPECT_FALSE(mp3EncoderEncode());
    EXPECT_EQ(mp3EncoderOutputName(), "");
}

TEST_F(Mp3EncoderSystemTest, AbsentSystemFallsBackToTheOther)
{
    // Only system 2: no encoder library in the folder.
    ASSERT_TRUE(mp3EncodersInit(emptyFolder().c_str()));
    EXPECT_FALSE(mp3EncoderSystemAvailable(1));
    EXPECT_EQ(mp3EncoderCodecCount(1), 0);
    EXPECT_EQ(mp3EncoderCodecName(1, 1), "");
    EXPECT_EQ(mp3EncoderSystemName(1), "Blade / LAME");
    EXPECT_EQ(mp3EncoderDefaultSystem(), 2);
    EXPECT_EQ(mp3EncoderDefaultCodec(), 1);
    // Asking for the absent system 1 ends up on system 2 with its first codec.
    mp3EncoderSelect(1, 1, 128);
    EXPECT_EQ(mp3EncoderSystem()->selectedSystem, 2);
    EXPECT_EQ(mp3EncoderSystem()->selectedCodec, 1);
    TempFolder temp;
    Mp3EncoderFormat format;
    // Beginning a file shows that the fallback can really encode and is not just a stored number.
    ASSERT_TRUE(mp3EncoderBegin(format, (temp / "a.mp3").c_str()));
    (void)mp3EncoderFinish();
    // The first half's systems are released before the driver is switched off and the other folder
    // is loaded.
    mp3EncodersShutdown();

    // Only system 1: no MPEG Layer-3 driver.
    codecManagerSetBuiltInDriver(false);
    ASSERT_TRUE(mp3EncodersInit(buildFolder().c_str()));
    EXPECT_FALSE(mp3EncoderSystemAvailable(2));
    EXPECT_EQ(mp3EncoderCodecCount(2), 0);
    mp3EncoderSelect(2, 1, 128);
    EXPECT_EQ(mp3EncoderSystem()->selectedSystem, 1);
    // A codec number the system lacks falls back to its first codec.
    mp3EncoderSelect(1, 5, 128);
    EXPECT_EQ(mp3EncoderSystem()->selectedCodec, 1);
    ASSERT_TRUE(mp3EncoderBegin(format, (temp / "b.mp3").c_str()));
    (void)mp3EncoderFinish();
}

TEST_F(Mp3EncoderSystemTest, SystemOneEncodesLowRatesAt44100)
{
    ASSERT_TRUE(mp3EncodersInit(buildFolder().c_str()));
    mp3EncoderSelect(1, 1, 128);
    TempFolder temp;
    for (uint32_t rate : {22050u, 32000u}) {
        Mp3EncoderFormat format;
        format.rate = rate;
        ASSERT_TRUE(mp3EncoderBegin(format, (temp / "low.mp3").c_str()));
        // Begin writes the rate it will really use into the caller's format: 22050 and 32000 both
        // come back as 44100, and the samples supplied afterwards are taken at that rate.
        EXPECT_EQ(format.rate, 44100u);
        (void)mp3EncoderFinish();
    }
    // A temporary output when no path is given.
    Mp3EncoderFormat format;
    ASSERT_TRUE(mp3EncoderBegin(format, nullptr));
    const std::string name = mp3EncoderOutputName();
    (void)mp3EncoderFinish();
    // Finishing leaves the temporary output on disk. It lies outside the test's own folder, so it
    // is removed by hand below, and a plain EXPECT lets that removal run even on failure.
    EXPECT_TRUE(std::filesystem::exists(name));
    std::filesystem::remove(name);
}

TEST_F(Mp3EncoderSystemTest, ShortLastChunkIsPaddedWithSilence)
{
    const std::string folder = std::string(MARVANE_TEST_BINARY_DIR) + "/samples/fakeenc/lameonly";
    ASSERT_TRUE(mp3EncodersInit(folder.c_str()));
    mp3EncoderSelect(1, 1, 128);
    DynamicLibrary library;
    // The encoder system has already loaded this same file. Opening it again has to reach the same
    // loaded copy, since the test reads the state which the encoder's calls write.
    ASSERT_TRUE(library.open(folder + "/lameenc.so"));
    auto stateOf = reinterpret_cast<FakeEncoderStateFn>(library.symbol("fakeEncoderState"));
    ASSERT_NE(stateOf, nullptr);
    FakeEncoderState* fake = stateOf();

    TempFolder temp;
    Mp3EncoderFormat format;
    ASSERT_TRUE(mp3EncoderBegin(format, (temp / "pad.mp3").c_str()));
    const std::span<int16_t> input = mp3EncoderInputBuffer(nullptr);
    // 1152 frames of the default format's two channels make 2304 samples.
    ASSERT_EQ(input.size(), 2304u);
    // One encode call: the frame count passed, whether it must be accepted, and the index of the
    // last non-zero sample that the fake encoder must have seen by then.
    struct Step {
        int32_t frames;
        bool accepted;
        int32_t lastNonZero;
    };
    // 100 stereo frames fill samples 0 to 199, so 199 is the last non-zero one; a full chunk ends
    // at 2303. The counts 1153 and -1 are refused, and the index stays at 1 from the step before,
    // so nothing reached the encoder.
    for (const Step& step : {Step{0, true, 2303}, Step{1152, true, 2303}, Step{100, true, 199}, Step{1, true, 1},
                             Step{1153, false, 1}, Step{-1, false, 1}}) {
        // The whole buffer is refilled with a non-zero value each time, so that a zero seen by the
        // encoder can come only from padding.
        std::fill(input.begin(), input.end(), int16_t{1000});
        EXPECT_EQ(mp3EncoderEncode(step.frames), step.accepted) << step.frames;
        EXPECT_EQ(fake->lastNonZero, step.lastNonZero) << step.frames;
    }
    (void)mp3EncoderFinish();
}

// A finish that dropped the flush error would report a truncated file as complete, so both systems
// have to pass it on.
TEST_F(Mp3EncoderSystemTest, LastBytesThatCannotBeWrittenFailTheFinish)
{
    ASSERT_TRUE(mp3EncodersInit(buildFolder().c_str()));
    for (int32_t system : {MP3_SYSTEM_BLADE, MP3_SYSTEM_ACM}) {
        ASSERT_TRUE(mp3EncoderSystemAvailable(system));
        mp3EncoderSelect(system, 1, 128);
        // /dev/full takes buffered writes and refuses them when they are flushed.
        Mp3EncoderFormat format;
        ASSERT_TRUE(mp3EncoderBegin(format, "/dev/full")) << system;
        const std::span<int16_t> input = mp3EncoderInputBuffer(nullptr);
        std::fill(input.begin(), input.end(), int16_t{0});
        // The encode calls still succeed because their output is buffered; the error shows up only
        // at the finish.
        ASSERT_TRUE(mp3EncoderEncode()) << system;
        ASSERT_TRUE(mp3EncoderEncode()) << system;
        EXPECT_FALSE(mp3EncoderFinish()) << system;
    }
}

// One second of a sine at the format's rate and channel count through the
// selected system (after its begin has fixed the format), finished.
bool encodeOneSecond(Mp3EncoderFormat& format, const std::string& path)
{
    if (!mp3EncoderBegin(format, path.c_str())) {
        return false;
    }
    int32_t frames = 0;
    const std::span<int16_t> input = mp3EncoderInputBuffer(&frames);
    bool ok = frames == MP3_CHUNK_FRAMES && input.size() == static_cast<std::size_t>(frames) * format.channels;
    // Whole chunks are sent until the second is covered, so it overshoots: 44100 frames take 39
    // chunks, or 44928 frames.
    for (uint32_t done = 0; ok && done < format.rate; done += static_cast<uint32_t>(frames)) {
        for (int32_t i = 0; i < frames; ++i) {
            // Time runs from the start of the sound, not of the chunk, so the sine passes chunk
            // borders without a jump in phase.
            const double t = double(done + static_cast<uint32_t>(i)) / format.rate;
            for (uint32_t c = 0; c < format.channels; ++c) {
                // The first channel carries 300 Hz and the second 400 Hz, so the two are not
                // identical.
                input[static_cast<std::size_t>(i) * format.channels + c] =
                    static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * (300.0 + 100.0 * c) * t));
            }
        }
        ok = mp3EncoderEncode();
    }
    // Finish stands first so that it runs even after a failed encode; in the other order the
    // short-circuit would leave the file open.
    return mp3EncoderFinish() && ok;
}

// mpg123's reading of a file: rate, channels and frames.
struct Decoded {
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::size_t frames = 0;
};

Decoded mpg123Reading(const std::string& path)
{
    Decoded d;
    std::vector<uint8_t> wav;
    if (FILE* pipe = popen(("mpg123 -q -w - '" + path + "' 2>/dev/null").c_str(), "r")) {
        uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            wav.insert(wav.end(), buffer, buffer + n);
        }
        pclose(pipe);
    }
    // Output shorter than a WAV header leaves all fields at 0, which fails the caller's rate
    // check.
    if (wav.size() >= 44) {
        d.channels = wav[22] | (wav[23] << 8);
        d.rate = wav[24] | (wav[25] << 8) | (wav[26] << 16) | (uint32_t(wav[27]) << 24);
        // The length comes from the bytes received, because a WAV written to a pipe cannot have
        // its size fields filled in afterwards. 176444 bytes in stereo are (176444 - 44) / 4 =
        // 44100 frames.
        d.frames = d.channels == 0 ? 0 : (wav.size() - 44) / (2 * d.channels);
    }
    return d;
}

// Every format either system offers encodes a second of sound that mpg123
// reads back at the rate and channel count the encoder chose: system 1 at
// each bitrate of its codecs for sounds of any rate, system 2 in each format
// of each driver, and at each bitrate its codecs list for sounds of every
// rate those formats have (the options dialog offers the bitrates, a sample
// of any rate is compressed at the one chosen).
TEST_F(Mp3EncoderSystemTest, EveryOfferedFormatEncodesASecondOfSound)
{
    ASSERT_TRUE(mp3EncodersInit(buildFolder().c_str()));
    TempFolder temp;
    // What one encoding was, with its file path at the end, and the rate and channels the encoder
    // settled on. The files are decoded after all encodings are done.
    struct Encoding {
        std::string what;
        uint32_t rate;
        uint32_t channels;
    };
    std::vector<Encoding> made;
    auto encodeAndCheck = [&](int32_t system, int32_t codec, int32_t kbits, uint32_t rate, uint8_t channels,
                              const Mp3EncoderFormat* expected) {
        mp3EncoderSelect(system, codec, kbits);
        Mp3EncoderFormat format;
        format.rate = rate;
        format.channels = channels;
        format.frames = rate;
        const std::string what = "system " + std::to_string(system) + " codec " + std::to_string(codec) + " " +
                                 std::to_string(kbits) + " kbit/s, " + std::to_string(rate) + " Hz, " +
                                 std::to_string(channels) + " ch";
        // The number of encodings made so far gives each file its own name, so none is overwritten
        // before it is decoded.
        const std::string path = temp / ("e" + std::to_string(made.size()) + ".mp3");
        // An assertion inside a lambda leaves just the lambda: a failed encoding is reported and
        // not recorded, and the loops go on with the next one.
        ASSERT_TRUE(encodeOneSecond(format, path)) << what;
        if (expected != nullptr) {
            EXPECT_EQ(format.rate, expected->rate) << what;
            EXPECT_EQ(format.channels, expected->channels) << what;
        }
        made.push_back({what + " -> " + path, format.rate, format.channels});
    };

    // System 1 may replace the requested rate, so no expected format is passed; the decoder's
    // reading is checked against what begin wrote back.
    for (int32_t codec = 1; codec <= mp3EncoderCodecCount(MP3_SYSTEM_BLADE); ++codec) {
        for (int32_t i = 0; i < mp3EncoderBitrateCount(MP3_SYSTEM_BLADE, codec); ++i) {
            for (uint32_t rate : {8000u, 22050u, 44100u, 48000u}) {
                for (uint8_t channels : {1, 2}) {
                    encodeAndCheck(MP3_SYSTEM_BLADE, codec, mp3EncoderBitrate(MP3_SYSTEM_BLADE, codec, i), rate,
                                   channels, nullptr);
                }
            }
        }
    }
    const AcmMp3Encoder* acm = acmMp3Encoder();
    ASSERT_NE(acm, nullptr);
    ASSERT_EQ(acm->codecCount, mp3EncoderCodecCount(MP3_SYSTEM_ACM));
    for (int32_t codec = 1; codec <= acm->codecCount; ++codec) {
        const std::vector<AcmMp3CodecFormat>& formats = acm->codecs[static_cast<std::size_t>(codec - 1)].formats;
        ASSERT_FALSE(formats.empty());
        std::vector<uint32_t> rates;
        // The factor 3 - channels is 2 for mono and 1 for stereo. A mono format of 8000 bytes per
        // second is 64 kbit/s and is requested as 128, which halves back to 64.
        for (const AcmMp3CodecFormat& f : formats) {
            // A mono stream aims at half the bitrate chosen.
            const auto kbits = static_cast<int32_t>(f.format.avgBytesPerSec * 8 / 1000 * (3 - f.format.channels));
            Mp3EncoderFormat expected;
            expected.rate = f.format.samplesPerSec;
            expected.channels = static_cast<uint8_t>(f.format.channels);
            encodeAndCheck(MP3_SYSTEM_ACM, codec, kbits, expected.rate, expected.channels, &expected);
            rates.push_back(f.format.samplesPerSec);
        }
        // unique removes only neighbouring duplicates, so the rates have to be sorted first.
        std::sort(rates.begin(), rates.end());
        rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
        for (int32_t i = 0; i < mp3EncoderBitrateCount(MP3_SYSTEM_ACM, codec); ++i) {
            for (uint32_t rate : rates) {
                for (uint8_t channels : {1, 2}) {
                    Mp3EncoderFormat expected;
                    expected.rate = rate;
                    expected.channels = channels;
                    encodeAndCheck(MP3_SYSTEM_ACM, codec, mp3EncoderBitrate(MP3_SYSTEM_ACM, codec, i), rate, channels,
                                   &expected);
                }
            }
        }
    }
    // Guards against passing with nothing tested, should the codec or bitrate lists come back
    // short.
    ASSERT_GT(made.size(), 100u);
    for (const Encoding& e : made) {
        // The path follows the last " -> ", whose four characters are skipped.
        const std::string path = e.what.substr(e.what.rfind(" -> ") + 4);
        const Decoded d = mpg123Reading(path);
        EXPECT_EQ(d.rate, e.rate) << e.what;
        EXPECT_EQ(d.channels, e.channels) << e.what;
        // A second, plus the codec's delay and the last frame's padding.
        EXPECT_GE(d.frames, e.rate) << e.what;
        EXPECT_LE(d.frames, e.rate + 4 * 1152u) << e.what;
    }
}

struct RoundTrip {
    int32_t system;
    uint8_t channels;
    const char* synth; // sox synth arguments
};

// Adds the parameters to the fixture above and keeps its tear-down.
class Mp3RoundTripTest : public Mp3EncoderSystemTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(Mp3RoundTripTest, DecodesToTheInputWithinTheCodecsError)
{
    const RoundTrip& c = GetParam();
    ASSERT_TRUE(mp3EncodersInit(buildFolder().c_str()));
    ASSERT_TRUE(mp3EncoderSystemAvailable(c.system));
    mp3EncoderSelect(c.system, 1, 128);

    TempFolder temp;
    const std::string raw = temp / "in.raw";
    // Raw output has no header, so readRaw can take the file from its first byte.
    ASSERT_EQ(run("sox -n -r 44100 -c " + std::to_string(c.channels) + " -b 16 -e signed-integer -t raw " + raw +
                  " synth " + c.synth),
              0);
    const std::vector<int16_t> pcm = readRaw(raw);
    ASSERT_FALSE(pcm.empty());

    Mp3EncoderFormat format;
    format.channels = c.channels;
    format.frames = static_cast<uint32_t>(pcm.size() / c.channels);
    const std::string mp3 = temp / "out.mp3";
    ASSERT_TRUE(encode(pcm, format, mp3));
    EXPECT_EQ(format.rate, 44100u);
    EXPECT_EQ(format.channels, c.channels);

    // The tools' own reading of the file.
    EXPECT_EQ(run("mpg123 -q -t " + mp3 + " 2>/dev/null"), 0);
    EXPECT_EQ(output("soxi -r " + mp3), "44100");
    EXPECT_EQ(output("soxi -c " + mp3), std::to_string(c.channels));
    // A mono stream through the codec manager aims at half the bitrate.
    const double kbits = c.system == MP3_SYSTEM_ACM && c.channels == 1 ? 64.0 : 128.0;
    // atof stops at the unit behind the number. An empty answer reads as 0 and fails.
    EXPECT_DOUBLE_EQ(std::atof(output("soxi -B " + mp3).c_str()), kbits);

    const std::string decoded = temp / "out.raw";
    ASSERT_EQ(run("mpg123 -q -e s16 -s " + mp3 + " > " + decoded + " 2>/dev/null"), 0);
    std::vector<int16_t> out = readRaw(decoded);
    // mpg123 decodes mono files to mono unless told otherwise.
    const std::size_t inFrames = pcm.size() / c.channels;
    const std::size_t outFrames = out.size() / c.channels;
    const Alignment a = align(pcm, out, c.channels);
    std::printf("system %d, %d ch, %s: %zu -> %zu frames, lag %zu, SNR %.1f dB\n", c.system, c.channels, c.synth,
                inFrames, outFrames, a.lag, a.snr);
    // Fewer frames than went in would mean that the end of the sound was never written; the
    // surplus may be the lag plus one frame of padding.
    EXPECT_GE(outFrames, inFrames);
    EXPECT_LE(outFrames, inFrames + 1152 + a.lag);
    EXPECT_GT(a.snr, 20.0);
}

// White and pink noise lose more than 20 dB in any perceptual coder at this
// bitrate; brown noise is the burst whose error stays measurable that way.
INSTANTIATE_TEST_SUITE_P(Signals, Mp3RoundTripTest,
                         ::testing::Values(RoundTrip{1, 2, "1.3 sine 440"}, RoundTrip{2, 2, "1.3 sine 440"},
                                           RoundTrip{1, 1, "0.9 sine 1000"}, RoundTrip{2, 1, "0.9 sine 1000"},
                                           RoundTrip{1, 2, "0.5 brownnoise vol 0.5 pad 0.2 0.3"},
                                           RoundTrip{2, 2, "0.5 brownnoise vol 0.5 pad 0.2 0.3"}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             // Test names must be unique and free of punctuation, so the sox
                             // arguments are reduced to a word: the first case becomes
                             // System1SineStereo. A second sine in stereo for the same system
                             // would clash.
                             const std::string signal = std::string(info.param.synth).find("noise") != std::string::npos
                                                            ? "NoiseBurst"
                                                            : "Sine";
                             return "System" + std::to_string(info.param.system) + signal +
                                    (info.param.channels == 1 ? "Mono" : "Stereo");
                         });
