// Loading skin files: the header check, the fallback to the default skin and
// the mask outside the picture. Bad files are made by ImageMagick.
#include "shell/controls/SkinImage.h"

#include "shell/controls/SkinTables.h"
#include "support/ImageFiles.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test writes its pictures into its own
// TempDir and none depends on files another test left.
class SkinImageTest : public ::testing::Test {
protected:
    // The path is appended directly to the arguments, so they must end in an ImageMagick format
    // prefix such as "PNG32:". That prefix, not the file's extension, decides the format written.
    // EXPECT is used because ASSERT cannot return from a function with a result; the path comes
    // back even when the conversion failed.
    std::string make(const std::string& name, const std::string& arguments) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(imagetest::convert(arguments + "'" + path + "'")) << name;
        return path;
    }
    imagetest::TempDir dir;
};

TEST_F(SkinImageTest, LoadsAnRgbaPictureOfTheSkinSize) {
    const std::string path = make("skin.png", "-size 800x1600 xc:'rgba(255,0,0,0.5)' -fill 'rgba(0,0,255,1)' "
                                              "-draw 'point 3,2' PNG32:");
    ASSERT_TRUE(SkinImage::isValidSkinFile(path));
    SkinImage skin;
    ASSERT_EQ(skin.load(path), PngResult::ok);
    EXPECT_TRUE(skin.ready());
    EXPECT_EQ(skin.width(), 800);
    EXPECT_EQ(skin.height(), 1600);
    EXPECT_EQ(skin.fileName(), path);
    // The colour keeps its full red although this pixel is half transparent: the levels are not
    // scaled by the mask.
    EXPECT_EQ(skin.pixelAt(0, 0), 0xFF0000u);
    EXPECT_EQ(skin.pixelAt(3, 2), 0x0000FFu);
    EXPECT_EQ(skin.maskAt(0, 0), 127);  // ImageMagick stores 0.5 as 127
    EXPECT_EQ(skin.maskAt(3, 2), 255);
    // Outside the picture everything is transparent.
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {800, 0}, {0, 1600}, {INT32_MIN, INT32_MAX}}) {
        // The points lie one step beyond each edge, since the last valid position is (799, 1599).
        // The INT32 extremes check that the bounds are tested before an index is computed from
        // them.
        EXPECT_EQ(skin.maskAt(x, y), 0);
        EXPECT_EQ(skin.pixelAt(x, y), 0u);
    }
    EXPECT_EQ(skin.picture().width, 800);
    EXPECT_EQ(skin.work().height, 1600);
    skin.release();
    EXPECT_FALSE(skin.ready());
    EXPECT_EQ(skin.picture().colour, nullptr);
    EXPECT_EQ(skin.work().pixels, nullptr);
}

TEST_F(SkinImageTest, BadFilesAreRefusedAndTheDefaultSkinTakesTheirPlace) {
    // Without a gamma chunk the levels stay as written.
    const std::string good =
        make("good.png", "-size 800x1600 xc:'rgba(1,2,3,1)' -define png:exclude-chunk=gAMA,cHRM,sRGB PNG32:");
    const std::string cut = dir.file("truncated.png");
    {
        // Half of the file still holds the complete PNG header with the right size, but the pixel
        // data breaks off. The fixed seed gives the same noise in each run.
        const auto bytes = imagetest::readBytes(make("noise.png", "-size 800x1600 -seed 3 plasma:fractal -alpha set PNG32:"));
        imagetest::writeBytes(cut, {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)});
    }
    const std::string bad[] = {
        make("short.png", "-size 800x1599 xc:'rgba(1,2,3,1)' PNG32:"),
        make("narrow.png", "-size 799x1600 xc:'rgba(1,2,3,1)' PNG32:"),
        cut,
        make("photo.png", "-size 800x1600 gradient:red-blue JPEG:"),
        dir.file("missing.png"),
    };
    const std::string fallback(MARVANE_DEFAULT_SKIN);
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        SkinImage skin;
        // A good skin is loaded first so that there is something to lose: a failed load must leave
        // both its name and its pixels in place.
        ASSERT_EQ(skin.load(good), PngResult::ok);
        EXPECT_NE(skin.load(path), PngResult::ok);
        EXPECT_EQ(skin.fileName(), good);  // the set stays as it was
        EXPECT_EQ(skin.pixelAt(5, 5), 0x010203u);
        // The truncated file is left out because its header is intact; the damage shows when the
        // pixels are read.
        if (path != cut) {
            EXPECT_FALSE(SkinImage::isValidSkinFile(path));
        }
        EXPECT_EQ(skin.loadWithFallback(path, fallback), SkinLoadResult::fallback);
        EXPECT_EQ(skin.fileName(), fallback);
        // With the default missing too, the previous skin stays.
        EXPECT_EQ(skin.loadWithFallback(path, dir.file("none.png")), SkinLoadResult::failed);
        EXPECT_EQ(skin.fileName(), fallback);
    }
}

TEST_F(SkinImageTest, TheSkinAlreadyLoadedIsNotLoadedAgain) {
    const std::string fallback(MARVANE_DEFAULT_SKIN);
    SkinImage skin;
    // The missing second file proves that the named skin was loaded by itself. The repeated call
    // then reports unchanged instead of named.
    EXPECT_EQ(skin.loadWithFallback(fallback, dir.file("none.png")), SkinLoadResult::named);
    EXPECT_EQ(skin.loadWithFallback(fallback, dir.file("none.png")), SkinLoadResult::unchanged);
    EXPECT_EQ(skin.loadWithFallback("", fallback), SkinLoadResult::fallback);
    SkinImage none;
    EXPECT_EQ(none.loadWithFallback(dir.file("a.png"), dir.file("b.png")), SkinLoadResult::failed);
    EXPECT_FALSE(none.ready());
}

TEST(SkinImagePathTest, DefaultSkinLiesInTheProgramFolder) {
    EXPECT_EQ(defaultSkinPath(""), "Kivo.png");
    EXPECT_EQ(defaultSkinPath("/opt/marvane"), "/opt/marvane/Kivo.png");
    // A folder that already ends in a slash gets no second one.
    EXPECT_EQ(defaultSkinPath("/opt/marvane/"), "/opt/marvane/Kivo.png");
    EXPECT_EQ(defaultSkinPath("/"), "/Kivo.png");
}

}  // namespace
