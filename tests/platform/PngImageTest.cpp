// PNG reading and writing, against files made and read by ImageMagick.
#include "platform/PngImage.h"

#include "support/ImageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <sys/stat.h>

namespace {

using imagetest::TempDir;

struct Case {
    const char* name;
    std::string convertArguments;  // the file is appended
    PngSizeRule rule;
    PngResult expected;
};

class PngImageTest : public ::testing::Test {
protected:
    TempDir dir;
};

// A noisy RGBA picture (so that the image data spans many bytes).
std::string noiseRgba(int width, int height) {
    return "-size " + std::to_string(width) + "x" + std::to_string(height) +
           " -seed 7 plasma:fractal -channel A -evaluate set 60% +channel -alpha on";
}

TEST_F(PngImageTest, AcceptsOnlyEightBitRgbaOfTheAllowedSize) {
    const std::string rgba = "-size 40x30 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel PNG32:";
    const Case cases[] = {
        {"good", rgba, {40, 30, true}, PngResult::ok},
        {"interlaced", "-interlace PNG " + rgba, {40, 30, true}, PngResult::ok},
        {"within limits", rgba, {64, 64, false}, PngResult::ok},
        {"too small", rgba, {40, 31, true}, PngResult::wrongSize},
        {"too large", rgba, {39, 30, false}, PngResult::wrongSize},
        {"no alpha", "-size 40x30 gradient:red-blue PNG24:", {40, 30, true}, PngResult::wrongFormat},
        {"palette", "-size 40x30 gradient:red-blue -colors 16 PNG8:", {40, 30, true}, PngResult::wrongFormat},
        {"16-bit", "-size 40x30 gradient:red-blue -alpha set PNG64:", {40, 30, true}, PngResult::wrongFormat},
        {"grey alpha", "-size 40x30 gradient:white-black -alpha set -type GrayscaleAlpha PNG:", {40, 30, true},
         PngResult::wrongFormat},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case" + std::to_string(index++) + ".png");
        ASSERT_TRUE(imagetest::convert(c.convertArguments + "'" + path + "'"));
        PngPicture picture;
        EXPECT_EQ(readPngRgba(path, c.rule, picture), c.expected);
        if (c.expected != PngResult::ok) {
            EXPECT_TRUE(picture.pixels.empty());
            EXPECT_TRUE(picture.alpha.empty());
        }
    }
}

TEST_F(PngImageTest, DecodesTheSamePixelsImageMagickReads) {
    const std::string path = dir.file("noise.png");
    ASSERT_TRUE(imagetest::convert(noiseRgba(97, 61) + " -interlace PNG PNG32:'" + path + "'"));
    const std::vector<std::uint8_t> raw = imagetest::rawRgba(path, dir.file("noise.rgba"));
    ASSERT_EQ(raw.size(), 97u * 61u * 4u);
    PngPicture picture;
    ASSERT_EQ(readPngRgba(path, {97, 61, true}, picture), PngResult::ok);
    ASSERT_EQ(picture.width, 97);
    ASSERT_EQ(picture.height, 61);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t expected = (std::uint32_t{raw[4 * i]} << 16) | (std::uint32_t{raw[4 * i + 1]} << 8) | raw[4 * i + 2];
        ASSERT_EQ(picture.pixels[i], expected) << "pixel " << i;
        ASSERT_EQ(picture.alpha[i], raw[4 * i + 3]) << "pixel " << i;
    }
}

TEST_F(PngImageTest, HeaderAloneTellsSizeAndFormat) {
    const std::string rgba = dir.file("rgba.png");
    const std::string deep = dir.file("deep.png");
    ASSERT_TRUE(imagetest::convert("-size 800x1600 xc:'rgba(10,20,30,0.5)' PNG32:'" + rgba + "'"));
    ASSERT_TRUE(imagetest::convert("-size 12x34 gradient:red-blue -alpha set PNG64:'" + deep + "'"));
    PngHeader header;
    ASSERT_EQ(readPngHeader(rgba, header), PngResult::ok);
    EXPECT_EQ(header.width, 800u);
    EXPECT_EQ(header.height, 1600u);
    EXPECT_TRUE(isRgba8(header));
    ASSERT_EQ(readPngHeader(deep, header), PngResult::ok);
    EXPECT_EQ(header.width, 12u);
    EXPECT_EQ(header.height, 34u);
    EXPECT_EQ(header.bitDepth, 16);
    EXPECT_FALSE(isRgba8(header));
}

TEST_F(PngImageTest, RefusesFilesThatAreNoPngOrAreCut) {
    const std::string jpeg = dir.file("photo.png");
    ASSERT_TRUE(imagetest::convert("-size 40x30 gradient:red-blue JPEG:'" + jpeg + "'"));
    const std::string good = dir.file("good.png");
    ASSERT_TRUE(imagetest::convert(noiseRgba(200, 150) + " PNG32:'" + good + "'"));
    const std::vector<std::uint8_t> bytes = imagetest::readBytes(good);
    ASSERT_GT(bytes.size(), 1000u);
    const std::string half = dir.file("half.png");
    imagetest::writeBytes(half, {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)});
    const std::string headerCut = dir.file("header-cut.png");
    imagetest::writeBytes(headerCut, {bytes.begin(), bytes.begin() + 20});
    const std::string noEnd = dir.file("no-end.png");
    imagetest::writeBytes(noEnd, {bytes.begin(), bytes.end() - 12});  // IEND missing
    const std::string empty = dir.file("empty.png");
    imagetest::writeBytes(empty, {});

    const std::pair<std::string, PngResult> cases[] = {
        {jpeg, PngResult::notPng},      {half, PngResult::damaged},
        {headerCut, PngResult::damaged}, {noEnd, PngResult::damaged},
        {empty, PngResult::notPng},     {dir.file("missing.png"), PngResult::openFailed},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        PngPicture picture;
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
    std::mt19937 random(11);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    std::vector<std::uint8_t> alpha(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = random() & 0xFFFFFFu;
        alpha[i] = static_cast<std::uint8_t>(random());
    }
    pixels[0] |= 0xAB000000u;  // the top byte is not part of the picture
    const std::string path = dir.file("written.png");
    ASSERT_EQ(writePngRgba(path, width, height, pixels.data(), alpha.data()), PngResult::ok);
    pixels[0] &= 0xFFFFFFu;

    PngPicture picture;
    ASSERT_EQ(readPngRgba(path, {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), true}, picture),
              PngResult::ok);
    EXPECT_EQ(picture.pixels, pixels);
    EXPECT_EQ(picture.alpha, alpha);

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
    EXPECT_EQ(writePngRgba(dir.file("a.png"), 0, 1, &pixel, &alpha), PngResult::badArguments);
    EXPECT_EQ(writePngRgba(dir.file("a.png"), 1, 1, nullptr, &alpha), PngResult::badArguments);
    EXPECT_EQ(writePngRgba(dir.file("no-such-folder/a.png"), 1, 1, &pixel, &alpha), PngResult::openFailed);
    // What is not a regular file is never replaced.
    const std::string pipe = dir.file("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(writePngRgba(pipe, 1, 1, &pixel, &alpha), PngResult::openFailed);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    const std::string folder = dir.file("folder.png");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(writePngRgba(folder, 1, 1, &pixel, &alpha), PngResult::openFailed);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A regular file is replaced, and no partial file is left behind.
    const std::string existing = dir.file("existing.png");
    imagetest::writeBytes(existing, {1, 2, 3});
    ASSERT_EQ(writePngRgba(existing, 1, 1, &pixel, &alpha), PngResult::ok);
    PngHeader header;
    EXPECT_EQ(readPngHeader(existing, header), PngResult::ok);
    EXPECT_FALSE(std::filesystem::exists(existing + ".partial"));
}

}  // namespace
