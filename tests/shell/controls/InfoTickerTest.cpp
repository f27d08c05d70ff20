// The information line on a fake clock: rest, steps, wrap-around with a gap.
#include "shell/controls/InfoTicker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InfoTickerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font.init()); }
    InfoTicker::DrawnCopies draw() { return ticker.draw(PixelView{}, SkinPicture{}, font); }
    SkinFont font;
    InfoTicker ticker;
};

TEST_F(InfoTickerTest, ANewTextRestsASecondThenStepsEvery50Ms) {
    ticker.setRect({152, 49, 256, 57});
    EXPECT_TRUE(ticker.setText("HELLO"));
    EXPECT_FALSE(ticker.tick(500));  // not drawn yet: no text shown
    draw();
    EXPECT_FALSE(ticker.tick(1000));  // the first tick only notes the time
    EXPECT_FALSE(ticker.tick(2000));
    EXPECT_TRUE(ticker.tick(2001));
    EXPECT_EQ(ticker.scroll(), -1);
    EXPECT_FALSE(ticker.tick(2051));
    EXPECT_TRUE(ticker.tick(2052));
    EXPECT_EQ(ticker.scroll(), -2);
    // A text that fits is drawn at offset 0 whatever the scroll says.
    const auto drawn = draw();
    ASSERT_EQ(drawn.count, 1);
    EXPECT_EQ(drawn.offsets[0], 0);
}

TEST_F(InfoTickerTest, AWideTextWrapsWithATenPixelGap) {
    ticker.setRect({0, 0, 24, 7});  // "HELLO" is 25 pixels: one too wide
    ASSERT_TRUE(ticker.setText("HELLO"));
    auto drawn = draw();
    ASSERT_EQ(drawn.count, 1);
    EXPECT_EQ(drawn.offsets[0], 0);
    std::uint32_t now = 1000;
    ASSERT_FALSE(ticker.tick(now));
    now += InfoTicker::REST_MS + 1;
    ASSERT_TRUE(ticker.tick(now));
    // The period is 25 + 10: a second copy follows once the first has moved
    // far enough that the gap has entered the rectangle.
    for (int step = 1; step < 35; ++step) {
        drawn = draw();
        EXPECT_EQ(drawn.offsets[0], -step);
        if (-step < 24 - 35) {
            ASSERT_EQ(drawn.count, 2) << step;
            EXPECT_EQ(drawn.offsets[1], -step + 35);
        } else {
            EXPECT_EQ(drawn.count, 1) << step;
        }
        now += InfoTicker::STEP_MS + 1;
        ASSERT_TRUE(ticker.tick(now)) << step;
    }
    // A full turn comes back to 0, where the next step rests again.
    drawn = draw();
    EXPECT_EQ(drawn.offsets[0], 0);
    EXPECT_EQ(ticker.scroll(), 0);
    EXPECT_FALSE(ticker.tick(now + InfoTicker::STEP_MS + 1));
    EXPECT_TRUE(ticker.tick(now + InfoTicker::REST_MS + 1));
}

TEST_F(InfoTickerTest, TheSameTextDoesNotRestartAndAnEmptyTextClears) {
    ticker.setRect({0, 0, 24, 7});
    EXPECT_TRUE(ticker.setText("HELLO"));
    draw();
    EXPECT_FALSE(ticker.tick(10));
    EXPECT_TRUE(ticker.tick(1011));
    EXPECT_FALSE(ticker.setText("HELLO"));
    draw();
    EXPECT_EQ(ticker.scroll(), -1);  // still scrolling
    EXPECT_TRUE(ticker.setText(""));
    EXPECT_EQ(draw().count, 0);
    EXPECT_STREQ(ticker.text(), "");
    EXPECT_FALSE(ticker.tick(5000));
    EXPECT_FALSE(ticker.tick(9000));
    // A null text is an empty one; long texts are cut.
    EXPECT_FALSE(ticker.setText(nullptr));
    const std::string longText(5000, 'a');
    EXPECT_TRUE(ticker.setText(longText.c_str()));
    draw();
    EXPECT_EQ(std::string(ticker.text()).size(), InfoTicker::TEXT_CAPACITY - 1);
    EXPECT_FALSE(ticker.setText(longText.c_str()));
}

TEST_F(InfoTickerTest, AnEmptyRectangleIsIgnored) {
    EXPECT_EQ(ticker.rect(), nullptr);
    ticker.setRect({10, 10, 10, 20});
    EXPECT_EQ(ticker.rect(), nullptr);
    ASSERT_TRUE(ticker.setText("A"));
    EXPECT_EQ(draw().count, 0);
    EXPECT_FALSE(ticker.tick(1));
    EXPECT_FALSE(ticker.tick(5000));
    ticker.setRect({10, 10, 50, 20});
    ASSERT_NE(ticker.rect(), nullptr);
    EXPECT_EQ(ticker.rect()->right, 50);
    EXPECT_EQ(draw().count, 1);
}

}  // namespace
