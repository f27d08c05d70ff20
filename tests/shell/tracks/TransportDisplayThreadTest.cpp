// The play-time display: written from any thread without the UI lock (only
// the writer's own dirty region learns of it), drawn by the repaint black
// with the time right-aligned two pixels inside; and the players' host
// passing the time on.
#include "shell/tracks/TransportDisplay.h"

#include "engine/PlayerHost.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/hosts/ShellHosts.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The display is one shared object, reached through transportDisplay(), while the dirty regions it
// reports to are created here for each test and deleted after it. A text set in one test therefore
// stays for the next, so each test sets the text it finally checks. setPlayTime stores the text
// and marks the rectangle in the calling thread's region; draw later paints the stored text.
class TransportDisplayThreadTest : public ::testing::Test {
protected:
    void SetUp() override { createDirtyRegions(); }
    void TearDown() override { deleteDirtyRegions(); }
};

TEST_F(TransportDisplayThreadTest, TheTimeGoesToTheWritersOwnRegion)
{
    // The right edge is exclusive, so 48 is the plain difference of the edges.
    const SkinRect r = TransportDisplay::playTimeRect();
    EXPECT_EQ(r.right - r.left, 48);
    bool seenByWriter = false;
    std::thread timer([&] {
        transportDisplay().setPlayTime("00:00:01:50");
        // Asked inside the lambda because pending() answers for the calling thread; from the
        // test's thread this rectangle would not be seen.
        seenByWriter = dirtyRegions()->pending().contains(ui::Point{r.left + 1, r.top + 1});
        dirtyRegions()->discard(0);
    });
    // The join also orders the plain bool: it is written before the thread ends and read after it.
    timer.join();
    EXPECT_TRUE(seenByWriter);
    EXPECT_TRUE(dirtyRegions()->pending().isEmpty()) << "nothing in the UI thread's region";
    EXPECT_EQ(transportDisplay().playTime(), "00:00:01:50");
    // Longer than the display can hold: the text is cut to one less than the capacity.
    transportDisplay().setPlayTime(std::string(100, '9'));
    EXPECT_EQ(transportDisplay().playTime().size(), TransportDisplay::TEXT_CAPACITY - 1);
}

TEST_F(TransportDisplayThreadTest, ThePlayersHostShowsTheTimeAndWritersRaceCleanly)
{
    // Installs the host that playerHost() returns; the writers below go through it and not
    // straight to the display.
    installShellHosts();
    ASSERT_NE(playerHost(), nullptr);
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([i] {
            for (int n = 0; n < 200; ++n)
                playerHost()->showPlayTime(i % 2 == 0 ? "00:00:00:00" : "11:11:11:11");
        });
    // Reads while the four writers run, with no lock taken here. The two texts differ at each
    // digit, so a half-written mix such as "00:11:11:11" would fail.
    for (int n = 0; n < 200; ++n) {
        const std::string shown = transportDisplay().playTime();
        // Besides the two texts the display may still be empty, or hold the 31 nines left by the
        // test before, until the first writer gets in.
        ASSERT_TRUE(shown.empty() || shown == "00:00:00:00" || shown == "11:11:11:11" || shown.size() == 31) << shown;
    }
    for (std::thread& t : writers)
        t.join();
    // With the writers joined, nothing can overwrite this last text.
    playerHost()->showPlayTime("00:01:02:03");
    EXPECT_EQ(transportDisplay().playTime(), "00:01:02:03");
    removeShellHosts();
}

TEST_F(TransportDisplayThreadTest, DrawFillsBlackAndRightAlignsTheText)
{
    SkinFont font;
    ASSERT_TRUE(font.init());
    // An all-white skin: every glyph picture is a white box.
    std::vector<std::uint32_t> colour(std::size_t(SKIN_IMAGE_WIDTH) * SKIN_IMAGE_HEIGHT, 0xFFFFFF);
    // A full mask makes the glyph boxes solid, so the white columns measure the text's width
    // exactly.
    std::vector<std::uint8_t> mask(colour.size(), 255);
    const SkinPicture skin{colour.data(), mask.data(), SKIN_IMAGE_WIDTH, SKIN_IMAGE_HEIGHT};
    // A colour that is neither black nor white: a pixel of the rectangle that draw() missed would
    // fail the check below.
    std::vector<std::uint32_t> back(800 * 600, 0x123456);
    const PixelView dest{back.data(), 800, 600, 800};
    transportDisplay().setPlayTime("1:2");
    transportDisplay().draw(dest, skin, font);
    const SkinRect r = TransportDisplay::playTimeRect();
    // Both start outside the rectangle's columns, so the first white pixel replaces them; with no
    // text drawn they would stay and fail the checks.
    std::int32_t rightmostWhite = -1;
    std::int32_t leftmostWhite = 800;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) {
            const std::uint32_t p = back[std::size_t(y) * 800 + std::size_t(x)];
            ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;
            if (p == 0xFFFFFF) {
                rightmostWhite = std::max(rightmostWhite, x);
                leftmostWhite = std::min(leftmostWhite, x);
            }
        }
    EXPECT_EQ(rightmostWhite, r.right - TransportDisplay::RIGHT_INSET - 1);
    // Both ends are counted, hence the 1: white from column 10 to 12 is three pixels wide.
    EXPECT_EQ(rightmostWhite - leftmostWhite + 1, font.textWidth("1:2"));
    EXPECT_EQ(back[std::size_t(r.top) * 800 + std::size_t(r.left - 1)], 0x123456u) << "nothing outside";
}

}  // namespace
