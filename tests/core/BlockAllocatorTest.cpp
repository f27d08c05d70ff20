// The start-up block allocator: granted sizes, placement, hand-out order.
#include "core/BlockAllocator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

// The failed commit below asks for more than the sanitizer's heap hands out:
// it must report that as a null result, as the C heap does.
extern "C" const char* __asan_default_options()
{
    // The sanitizer runtime calls this hook by its fixed name at start-up and reads its options
    // from the returned string.
    return "allocator_may_return_null=1";
}

namespace {

// Both pointers must lie in the same committed block, because subtracting pointers into different
// arrays is undefined.
std::size_t offsetOf(const BlockAllocator& allocator, const void* piece)
{
    return static_cast<std::size_t>(static_cast<const std::byte*>(piece) -
                                    static_cast<const std::byte*>(allocator.block()));
}

TEST(BlockAllocator, GrantsPowersOfTwo)
{
    // The granted size needs 64 bits: 0x80000001 rounds up to 2^32, which no longer fits the
    // 32-bit request. A request of zero still gets one byte.
    const struct {
        std::uint32_t size;
        std::uint64_t granted;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {8, 8}, {100, 128}, {900, 1024},
                 {1024, 1024}, {1025, 2048}, {0x80000000u, 0x80000000u},
                 {0x80000001u, 0x100000000ull}, {0xFFFFFFFFu, 0x100000000ull}};
    for (const auto& c : cases)
        EXPECT_EQ(BlockAllocator::grantedSize(c.size), c.granted) << c.size;
}

TEST(BlockAllocator, PlacesInRequestOrderAndHandsOutInReverse)
{
    BlockAllocator allocator;
    allocator.request(100);
    allocator.request(900);
    allocator.request(8);
    EXPECT_EQ(allocator.take(), nullptr) << "nothing committed yet";
    ASSERT_TRUE(allocator.commit());
    // The sum is itself rounded up to a power of two, so 1160 becomes 2048 and the last 888 bytes
    // belong to no piece.
    EXPECT_EQ(allocator.blockSize(), 2048u) << "128 + 1024 + 8 = 1160";

    void* last = allocator.take();
    void* middle = allocator.take();
    void* first = allocator.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(offsetOf(allocator, first), 0u);
    EXPECT_EQ(offsetOf(allocator, middle), 128u);
    EXPECT_EQ(offsetOf(allocator, last), 1152u);
    EXPECT_EQ(allocator.take(), nullptr) << "every piece taken";

    const auto* bytes = static_cast<const unsigned char*>(allocator.block());
    // The block has to start out zeroed to its very end, the unassigned tail included. This is
    // checked before anything writes to a piece.
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 2048), std::vector<unsigned char>(2048, 0));
    allocator.release();
    EXPECT_EQ(allocator.block(), nullptr);
    EXPECT_EQ(allocator.take(), nullptr);
}

TEST(BlockAllocator, SixRecordsComeBackLastRequestFirst)
{
    const std::uint32_t sizes[] = {24, 5000, 700, 100000, 64, 1};
    BlockAllocator allocator;
    for (std::uint32_t size : sizes)
        allocator.request(size);
    ASSERT_TRUE(allocator.commit());
    // A piece starts where the granted sizes before it end: 32, 8192, 1024, 131072, 64 and 1 put
    // the pieces at 0, 32, 8224, 9248, 140320 and 140384. The total of 140385 gives a block of
    // 262144.
    std::size_t expected[6];
    std::size_t offset = 0;
    for (int i = 0; i < 6; ++i) {
        expected[i] = offset;
        offset += BlockAllocator::grantedSize(sizes[i]);
    }
    EXPECT_EQ(allocator.blockSize(), std::bit_ceil(offset));
    for (int i = 5; i >= 0; --i) {
        void* piece = allocator.take();
        ASSERT_NE(piece, nullptr) << i;
        EXPECT_EQ(offsetOf(allocator, piece), expected[i]) << i;
        std::memset(piece, 0xAB, sizes[i]);  // the whole granted piece is usable
    }
}

TEST(BlockAllocator, ARequestAfterTheCommitGetsNoPieceAndASecondCommitIsRefused)
{
    BlockAllocator allocator;
    allocator.request(16);
    ASSERT_TRUE(allocator.commit());
    const void* block = allocator.block();
    allocator.request(32);
    EXPECT_FALSE(allocator.commit()) << "already committed";
    EXPECT_EQ(allocator.block(), block);
    // The late request is still recorded, so the first take uses it up and yields null; only the
    // next take reaches the 16-byte piece at the block's start.
    EXPECT_EQ(allocator.take(), nullptr) << "the late request lies past the block";
    EXPECT_EQ(allocator.take(), block) << "the committed piece is still there";
    EXPECT_EQ(allocator.take(), nullptr);
}

TEST(BlockAllocator, CommitWithoutRequestsGivesAOneByteBlock)
{
    BlockAllocator allocator;
    ASSERT_TRUE(allocator.commit());
    // With no requests the sum is 0, which rounds up to 1, so the commit still succeeds with a
    // real block.
    EXPECT_EQ(allocator.blockSize(), 1u);
    EXPECT_EQ(allocator.take(), nullptr);
}

// 65536 requests of 2^32 bytes: a 256 TiB block lies beyond any address
// space, so the commit fails, drops the requests and leaves the allocator
// usable.
TEST(BlockAllocator, ABlockThatCannotBeHadIsRefusedAndTheRequestsDropped)
{
    BlockAllocator allocator;
    for (int i = 0; i < 65536; ++i)
        allocator.request(0xFFFFFFFFu);
    EXPECT_FALSE(allocator.commit());
    EXPECT_EQ(allocator.block(), nullptr);
    EXPECT_EQ(allocator.take(), nullptr);

    allocator.request(8);
    // A failed commit does not count as the one commit allowed, so this second try is accepted.
    ASSERT_TRUE(allocator.commit());
    EXPECT_EQ(allocator.blockSize(), 8u) << "only the new request is placed";
    EXPECT_NE(allocator.take(), nullptr);
    EXPECT_EQ(allocator.take(), nullptr) << "the dropped requests are gone";
}

} // namespace
