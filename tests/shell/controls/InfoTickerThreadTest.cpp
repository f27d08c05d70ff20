// The refresh timer ticks the information line while the UI thread sets texts
// and draws it: no lock is needed (checked under ThreadSanitizer).
#include "shell/controls/InfoTicker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(InfoTickerThread, TimerTicksWhileTheUiThreadSetsTextsAndDraws) {
    SkinFont font;
    ASSERT_TRUE(font.init());
    InfoTicker ticker;
    ticker.setRect({0, 0, 20, 7});
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    std::thread timer([&] {
        std::uint32_t now = 1;
        while (!stop.load()) {
            now += 60;
            steps += ticker.tick(now) ? 1 : 0;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        if (i % 1000 == 0) {
            (void)ticker.setText((i / 1000) % 2 == 0 ? "A LONG INFORMATION TEXT" : "ANOTHER ONE THAT SCROLLS");
        }
        const InfoTicker::DrawnCopies drawn = ticker.draw(PixelView{}, SkinPicture{}, font);
        EXPECT_GE(drawn.count, 1);
        EXPECT_LE(drawn.count, 2);
    }
    // A loaded machine may not have run the timer yet: keep drawing until it has.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (steps.load() == 0 && std::chrono::steady_clock::now() < until) {
        (void)ticker.draw(PixelView{}, SkinPicture{}, font);
        std::this_thread::yield();
    }
    stop = true;
    timer.join();
    EXPECT_GT(steps.load(), 0);
}

}  // namespace
