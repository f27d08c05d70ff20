// The reference songs render to exactly the 16-bit output recorded in
// tests/golden/renders.txt: every byte of every render, offline and through
// the looping player. Work on the speed of the song path must keep this.

#include "support/GoldenSongs.h"
#include "support/Sha256.h"

#include "core/BlockLoops.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readGolden()
{
    std::ifstream in(std::string(MARVANE_SOURCE_DIR) + "/" + GoldenSongs::FILE_NAME, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(GoldenRender, TheReferenceSongsRenderByteForByteAsRecorded)
{
    std::vector<GoldenDigest> goldenInputs, goldenRenders;
    ASSERT_TRUE(GoldenSongs::parse(readGolden(), goldenInputs, goldenRenders));
    ASSERT_FALSE(goldenRenders.empty()) << "no golden renders in " << GoldenSongs::FILE_NAME;

    GoldenSongs songs;
    ASSERT_TRUE(songs.ready()) << songs.failure;
    // The renders can only match when sox made the same inputs.
    const std::vector<GoldenDigest> inputs = songs.inputDigests();
    ASSERT_EQ(inputs.size(), goldenInputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].name, goldenInputs[i].name);
        ASSERT_EQ(inputs[i].sha256, goldenInputs[i].sha256) << "sox made a different " << inputs[i].name;
    }

    // With the loops this processor runs fastest, with AVX2 but not AVX-512
    // (where it has both), and with the baseline forms.
    for (int mode = 0; mode < 3; ++mode) {
        const bool avx2 = mode < 2;
        blockloops::allowAvx512(mode == 0);
        blockloops::allowAvx2(avx2);
        const std::vector<GoldenDigest> renders = songs.renderAll();
        blockloops::allowAvx2(true);
        blockloops::allowAvx512(true);
        ASSERT_TRUE(songs.ready()) << songs.failure;
        ASSERT_EQ(renders.size(), goldenRenders.size());
        for (std::size_t i = 0; i < renders.size(); ++i) {
            const GoldenDigest& got = renders[i];
            const GoldenDigest& want = goldenRenders[i];
            ASSERT_EQ(got.name, want.name);
            EXPECT_EQ(got.frames, want.frames) << got.name;
            if (got.sha256 == want.sha256)
                continue;
            std::size_t block = 0;
            while (block < got.blocks.size() && block < want.blocks.size() && got.blocks[block] == want.blocks[block])
                ++block;
            ADD_FAILURE() << got.name << " differs from its golden render, first in block " << block
                          << (mode == 0 ? "" : mode == 1 ? " (AVX2 loops)" : " (baseline loops)");
        }
    }
}

TEST(GoldenRender, TheDigestIsSha256)
{
    const std::string abc = "abc";
    Sha256 sha;
    sha.add({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()});
    EXPECT_EQ(sha.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 empty;
    EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
