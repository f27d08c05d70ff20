// The control commands on a real X display (label "xvfb"): a sox-made WAV
// dropped on the window (an SDL drop event pushed through the window layer's
// own drop path, since xdotool cannot drop files) lands in the sample pool,
// and Enter and numeric-pad 0 typed by xdotool play and stop the song.
#include "XvfbFixture.h"

#include "engine/Players.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/controls/SkinUi.h"
#include "PoolAnalysis.h"

namespace {

class SkinCommandsXvfbTest : public XvfbFixture {
protected:
    void SetUp() override
    {
        XvfbFixture::SetUp();
        trace.clear();
    }
    void TearDown() override
    {
        // The analysis threads of dropped sounds are served until they end.
        for (int i = 0; i < 400 && analysing(); ++i)
            settle(10);
        XvfbFixture::TearDown();
    }
    static bool analysing() { return poolAnalysing(); }
    std::string pointerOverWindow() const
    {
        const ui::Rect outer = windowOnScreen();
        return "xdotool mousemove --sync " + std::to_string(outer.left + 400) + " " + std::to_string(outer.top + 300) +
               " sleep 0.3";
    }
};

TEST_F(SkinCommandsXvfbTest, AWavDroppedOnTheWindowLandsInThePool)
{
    const std::string wav = (folder / "dropped beat.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 1 pluck C3 2>/dev/null").c_str()), 0);
    ASSERT_EQ(runServing(pointerOverWindow()), 0);
    const std::vector<std::string> paths = {wav};
    ASSERT_TRUE(ui::pushDropFiles(paths));
    settle(500);
    EXPECT_TRUE(trace.has("SkinUi::openPath"));
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    const Sample* sample = pool->findByName("dropped beat.wav");
    ASSERT_NE(sample, nullptr) << "the sound joined the pool";
    EXPECT_NEAR(sample->functions.getDuration(const_cast<Sample*>(sample)), 1.0, 1e-3);
    (void)windowScreenshot("commands-drop-screen.png", "commands-drop.png");
}

TEST_F(SkinCommandsXvfbTest, ReturnTypedByXdotoolPlaysAndNumpadZeroStops)
{
    ASSERT_FALSE(isPlaying());
    ASSERT_EQ(runServing(pointerOverWindow() + " key Return sleep 0.5"), 0);
    EXPECT_TRUE(trace.has("control 1")) << "Enter ran Play";
    EXPECT_TRUE(isPlaying());
    const SkinControl* play = skinUi()->findControl(1);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->state, 2);
    (void)windowScreenshot("commands-playing-screen.png", "commands-playing.png");
    ASSERT_EQ(runServing("xdotool key KP_0 sleep 0.3"), 0);
    EXPECT_TRUE(trace.has("control 2")) << "numeric-pad 0 ran Stop";
    EXPECT_FALSE(isPlaying());
    EXPECT_EQ(play->state, 0);
}

}  // namespace
