/*
 * Checks how AudioBuffer owns or borrows memory, converts between sample widths, channel counts
 * and lengths, mixes, and clips, and how scaleSamplesQ15 rounds. Most tests compare exact sample
 * values, so a change of rounding in the conversion code shows up here. Several outputs carry
 * filler values that must survive, which proves that nothing is written past the end or after a
 * refusal.
 */
#include "core/AudioBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

AudioSpan span16(std::uint16_t channels, std::uint32_t frames)
{
    return AudioSpan(channels, 2, 44100, frames);
}

AudioSpan span32(std::uint16_t channels, std::uint32_t frames)
{
    return AudioSpan(channels, 4, 44100, frames);
}

} // namespace

TEST(AudioBuffer, OwningAllocateAndFree)
{
    AudioBuffer buffer(2, 4, 44100);
    EXPECT_EQ(buffer.frames, 0u);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_TRUE(buffer.ownsData);
    EXPECT_EQ(buffer.clipper.limit, 32760);
    // 2 channels of 4 bytes make 8 bytes a frame, so the 100 frames allocated below take the 800
    // bytes that memset fills.
    EXPECT_EQ(buffer.frameSize(), 8);
    ASSERT_TRUE(buffer.allocate(100));
    EXPECT_EQ(buffer.frames, 100u);
    ASSERT_NE(buffer.data, nullptr);
    std::memset(buffer.data, 0, 800);
    ASSERT_TRUE(buffer.allocate(10));
    EXPECT_EQ(buffer.frames, 10u);
    buffer.freeData();
    EXPECT_EQ(buffer.data, nullptr);
    // freeData drops the memory but not the frame count, so frames does not tell whether there is
    // data; the pointer does.
    EXPECT_EQ(buffer.frames, 10u);
}

TEST(AudioBuffer, BorrowedRefusesAllocateAndKeepsMemory)
{
    std::vector<std::int16_t> memory = {1, 2, 3, 4};
    {
        // The inner block ends the view's life before the vector is compared, so its destructor is
        // covered too: borrowed memory must come through allocate, freeData and destruction
        // unchanged.
        AudioBuffer view(span16(2, 2), memory.data());
        EXPECT_FALSE(view.ownsData);
        EXPECT_EQ(view.frames, 2u);
        EXPECT_FALSE(view.allocate(8));
        EXPECT_EQ(view.data, memory.data());
        view.freeData();
        EXPECT_EQ(view.data, memory.data());
    }
    EXPECT_EQ(memory, (std::vector<std::int16_t>{1, 2, 3, 4}));
}

TEST(AudioBuffer, EqualLengthConversions)
{
    // This buffer never allocates anything: convert works on the pointers and spans it is given.
    AudioBuffer kernel(2, 2, 44100);
    struct Case {
        const char* name;
        AudioSpan from;
        std::vector<std::int32_t> in;   // stored at the source width
        AudioSpan to;
        std::vector<std::int32_t> out;  // read at the destination width
    };
    // At equal length the mono mean rounds down: -1 and 0 give -1, 3 and 4 give 3. Going from 32
    // to 16 bits is more than a cut at the limit, since 100 becomes 99 and 32760 becomes 24825,
    // while 48040 reaches 32760. Two samples of 2000000000 must give 32760; a sum wrapped at 32
    // bits would be -294967296 and come out negative.
    const Case cases[] = {
        {"copy 16 stereo", span16(2, 2), {1, -2, 3, -4}, span16(2, 2), {1, -2, 3, -4}},
        {"copy 32 mono", span32(1, 2), {100000, -7}, span32(1, 2), {100000, -7}},
        {"16 stereo to mono", span16(2, 3), {-1, 0, 3, 4, -32768, -32768}, span16(1, 3), {-1, 3, -32768}},
        {"16 mono to stereo", span16(1, 2), {5, -6}, span16(2, 2), {5, 5, -6, -6}},
        {"16 to 32", span16(2, 1), {-32768, 32767}, span32(2, 1), {-32768, 32767}},
        {"16 stereo to 32 mono", span16(2, 2), {-1, 0, 32767, 32767}, span32(1, 2), {-1, 32767}},
        {"16 mono to 32 stereo", span16(1, 1), {-9}, span32(2, 1), {-9, -9}},
        {"32 to 16 clip", span32(2, 2), {100, -100, 48040, -100000}, span16(2, 2), {99, -99, 32760, -32760}},
        {"32 mono to 16 clip", span32(1, 2), {32760, 1}, span16(1, 2), {24825, 0}},
        // The width reduction converts the channels as well.
        {"32 stereo to 16 mono", span32(2, 2), {100, 100, 2000000000, 2000000000}, span16(1, 2), {99, 32760}},
        {"32 mono to 16 stereo", span32(1, 2), {100, -100000}, span16(2, 2), {99, 99, -32760, -32760}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> src(c.from.byteCount());
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            // The table holds 32-bit values, so each is narrowed to the source width first. memcpy
            // avoids reading or writing the byte vector through a wider pointer type.
            if (c.from.bytesPerSample == 2) {
                const std::int16_t v = static_cast<std::int16_t>(c.in[i]);
                std::memcpy(&src[i * 2], &v, 2);
            } else {
                std::memcpy(&src[i * 4], &c.in[i], 4);
            }
        }
        // One guard sample past the destination shows nothing is written beyond it.
        std::vector<unsigned char> dst(c.to.byteCount() + 4, 0xAB);
        ASSERT_TRUE(kernel.convert(src.data(), c.from, dst.data(), c.to)) << c.name;
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            std::int32_t v;
            if (c.to.bytesPerSample == 2) {
                std::int16_t s;
                std::memcpy(&s, &dst[i * 2], 2);
                v = s;
            } else {
                std::memcpy(&v, &dst[i * 4], 4);
            }
            EXPECT_EQ(v, c.out[i]) << c.name << " sample " << i;
        }
        // The four bytes behind the destination must still hold the filler 0xAB.
        for (std::size_t i = c.to.byteCount(); i < dst.size(); ++i)
            EXPECT_EQ(dst[i], 0xAB) << c.name << " wrote past the destination";
    }
}

TEST(AudioBuffer, StretchInterpolatesAndRepeatsTheLastFrame)
{
    AudioBuffer kernel(1, 2, 44100);
    // 2 mono frames to 4: positions 0, 0.5, 1.0, 1.5; the last one has no
    // neighbour past the source and repeats frame 1.
    const std::int16_t src[2] = {100, 200};
    std::int16_t dst[5] = {0, 0, 0, 0, 77};
    ASSERT_TRUE(kernel.convert(src, span16(1, 2), dst, span16(1, 4)));
    EXPECT_EQ(dst[0], 100);
    // The step is 2 / 4 = 0.5, and position 0.5 lies halfway between 100 and 200.
    EXPECT_EQ(dst[1], 150);
    EXPECT_EQ(dst[2], 200);
    EXPECT_EQ(dst[3], 200);
    EXPECT_EQ(dst[4], 77);

    // Under ASan a read past this exactly sized heap source would fail.
    std::vector<std::int16_t> heapSrc = {-10, 10, -20, 20, -30, 31};
    std::vector<std::int32_t> wide(7);
    ASSERT_TRUE(kernel.convert(heapSrc.data(), span16(2, 3), wide.data(), span32(1, 7)));
    // Mono of (L + R) / 2 truncated toward zero, 32-bit output.
    EXPECT_EQ(wide[0], 0);
    // The step is 3 / 7, so output 6 lies at 2.57, inside the last frame, where the mean is (-30 +
    // 31) / 2 = 0.5. Rounding here goes toward zero, unlike the equal-length case.
    EXPECT_EQ(wide[6], 0);  // trunc(0.5)

    std::vector<std::int16_t> mono = {1000, -1000};
    std::vector<std::int16_t> stereo(6);
    ASSERT_TRUE(kernel.convert(mono.data(), span16(1, 2), stereo.data(), span16(2, 3)));
    // Step 2/3: positions 0, 0.667, 1.333 (the last repeats frame 1).
    EXPECT_EQ(stereo[0], 1000);
    EXPECT_EQ(stereo[1], 1000);
    // 1000 + 0.667 * (-1000 - 1000) is about -333.3, cut to -333 and written to both channels.
    EXPECT_EQ(stereo[2], -333);
    EXPECT_EQ(stereo[3], -333);
    EXPECT_EQ(stereo[4], -1000);
    EXPECT_EQ(stereo[5], -1000);

    // Shrinking: 4 frames to 2, step 2.
    const std::int16_t four[4] = {0, 10, 20, 30};
    std::int16_t two[2] = {};
    ASSERT_TRUE(kernel.convert(four, span16(1, 4), two, span16(1, 2)));
    EXPECT_EQ(two[0], 0);
    // The outputs are taken at positions 0 and 2. Skipped samples are not averaged in, which would
    // have given 5 and 25.
    EXPECT_EQ(two[1], 20);
}

TEST(AudioBuffer, RefusesUnsupportedConversions)
{
    AudioBuffer kernel(2, 4, 44100);
    std::int32_t src[4] = {1, 2, 3, 4};
    std::int32_t dst[4] = {9, 9, 9, 9};
    EXPECT_FALSE(kernel.convert(src, span32(2, 2), dst, span32(1, 2)));   // 32-bit channel change
    EXPECT_FALSE(kernel.convert(src, span32(2, 2), dst, span32(2, 1)));   // 32-bit length change
    EXPECT_FALSE(kernel.convert(src, AudioSpan(3, 2, 44100, 1), dst, span16(1, 1)));
    EXPECT_FALSE(kernel.convert(src, span32(1, 1), nullptr, span32(1, 1)));
    // A refused conversion must leave the destination as it was, so all four values are still 9.
    for (std::int32_t v : dst)
        EXPECT_EQ(v, 9);
    // With no memory behind the buffer and a null target, even zero frames count as a failure, not
    // as an empty success.
    EXPECT_FALSE(kernel.convertInto(nullptr, span32(2, 0)));
}

TEST(AudioBuffer, ConvertRangeCutsAtTheEnd)
{
    std::vector<std::int16_t> memory = {1, 2, 3, 4, 5};
    AudioBuffer view(span16(1, 5), memory.data());
    std::vector<std::int16_t> out(4, -1);
    // Only 2 of the 4 frames asked for exist from frame 3 on. They are copied as they are, not
    // stretched to fill the output, and the rest keeps -1.
    ASSERT_TRUE(view.convertRange(3, 4, out.data(), span16(1, 4)));
    EXPECT_EQ(out, (std::vector<std::int16_t>{4, 5, -1, -1}));
    std::vector<std::int16_t> inside(2, -1);
    ASSERT_TRUE(view.convertRange(1, 2, inside.data(), span16(1, 2)));
    EXPECT_EQ(inside, (std::vector<std::int16_t>{2, 3}));
    std::vector<std::int16_t> none(2, -1);
    // A start past the end is no error: the call succeeds and writes nothing.
    ASSERT_TRUE(view.convertRange(9, 2, none.data(), span16(1, 2)));
    EXPECT_EQ(none, (std::vector<std::int16_t>{-1, -1}));
}

TEST(AudioBuffer, ConvertIntoAndToAndClip)
{
    AudioBuffer block(2, 4, 44100);
    ASSERT_TRUE(block.allocate(2));
    auto* s = static_cast<std::int32_t*>(block.data);
    s[0] = 100;
    s[1] = -100;
    s[2] = 48040;
    s[3] = -100000;
    std::int16_t device[4] = {};
    ASSERT_TRUE(block.convertInto(device, span16(2, 2)));
    EXPECT_EQ(device[0], 99);
    EXPECT_EQ(device[3], -32760);

    AudioBuffer wide(2, 4, 44100);
    ASSERT_TRUE(wide.allocate(2));
    ASSERT_TRUE(block.convertTo(wide));
    // With equal formats the samples are copied unclipped, so 48040 stays above the 16-bit limit.
    EXPECT_EQ(static_cast<std::int32_t*>(wide.data)[2], 48040);

    block.clipTo16(AudioFormat(2, 4, 44100));  // not narrower: nothing
    EXPECT_EQ(s[2], 48040);
    // Clips in place: the four 16-bit results are packed into the first 8 bytes of the block.
    // bytesPerSample still says 4 afterwards, so the caller has to remember that the data is
    // narrower now.
    block.clipTo16(AudioFormat(2, 2, 44100));
    std::int16_t packed[4];
    std::memcpy(packed, block.data, sizeof(packed));
    EXPECT_EQ(packed[0], 99);
    EXPECT_EQ(packed[1], -99);
    EXPECT_EQ(packed[2], 32760);
    EXPECT_EQ(packed[3], -32760);
    EXPECT_EQ(block.bytesPerSample, 4);
}

TEST(AudioBuffer, MixAddWraps)
{
    AudioBuffer a16(1, 2, 44100);
    ASSERT_TRUE(a16.allocate(2));
    auto* d16 = static_cast<std::int16_t*>(a16.data);
    d16[0] = 30000;
    d16[1] = -5;
    const std::int16_t add16[3] = {30000, 7, 1000};
    a16.mixAdd(add16, 3);  // more than the buffer holds: only its 2 frames
    // 30000 + 30000 = 60000, which wraps to 60000 - 65536 = -5536; mixing does not saturate.
    EXPECT_EQ(d16[0], -5536);
    EXPECT_EQ(d16[1], 2);

    AudioBuffer a32(2, 4, 44100);
    ASSERT_TRUE(a32.allocate(1));
    auto* d32 = static_cast<std::int32_t*>(a32.data);
    d32[0] = 2147483647;
    d32[1] = -2;
    const std::int32_t add32[2] = {1, -3};
    a32.mixAdd(add32, 1);
    EXPECT_EQ(d32[0], -2147483647 - 1);
    EXPECT_EQ(d32[1], -5);
}

TEST(AudioBuffer, ScaleQ15)
{
    struct Case {
        std::int32_t gain, in, out;
    };
    // A gain of 32768 stands for 1.0. Halves round down, so at 16384 the input -3 gives -2 and 3
    // gives 1. Doubling 1 << 30 with 65536 wraps to the smallest 32-bit value.
    const Case cases[] = {
        {32768, -3, -3},  {32768, 2147483647, 2147483647}, {16384, -3, -2}, {16384, 3, 1},
        {16384, 100, 50}, {0, 12345, 0},                    {65536, 1 << 30, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        std::int32_t out = 0;
        scaleSamplesQ15(c.gain, &c.in, &out, 1, 1);
        EXPECT_EQ(out, c.out) << c.gain << " " << c.in;
    }
    std::int32_t stereo[4] = {4, 8, 12, 16};
    // A null output scales in place; 2 by 2 covers all four samples, so the last one turns from 16
    // into 8.
    scaleSamplesQ15(16384, stereo, nullptr, 2, 2);
    EXPECT_EQ(stereo[0], 2);
    EXPECT_EQ(stereo[3], 8);
}
