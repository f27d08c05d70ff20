/*
 * Checks the binding that loads MP3 encoder libraries from a folder and drives them through their
 * C entry points. The tests point it at folders of small fake libraries, each with a particular
 * behaviour or defect, and follow the order load, select, begin, encode, finish. A fake keeps
 * counters and the last values it received inside the library itself; a probe opens the same file
 * again to read them. What reaches the disk is checked by file size, since a fake writes a fixed
 * number of bytes per chunk and 7 at the flush.
 */
#include "samples/BladeEncoderBinding.h"

#include "platform/DynamicLibrary.h"
#include "tests/samples/fakeenc/FakeEncoderState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The build directory has to be an absolute path, because the binding refuses relative folders.
std::string fakeFolder(const std::string& layout)
{
    return std::string(MARVANE_TEST_BINARY_DIR) + "/samples/fakeenc/" + layout;
}

// The state a loaded fake library keeps (a second reference to the same file).
struct FakeProbe {
    // The state lies inside the library, so this handle must stay open as long as the pointer is
    // used. It also keeps the library loaded after the binding has let go of it.
    DynamicLibrary library;
    FakeEncoderState* state = nullptr;

    explicit FakeProbe(const std::string& path)
    {
        if (library.open(path)) {
            auto fn = reinterpret_cast<FakeEncoderStateFn>(library.symbol("fakeEncoderState"));
            // Stays null when the file does not open or lacks the symbol, so tests check the
            // pointer before they use it.
            state = fn != nullptr ? fn() : nullptr;
        }
    }
};

std::vector<std::string> codecNames(const BladeEncoderBinding& binding)
{
    std::vector<std::string> names;
    // Codec numbers run from 1 to the count, both included.
    for (int32_t codec = 1; codec <= bladeEncoderCodecCount(binding); ++codec) {
        names.push_back(bladeEncoderCodecName(binding, codec));
    }
    return names;
}

std::filesystem::path scratchFile(const char* name)
{
    return std::filesystem::temp_directory_path() /
           ("blade_binding_" + std::to_string(::getpid()) + "_" + name);
}

} // namespace

TEST(BladeEncoderBinding, LoadsTheNamesInSlotOrder)
{
    struct Case {
        const char* layout;
        std::vector<std::string> names;
    };
    // There are two slots, blade first and then lame, and each takes the first of its file names
    // that can be used. Codec numbers skip an empty slot: in "missingone" the lame library becomes
    // codec 1.
    const Case cases[] = {
        {"both", {"bladeenc.so", "lame_enc.so"}},
        {"bladeunderscore", {"blade_enc.so"}},
        {"bladeboth", {"bladeenc.so"}},   // the first name wins
        {"lameonly", {"lameenc.so"}},
        {"missingall", {}},              // lacks beCloseStream
        {"missingone", {"lame_enc.so"}}, // the blade library lacks beVersion
        {"empty", {}},
        {"does-not-exist", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        BladeEncoderBinding binding;
        EXPECT_EQ(bladeEncodersLoad(binding, fakeFolder(c.layout)), !c.names.empty());
        EXPECT_EQ(codecNames(binding), c.names);
        // Numbers start at 1 and two slots give at most 2, so 0 and 3 are out of range for every
        // layout and must give an empty name.
        EXPECT_EQ(bladeEncoderCodecName(binding, 0), "");
        EXPECT_EQ(bladeEncoderCodecName(binding, 3), "");
        bladeEncodersUnload(binding);
        EXPECT_EQ(bladeEncoderCodecCount(binding), 0);
    }
}

TEST(BladeEncoderBinding, RelativeFolderIsNeverSearched)
{
    // Even from a current directory that holds the libraries.
    const std::filesystem::path before = std::filesystem::current_path();
    BladeEncoderBinding binding;
    EXPECT_FALSE(bladeEncodersLoad(binding, "."));
    EXPECT_FALSE(bladeEncodersLoad(binding, ""));
    // This folder does exist when the tests run from the build directory, so there the refusal
    // must come from the form of the path and not from a missing file.
    EXPECT_FALSE(bladeEncodersLoad(binding, "samples/fakeenc/both"));
    // Loading must not change the current directory, not even for a while that outlasts the call.
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(BladeEncoderBinding, TrailingSeparatorFindsTheSameFiles)
{
    BladeEncoderBinding plain;
    BladeEncoderBinding slashed;
    ASSERT_TRUE(bladeEncodersLoad(plain, fakeFolder("both")));
    ASSERT_TRUE(bladeEncodersLoad(slashed, fakeFolder("both") + "/"));
    EXPECT_EQ(codecNames(plain), codecNames(slashed));
    EXPECT_TRUE(DynamicLibrary::isLoaded(fakeFolder("both") + "/bladeenc.so"));
    EXPECT_TRUE(DynamicLibrary::isLoaded(fakeFolder("both") + "/lame_enc.so"));
}

TEST(BladeEncoderBinding, LibraryMissingAnEntryPointIsUnloaded)
{
    // No probe is opened in this test: its extra reference would keep a library loaded and make
    // the checks below fail.
    BladeEncoderBinding binding;
    EXPECT_FALSE(bladeEncodersLoad(binding, fakeFolder("missingall")));
    EXPECT_FALSE(DynamicLibrary::isLoaded(fakeFolder("missingall") + "/lame_enc.so"));

    ASSERT_TRUE(bladeEncodersLoad(binding, fakeFolder("missingone")));
    EXPECT_FALSE(DynamicLibrary::isLoaded(fakeFolder("missingone") + "/bladeenc.so"));
    EXPECT_TRUE(DynamicLibrary::isLoaded(fakeFolder("missingone") + "/lame_enc.so"));
    // The library that was accepted stays loaded until the binding is unloaded, and then it goes
    // as well.
    bladeEncodersUnload(binding);
    EXPECT_FALSE(DynamicLibrary::isLoaded(fakeFolder("missingone") + "/lame_enc.so"));
}

TEST(BladeEncoderBinding, CodecNumbersFollowSlotsAndReachTheirLibrary)
{
    BladeEncoderBinding binding;
    ASSERT_TRUE(bladeEncodersLoad(binding, fakeFolder("both")));
    FakeProbe blade(fakeFolder("both") + "/bladeenc.so");
    FakeProbe lame(fakeFolder("both") + "/lame_enc.so");
    ASSERT_NE(blade.state, nullptr);
    ASSERT_NE(lame.state, nullptr);
    EXPECT_EQ(blade.state->id, 1);
    EXPECT_EQ(lame.state->id, 2);
    // The counter lives in the library, so the 1 relies on a fresh load. A binding or probe left
    // open by an earlier test would bring its old counts along.
    EXPECT_EQ(blade.state->versions, 1);

    Mp3EncoderFormat format;
    EXPECT_FALSE(bladeEncoderBegin(binding, format, scratchFile("none.mp3").c_str())); // no codec yet
    ASSERT_TRUE(bladeEncoderSelectCodec(binding, 2));
    bladeEncoderSetBitrate(binding, 128);
    ASSERT_TRUE(bladeEncoderBegin(binding, format, scratchFile("slot.mp3").c_str()));
    // Codec 2 must reach the second library; the other one's count shows that it was not touched.
    EXPECT_EQ(lame.state->inits, 1);
    EXPECT_EQ(blade.state->inits, 0);

    // Selection is refused while the stream runs; the stream keeps its library.
    EXPECT_FALSE(bladeEncoderSelectCodec(binding, 1));
    ASSERT_TRUE(bladeEncoderEncode(binding));
    EXPECT_EQ(lame.state->chunks, 1);
    (void)bladeEncoderFinish(binding);
    EXPECT_EQ(lame.state->deinits, 1);
    EXPECT_EQ(lame.state->closes, 1);
    // Finishing ends the stream, so the selection that was refused above is accepted now. Codec 3
    // stays out of range.
    EXPECT_TRUE(bladeEncoderSelectCodec(binding, 1));
    EXPECT_FALSE(bladeEncoderSelectCodec(binding, 3));
    std::filesystem::remove(scratchFile("slot.mp3"));
}

TEST(BladeEncoderBinding, RateSnapping)
{
    // Rates up to 44100 become 44100, those from 44101 to 48000 become 48000, and 48001 falls back
    // to 44100. The last entry does not fit a signed 32-bit number and is expected as 0xFFFFFFFF.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {8000, 44100},  {22050, 44100}, {32000, 44100}, {44100, 44100}, {44101, 48000},
        {46000, 48000}, {48000, 48000}, {48001, 44100}, {96000, 44100}, {0, 44100},
        {4000000000u, 0xFFFFFFFFu},
    };
    for (auto [rate, expected] : cases) {
        Mp3EncoderFormat format;
        format.rate = rate;
        bladeSnapSampleRate(format);
        EXPECT_EQ(format.rate, expected) << rate;
    }
}

TEST(BladeEncoderBinding, ConfigurationRecordAsTheLibraryReceivesIt)
{
    struct Case {
        uint8_t channels;
        uint32_t rate;
        int32_t bitrate;
        uint32_t encodedRate;
        uint8_t mode;
        uint32_t samples;
    };
    // Mode is 3 for mono and 0 for stereo, and the sample count is 1152 per channel. The rates
    // also pass through the snapping: 46000 arrives as 48000, and 96000 as 44100.
    const Case cases[] = {
        {1, 22050, 64, 44100, 3, 1152},
        {2, 44100, 128, 44100, 0, 2304},
        {2, 46000, 320, 48000, 0, 2304},
        {1, 96000, 32, 44100, 3, 1152},
    };
    BladeEncoderBinding binding;
    ASSERT_TRUE(bladeEncodersLoad(binding, fakeFolder("lameonly")));
    FakeProbe probe(fakeFolder("lameonly") + "/lameenc.so");
    ASSERT_NE(probe.state, nullptr);
    ASSERT_TRUE(bladeEncoderSelectCodec(binding, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        bladeEncoderSetBitrate(binding, c.bitrate);
        Mp3EncoderFormat format;
        format.channels = c.channels;
        format.rate = c.rate;
        // Every case writes the same file from its start. The size check after the loop therefore
        // sees the last case alone, 4007 bytes, and not 16028 for all four.
        ASSERT_TRUE(bladeEncoderBegin(binding, format, scratchFile("config.mp3").c_str()));
        EXPECT_EQ(format.rate, c.encodedRate);
        EXPECT_EQ(bladeEncoderInputBuffer(binding).size(), 1152u * c.channels);

        // Built byte by byte, so the test does not depend on the binding's own structure or its
        // padding. Numbers are stored lowest byte first: 44100 is 0xAC44 and gives 0x44, 0xAC, 0;
        // a bitrate of 320 is 0x0140 and gives 0x40, 1. All other bytes must be zero.
        uint8_t expected[27] = {};
        expected[4] = static_cast<uint8_t>(c.encodedRate & 0xFF);
        expected[5] = static_cast<uint8_t>((c.encodedRate >> 8) & 0xFF);
        expected[6] = static_cast<uint8_t>((c.encodedRate >> 16) & 0xFF);
        expected[8] = c.mode;
        expected[9] = static_cast<uint8_t>(c.bitrate & 0xFF);
        expected[10] = static_cast<uint8_t>((c.bitrate >> 8) & 0xFF);
        EXPECT_EQ(std::memcmp(probe.state->lastConfig, expected, sizeof expected), 0);

        ASSERT_TRUE(bladeEncoderEncode(binding));
        EXPECT_EQ(probe.state->lastSampleCount, c.samples);
        (void)bladeEncoderFinish(binding);
    }
    // 4000 bytes for the chunk and 7 for the flush.
    EXPECT_EQ(std::filesystem::file_size(scratchFile("config.mp3")), 4007u);
    std::filesystem::remove(scratchFile("config.mp3"));
}

TEST(BladeEncoderBinding, LargerOutputBufferIsHonoured)
{
    BladeEncoderBinding binding;
    ASSERT_TRUE(bladeEncodersLoad(binding, fakeFolder("bigbuffer")));
    ASSERT_TRUE(bladeEncoderSelectCodec(binding, 1));
    Mp3EncoderFormat format;
    ASSERT_TRUE(bladeEncoderBegin(binding, format, scratchFile("big.mp3").c_str()));
    // The library asks for more room than the others, and the buffer must have grown before the
    // first chunk is encoded into it.
    EXPECT_GE(binding.output.size(), 20000u);
    ASSERT_TRUE(bladeEncoderEncode(binding));
    ASSERT_TRUE(bladeEncoderEncode(binding));
    (void)bladeEncoderFinish(binding);
    // Two full chunks and the flush make 40007 bytes, so nothing was cut to a smaller buffer.
    EXPECT_EQ(std::filesystem::file_size(scratchFile("big.mp3")), 2u * 20000u + 7u);
    std::filesystem::remove(scratchFile("big.mp3"));
}

TEST(BladeEncoderBinding, RefusesOtherChunkSizesAndOversizedResults)
{
    BladeEncoderBinding odd;
    ASSERT_TRUE(bladeEncodersLoad(odd, fakeFolder("oddchunk")));
    ASSERT_TRUE(bladeEncoderSelectCodec(odd, 1));
    FakeProbe oddProbe(fakeFolder("oddchunk") + "/lame_enc.so");
    ASSERT_NE(oddProbe.state, nullptr);
    Mp3EncoderFormat format;
    // The chunk size is known only once the library has opened its stream. Refusing it therefore
    // means closing that stream again, which the equal counts below confirm.
    EXPECT_FALSE(bladeEncoderBegin(odd, format, scratchFile("odd.mp3").c_str()));
    EXPECT_EQ(oddProbe.state->inits, oddProbe.state->closes); // no stream left open
    EXPECT_TRUE(bladeEncoderInputBuffer(odd).empty());
    EXPECT_FALSE(bladeEncoderEncode(odd));

    BladeEncoderBinding liar;
    ASSERT_TRUE(bladeEncodersLoad(liar, fakeFolder("liar")));
    ASSERT_TRUE(bladeEncoderSelectCodec(liar, 1));
    ASSERT_TRUE(bladeEncoderBegin(liar, format, scratchFile("liar.mp3").c_str()));
    // This library reports more output than the buffer holds. The chunk fails and none of it is
    // written, so only the 7 bytes of the flush are in the file.
    EXPECT_FALSE(bladeEncoderEncode(liar));
    (void)bladeEncoderFinish(liar);
    EXPECT_EQ(std::filesystem::file_size(scratchFile("liar.mp3")), 7u);
    std::filesystem::remove(scratchFile("liar.mp3"));
}

TEST(BladeEncoderBinding, RefusesChannelCountsTheBufferCannotHold)
{
    BladeEncoderBinding binding;
    ASSERT_TRUE(bladeEncodersLoad(binding, fakeFolder("lameonly")));
    ASSERT_TRUE(bladeEncoderSelectCodec(binding, 1));
    FakeProbe probe(fakeFolder("lameonly") + "/lameenc.so");
    ASSERT_NE(probe.state, nullptr);
    // The library may have been initialised before, so the test compares with this count and not
    // with zero. An unchanged count means the channels are checked before the library is called.
    const int before = probe.state->inits;
    for (uint8_t channels : {0, 3, 8}) {
        Mp3EncoderFormat format;
        format.channels = channels;
        EXPECT_FALSE(bladeEncoderBegin(binding, format, scratchFile("channels.mp3").c_str()));
    }
    EXPECT_EQ(probe.state->inits, before);
}

TEST(BladeEncoderBinding, WithoutAPathWritesANewTemporaryFile)
{
    BladeEncoderBinding binding;
    ASSERT_TRUE(bladeEncodersLoad(binding, fakeFolder("lameonly")));
    ASSERT_TRUE(bladeEncoderSelectCodec(binding, 1));
    Mp3EncoderFormat first;
    ASSERT_TRUE(bladeEncoderBegin(binding, first, nullptr));
    // Copied before the next begin, which gives the binding another output name.
    const std::filesystem::path name = bladeEncoderOutputName(binding);
    (void)bladeEncoderFinish(binding);
    ASSERT_TRUE(bladeEncoderBegin(binding, first, nullptr));
    const std::filesystem::path second = bladeEncoderOutputName(binding);
    (void)bladeEncoderFinish(binding);

    EXPECT_NE(name, second);
    EXPECT_TRUE(std::filesystem::equivalent(name.parent_path(), std::filesystem::temp_directory_path()));
    // A search with rfind limited to position 0 asks whether the name starts with the prefix.
    EXPECT_EQ(name.filename().string().rfind("ML_", 0), 0u);
    // Nothing was encoded between begin and finish, so the file holds the flush alone.
    EXPECT_EQ(std::filesystem::file_size(name), 7u);
    const auto perms = std::filesystem::status(name).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // Finishing leaves these files in place, so the test has to delete them itself.
    std::filesystem::remove(name);
    std::filesystem::remove(second);
}
