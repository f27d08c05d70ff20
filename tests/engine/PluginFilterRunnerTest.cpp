#include "engine/plugins/PluginSystem.h"
#include "samples/TempoFilterRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A sine made by sox, as 32-bit values (16-bit sox output widened).
std::vector<std::int32_t> soxSine(int frequency)
{
    const std::string command = "sox -n -r 44100 -c 1 -b 16 -e signed -t raw - synth 0.5 sine " +
                                std::to_string(frequency) + " vol 0.5 2>/dev/null";
    std::vector<std::int32_t> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    std::int16_t v;
    while (std::fread(&v, sizeof v, 1, pipe) == 1) values.push_back(v);
    EXPECT_EQ(pclose(pipe), 0);
    return values;
}

double rms(const std::vector<std::int32_t>& v, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < v.size(); ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(v.size() - from));
}

class PluginFilterRunnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        ASSERT_TRUE(pluginSystem().setUp(setup));
    }
    void TearDown() override { pluginSystem().shutDown(); }
};

TEST_F(PluginFilterRunnerTest, BandFiltersOfTheTempoDetectorSeparateLowAndHigh)
{
    struct Case {
        const char* effect;
        float cutoff;
        float slope;
        int frequency;
        bool passes;
    };
    // The detector's settings: the resonance low-pass at table index 200
    // (below 100 Hz), the high cutoff filter at index 600 with three stages
    // (above 1 kHz).
    const Case cases[] = {{"Resonance filter", 200.0f, 1.0f, 20, true},
                          {"Resonance filter", 200.0f, 1.0f, 1000, false},
                          {"High cutoff filter", 600.0f, 3.0f, 4000, true},
                          {"High cutoff filter", 600.0f, 3.0f, 200, false}};
    for (const Case& c : cases) {
        std::vector<std::int32_t> v = soxSine(c.frequency);
        ASSERT_EQ(v.size(), 22050u);
        const double before = rms(v, 4410);
        ASSERT_TRUE(runTempoFilter(c.effect, v, 44100, c.cutoff, 0.0f, c.slope)) << c.effect;
        const double ratio = rms(v, 4410) / before;
        if (c.passes) EXPECT_GT(ratio, 0.5) << c.effect << " " << c.frequency;
        else EXPECT_LT(ratio, 0.25) << c.effect << " " << c.frequency;
    }
}

TEST_F(PluginFilterRunnerTest, UnknownEffectsAndAShutDownSystemLeaveTheBufferAlone)
{
    std::vector<std::int32_t> v = soxSine(1000);
    const std::vector<std::int32_t> original = v;
    EXPECT_FALSE(runTempoFilter("No such filter", v, 44100, 200.0f, 0.0f, 1.0f));
    EXPECT_EQ(v, original);
    pluginSystem().shutDown();
    EXPECT_FALSE(runTempoFilter("Resonance filter", v, 44100, 200.0f, 0.0f, 1.0f));
    EXPECT_EQ(v, original);
}

}  // namespace
