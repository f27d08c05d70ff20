// Skins offered to the real SkinUi: a PNG of the skin size in any colour type
// and depth loads (ImageMagick makes them and reads them back), and a crafted
// file whose chunk claims 2 GiB is refused by the skin check and the load
// without the picture library allocating anything near that.
#include "shell/SkinUiFixture.h"

#include "shell/controls/SkinImage.h"
#include "support/ImageFiles.h"

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARVANE_ALLOCATION_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MARVANE_ALLOCATION_HOOKS 1
#endif
#ifdef MARVANE_ALLOCATION_HOOKS
// The sanitizer runtime's own hook (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

#include <atomic>
#include <cstring>

namespace {

class SkinFileFormatsTest : public SkinUiFixture {
protected:
    std::string make(const std::string& name, const std::string& arguments)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(imagetest::convert(arguments + "'" + path + "'")) << name;
        return path;
    }
    imagetest::TempDir dir;
};

TEST_F(SkinFileFormatsTest, AnyPngOfTheSkinSizeLoadsWhateverItsColourTypeAndDepth)
{
    // Gamma chunks left out: the levels ImageMagick reads are the ones shown.
    const std::string picture = "-size 800x1600 gradient:'rgb(250,20,10)'-'rgb(10,90,240)' "
                                "-define png:exclude-chunk=gAMA,cHRM,sRGB ";
    const std::string grey = "-size 800x1600 gradient:white-black -define png:exclude-chunk=gAMA,cHRM,sRGB ";
    // 16-bit channels may round to 8 bits the other way from ImageMagick's reading.
    const struct {
        const char* name;
        std::string arguments;
        int tolerance;
    } cases[] = {
        {"rgb", picture + "PNG24:", 0},
        {"palette", picture + "-colors 64 PNG8:", 0},
        {"grey", grey + "-type Grayscale -depth 8 PNG:", 0},
        {"grey alpha", grey + "-alpha set -channel A -fx 'j/h' +channel -type GrayscaleAlpha PNG:", 1},
        {"16-bit rgba", picture + "-alpha set -channel A -fx 'i/w' +channel PNG64:", 1},
        {"16-bit rgb", picture + "PNG48:", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make(std::string(c.name) + ".png", c.arguments);
        EXPECT_TRUE(SkinImage::isValidSkinFile(path));
        ASSERT_EQ(ui.loadSkin(0, path.c_str(), false), 1);
        EXPECT_EQ(ui.skin.fileName(), path) << "loaded, not replaced by the default skin";
        const std::vector<std::uint8_t> raw = imagetest::rawRgba(path, dir.file("skin.rgba"));
        ASSERT_EQ(raw.size(), std::size_t{800} * 1600 * 4);
        for (const auto& [x, y] : {std::pair{0, 0}, {400, 300}, {799, 1599}, {123, 1000}}) {
            const std::size_t i = std::size_t(y) * 800 + std::size_t(x);
            const std::uint32_t p = ui.skin.pixelAt(x, y);
            EXPECT_NEAR(int((p >> 16) & 0xFF), int(raw[4 * i]), c.tolerance) << x << "," << y;
            EXPECT_NEAR(int((p >> 8) & 0xFF), int(raw[4 * i + 1]), c.tolerance) << x << "," << y;
            EXPECT_NEAR(int(p & 0xFF), int(raw[4 * i + 2]), c.tolerance) << x << "," << y;
            EXPECT_NEAR(int(ui.skin.maskAt(x, y)), int(raw[4 * i + 3]), c.tolerance) << x << "," << y;
        }
    }
}

#ifdef MARVANE_ALLOCATION_HOOKS
std::atomic<bool> watching{false};
std::atomic<std::size_t> largestAllocation{0};
std::atomic<std::size_t> allocatedBytes{0};

void onAllocation(const volatile void*, std::size_t size)
{
    if (!watching.load(std::memory_order_relaxed))
        return;
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
void onFree(const volatile void*) {}
#endif

TEST_F(SkinFileFormatsTest, AChunkLongerThanTheFileIsRefusedBeforeAnythingIsAllocatedForIt)
{
#ifndef MARVANE_ALLOCATION_HOOKS
    GTEST_SKIP() << "the allocation count needs the address sanitizer's hooks";
#else
    // 141 bytes: the header of an 800 x 1600 RGBA picture, then a text chunk claiming 2^31 - 1 bytes.
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::uint8_t header[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x03, 0x20, 0, 0, 0x06, 0x40,
                                   8, 6, 0, 0, 0, 0x81, 0xBC, 0x26, 0x95};
    bytes.insert(bytes.end(), std::begin(header), std::end(header));
    const std::uint8_t text[] = {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    bytes.insert(bytes.end(), std::begin(text), std::end(text));
    bytes.resize(141, 'x');
    const std::string crafted = dir.file("crafted.png");
    imagetest::writeBytes(crafted, bytes);

    ASSERT_EQ(__sanitizer_install_malloc_and_free_hooks(onAllocation, onFree), 1);
    largestAllocation = 0;
    allocatedBytes = 0;
    watching = true;
    const bool valid = SkinImage::isValidSkinFile(crafted);
    const std::size_t checkLargest = largestAllocation.exchange(0);
    const std::size_t checkBytes = allocatedBytes.exchange(0);
    const std::int32_t loaded = ui.loadSkin(0, crafted.c_str(), false);
    watching = false;
    const std::size_t loadLargest = largestAllocation.load();
    const std::size_t loadBytes = allocatedBytes.load();

    EXPECT_FALSE(valid);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(ui.skin.fileName(), std::string(MARVANE_DEFAULT_SKIN)) << "the default skin stays";
    // The check reads a header: a few library structures, no more.
    EXPECT_LT(checkLargest, std::size_t{1} << 20);
    EXPECT_LT(checkBytes, std::size_t{4} << 20);
    // The load of the default skin in its place holds its pictures (a few times 5 MB), never 2 GiB.
    EXPECT_LT(loadLargest, std::size_t{64} << 20);
    EXPECT_LT(loadBytes, std::size_t{256} << 20);
#endif
}

}  // namespace
