// Envelope sampling, running instances and chains, the major plug-in's
// takeover, and a C plug-in driven end to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/BlockLoops.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/DynamicLibrary.h"

namespace fs = std::filesystem;

namespace {

// Compares fillAutomationArray with written-out values and with a plain per-frame reference, then
// sends small integer buffers through effect chains and checks samples, format and calls. The
// sampling tests link Node lists into envelopes and repeat the reference comparison with different
// vector instructions allowed. The chain tests call start to register the in-process effects, add
// to append active instances, and run to process a block under the render lock. Some effects
// record what they were given in variables of this file, which the tests read afterwards.
struct Node {
    double time;
    float value;
};

// An envelope: a header at time 0 with `base`, then the nodes in order.
std::vector<AutomationPoint> envelope(float base, const std::vector<Node>& nodes) {
    // Sized once, because the points link to each other by address and a growing vector would move
    // them. Returning the vector keeps its storage and so the links; a copy's links would still
    // lead into the original.
    std::vector<AutomationPoint> points(nodes.size() + 1);
    points[0].value = base;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        points[i + 1].time = nodes[i].time;
        points[i + 1].value = nodes[i].value;
        points[i].next = &points[i + 1];
    }
    return points;
}

// The length of expected is also the frame count. Frames are (to - from) / count apart and to
// itself is not sampled: 0 to 4 over eight frames gives times 0, 0.5 and so on up to 3.5.
struct FillCase {
    const char* what;
    float base;
    std::vector<Node> nodes;
    double from;
    double to;
    std::vector<float> expected;
};

TEST(FillAutomationArrayTest, SamplesEnvelopes) {
    // In the equal times case the frames fall at 0, 0.5, 1 and 1.5. At 1 both points with that
    // time have been reached and the later one wins, giving 7; at 1.5 the value is halfway from 7
    // to 9.
    const std::vector<FillCase> cases = {
        {"header only", 3.5f, {}, -1.0, 1.0, {3.5f, 3.5f, 3.5f}},
        {"start before zero", 2.0f, {{1.0, 6.0f}}, -1.0, 1.0, {2.0f, 2.0f, 2.0f, 4.0f}},
        {"equal times", 0.0f, {{1.0, 5.0f}, {1.0, 7.0f}, {2.0, 9.0f}}, 0.0, 2.0,
         {0.0f, 2.5f, 7.0f, 8.0f}},
        {"after the last point", 1.0f, {{1.0, 3.0f}}, 2.0, 3.0, {3.0f, 3.0f}},
        {"exact interpolation", 0.0f, {{4.0, 8.0f}}, 0.0, 4.0,
         {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f}},
        {"between two points", 0.0f, {{1.0, 10.0f}, {3.0, 20.0f}}, 1.0, 3.0,
         {10.0f, 12.5f, 15.0f, 17.5f}},
        {"wholly negative", 4.0f, {{1.0, 8.0f}}, -3.0, -1.0, {4.0f, 4.0f}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto points = envelope(c.base, c.nodes);
        // No case expects -999, so a frame left unwritten shows up.
        std::vector<float> out(c.expected.size(), -999.0f);
        fillAutomationArray(&points[0], out.data(), c.from, c.to, static_cast<int32_t>(out.size()));
        EXPECT_EQ(out, c.expected);
    }
}

// The per-frame formula the sampling keeps bit for bit: each frame's time
// the previous one's plus the step, the segment found frame by frame.
std::vector<float> plainFill(const AutomationPoint* header, double from, double to, int32_t frames) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    const double step = (to - from) / frames;
    // The time is built up by repeated addition. Computing from + i * step instead would round
    // differently and could change the last bit of a result.
    double t = from;
    const AutomationPoint* cur = header;
    double curTime = header->time;
    for (int32_t i = 0; i < frames; ++i, t += step) {
        if (header->next == nullptr || t < 0.0) {
            out[static_cast<std::size_t>(i)] = header->value;
            continue;
        }
        // Time only moves forward, so the search resumes from the current point. Using <= steps
        // past points that share a time and stops at the last of them.
        while (cur->next != nullptr && cur->next->time <= t) {
            cur = cur->next;
            curTime = cur->time;
        }
        const AutomationPoint* next = cur->next;
        const double d = next != nullptr ? next->time - curTime : 0.0;
        // Past the last point its value holds. Between points the weights are worked out in double
        // and narrowed to float once at the end; regrouping the terms or narrowing earlier could
        // give another float.
        out[static_cast<std::size_t>(i)] =
            next == nullptr || !(d > 0.0)
                ? cur->value
                : static_cast<float>((next->time - t) / d * cur->value + (t - curTime) / d * next->value);
    }
    return out;
}

TEST(FillAutomationArrayTest, EveryFormGivesThePerFrameFormulasBits) {
    // Envelopes of a few to many nodes (some at equal times) over blocks of
    // many lengths and start times, at the mixer's and the box's positions.
    std::uint32_t seed = 12345;
    // A fixed seed makes each run repeat the same cases. Dropping the low 8 bits leaves 24, and
    // dividing by 2^24 gives a value from 0 up to but not including 1.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    // Mode 0 allows both instruction sets, mode 1 only AVX2 and mode 2 neither. The random
    // sequence runs on from one mode to the next, so the modes see different envelopes.
    for (int mode = 0; mode < 3; ++mode) {
        blockloops::allowAvx512(mode == 0);
        blockloops::allowAvx2(mode < 2);
        for (int c = 0; c < 60; ++c) {
            std::vector<Node> nodes;
            double time = 0.0;
            const int count = 1 + c % 9;
            for (int k = 0; k < count; ++k) {
                // When c is a multiple of 4, time advances for the first node alone, so all nodes
                // of that envelope share one time.
                if (k == 0 || c % 4 != 0) time += next() * 0.5;
                nodes.push_back({time, static_cast<float>(next() * 200.0 - 50.0)});
            }
            auto points = envelope(static_cast<float>(next() * 100.0), nodes);
            const int32_t frames = 1 + static_cast<int32_t>(next() * 9000.0);
            // Starts range from -0.3 to just under 2.7 s, so some blocks begin before time 0,
            // where the header's value applies. The end then makes the step between 0.5 and 1.5
            // frames of a 44100 Hz signal.
            const double from = (next() - 0.1) * 3.0;
            const double to = from + frames / 44100.0 * (0.5 + next());
            std::vector<float> out(static_cast<std::size_t>(frames), -999.0f);
            fillAutomationArray(&points[0], out.data(), from, to, frames);
            ASSERT_EQ(out, plainFill(&points[0], from, to, frames)) << "case " << c << ", mode " << mode;
        }
    }
    // Both switches outlast the call that sets them, so they are turned on again for the tests
    // that follow.
    blockloops::allowAvx2(true);
    blockloops::allowAvx512(true);
}

TEST(FillAutomationArrayTest, ValuesNearAFloatTieRoundAsTheFormulaDoes) {
    // Frame 0 of each block sits where the formula's value is exactly halfway
    // between two floats (0.5 + 3 x 2^-25 rounds up to the even 0.5 + 2^-23),
    // or exactly 0 between a falling and a rising side, where any error
    // would show: the fast forms must see they cannot decide there.
    struct Case {
        float base;
        Node node;
        // With a base of 0 and a point of value 1 at time 1, the formula's value equals the time,
        // so this field picks the exact double to be rounded. A point of -1 gives its negative.
        // With a base of -1 the value is 2t - 1, which is 0 at 0.5.
        double from;
    } cases[] = {
        {0.0f, {1.0, 1.0f}, 0.5 + 3 * 0x1p-25},
        {-1.0f, {1.0, 1.0f}, 0.5},
        {0.0f, {1.0, -1.0f}, 0.5 + 3 * 0x1p-25},
    };
    for (int mode = 0; mode < 3; ++mode) {
        blockloops::allowAvx512(mode == 0);
        blockloops::allowAvx2(mode < 2);
        for (const Case& c : cases) {
            auto points = envelope(c.base, {c.node});
            std::vector<float> out(64, -999.0f);
            fillAutomationArray(&points[0], out.data(), c.from, c.from + 64 / 44100.0, 64);
            ASSERT_EQ(out, plainFill(&points[0], c.from, c.from + 64 / 44100.0, 64)) << c.from << ", mode " << mode;
        }
    }
    blockloops::allowAvx2(true);
    blockloops::allowAvx512(true);
    // Checks the premise of the tie cases. Floats from 0.5 to 1 are 2^-24 apart, so 3 x 2^-25 is
    // one and a half steps above 0.5 and rounds to the even neighbour two steps up.
    EXPECT_EQ(static_cast<float>(0.5 + 3 * 0x1p-25), 0.5f + 0x1p-23f);
}

// In-process effects for the chain tests.
ControlRecord gainKnob{};
// The knob array has one value per frame, not per sample, so both channels of a frame get the same
// gain. The cast back to an integer drops any fraction.
void gainProcess(ProcessBlock* b) {
    for (int32_t f = 0; f < b->frames; ++f) {
        for (int32_t c = 0; c < b->channels; ++c) {
            b->out[f * b->channels + c] =
                static_cast<int32_t>(static_cast<float>(b->in[f * b->channels + c]) * b->knobValues[0][f]);
        }
    }
}
int32_t initGain(EffectRecord* r) {
    std::strcpy(r->name, "Gain");
    // The record points at this file-level knob, so it is reset here to keep a value from an
    // earlier setup out of the next one.
    gainKnob = ControlRecord{};
    std::strcpy(gainKnob.name, "Level");
    gainKnob.type = CONTROL_KNOB;
    gainKnob.maxValue = 4.0f;
    gainKnob.value = 1.0f;
    r->controls = &gainKnob;
    r->realTime = 1;
    r->process = gainProcess;
    return 1;
}

void widenProcess(ProcessBlock* b) {
    // Runs from the last frame down so that it also works when out and in are the same memory:
    // frame f writes slots 2f and 2f + 1, which no frame still to be read occupies. The buffer
    // needs room for two samples per frame.
    for (int32_t f = b->frames - 1; f >= 0; --f) {
        b->out[2 * f + 1] = b->in[f];
        b->out[2 * f] = b->in[f];
    }
    // The effect announces its new format through the block: two channels of four bytes make 8
    // bytes per frame.
    b->channels = 2;
    b->bytesPerFrame = 8;
}
int32_t initWiden(EffectRecord* r) {
    std::strcpy(r->name, "Widen");
    r->realTime = 1;
    r->process = widenProcess;
    return 1;
}

// One entry per probe call, so its size also tells how often the probe ran.
std::vector<int32_t> seenChannels;
int32_t reportedChannels = 2;
int32_t reportedBytes = 8;
// Leaves the samples alone and claims whatever format the test has set, which lets a test feed the
// chain impossible formats.
void probeProcess(ProcessBlock* b) {
    seenChannels.push_back(b->channels);
    b->channels = reportedChannels;
    b->bytesPerFrame = reportedBytes;
}
int32_t initProbe(EffectRecord* r) {
    std::strcpy(r->name, "Probe");
    r->realTime = 1;
    r->process = probeProcess;
    return 1;
}

// Writes into its own knob array, as an effect from a library may.
ControlRecord scribbleKnob{};
void scribbleProcess(ProcessBlock* b) {
    for (int32_t f = 0; f < b->frames; ++f) b->knobValues[0][f] = 99.0f;
}
int32_t initScribble(EffectRecord* r) {
    std::strcpy(r->name, "Scribble");
    scribbleKnob = ControlRecord{};
    scribbleKnob.type = CONTROL_KNOB;
    scribbleKnob.maxValue = 100.0f;
    r->controls = &scribbleKnob;
    r->realTime = 1;
    r->process = scribbleProcess;
    return 1;
}

int chainCalls = 0;
float** chainArrays = nullptr;
// Keeps the array pointer it was handed, so a test can tell which set of knob arrays was chosen
// for the block's mode.
void takeOverChain(void*, float** arrays, int32_t, int32_t, AudioBlock*) {
    ++chainCalls;
    chainArrays = arrays;
}
int32_t initTakeOver(MajorPluginRecord* r) {
    std::strcpy(r->name, "Song Editor");
    r->processChain = takeOverChain;
    return 1;
}

// A test calls start before add or run, since effects are looked up by name among the registered
// ones. TearDown destroys the instances before it shuts the system down.
class EffectChainTest : public ::testing::Test {
protected:
    void start(std::array<MajorInitFn, 2> majors = {}, std::string folder = "/nonexistent") {
        PluginSetup setup;
        setup.pluginFolder = folder;
        // Clears the effect slots first, so the four set below are the only in-process effects put
        // forward.
        setup.effects = {};
        setup.effects[0] = initGain;
        setup.effects[1] = initWiden;
        setup.effects[2] = initProbe;
        setup.effects[3] = initScribble;
        setup.majors = majors;
        ASSERT_TRUE(pluginSystem().setUp(setup));
        seenChannels.clear();
        reportedChannels = 2;
        reportedBytes = 8;
    }
    void TearDown() override {
        destroyEffectList(&chain);
        pluginSystem().shutDown();
    }
    EffectInstance* add(const char* name) {
        EffectInstance* instance = createEffectInstance(findEffectByName(name), &chain);
        EXPECT_NE(instance, nullptr);
        if (instance != nullptr) {
            EXPECT_TRUE(setEffectInstanceActive(instance, true));
        }
        return instance;
    }
    // Fills in the data pointer, so tests can build their block with null. The block is passed by
    // reference because the chain writes the resulting channels and bits back into it. The
    // position counts frames, and the end follows from the block's length.
    bool run(std::vector<int32_t>& data, AudioBlock& block, int32_t from) {
        block.data = data.data();
        std::scoped_lock guard(RenderLock::instance());
        return processBoxEffects(nullptr, chain, from, from + block.frames, &block);
    }
    EffectInstance* chain = nullptr;
};

TEST_F(EffectChainTest, ChainRunsInOrderWithAutomationAndCarriesStereoOn) {
    start();
    EffectInstance* gain = add("Gain");
    ASSERT_NE(insertAutomationPoint(gain, 0, 4.0 / 44100.0, 3.0f), nullptr);
    gain->envelopes[0].value = 1.0f;
    add("Widen");
    // Created directly instead of through add, so it is never made active.
    EffectInstance* off = createEffectInstance(findEffectByName("Gain"), &chain);
    ASSERT_NE(off, nullptr);
    off->envelopes[0].value = 0.0f;  // switched off: would silence everything
    add("Probe");

    // Six mono frames followed by six spare slots, because Widen turns the block into twelve
    // samples in place.
    std::vector<int32_t> data = {100, 100, 100, 100, 100, 100, 0, 0, 0, 0, 0, 0};
    AudioBlock block{nullptr, 6, 44100, 1, 32, AUDIO_BLOCK_PLAYBACK};
    ASSERT_TRUE(run(data, block, 0));
    // Gain rises from 1 at frame 0 to 3 at frame 4 and holds.
    EXPECT_EQ(data, (std::vector<int32_t>{100, 100, 150, 150, 200, 200, 250, 250, 300, 300, 300, 300}));
    EXPECT_EQ(block.channels, 2);
    EXPECT_EQ(block.bits, 32);
    // The probe comes after Widen, so it must see two channels although the block entered the
    // chain as mono.
    EXPECT_EQ(seenChannels, (std::vector<int32_t>{2}));
}

TEST_F(EffectChainTest, WriteBackAcceptsOnlyMonoOrStereoOfFourBytes) {
    start();
    add("Probe");
    struct Case {
        int32_t channels, bytes, expectChannels, expectBits;
    };
    // Only 1 channel with 4 bytes and 2 channels with 8 bytes are taken over; the rest leave the
    // block at stereo and 32 bits without failing the run. Since the block starts as stereo, the
    // mono case is the one that shows a change being written back.
    for (const Case& c : std::vector<Case>{{0, 0, 2, 32}, {3, 12, 2, 32}, {2, 4, 2, 32},
                                           {1, 4, 1, 32}, {2, 8, 2, 32}, {-1, -4, 2, 32}}) {
        reportedChannels = c.channels;
        reportedBytes = c.bytes;
        std::vector<int32_t> data(8);
        AudioBlock block{nullptr, 4, 44100, 2, 32, AUDIO_BLOCK_OFFLINE};
        ASSERT_TRUE(run(data, block, 0));
        EXPECT_EQ(block.channels, c.expectChannels) << c.channels;
        EXPECT_EQ(block.bits, c.expectBits) << c.channels;
    }
}

TEST_F(EffectChainTest, BlocksLongerThanTheKnobArraysAreRefused) {
    start();
    add("Probe");
    std::vector<int32_t> data(2 * (PluginSystem::chainCapacityFrames + 1));
    AudioBlock block{nullptr, PluginSystem::chainCapacityFrames + 1, 44100, 2, 32, AUDIO_BLOCK_OFFLINE};
    EXPECT_FALSE(run(data, block, 0));
    // The refusal comes before any effect has run. A block of exactly the capacity is still
    // accepted below.
    EXPECT_TRUE(seenChannels.empty());
    block.frames = PluginSystem::chainCapacityFrames;
    EXPECT_TRUE(run(data, block, 0));
    EXPECT_EQ(seenChannels.size(), 1u);
}

TEST_F(EffectChainTest, MajorPluginWithProcessChainTakesOver) {
    start({initTakeOver, nullptr});
    ASSERT_NE(pluginSystem().currentMajor(), nullptr);
    add("Probe");
    std::vector<int32_t> data(8);
    AudioBlock block{nullptr, 4, 44100, 2, 32, AUDIO_BLOCK_OFFLINE};
    chainCalls = 0;
    ASSERT_TRUE(run(data, block, 0));
    EXPECT_EQ(chainArrays, pluginSystem().mixKnobArrays());
    block.mode = AUDIO_BLOCK_PLAYBACK;
    ASSERT_TRUE(run(data, block, 0));
    EXPECT_EQ(chainArrays, pluginSystem().longKnobArrays());
    // Neither of the modes tried above. The run still reports success, but the major plug-in is
    // not called, so the count stays at 2, and the probe does not run in its place.
    block.mode = 3;
    ASSERT_TRUE(run(data, block, 0));
    EXPECT_EQ(chainCalls, 2);
    EXPECT_TRUE(seenChannels.empty());
}

TEST_F(EffectChainTest, OverviewPreviewFoldsStereoIntoTheScratchBuffer) {
    start();
    EffectInstance* widen = add("Widen");
    // Widen puts each sample in both channels, so folding them must return the input exactly. The
    // largest 32-bit value catches a fold that adds the channels in 32 bits, where the sum would
    // not fit.
    const std::vector<int32_t> samples = {10, -20, 30, 2147483647};
    ASSERT_TRUE(processOverviewPreview(widen, samples.data(), 4, 1.0, 4));
    const int32_t* out = pluginSystem().scratch();
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), samples);
    // The flag sits on the effect's record, so it also governs the instance created earlier.
    findEffectByName("Widen")->noOverviewPreview = 1;
    EXPECT_FALSE(processOverviewPreview(widen, samples.data(), 4, 1.0, 4));
}

TEST_F(EffectChainTest, CPluginRegistersProcessesAndUnloads) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/marvane-chain-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const fs::path library = folder / "gain_pair.so";
    fs::copy_file(fs::path(MARVANE_TEST_BINARY_DIR) / "engine" / "plugins" / "gain_pair.so", library);
    start({}, folder.string());
    EffectInstance* gain = add("Test Gain");
    add("Test Widen");
    ASSERT_NE(gain, nullptr);
    gain->envelopes[0].value = 0.0f;
    // The gain climbs from 0 at frame 0 to 2 at frame 2 and then holds: 0, 1, 2, 2. Samples of
    // 1000 become 0, 1000, 2000 and 2000, and the second effect adds a right channel with the sign
    // turned.
    ASSERT_NE(insertAutomationPoint(gain, 0, 2.0 / 44100.0, 2.0f), nullptr);
    std::vector<int32_t> data = {1000, 1000, 1000, 1000, 0, 0, 0, 0};
    AudioBlock block{nullptr, 4, 44100, 1, 32, AUDIO_BLOCK_PLAYBACK};
    ASSERT_TRUE(run(data, block, 0));
    EXPECT_EQ(data, (std::vector<int32_t>{0, 0, 1000, -1000, 2000, -2000, 2000, -2000}));
    EXPECT_EQ(block.channels, 2);
    EXPECT_TRUE(DynamicLibrary::isLoaded(library.string()));
    // The library must stay loaded until the shutdown, so the instances go first and the check
    // follows. TearDown repeats both calls on the emptied chain.
    destroyEffectList(&chain);
    pluginSystem().shutDown();
    EXPECT_FALSE(DynamicLibrary::isLoaded(library.string()));
    fs::remove_all(folder);
}

}  // namespace

TEST_F(EffectChainTest, ConstantKnobArraysAreWrittenAgainWhereTheyMayHaveChanged) {
    start();
    EffectInstance* first = add("Gain");
    first->envelopes[0].value = 2.0f;
    EffectInstance* scribble = add("Scribble");
    scribble->envelopes[0].value = 2.0f;
    EffectInstance* second = add("Gain");
    second->envelopes[0].value = 2.0f;
    EffectRecord* scribbler = findEffectByName("Scribble");
    scribbler->module = &scribbleKnob;  // as if it came from a library

    std::vector<int32_t> data(8, 10);
    AudioBlock block{nullptr, 4, 44100, 2, 32, AUDIO_BLOCK_PLAYBACK};
    ASSERT_TRUE(run(data, block, 0));
    // Each sample goes 10, 20, 40, as Scribble changes its knob array but no samples. Had the
    // second gain reused the array with 99 in it, the result would be 1980.
    EXPECT_EQ(data, std::vector<int32_t>(8, 40));  // the second gain saw 2, not 99

    // The same again, then a gain with points and a constant one after it.
    data.assign(8, 10);
    ASSERT_TRUE(run(data, block, 0));
    EXPECT_EQ(data, std::vector<int32_t>(8, 40));
    // The point has the header's value, so the first gain stays at 2 but is now sampled from an
    // envelope with points. The second must write its own 3 over that: 10 x 2 x 3 = 60, where a
    // leftover 2 would give 40.
    ASSERT_NE(insertAutomationPoint(first, 0, 1.0, 2.0f), nullptr);
    second->envelopes[0].value = 3.0f;
    data.assign(8, 10);
    ASSERT_TRUE(run(data, block, 0));
    EXPECT_EQ(data, std::vector<int32_t>(8, 60));

    // A longer block than the one the value was written for.
    scribbler->module = nullptr;
    ASSERT_TRUE(removeEffectInstance(&chain, scribble));
    std::vector<int32_t> longer(16, 10);
    AudioBlock longBlock{nullptr, 8, 44100, 2, 32, AUDIO_BLOCK_PLAYBACK};
    ASSERT_TRUE(run(longer, longBlock, 0));
    // Frames 4 to 7 lie beyond the four-frame blocks run so far. A constant written for four
    // frames only would leave the last eight samples wrong.
    EXPECT_EQ(longer, std::vector<int32_t>(16, 60));
}
