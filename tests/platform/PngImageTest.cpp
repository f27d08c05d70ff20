// PNG reading and writing, against files made and read by ImageMagick.
#include "platform/PngImage.h"

#include "support/ImageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <random>

#include <sys/stat.h>

namespace {

using imagetest::TempDir;

// One row of the reading table: ImageMagick makes the file, readPngRgba reads it under the rule,
// and the result must be the expected one. The tolerance matters only for rows that decode.
struct Case {
    const char* name;
    std::string convertArguments;  // the file is appended
    // Width, height and whether the size must match exactly. {40, 30, true} accepts only 40 by 30,
    // while {64, 64, false} is an upper limit that a 40 by 30 picture meets.
    PngSizeRule rule;
    PngResult expected;
    int tolerance = 0;  // of each channel against ImageMagick's reading
};

class PngImageTest : public ::testing::Test {
protected:
    // Belongs to the fixture, which gtest builds anew for each test, so the tests do not share
    // files through it.
    TempDir dir;
};

// A noisy RGBA picture (so that the image data spans many bytes).
std::string noiseRgba(int width, int height) {
    // The seed is fixed so that a run can be repeated. Alpha is one constant, 60% of full, so only
    // the colours are noisy.
    return "-size " + std::to_string(width) + "x" + std::to_string(height) +
           " -seed 7 plasma:fractal -channel A -evaluate set 60% +channel -alpha on";
}

// Without the gamma chunks ImageMagick writes: these files decode exactly as ImageMagick reads them.
const std::string kNoGamma = " -define png:exclude-chunk=gAMA,cHRM,sRGB ";

// Each channel within `tolerance` of ImageMagick's: 16-bit channels are
// rounded to 8 bits where ImageMagick may round the other way.
void expectPixelsAsImageMagickReads(const std::string& path, const std::string& scratch, const PngPicture& picture,
                                    int tolerance) {
    const std::vector<std::uint8_t> raw = imagetest::rawRgba(path, scratch);
    // Guards the indexing below, where pixel i takes raw bytes 4 * i to 4 * i + 3: 1200 pixels
    // need 4800 bytes. A failed ASSERT leaves only this helper, so the caller's loop goes on to
    // its next case.
    ASSERT_EQ(raw.size(), picture.pixels.size() * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t p = picture.pixels[i];
        // Puts the pixel word into the byte order of the raw file, red first, with alpha from its
        // own array: 0x804020 becomes 128, 64, 32.
        const int ours[4] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(picture.alpha[i])};
        for (int k = 0; k < 4; ++k) {
            ASSERT_NEAR(ours[k], int(raw[4 * i + std::size_t(k)]), tolerance) << "pixel " << i << " channel " << k;
        }
    }
}

TEST_F(PngImageTest, ReadsEveryColourTypeAndDepthAsRgbaOfTheAllowedSize) {
    // Alpha follows the column as i / w, from 0 at the left to 39/40 at the right, so losing or
    // mirroring it shows up in the comparison.
    const std::string rgba = "-size 40x30 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel" + kNoGamma;
    const std::string opaque = "-size 40x30 gradient:red-blue" + kNoGamma;
    const std::string grey = "-size 40x30 gradient:white-black" + kNoGamma;
    // A last value of 1 marks the 16-bit rows and the grey alpha row; the other decoded rows must
    // match ImageMagick exactly.
    const Case cases[] = {
        {"rgba", rgba + "PNG32:", {40, 30, true}, PngResult::ok},
        {"interlaced", "-interlace PNG " + rgba + "PNG32:", {40, 30, true}, PngResult::ok},
        {"within limits", rgba + "PNG32:", {64, 64, false}, PngResult::ok},
        {"too small", rgba + "PNG32:", {40, 31, true}, PngResult::wrongSize},
        {"too large", rgba + "PNG32:", {39, 30, false}, PngResult::wrongSize},
        {"rgb", opaque + "PNG24:", {40, 30, true}, PngResult::ok},
        {"palette", opaque + "-colors 16 PNG8:", {40, 30, true}, PngResult::ok},
        {"palette with a transparent colour", opaque + "-colors 16 -transparent blue PNG8:", {40, 30, true},
         PngResult::ok},
        {"16-bit rgba", rgba + "PNG64:", {40, 30, true}, PngResult::ok, 1},
        {"16-bit rgb", opaque + "PNG48:", {40, 30, true}, PngResult::ok, 1},
        {"grey", grey + "-type Grayscale -depth 8 PNG:", {40, 30, true}, PngResult::ok},
        {"grey, 2 bits", grey + "-type Grayscale -depth 2 PNG:", {40, 30, true}, PngResult::ok},
        {"grey alpha", grey + "-alpha set -channel A -fx 'j/h' +channel -type GrayscaleAlpha PNG:", {40, 30, true},
         PngResult::ok, 1},
        {"16-bit grey", grey + "-type Grayscale -depth 16 PNG:", {40, 30, true}, PngResult::ok, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A number in each name keeps a case from reading the file of an earlier one.
        const std::string path = dir.file("case" + std::to_string(index++) + ".png");
        // The arguments end in a format prefix, so the path appended here gives for example
        // PNG48:'...'. That prefix selects the kind of PNG, which the .png ending alone would
        // leave to ImageMagick.
        ASSERT_TRUE(imagetest::convert(c.convertArguments + "'" + path + "'"));
        PngPicture picture;
        EXPECT_EQ(readPngRgba(path, c.rule, picture), c.expected);
        // A file refused for its size must leave no pixels behind, and there is nothing to
        // compare.
        if (c.expected != PngResult::ok) {
            EXPECT_TRUE(picture.pixels.empty());
            EXPECT_TRUE(picture.alpha.empty());
            continue;
        }
        EXPECT_EQ(picture.width, 40);
        EXPECT_EQ(picture.height, 30);
        expectPixelsAsImageMagickReads(path, dir.file("case.rgba"), picture, c.tolerance);
    }
}

TEST_F(PngImageTest, AFileThatStatesItsGammaIsCorrectedForTheScreen) {
    // A file stored with gamma 1 (linear) shows each level v as 255 (v / 255)^(1 / 2.09) on the screen.
    for (const int level : {32, 128, 200}) {
        SCOPED_TRACE(level);
        const std::string path = dir.file("gamma" + std::to_string(level) + ".png");
        const std::string colour = "rgb(" + std::to_string(level) + "," + std::to_string(level) + "," +
                                   std::to_string(level) + ")";
        ASSERT_TRUE(imagetest::convert("-size 4x4 xc:'" + colour + "'" + kNoGamma + "PNG24:'" + path + "'"));
        // ImageMagick writes levels as given; the gamma chunk (gamma 1.0) goes in after the header.
        std::vector<std::uint8_t> bytes = imagetest::readBytes(path);
        ASSERT_GT(bytes.size(), 33u);
        const std::uint8_t gamma[] = {0, 0, 0, 4, 'g', 'A', 'M', 'A', 0, 1, 0x86, 0xA0, 0x31, 0xE8, 0x96, 0x5F};
        // Offset 33 is the end of the header: 8 signature bytes, then an IHDR chunk of 4 length, 4
        // type, 13 data and 4 checksum bytes. The gamma chunk has to stand before the image data
        // to count.
        bytes.insert(bytes.begin() + 33, std::begin(gamma), std::end(gamma));
        imagetest::writeBytes(path, bytes);
        PngPicture picture;
        ASSERT_EQ(readPngRgba(path, {4, 4, true}, picture), PngResult::ok);
        // Level 128 gives about 183, far enough from 128 that a reader ignoring the chunk fails
        // the tolerance of 1.
        const double expected = 255.0 * std::pow(level / 255.0, 1.0 / 2.09);
        // The picture has one grey colour throughout, so one channel of one pixel stands for all
        // of it.
        EXPECT_NEAR(double(picture.pixels[5] & 0xFF), expected, 1.0);
        // The file is written without alpha, and the reader must supply full opacity.
        EXPECT_EQ(picture.alpha[5], 255);
    }
    // ImageMagick's own files state 1/2.2: so near the screen's gamma that their levels stay.
    const std::string plain = dir.file("plain.png");
    ASSERT_TRUE(imagetest::convert("-size 4x4 xc:'rgb(128,64,32)' PNG24:'" + plain + "'"));
    PngPicture picture;
    ASSERT_EQ(readPngRgba(plain, {4, 4, true}, picture), PngResult::ok);
    // 128, 64 and 32 are 0x80, 0x40 and 0x20, so this demands unchanged levels with no tolerance.
    EXPECT_EQ(picture.pixels[5], 0x804020u);
}

TEST_F(PngImageTest, DecodesTheSamePixelsImageMagickReads) {
    const std::string path = dir.file("noise.png");
    // Neither 97 nor 61 is a multiple of 8, so the 8 by 8 blocks of PNG interlacing are cut off at
    // the right and lower edges.
    ASSERT_TRUE(imagetest::convert(noiseRgba(97, 61) + " -interlace PNG" + kNoGamma + "PNG32:'" + path + "'"));
    const std::vector<std::uint8_t> raw = imagetest::rawRgba(path, dir.file("noise.rgba"));
    ASSERT_EQ(raw.size(), 97u * 61u * 4u);
    PngPicture picture;
    ASSERT_EQ(readPngRgba(path, {97, 61, true}, picture), PngResult::ok);
    ASSERT_EQ(picture.width, 97);
    ASSERT_EQ(picture.height, 61);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t expected = (std::uint32_t{raw[4 * i]} << 16) | (std::uint32_t{raw[4 * i + 1]} << 8) | raw[4 * i + 2];
        // Comparing the whole word also requires a top byte of 0, which the channel by channel
        // helper above masks away.
        ASSERT_EQ(picture.pixels[i], expected) << "pixel " << i;
        ASSERT_EQ(picture.alpha[i], raw[4 * i + 3]) << "pixel " << i;
    }
}

TEST_F(PngImageTest, HeaderAloneTellsSizeAndFormat) {
    const std::string rgba = dir.file("rgba.png");
    const std::string deep = dir.file("deep.png");
    ASSERT_TRUE(imagetest::convert("-size 800x1600 xc:'rgba(10,20,30,0.5)' PNG32:'" + rgba + "'"));
    // This file has alpha like the first one but 16 bits per channel, so isRgba8 must tell them
    // apart by depth.
    ASSERT_TRUE(imagetest::convert("-size 12x34 gradient:red-blue -alpha set PNG64:'" + deep + "'"));
    PngHeader header;
    ASSERT_EQ(readPngHeader(rgba, header), PngResult::ok);
    EXPECT_EQ(header.width, 800u);
    EXPECT_EQ(header.height, 1600u);
    EXPECT_TRUE(isRgba8(header));
    // The same header object is used again, so values left from the first file would show here.
    ASSERT_EQ(readPngHeader(deep, header), PngResult::ok);
    EXPECT_EQ(header.width, 12u);
    EXPECT_EQ(header.height, 34u);
    EXPECT_EQ(header.bitDepth, 16);
    EXPECT_FALSE(isRgba8(header));
}

TEST_F(PngImageTest, RefusesFilesThatAreNoPngOrAreCut) {
    const std::string jpeg = dir.file("photo.png");
    // The JPEG prefix decides the content despite the .png name, so the file must be judged by its
    // bytes.
    ASSERT_TRUE(imagetest::convert("-size 40x30 gradient:red-blue JPEG:'" + jpeg + "'"));
    const std::string good = dir.file("good.png");
    ASSERT_TRUE(imagetest::convert(noiseRgba(200, 150) + " PNG32:'" + good + "'"));
    const std::vector<std::uint8_t> bytes = imagetest::readBytes(good);
    // Makes sure that half of the file reaches well past the header, so the cut falls in the image
    // data.
    ASSERT_GT(bytes.size(), 1000u);
    const std::string half = dir.file("half.png");
    imagetest::writeBytes(half, {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)});
    const std::string headerCut = dir.file("header-cut.png");
    // 20 bytes hold the whole signature but only part of the header chunk. The file is therefore
    // known as a PNG and reported as damaged, not as notPng.
    imagetest::writeBytes(headerCut, {bytes.begin(), bytes.begin() + 20});
    const std::string noEnd = dir.file("no-end.png");
    // The end chunk is 12 bytes: length, type and checksum, with no data. All image data is still
    // there, yet the file must count as damaged.
    imagetest::writeBytes(noEnd, {bytes.begin(), bytes.end() - 12});  // IEND missing
    const std::string empty = dir.file("empty.png");
    // With no bytes there is no signature, so an empty file is notPng, while a path that does not
    // exist is openFailed.
    imagetest::writeBytes(empty, {});

    const std::pair<std::string, PngResult> cases[] = {
        {jpeg, PngResult::notPng},      {half, PngResult::damaged},
        {headerCut, PngResult::damaged}, {noEnd, PngResult::damaged},
        {empty, PngResult::notPng},     {dir.file("missing.png"), PngResult::openFailed},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        PngPicture picture;
        // The rule is the size of good.png, so its cut copies cannot be turned down for their size
        // instead.
        EXPECT_EQ(readPngRgba(path, {200, 150, true}, picture), expected);
        EXPECT_TRUE(picture.pixels.empty());
    }
    PngHeader header;
    EXPECT_EQ(readPngHeader(jpeg, header), PngResult::notPng);
    EXPECT_EQ(readPngHeader(headerCut, header), PngResult::damaged);
    // The header of a file cut in its image data still reads.
    EXPECT_EQ(readPngHeader(half, header), PngResult::ok);
}

TEST_F(PngImageTest, WrittenFilesReadBackAndImageMagickAgrees) {
    const std::int32_t width = 53;
    const std::int32_t height = 29;
    // A fixed seed gives the same picture on each run.
    std::mt19937 random(11);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    std::vector<std::uint8_t> alpha(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = random() & 0xFFFFFFu;
        // Alpha is drawn independently of the colour, so multiplying colour by alpha anywhere on
        // the way would break the exact comparison.
        alpha[i] = static_cast<std::uint8_t>(random());
    }
    pixels[0] |= 0xAB000000u;  // the top byte is not part of the picture
    const std::string path = dir.file("written.png");
    ASSERT_EQ(writePngRgba(path, width, height, pixels.data(), alpha.data()), PngResult::ok);
    // Cleared again because the reader returns words with a top byte of 0: a written 0xAB123456
    // has to come back as 0x00123456.
    pixels[0] &= 0xFFFFFFu;

    PngPicture picture;
    ASSERT_EQ(readPngRgba(path, {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), true}, picture),
              PngResult::ok);
    EXPECT_EQ(picture.pixels, pixels);
    EXPECT_EQ(picture.alpha, alpha);

    // An independent reading by ImageMagick catches a mistake that writer and reader share, such
    // as red and blue swapped in both, which the round trip alone would pass.
    const std::vector<std::uint8_t> raw = imagetest::rawRgba(path, dir.file("written.rgba"));
    ASSERT_EQ(raw.size(), pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(raw[4 * i], (pixels[i] >> 16) & 0xFF);
        ASSERT_EQ(raw[4 * i + 1], (pixels[i] >> 8) & 0xFF);
        ASSERT_EQ(raw[4 * i + 2], pixels[i] & 0xFF);
        ASSERT_EQ(raw[4 * i + 3], alpha[i]);
    }
}

TEST_F(PngImageTest, WritingRefusesNothingToWriteAndUnwritablePlaces) {
    const std::uint32_t pixel = 0;
    const std::uint8_t alpha = 0;
    // The pointers are valid here, so the width of 0 alone must cause the refusal; the next call
    // has a good size and a null pixel pointer.
    EXPECT_EQ(writePngRgba(dir.file("a.png"), 0, 1, &pixel, &alpha), PngResult::badArguments);
    EXPECT_EQ(writePngRgba(dir.file("a.png"), 1, 1, nullptr, &alpha), PngResult::badArguments);
    EXPECT_EQ(writePngRgba(dir.file("no-such-folder/a.png"), 1, 1, &pixel, &alpha), PngResult::openFailed);
    // What is not a regular file is never replaced.
    const std::string pipe = dir.file("pipe.png");
    // An ordinary blocking open of a pipe for writing waits for a reader, and none exists here, so
    // the writer has to refuse without waiting.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(writePngRgba(pipe, 1, 1, &pixel, &alpha), PngResult::openFailed);
    // The result code alone would not show a pipe that was renamed over or deleted, so its type is
    // checked afterwards.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    const std::string folder = dir.file("folder.png");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(writePngRgba(folder, 1, 1, &pixel, &alpha), PngResult::openFailed);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A regular file is replaced, and no partial file is left behind.
    const std::string existing = dir.file("existing.png");
    // Three bytes that are no PNG, so a header that reads afterwards proves that the content was
    // replaced.
    imagetest::writeBytes(existing, {1, 2, 3});
    ASSERT_EQ(writePngRgba(existing, 1, 1, &pixel, &alpha), PngResult::ok);
    PngHeader header;
    EXPECT_EQ(readPngHeader(existing, header), PngResult::ok);
    // The suffix here has to agree with the name the writer gives its unfinished file, or the
    // check proves nothing.
    EXPECT_FALSE(std::filesystem::exists(existing + ".partial"));
}

}  // namespace
