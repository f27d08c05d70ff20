// Surfaces: pixel layout, colour conversion, fills, copies, clips, lines.
#include "platform/window/Surface.h"

#include <gtest/gtest.h>

#include <vector>

using ui::Rect;
using ui::Region;
using ui::Surface;

// A colour value keeps red in its low byte and a pixel keeps blue there, so the conversion swaps
// the two outer bytes and leaves green. Swapping twice gives the start value back: 0x123456
// becomes pixel 0x563412, then 0x123456 again.
TEST(Surface, ColourValuesAreConvertedPixelsAreNot) {
    EXPECT_EQ(ui::pixelFromColour(0x000000FF), 0x00FF0000u);  // red colour value -> red pixel
    EXPECT_EQ(ui::pixelFromColour(0x00FF0000), 0x000000FFu);  // blue
    EXPECT_EQ(ui::pixelFromColour(0x0000FF00), 0x0000FF00u);  // green stays
    EXPECT_EQ(ui::pixelFromColour(0x1F1F1F), 0x1F1F1Fu);
    // Red goes to the low byte: 0x12 + (0x34 << 8) + (0x56 << 16) = 0x563412.
    EXPECT_EQ(ui::rgb(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(ui::colourFromPixel(ui::pixelFromColour(0x00123456)), 0x00123456u);

    Surface s(4, 2);
    // The same number 0x0000FF goes through both fills, so only the conversion can make the
    // results differ. Rectangles are left, top, right, bottom with the last two excluded: {2, 0,
    // 4, 1} covers x 2 and 3.
    s.fillRect({0, 0, 2, 1}, 0x0000FF);      // a red colour value
    s.fillRectPixels({2, 0, 4, 1}, 0x0000FF);  // a blue pixel
    EXPECT_EQ(s.pixel(0, 0), 0x00FF0000u);
    EXPECT_EQ(s.pixel(3, 0), 0x000000FFu);
    EXPECT_EQ(s.pixel(0, 1), 0u);
    // The memory order of a pixel is blue, green, red, 0.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.pixels());
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[2], 0xFF);
}

TEST(Surface, FillIsClippedToSurfaceAndClipRegion) {
    Surface s(10, 10);
    Region clip(Rect{0, 0, 3, 3});
    clip.add({7, 7, 20, 20});
    s.setClipRegion(clip);
    // The fill overshoots the surface on all four sides, so both the surface bounds and the clip
    // must cut it.
    s.fillRectPixels({-5, -5, 50, 50}, 7);
    int count = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool in = (x < 3 && y < 3) || (x >= 7 && y >= 7);
            EXPECT_EQ(s.pixel(x, y), in ? 7u : 0u) << x << "," << y;
            count += in;
        }
    // Two squares of 3 x 3: the second clip rectangle {7, 7, 20, 20} keeps only x and y from 7 to
    // 9.
    EXPECT_EQ(count, 18);
    s.clearClip();
    s.fillRectPixels({4, 4, 5, 5}, 9);
    EXPECT_EQ(s.pixel(4, 4), 9u);
}

TEST(Surface, BlitCopiesPlainWithinClipAndSource) {
    Surface src(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.setPixelValue(x, y, 0x100u * y + x);
    // Each source pixel holds its own place, row in the second byte and column in the low one, so
    // a wrong offset shows in the value.
    Surface dst(6, 6);
    dst.setClipRect({0, 0, 6, 4});
    dst.blit(3, 2, src, {1, 1, 10, 10});  // only 3 x 3 of the source exist
    EXPECT_EQ(dst.pixel(3, 2), 0x101u);
    // Two right and one down from the target corner, so it comes from source (1 + 2, 1 + 1) = (3,
    // 2), which holds 0x203.
    EXPECT_EQ(dst.pixel(5, 3), 0x203u);
    EXPECT_EQ(dst.pixel(3, 4), 0u);  // clipped
    EXPECT_EQ(dst.pixel(2, 2), 0u);
}

TEST(Surface, BlitWithinOneSurfaceOverlapping) {
    Surface s(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) s.setPixelValue(x, y, std::uint32_t(y * 5 + x));
    // Pixel (1, 1) is a target and also the source for (2, 2). A plain copy from the top left
    // would read values it had just overwritten, so the order of copying has to suit the direction
    // of the move.
    s.blit(1, 1, s, {0, 0, 4, 4});  // down and right by one
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) EXPECT_EQ(s.pixel(x, y), std::uint32_t((y - 1) * 5 + (x - 1)));
    // The opposite direction needs the opposite order. Row 4 and column 4 are no target of this
    // copy, so the check below stops at 3.
    s.blit(0, 0, s, {1, 1, 5, 5});  // and back
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.pixel(x, y), std::uint32_t(y * 5 + x));
}

TEST(Surface, ViewDrawsIntoCallersMemoryWithPitch) {
    std::vector<std::uint32_t> memory(8 * 3, 0xAAAAAAAA);
    // The pitch of 8 counts pixels, not bytes: row 1 starts at memory[8].
    Surface v = Surface::view(memory.data(), 5, 3, 8);
    ASSERT_FALSE(v.isEmpty());
    v.fillRectPixels(v.bounds(), 1);
    EXPECT_EQ(memory[0], 1u);
    EXPECT_EQ(memory[4], 1u);
    EXPECT_EQ(memory[5], 0xAAAAAAAAu);  // beyond the width, inside the pitch
    EXPECT_EQ(memory[8], 1u);
    EXPECT_TRUE(Surface::view(memory.data(), 9, 3, 8).isEmpty());  // pitch below width
    // Moving a view hands on the caller's pointer; the pixels stay where they are.
    Surface moved = std::move(v);
    EXPECT_EQ(moved.pixels(), memory.data());
    Surface own(3, 3);
    own.setPixelValue(1, 1, 5);
    Surface taken = std::move(own);
    EXPECT_EQ(taken.pixel(1, 1), 5u);
    EXPECT_TRUE(own.isEmpty());
}

TEST(Surface, LineCoversStartNotEnd) {
    Surface s(8, 8);
    s.drawLine(1, 1, 5, 1, 0x0000FF);
    for (int x = 1; x < 5; ++x) EXPECT_EQ(s.pixel(x, 1), 0xFF0000u);
    EXPECT_EQ(s.pixel(5, 1), 0u);
    // Drawn upwards, so the end left out is the smaller y.
    s.drawLine(0, 7, 0, 3, 0xFFFFFF);
    EXPECT_EQ(s.pixel(0, 7), 0xFFFFFFu);
    EXPECT_EQ(s.pixel(0, 4), 0xFFFFFFu);
    EXPECT_EQ(s.pixel(0, 3), 0u);
    s.drawLine(2, 2, 6, 6, 0x00FF00);  // diagonal
    for (int i = 2; i < 6; ++i) EXPECT_EQ(s.pixel(i, i), 0x00FF00u);
    EXPECT_EQ(s.pixel(6, 6), 0u);
    s.drawLine(3, 3, 3, 3, 0x0000FF);  // empty line draws nothing
    EXPECT_EQ(s.pixel(3, 3), 0x00FF00u);
}

TEST(Surface, FrameRectAndOutOfRange) {
    Surface s(6, 6);
    s.frameRect({1, 1, 5, 5}, 0xFFFFFF);
    EXPECT_EQ(s.pixel(1, 1), 0xFFFFFFu);
    // The right and bottom edges are excluded, so the frame's last corner is (4, 4), not (5, 5).
    EXPECT_EQ(s.pixel(4, 4), 0xFFFFFFu);
    EXPECT_EQ(s.pixel(2, 2), 0u);
    EXPECT_EQ(s.pixel(-1, 0), 0u);
    s.setPixel(100, 100, 1);  // ignored
    EXPECT_EQ(Surface(0, 5).isEmpty(), true);
}
