#pragma once
// Shared by the envelope panel's tests: the skinned interface with the
// default skin, the plug-in system with one real-time test effect of two
// knobs ("Depth" 0 to 100, and an unnamed one 0 to 10 whose readout is
// "Rate"), a 10 s sample box bound to it as the current effect's object, and
// the ruler set for the box. Envelopes are written straight into the box's
// panel instance.
#include "shell/SkinUiFixture.h"

#include "core/SampleBox.h"
#include "core/SampleQueries.h"
#include "core/TimelineView.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SampleModelQueries.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/controls/Slider.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace envelope_test {

inline ControlRecord depthKnob{};
inline ControlRecord rateKnob{};
inline ControlRecord rateReadout{};

// Halves what it is given, so that the processed picture differs from the source.
inline void halve(ProcessBlock* block)
{
    for (std::int32_t i = 0; i < block->frames; ++i)
        block->out[i] = block->in[i] / 2;
}

inline std::int32_t initEnvelopeProbe(EffectRecord* record)
{
    std::strcpy(record->name, "Envelope probe");
    record->realTime = 1;
    record->process = &halve;
    depthKnob = ControlRecord{};
    std::strcpy(depthKnob.name, "Depth");
    depthKnob.type = CONTROL_KNOB;
    depthKnob.minValue = 0.0f;
    depthKnob.maxValue = 100.0f;
    depthKnob.value = 50.0f;
    rateKnob = ControlRecord{};
    rateKnob.type = CONTROL_KNOB;
    rateKnob.minValue = 0.0f;
    rateKnob.maxValue = 10.0f;
    rateKnob.value = 5.0f;
    rateReadout = ControlRecord{};
    std::strcpy(rateReadout.name, "Rate");
    rateReadout.type = CONTROL_READOUT;
    rateReadout.link = &rateKnob;
    depthKnob.next = &rateKnob;
    rateKnob.next = &rateReadout;
    record->controls = &depthKnob;
    return 1;
}

inline double sampleSeconds(void*) { return 10.0; }

}  // namespace envelope_test

class EnvelopeFixture : public SkinUiFixture {
protected:
    void SetUp() override
    {
        SkinUiFixture::SetUp();
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        setup.effects = {};
        setup.effects[0] = &envelope_test::initEnvelopeProbe;
        ASSERT_TRUE(pluginSystem().setUp(setup));
        setUpEnvelopePanel();
        installSampleQueries(&SampleModelQueries::shared());
        // A synthetic overview: a sine-like swell of 1000 points.
        sample.functions.getDuration = &envelope_test::sampleSeconds;
        sample.overviewLength = 1000;
        sample.overview = static_cast<std::uint8_t*>(std::calloc(1000, 1));
        for (int i = 0; i < 1000; ++i)
            sample.overview[i] = std::uint8_t(std::int8_t((i % 100) - 50));
        sample.overviewDone = 1;
        ASSERT_TRUE(box.start.setSeconds(0.0));
        ASSERT_TRUE(box.end.setSeconds(10.0));
        box.speed = 10.0;
        box.sample = &sample;
        effect = findEffectByName("Envelope probe");
        ASSERT_NE(effect, nullptr);
        instance = createEffectInstance(effect, &box.effectChain);
        ASSERT_NE(instance, nullptr);
        box.currentInstance = instance;
        effect->object = &box;
        pluginSystem().setCurrentEffect(effect);
        setEffectViewRange(effect, &box);
        area = envelopePanelRect();
    }
    void TearDown() override
    {
        destroyEffectList(&box.effectChain);
        box.currentInstance = nullptr;
        box.sample = nullptr;
        std::free(sample.overview);
        sample.overview = nullptr;
        installSampleQueries(nullptr);
        shutDownEnvelopePanel();
        pluginSystem().shutDown();
        SkinUiFixture::TearDown();
    }

    TimelineView& ruler() { return pluginSystem().ruler(); }
    // Replaces envelope k's points after the header with (time, value) pairs.
    void setPoints(int k, float header, const std::vector<std::pair<double, float>>& points)
    {
        AutomationPoint* h = &instance->envelopes[k];
        while (h->next != nullptr)
            ASSERT_TRUE(removeAutomationPoint(instance, k, h->next));
        h->value = header;
        h->selected = 0;
        for (const auto& [time, value] : points)
            ASSERT_NE(insertAutomationPoint(instance, k, time, value), nullptr);
    }
    AutomationPoint* node(int k, int i)
    {
        AutomationPoint* p = &instance->envelopes[k];
        for (int n = 0; n < i && p != nullptr; ++n)
            p = p->next;
        return p;
    }
    std::vector<double> times(int k)
    {
        std::vector<double> out;
        for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next)
            out.push_back(p->time);
        return out;
    }
    std::vector<float> values(int k)
    {
        std::vector<float> out;
        for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next)
            out.push_back(p->value);
        return out;
    }
    // Where node (k, i) is pressed.
    std::int32_t nodeX(int k, int i) { return ruler().timeToPixel(node(k, i)->time); }
    std::int32_t nodeY(int k, int i) { return nodeHitY(area, instance->knobRanges[k], node(k, i)->value); }

    Sample sample;
    SampleBox box;
    EffectRecord* effect = nullptr;
    EffectInstance* instance = nullptr;
    ui::Rect area;
};
