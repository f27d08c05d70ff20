/*
 * Drives the codec manager from driver enumeration to a finished MP3 stream. A driver id opens a
 * handle, the handle lists formats for a PCM source, and a chosen format opens a stream whose
 * header must be prepared before data goes through. Teardown runs the other way: header, stream,
 * driver. The driver list is shared by the tests, so the one that changes it puts it back before
 * it ends.
 */
#include "platform/codecs/CodecManager.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<CodecDriverId> driverIds()
{
    std::vector<CodecDriverId> ids;
    EXPECT_TRUE(codecDriverEnum([&ids](CodecDriverId id) {
        ids.push_back(id);
        return true;
    }, CODEC_DRIVER_ENUM_NO_LOCAL));
    return ids;
}

// Sixteen-bit samples take two bytes, so stereo at 44100 Hz gives a block of 4 bytes and 176400
// bytes a second.
CodecWaveFormat pcm(uint16_t channels, uint32_t rate)
{
    CodecWaveFormat f;
    f.formatTag = WAVE_FORMAT_PCM;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = 16;
    f.blockAlign = static_cast<uint16_t>(channels * 2);
    f.avgBytesPerSec = f.blockAlign * rate;
    return f;
}

} // namespace

TEST(CodecManager, BuiltInDriverOffersMpegLayer3Formats)
{
    EXPECT_GE(codecManagerVersion(), 0x03320000u);
    const std::vector<CodecDriverId> ids = driverIds();
    ASSERT_EQ(ids.size(), 1u);
    CodecDriverDetails details;
    ASSERT_TRUE(codecDriverDetails(ids[0], details));
    EXPECT_NE(details.longName.find("MPEG Layer-3"), std::string::npos);

    CodecDriverHandle driver = nullptr;
    ASSERT_TRUE(codecDriverOpen(ids[0], driver));
    uint32_t size = 0;
    ASSERT_TRUE(codecMetrics(driver, CODEC_METRIC_MAX_SIZE_FORMAT, size));
    EXPECT_GE(size, WAVE_FORMAT_BASE_SIZE);
    EXPECT_FALSE(codecMetrics(driver, 7, size));

    std::vector<CodecFormatDetails> formats;
    ASSERT_TRUE(codecFormatEnum(driver, pcm(2, 44100), [&formats](const CodecFormatDetails& f) {
        formats.push_back(f);
        return true;
    }));
    // The set drops duplicates, so equal counts below mean that no two formats share a
    // description.
    std::set<std::string> descriptions;
    bool has44100Stereo128 = false;
    for (const CodecFormatDetails& f : formats) {
        EXPECT_EQ(f.format.formatTag, WAVE_FORMAT_MPEGLAYER3);
        EXPECT_LE(f.format.size(), size);
        descriptions.insert(f.description);
        // 16000 bytes a second times 8 is 128 kbit/s.
        has44100Stereo128 |= f.format.samplesPerSec == 44100 && f.format.channels == 2 && f.format.avgBytesPerSec == 16000;
    }
    EXPECT_EQ(descriptions.size(), formats.size());
    EXPECT_TRUE(has44100Stereo128);
    codecDriverClose(driver);
    EXPECT_FALSE(codecDriverOpen(9999, driver));
}

TEST(CodecManager, ConvertsPcmToMpegFramesAndRefusesWhatItCannot)
{
    const CodecDriverId id = driverIds().at(0);
    CodecDriverHandle driver = nullptr;
    ASSERT_TRUE(codecDriverOpen(id, driver));
    CodecWaveFormat mp3;
    ASSERT_TRUE(codecFormatEnum(driver, pcm(2, 44100), [&mp3](const CodecFormatDetails& f) {
        if (f.format.samplesPerSec == 44100 && f.format.channels == 2 && f.format.avgBytesPerSec == 16000) {
            mp3 = f.format;
            // Stopping at the first match still counts as a successful enumeration.
            return false;
        }
        return true;
    }));

    CodecStreamHandle stream = nullptr;
    EXPECT_FALSE(codecStreamOpen(stream, driver, pcm(1, 44100), mp3, CODEC_STREAM_NON_REALTIME)); // channels differ
    CodecWaveFormat eightBit = pcm(2, 44100);
    eightBit.bitsPerSample = 8;
    EXPECT_FALSE(codecStreamOpen(stream, driver, eightBit, mp3, CODEC_STREAM_NON_REALTIME));
    ASSERT_TRUE(codecStreamOpen(stream, driver, pcm(2, 44100), mp3, CODEC_STREAM_NON_REALTIME));

    std::vector<uint8_t> source(9216);
    std::vector<uint8_t> destination(9216);
    CodecStreamHeader header;
    header.source = source.data();
    // 4608 bytes are 1152 stereo frames of 4 bytes, the samples of one MPEG-1 Layer III frame.
    header.sourceLength = 4608;
    header.destination = destination.data();
    header.destinationLength = 9216;
    EXPECT_FALSE(codecStreamConvert(stream, header, CODEC_CONVERT_START)); // not prepared
    ASSERT_TRUE(codecStreamPrepareHeader(stream, header));
    EXPECT_FALSE(codecStreamPrepareHeader(stream, header));

    std::vector<uint8_t> produced;
    for (int chunk = 0; chunk < 20; ++chunk) {
        for (std::size_t i = 0; i < 4608; i += 2) {
            // A sawtooth from -10000 to 9800 that runs on across chunks: 4608 % 200 is 8, so chunk
            // 1 starts at 8 * 100 - 10000 = -9200. The sum is unsigned and wraps below zero; the
            // cast to 16 bits brings the negative value back.
            const int16_t v = static_cast<int16_t>(((i + chunk * 4608) % 200) * 100 - 10000);
            source[i] = static_cast<uint8_t>(v & 0xFF);
            source[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
        header.sourceLength = 4608;
        // Only the first chunk carries the start flag, since the 20 calls form one stream. Each
        // must use up its whole input, as the next round overwrites the source buffer.
        ASSERT_TRUE(codecStreamConvert(stream, header, chunk == 0 ? CODEC_CONVERT_START | CODEC_CONVERT_BLOCK_ALIGN
                                                                  : CODEC_CONVERT_BLOCK_ALIGN));
        EXPECT_EQ(header.sourceLengthUsed, 4608u);
        produced.insert(produced.end(), destination.begin(), destination.begin() + header.destinationLengthUsed);
    }
    // With no new input, the end flag makes the encoder hand over what it still holds; without
    // this the tail would be missing from the output.
    header.sourceLength = 0;
    ASSERT_TRUE(codecStreamConvert(stream, header, CODEC_CONVERT_END));
    produced.insert(produced.end(), destination.begin(), destination.begin() + header.destinationLengthUsed);
    ASSERT_TRUE(codecStreamUnprepareHeader(stream, header));
    codecStreamClose(stream);
    codecDriverClose(driver);

    // MPEG-1 Layer III frames at 128 kbit/s, 44100 Hz: 417 or 418 bytes each.
    ASSERT_GT(produced.size(), 4u);
    EXPECT_EQ(produced[0], 0xFF);
    // The mask drops the lowest bit, which tells whether a CRC follows, so a frame passes with or
    // without one.
    EXPECT_EQ(produced[1] & 0xFE, 0xFA);
    EXPECT_EQ(produced[2] >> 4, 9);     // bitrate index of 128 kbit/s
    EXPECT_EQ((produced[2] >> 2) & 3, 0); // 44100 Hz
    EXPECT_GE(produced.size(), 20u * 417u);
}

TEST(CodecManager, DriversCanBeAddedAndRemoved)
{
    struct Empty final : CodecDriver {
        CodecDriverDetails details() const override { return {"e", "Empty driver", "", 0}; }
        uint32_t maxFormatSize() const override { return WAVE_FORMAT_BASE_SIZE; }
        std::vector<CodecFormatDetails> formats(const CodecWaveFormat&) const override { return {}; }
        std::unique_ptr<CodecConversion> open(const CodecWaveFormat&, const CodecWaveFormat&) const override { return nullptr; }
    };
    const CodecDriverId id = codecManagerAddDriver(std::make_shared<Empty>());
    EXPECT_EQ(driverIds().size(), 2u);
    // Switching the built-in driver off hides it from enumeration and leaves the added one alone;
    // switching it on brings it back.
    codecManagerSetBuiltInDriver(false);
    EXPECT_EQ(driverIds(), std::vector<CodecDriverId>{id});
    codecManagerSetBuiltInDriver(true);
    codecManagerRemoveDriver(id);
    EXPECT_EQ(driverIds().size(), 1u);
    EXPECT_EQ(codecManagerAddDriver(nullptr), 0u);
}
