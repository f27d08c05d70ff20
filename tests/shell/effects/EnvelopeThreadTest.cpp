// Envelope edits and panel paints on the UI thread while another thread
// renders the box's chain block by block: the renderer only ever sees
// whole edits (run under ThreadSanitizer too).
#include "EnvelopeFixture.h"

#include "engine/RenderLock.h"
#include "engine/plugins/EffectChain.h"
#include "platform/window/Surface.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// One thread renders the box's effect chain while the test thread edits the same envelopes and
// paints the panel. The renderer holds RenderLock for one block at a time and the test thread
// holds ui.lock for a whole round, so neither of these two locks keeps the threads apart by
// itself.
class EnvelopeThreadTest : public EnvelopeFixture {};

TEST_F(EnvelopeThreadTest, DragsAndPaintsWhileTheChainRenders)
{
    ASSERT_TRUE(setEffectInstanceActive(instance, true));
    setPoints(0, 50.0f, {{2.0, 60.0f}, {4.0, 70.0f}, {6.0, 80.0f}});
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread renderer([&] {
        std::vector<std::int32_t> data(2 * 512, 1000);
        std::int32_t from = 0;
        while (!stop.load()) {
            AudioBlock block{data.data(), 512, 44100, 2, 32, AUDIO_BLOCK_PLAYBACK};
            {
                std::scoped_lock guard(RenderLock::instance());
                (void)processBoxEffects(&box, box.effectChain, from, from + 512, &block);
            }
            // Wraps at 441000 frames, the 10 s length of the box at 44100 Hz.
            from = (from + 512) % (44100 * 10);
            blocks.fetch_add(1);
        }
    });
    ui::Surface window(SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT);
    const ui::Region everything(ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT});
    for (int round = 0; round < 20; ++round) {
        CriticalSectionLock guard(ui.lock);
        const std::int32_t x = nodeX(0, 2);
        const std::int32_t y = nodeY(0, 2);
        onEffectChainMouse(1, x, y);
        onEffectChainMouse(2, x + 5, y - 3);
        onEffectChainMouse(2, x - 5, y + 3);
        onEffectChainMouse(3, x, y);
        beginKnobDrag(instance, 1);
        movePointDrag(instance, 0.0, 0.01 * (round % 3));
        endPointDrag(instance);
        // The knob drag above made Rate the selected knob; without this the armed press would add
        // its point there.
        setSelectedKnob(0);
        armEnvelopePointAdd();
        onEffectChainMouse(1, ruler().timeToPixel(8.0), area.top + 10);
        onEffectChainMouse(3, ruler().timeToPixel(8.0), area.top + 10);
        // Takes out the point just added at 8 s, which the press left selected.
        deleteSelectedEnvelopePoints();
        ui.paint(window, everything, everything.bounds());
    }
    // The rounds may finish before the renderer has done much, so wait for 20 blocks before
    // stopping it.
    while (blocks.load() < 20)
        std::this_thread::yield();
    stop = true;
    // Must come before the test ends: the renderer uses the box, which TearDown takes apart.
    renderer.join();
    EXPECT_GE(countAutomationNodes(instance, 0), 1);
}

}  // namespace
