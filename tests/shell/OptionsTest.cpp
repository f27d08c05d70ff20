// The settings' defaults and their way to the rest of the program: the
// current settings after start-up, and a broadcast that applies them.
#include "ShellTestSupport.h"

#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/Options.h"

namespace {

using OptionsTest = ShellFixture;

TEST_F(OptionsTest, TheDefaultsAfterStartUpAndABroadcastAppliesThem)
{
    Application app;
    ASSERT_TRUE(app.init(0, 0, "", ui::SW_SHOWDEFAULT));
    ASSERT_NE(Options::instance(), nullptr);
    Settings& settings = Options::instance()->current();
    EXPECT_EQ(settings.deviceIndex, -1);
    EXPECT_EQ(settings.mixBufferMs, 100);
    EXPECT_GT(settings.encoderBitrate, 0);
    EXPECT_EQ(settings.fasterNavigationOn, 1);
    EXPECT_EQ(settings.hiddenCount, 0);
    // The second reading, after the plug-ins, made every registered effect visible in order.
    ASSERT_EQ(settings.visibleCount, effectCount());
    EXPECT_GT(settings.visibleCount, 0);
    for (int i = 0; i < settings.visibleCount; ++i)
        EXPECT_EQ(settings.visibleEffects[i], i);
    EXPECT_EQ(playerBufferMs(), 100) << "the start-up broadcast set the players' buffer";

    settings.mixBufferMs = 50;
    trace.clear();
    Options::broadcast();
    EXPECT_EQ(trace.only({"Options::broadcast", "applySettings"}),
              (std::vector<std::string>{"Options::broadcast", "applySettings"}));
    EXPECT_EQ(playerBufferMs(), 50);
    EXPECT_EQ(pluginSystem().mixBufferFrames(), 50 * 441 / 10);
    app.exit();
    EXPECT_EQ(Options::instance(), nullptr) << "freed at exit, nothing written";
    EXPECT_FALSE(std::filesystem::exists(folder / "System" / "Vesko.cfg"));
}

}  // namespace
