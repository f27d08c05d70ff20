#pragma once
// What the box preview tests share: a host that records what the preview
// asks of the window, two effects (a real-time gain whose knob the panel
// holds, and a tool that names its own range), and a fixture with the
// plug-in system set up, one box on a ramp sample and the gain effect in its
// chain, and the preview's source and player made as the set-up makes them.
// Its sound device is a null one on a manual clock.

#include "engine/BoxPreview.h"
#include "engine/BoxPreviewHost.h"
#include "engine/BoxPreviewSource.h"
#include "engine/BoxPreviewState.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

#include "core/SampleBox.h"
#include "NullDevices.h"
#include "RampSample.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

class PreviewRecordingHost : public BoxPreviewHost {
public:
    PreviewRecordingHost() { installBoxPreviewHost(this); }
    ~PreviewRecordingHost() override { installBoxPreviewHost(nullptr); }

    void activatePanelInstance() override { ++activations; }
    bool previewLoop() override { return loopFlag; }
    void setPreviewLoop(bool on) override { loopFlag = on; }
    void repaintEnvelopePanel() override { ++repaints; }
    void previewStopped() override { ++stopped; }
    void postPreviewStop() override { posts.fetch_add(1); }
    bool envelopePanelRect(std::int32_t& l, std::int32_t& t, std::int32_t& w, std::int32_t& h) override
    {
        l = 100;
        t = 400;
        w = 347;
        h = 73;
        return true;
    }
    void invalidateColumn(std::int32_t x, std::int32_t, std::int32_t) override { columns.push_back(x); }

    int activations = 0;
    bool loopFlag = false;
    int repaints = 0;
    int stopped = 0;
    std::atomic<int> posts{0};
    std::vector<std::int32_t> columns;
};

namespace previewtest {

// The tool's range in seconds and its effects switch, read on the output thread.
inline std::atomic<double> toolStart{0.0};
inline std::atomic<double> toolEnd{0.0};
inline std::atomic<std::uint32_t> toolEffects{0};
inline ControlRecord gainKnob{};

inline void gain(ProcessBlock* b)
{
    for (std::int32_t i = 0; i < b->frames * b->channels; ++i)
        b->out[i] = static_cast<std::int32_t>(static_cast<float>(b->in[i]) * b->knobValues[0][i / b->channels]);
}

inline std::int32_t initGain(EffectRecord* r)
{
    std::strcpy(r->name, "Gain");
    gainKnob = ControlRecord{};
    gainKnob.type = CONTROL_KNOB;
    gainKnob.maxValue = 4.0f;
    gainKnob.value = 1.0f;
    r->controls = &gainKnob;
    r->realTime = 1;
    r->loopPreview = 1;
    r->stateBytes = 64;
    r->process = gain;
    return 1;
}

inline std::int32_t initTool(EffectRecord* r)
{
    std::strcpy(r->name, "Tool");
    r->transportAlways = 1;
    r->previewRange = [](double* start, double* end, std::uint32_t* effectsOn) {
        *start = toolStart.load();
        *end = toolEnd.load();
        *effectsOn = toolEffects.load();
    };
    return 1;
}

}  // namespace previewtest

class BoxPreviewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        setup.effects = {};
        setup.effects[0] = previewtest::initGain;
        setup.effects[1] = previewtest::initTool;
        ASSERT_TRUE(pluginSystem().setUp(setup));
        // What the program's set-up of the plug-in system makes with it.
        ASSERT_TRUE(createBoxPreview());
        gain = findEffectByName("Gain");
        tool = findEffectByName("Tool");
        ASSERT_NE(gain, nullptr);
        ASSERT_NE(tool, nullptr);
        sample.value = [](std::int32_t k) { return k % 2000 + 1; };
        sample.logReads = false;
        box.sample = &sample;
        box.speed = 2.0;
        ASSERT_TRUE(box.start.setSeconds(0.0));
        ASSERT_TRUE(box.end.setSeconds(2.0));
        instance = createEffectInstance(gain, &box.effectChain);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setEffectInstanceActive(instance, true));
        previewtest::toolStart = 0.0;
        previewtest::toolEnd = 0.0;
        previewtest::toolEffects = 0;
    }
    void TearDown() override
    {
        deleteBoxPreview();
        boxPreviewState().previewRangeFn.store(nullptr);
        pluginSystem().setCurrentEffect(nullptr);
        if (gain)
            gain->object = nullptr;
        if (tool)
            tool->object = nullptr;
        destroyEffectList(&box.effectChain);
        pluginSystem().shutDown();
    }
    // Makes `effect` the panel's current effect, bound to the box.
    void open(EffectRecord* effect)
    {
        pluginSystem().setCurrentEffect(effect);
        effect->object = &box;
    }

    // The preview's output plays to a null device on a manual clock.
    NullDevices devices;
    RecordingHost playerHost;
    PreviewRecordingHost host;
    RampSample sample{88200, 44100, 2};  // 2 seconds
    SampleBox box;
    EffectRecord* gain = nullptr;
    EffectRecord* tool = nullptr;
    EffectInstance* instance = nullptr;
};
