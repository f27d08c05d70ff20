/*
 * Runs tempo filters over whole buffers and checks what comes out, both as signal level and as the
 * block an effect receives. The level tests compare the energy of a sox sine before and after
 * runTempoFilter. The last test puts a probe effect in the resonance filter's place; its process
 * callback copies what it was given into the file-level probeSeen, which the test clears
 * beforehand and reads afterwards. The fixture sets the plug-in system up and shuts it down around
 * each test, so the probe does not reach the next one.
 */
#include "engine/plugins/PluginSystem.h"
#include "samples/TempoFilterRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // Raw output has no header, so the pipe carries nothing but samples: 0.5 s at 44100 Hz is
    // 22050 values, the count the band test asserts.
    const std::string command = "sox -n -r 44100 -c 1 -b 16 -e signed -t raw - synth 0.5 sine " +
                                std::to_string(frequency) + " vol 0.5 2>/dev/null";
    std::vector<std::int32_t> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    std::int16_t v;
    while (std::fread(&v, sizeof v, 1, pipe) == 1) values.push_back(v);
    // The shell starts even when sox is not installed, so popen succeeds and only the exit status
    // collected here shows the failure.
    EXPECT_EQ(pclose(pipe), 0);
    return values;
}

// `from` must lie below the size: at the size the division is by zero, above it the unsigned
// difference wraps. Multiplying as double keeps large samples from overflowing.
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
    // Also runs after a test that has already shut the system down, so a second shutDown must be
    // harmless.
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
        // Both measurements skip the first 4410 samples, 0.1 s, so the filter's response to the
        // sudden start of the sine does not count.
        const double before = rms(v, 4410);
        ASSERT_TRUE(runTempoFilter(c.effect, v, 44100, c.cutoff, 0.0f, c.slope)) << c.effect;
        const double ratio = rms(v, 4410) / before;
        // The limits leave a gap: a ratio of 0.3 fails as a passed tone and also as a blocked one.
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

// What the probe effect saw of its one process call.
struct ProbeSeen {
    int calls = 0;
    ProcessBlock block{};
    std::vector<float> knob0, knob1;
    std::vector<std::uint8_t> state;
    bool filterStateZero = false;
    bool otherKnobsNull = false;
    bool otherValuesZero = false;
};
// The process callback is a plain function pointer without a context argument, so its findings
// have to go through a global.
ProbeSeen probeSeen;
constexpr std::uint32_t kProbeStateBytes = 24;

void probeProcess(ProcessBlock* block)
{
    ProbeSeen& seen = probeSeen;
    ++seen.calls;
    seen.block = *block;
    seen.knob0.assign(block->knobValues[0], block->knobValues[0] + block->frames);
    seen.knob1.assign(block->knobValues[1], block->knobValues[1] + block->frames);
    const auto* state = static_cast<const std::uint8_t*>(block->privateState);
    // A null state leaves the vector empty, which then fails the comparison with 24 zero bytes.
    if (state) seen.state.assign(state, state + kProbeStateBytes);
    seen.filterStateZero = std::all_of(std::begin(block->filterState.bytes), std::end(block->filterState.bytes),
                                       [](std::uint8_t b) { return b == 0; });
    // Knobs 0 and 1 carry the cutoff and the 0.0 argument, so the unused ones start at index 2;
    // the slope is control value 0, so the zero check starts at 1.
    seen.otherKnobsNull = std::all_of(block->knobValues + 2, block->knobValues + PLUGIN_MAX_KNOBS,
                                      [](const float* k) { return k == nullptr; });
    seen.otherValuesZero = std::all_of(block->controlValues + 1, block->controlValues + PLUGIN_MAX_VALUES,
                                       [](float v) { return v == 0.0f; });
    // In place: the caller's buffer is the result.
    for (std::int32_t i = 0; i < block->frames; ++i) block->out[i] = -block->in[i];
}

std::int32_t initProbe(EffectRecord* record)
{
    // Takes the built-in's slot (a same-name record replaces it until shut-down).
    std::snprintf(record->name, sizeof record->name, "%s", "Resonance filter");
    record->realTime = 1;
    record->stateBytes = kProbeStateBytes;
    record->process = &probeProcess;
    return 1;
}

TEST_F(PluginFilterRunnerTest, TheEffectGetsAPrivateMonoBlockOverTheWholeBuffer)
{
    const EffectRecord* builtin = pluginSystem().findEffectByName("Resonance filter");
    ASSERT_NE(builtin, nullptr);
    // Asks for the index after the last effect, yet the matching name must send the record to the
    // built-in's index.
    ASSERT_EQ(pluginSystem().registerEffect(&initProbe, pluginSystem().effectCount()),
              pluginSystem().indexOfEffect(builtin));
    probeSeen = ProbeSeen{};
    std::vector<std::int32_t> v = soxSine(440);
    const std::vector<std::int32_t> original = v;
    // The rate deliberately differs from the 44100 Hz of the sine, so the block's rate can only
    // come from this argument.
    ASSERT_TRUE(runTempoFilter("Resonance filter", v, 22050, 600.0f, 0.0f, 3.0f));

    ASSERT_EQ(probeSeen.calls, 1);
    const ProcessBlock& b = probeSeen.block;
    EXPECT_EQ(b.in, v.data());
    EXPECT_EQ(b.out, v.data());
    EXPECT_EQ(b.frames, std::int32_t(v.size()));
    EXPECT_EQ(b.channels, 1);
    EXPECT_EQ(b.bytesPerFrame, 4);
    EXPECT_EQ(b.rate, 22050);
    EXPECT_EQ(probeSeen.knob0, std::vector<float>(v.size(), 600.0f));
    EXPECT_EQ(probeSeen.knob1, std::vector<float>(v.size(), 0.0f));
    EXPECT_TRUE(probeSeen.otherKnobsNull);
    EXPECT_EQ(b.controlValues[0], 3.0f);
    EXPECT_TRUE(probeSeen.otherValuesZero);
    EXPECT_TRUE(probeSeen.filterStateZero);
    // A private state of the effect's size, zero, not the record's own.
    EXPECT_EQ(probeSeen.state, std::vector<std::uint8_t>(kProbeStateBytes, 0));
    EXPECT_NE(b.privateState, nullptr);
    EXPECT_NE(b.privateState, pluginSystem().findEffectByName("Resonance filter")->stateBuffer);
    EXPECT_EQ(b.frequencyTable, pluginSystem().frequencyTable());
    // The probe negates each sample, which shows that its output reached the caller's vector.
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], -original[i]) << i;
}

}  // namespace
