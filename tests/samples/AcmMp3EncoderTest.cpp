/*
 * Drives the MP3 encoder that works through the codec manager, with in-memory drivers in place of
 * installed ones. The fixture turns the built-in driver off, a test adds its own drivers and
 * initialises the encoder, then selects a codec by its number, counted from 1, before it begins,
 * encodes and finishes. The drivers offer fixed format lists and record the calls made to them, so
 * the tests can check which driver and format were chosen without real MP3 data. Encoder and codec
 * manager are shared by the whole process, so each test has to undo its set-up.
 */
#include "samples/AcmMp3Encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The tag defaults to MP3, so a three-value entry is one the encoder may choose; a fourth value
// makes a format it has to ignore.
struct FormatSpec {
    uint32_t rate;
    uint16_t channels;
    uint32_t kbits;
    uint16_t tag = WAVE_FORMAT_MPEGLAYER3;
};

// A driver with a fixed list of formats; counts the streams it opens.
class TestDriver final : public CodecDriver {
public:
    TestDriver(std::string name, std::vector<FormatSpec> specs) : name(std::move(name)), specs(std::move(specs)) {}

    CodecDriverDetails details() const override
    {
        CodecDriverDetails d;
        d.shortName = "test";
        d.longName = name;
        return d;
    }
    uint32_t maxFormatSize() const override { return WAVE_FORMAT_BASE_SIZE + 12; }
    std::vector<CodecFormatDetails> formats(const CodecWaveFormat& probe) const override
    {
        lastProbeSize = probe.size();
        std::vector<CodecFormatDetails> list;
        for (const FormatSpec& spec : specs) {
            CodecFormatDetails f;
            // The index is the position in the list, which is the number acmMp3PickFormat is
            // expected to return. The description ends with it too, so two otherwise equal formats
            // still differ in their text.
            f.index = static_cast<uint32_t>(list.size());
            f.formatTag = spec.tag;
            f.description = std::to_string(spec.kbits) + " kbit/s " + std::to_string(spec.rate) + " Hz " +
                            std::to_string(spec.channels) + " ch #" + std::to_string(list.size());
            f.format.formatTag = spec.tag;
            f.format.channels = spec.channels;
            f.format.samplesPerSec = spec.rate;
            // One kbit/s is 1000 / 8 = 125 bytes per second, so 128 kbit/s becomes 16000.
            f.format.avgBytesPerSec = spec.kbits * 125;
            list.push_back(f);
        }
        return list;
    }
    std::unique_ptr<CodecConversion> open(const CodecWaveFormat& source, const CodecWaveFormat& destination) const override
    {
        ++opened;
        lastSource = source;
        lastDestination = destination;
        // The request is counted and its formats kept before the refusal, so a refused attempt
        // leaves its trace as well.
        if (refuse) {
            return nullptr;
        }
        return std::make_unique<Fixed>();
    }

    // Writes 10 bytes per conversion.
    struct Fixed final : CodecConversion {
        bool convert(CodecStreamHeader& header, uint32_t) override
        {
            // The whole source counts as consumed, whatever its length, so no input is left over
            // for another call.
            header.sourceLengthUsed = header.sourceLength;
            header.destinationLengthUsed = 10;
            return true;
        }
    };

    std::string name;
    std::vector<FormatSpec> specs;
    bool refuse = false;
    // Mutable because formats() and open() are const in the driver interface but still have to
    // record their calls.
    mutable int opened = 0;
    mutable uint32_t lastProbeSize = 0;
    mutable CodecWaveFormat lastSource;
    mutable CodecWaveFormat lastDestination;
};

// The positions matter, as FormatChoice expects them as indexes. Entries 3 and 4 are equal to test
// ties, 64 kbit/s occurs in both stereo and mono, and the last entry has another tag, so its 999
// must not show up anywhere.
const std::vector<FormatSpec> choiceFormats = {
    {22050, 2, 64},  {32000, 2, 96},  {44100, 2, 112}, {44100, 2, 128}, {44100, 2, 128},
    {44100, 2, 160}, {48000, 2, 192}, {44100, 1, 56},  {44100, 1, 64},  {44100, 1, 80},
    {11025, 1, 32},  {44100, 2, 999, 2},
};

// Installs drivers for one test (without the built-in one) and lists them.
class AcmMp3EncoderTest : public ::testing::Test {
protected:
    void SetUp() override { codecManagerSetBuiltInDriver(false); }
    void TearDown() override
    {
        // The encoder lets go of its codecs first, then the drivers leave the manager, and last
        // the built-in driver is allowed again for whatever runs next in this process.
        acmMp3Shutdown();
        for (CodecDriverId id : ids) {
            codecManagerRemoveDriver(id);
        }
        codecManagerSetBuiltInDriver(true);
    }
    std::shared_ptr<TestDriver> add(std::string name, std::vector<FormatSpec> specs)
    {
        auto driver = std::make_shared<TestDriver>(std::move(name), std::move(specs));
        // The id is kept for TearDown, while the returned pointer lets the test read the driver's
        // records after the manager has used it.
        ids.push_back(codecManagerAddDriver(driver));
        return driver;
    }
    std::vector<CodecDriverId> ids;
};

std::string scratch(const char* name)
{
    // The process id keeps test processes running at the same time apart; within one process the
    // same name gives the same path, so a test can find its file again.
    return (std::filesystem::temp_directory_path() / ("acm_" + std::to_string(::getpid()) + "_" + name)).string();
}

} // namespace

TEST_F(AcmMp3EncoderTest, SkipsDelrinaAndVoxWareAndDriversWithoutMp3Formats)
{
    add("VoxWare MetaSound", {{44100, 2, 128}});
    add("Delrina Sonic", {{44100, 2, 128}});
    add("Other Codec", {{44100, 2, 999, 2}});
    auto kept = add("Test MP3 Codec", {{44100, 2, 128}});
    add("voxware lower case", {{44100, 2, 160}}); // the rule is case-sensitive
    ASSERT_TRUE(acmMp3Init());
    ASSERT_EQ(acmMp3CodecCount(), 2);
    EXPECT_EQ(acmMp3CodecName(1), "Test MP3 Codec");
    EXPECT_EQ(acmMp3CodecName(2), "voxware lower case");
    EXPECT_EQ(acmMp3CodecName(0), "Test MP3 Codec"); // clamped
    EXPECT_EQ(acmMp3CodecName(9), "voxware lower case");
    // The format handed to the driver as a probe must be as large as the driver's own
    // maxFormatSize, not just the base structure.
    EXPECT_EQ(kept->lastProbeSize, WAVE_FORMAT_BASE_SIZE + 12);
}

TEST_F(AcmMp3EncoderTest, NoMp3DriverMeansNoSystem)
{
    add("VoxWare MetaSound", {{44100, 2, 128}});
    EXPECT_FALSE(acmMp3Init());
    EXPECT_EQ(acmMp3Encoder(), nullptr);
    EXPECT_EQ(acmMp3CodecCount(), 0);
    EXPECT_EQ(acmMp3CodecName(1), "");
    EXPECT_TRUE(acmMp3Bitrates(1).empty());
}

TEST_F(AcmMp3EncoderTest, BitrateListIsSortedWithoutDuplicates)
{
    add("Test MP3 Codec", choiceFormats);
    ASSERT_TRUE(acmMp3Init());
    // Twelve entries shrink to nine values: 64 and 128 are each listed twice, and 999 belongs to
    // the format that is not MP3.
    EXPECT_EQ(acmMp3Bitrates(1), (std::vector<int32_t>{32, 56, 64, 80, 96, 112, 128, 160, 192}));
    EXPECT_TRUE(acmMp3Bitrates(0).empty());
    EXPECT_TRUE(acmMp3Bitrates(2).empty());
}

TEST_F(AcmMp3EncoderTest, FormatChoice)
{
    add("Test MP3 Codec", choiceFormats);
    ASSERT_TRUE(acmMp3Init());
    Mp3EncoderFormat unselected;
    // Without a selected codec there is no list to choose from, which is reported as -1.
    EXPECT_EQ(acmMp3PickFormat(unselected, 128000), -1);
    ASSERT_TRUE(acmMp3SelectCodec(1));
    EXPECT_FALSE(acmMp3SelectCodec(2));

    struct Case {
        uint32_t rate;
        uint8_t channels;
        int32_t kbits;
        int32_t index;
        uint32_t chosenRate;
    };
    // The rate is settled first, then the nearest bitrate among the formats with that rate and
    // channel count. For 40000 Hz stereo at 100 kbit/s the rate becomes 44100, and of 112, 128 and
    // 160 the nearest is 112, index 2. Channel counts other than 1 and 2 give -1 and leave the
    // rate as it was.
    const Case cases[] = {
        {44100, 2, 128, 3, 44100}, // the first of two equal formats
        {44100, 1, 128, 8, 44100}, // mono aims at half: 64 kbit/s
        {44100, 1, 112, 7, 44100},
        {8000, 2, 128, 0, 22050},  // below every rate: the lowest
        {96000, 2, 128, 6, 48000}, // above every rate: the highest
        {40000, 2, 100, 2, 44100}, // next rate up, nearest bitrate
        {8000, 1, 64, 10, 11025},
        {44100, 3, 128, -1, 44100},
        {44100, 0, 128, -1, 44100},
    };
    // A bitrate out of any range from the settings: the nearest format still.
    acmMp3SetBitrate(INT32_MAX);
    EXPECT_EQ(acmMp3Encoder()->bitrate, INT32_MAX);
    acmMp3SetBitrate(-5);
    EXPECT_EQ(acmMp3Encoder()->bitrate, 0);
    Mp3EncoderFormat lowest;
    EXPECT_EQ(acmMp3PickFormat(lowest, 0), 2); // 44100 Hz stereo, 112 kbit/s

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << int(c.channels) << " ch " << c.kbits);
        Mp3EncoderFormat format;
        format.rate = c.rate;
        format.channels = c.channels;
        EXPECT_EQ(acmMp3PickFormat(format, c.kbits * 1000), c.index);
        EXPECT_EQ(format.rate, c.chosenRate);
    }
}

TEST_F(AcmMp3EncoderTest, BeginUsesTheSelectedDriverEvenWhenNamesOverlap)
{
    auto pro = add("Pro MP3 Codec", {{44100, 2, 128}});
    auto plain = add("MP3 Codec", {{44100, 2, 128}, {48000, 2, 128}});
    ASSERT_TRUE(acmMp3Init());
    ASSERT_EQ(acmMp3CodecCount(), 2);
    Mp3EncoderFormat format;
    // Initialising does not select a codec, so beginning now has to fail.
    EXPECT_FALSE(acmMp3Begin(format, scratch("none.mp3").c_str())); // no codec selected
    ASSERT_TRUE(acmMp3SelectCodec(2));
    acmMp3SetBitrate(128);
    // Between the two rates of the second driver: 46000 goes up to 48000, and the caller's format
    // is changed to match. The first driver's name contains the second's, so a search by partial
    // name would open the wrong one.
    format.rate = 46000;
    ASSERT_TRUE(acmMp3Begin(format, scratch("overlap.mp3").c_str()));
    EXPECT_EQ(format.rate, 48000u);
    EXPECT_EQ(pro->opened, 0);
    EXPECT_EQ(plain->opened, 1);
    EXPECT_EQ(plain->lastDestination.samplesPerSec, 48000u);
    EXPECT_EQ(plain->lastSource.formatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(plain->lastSource.blockAlign, 4);
    EXPECT_EQ(plain->lastSource.avgBytesPerSec, 4u * 48000u);
    // 1152 frames of two channels, counted in samples and not in bytes.
    EXPECT_EQ(acmMp3InputBuffer().size(), 2304u);
    ASSERT_TRUE(acmMp3Encode());
    ASSERT_TRUE(acmMp3Encode());
    (void)acmMp3Finish();
    EXPECT_TRUE(acmMp3InputBuffer().empty());
    EXPECT_FALSE(acmMp3Encode());
    // The driver reports 10 bytes per conversion: two from the encode calls and one from finishing
    // make 30.
    EXPECT_EQ(std::filesystem::file_size(scratch("overlap.mp3")), 30u); // two chunks and the end
    std::filesystem::remove(scratch("overlap.mp3"));
    std::filesystem::remove(scratch("none.mp3"));
}

TEST_F(AcmMp3EncoderTest, FailedStreamLeavesNothingOpen)
{
    auto driver = add("MP3 Codec", {{44100, 2, 128}});
    driver->refuse = true;
    ASSERT_TRUE(acmMp3Init());
    ASSERT_TRUE(acmMp3SelectCodec(1));
    acmMp3SetBitrate(128);
    Mp3EncoderFormat format;
    // The codec and its format are fine, so the failure comes from opening the stream, after the
    // output file was made. Everything set up by then has to be taken back.
    EXPECT_FALSE(acmMp3Begin(format, nullptr));
    EXPECT_EQ(acmMp3Encoder()->list.stream, nullptr);
    EXPECT_EQ(acmMp3Encoder()->list.encodingDriver, nullptr);
    EXPECT_FALSE(acmMp3Encoder()->file.isOpen());
    // The temporary file made for it is gone again.
    EXPECT_TRUE(acmMp3Encoder()->file.name().empty());
    EXPECT_TRUE(acmMp3InputBuffer().empty());
}
