#include "engine/plugins/EffectChain.h"

#include <bit>
#include <cstring>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

void fillAutomationArray(const AutomationPoint* header, float* out, double fromSeconds,
                         double toSeconds, int32_t frames) {
    if (header == nullptr || out == nullptr || frames <= 0) return;
    const double step = (toSeconds - fromSeconds) / frames;
    int32_t i = 0;
    if (header->next == nullptr) {
        for (; i < frames; ++i) out[i] = header->value;
        return;
    }
    double t = fromSeconds;
    // Frames before the owner's start hold the base value.
    for (; i < frames && t < 0.0 && t < toSeconds; ++i, t += step) out[i] = header->value;
    if (i == frames) return;

    const AutomationPoint* cur = header;
    double curTime = header->time;
    while (cur->next != nullptr && t >= cur->next->time) {
        cur = cur->next;
        curTime = cur->time;
    }
    if (cur->next == nullptr) {
        for (; i < frames; ++i) out[i] = cur->value;
        return;
    }
    for (; i < frames; ++i, t += step) {
        while (cur->next != nullptr && cur->next->time <= t) {
            cur = cur->next;
            curTime = cur->time;
        }
        const AutomationPoint* next = cur->next;
        if (next == nullptr) {
            out[i] = cur->value;
            continue;
        }
        const double d = next->time - curTime;
        if (!(d > 0.0)) {
            // Only a header stored after its first point gets here.
            out[i] = cur->value;
            continue;
        }
        out[i] = static_cast<float>((next->time - t) / d * cur->value +
                                    (t - curTime) / d * next->value);
    }
}

void runEffectInstance(EffectInstance* instance, float** knobArrays, AudioBlock* block) {
    if (instance == nullptr || instance->effect == nullptr || block == nullptr) return;
    EffectRecord* effect = instance->effect;
    ProcessBlock& pb = instance->block;
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs && knobArrays != nullptr; ++k) pb.knobValues[k] = knobArrays[k];
    const int values = instanceValueCount(instance);
    for (int j = 0; j < values; ++j) pb.controlValues[j] = instance->values[j];
    pb.in = block->data;
    pb.out = block->data;
    pb.channels = block->channels;
    pb.bytesPerFrame = block->bits / 8 * block->channels;
    pb.rate = block->rate;
    pb.frames = block->frames;
    pb.frequencyTable = pluginSystem().frequencyTable();
    pb.privateState = instance->privateState;
    if (effect->process == nullptr) return;
    effect->process(&pb);
    // Blocks are mono or stereo of 32-bit samples; anything else an effect
    // reports would divide by zero or overrun the stereo buffers.
    if ((pb.channels == 1 || pb.channels == 2) && pb.bytesPerFrame == pb.channels * 4) {
        block->channels = pb.channels;
        block->bits = pb.bytesPerFrame / pb.channels * 8;
    }
}

bool processBoxEffects(void* object, EffectInstance* chain, int32_t from, int32_t to,
                       AudioBlock* block) {
    if (chain == nullptr || block == nullptr) return true;
    PluginSystem& system = pluginSystem();
    if (!system.isSetUp() || block->frames < 0 ||
        block->frames > PluginSystem::chainCapacityFrames) {
        return false;
    }
    if (MajorPluginRecord* major = system.currentMajor(); major != nullptr && major->processChain) {
        float** arrays = nullptr;
        if (block->mode == AUDIO_BLOCK_OFFLINE) arrays = system.mixKnobArrays();
        if (block->mode == AUDIO_BLOCK_PLAYBACK) arrays = system.longKnobArrays();
        if (arrays == nullptr) return true;
        major->processChain(object, arrays, from, to, block);
        system.forgetMixKnobFills();
        return true;
    }
    float** arrays = system.mixKnobArrays();
    auto& known = effectkit::knownConstantKnobs();
    const double fromSeconds = static_cast<double>(from) / 44100.0;
    const double toSeconds = static_cast<double>(to) / 44100.0;
    for (EffectInstance* instance = chain; instance != nullptr; instance = instance->next) {
        if (instance->active == 0 || instance->effect == nullptr || instance->effect->realTime == 0) {
            continue;
        }
        const int knobs = instanceKnobCount(instance);
        for (int k = 0; k < knobs; ++k) {
            const AutomationPoint& envelope = instance->envelopes[k];
            effectkit::KnownConstantKnob& fill = known[static_cast<std::size_t>(k)];
            constexpr auto relaxed = std::memory_order_relaxed;
            if (envelope.next == nullptr) {
                // Without points the array is one value throughout: when the
                // array holds it already it is not written again.
                const auto bits = std::bit_cast<uint32_t>(envelope.value);
                if (fill.array.load(relaxed) == arrays[k] && fill.bits.load(relaxed) == bits &&
                    fill.frames.load(relaxed) >= block->frames)
                    continue;
                fill.array.store(nullptr, relaxed);
                fillAutomationArray(&envelope, arrays[k], fromSeconds, toSeconds, block->frames);
                fill.bits.store(bits, relaxed);
                fill.frames.store(block->frames, relaxed);
                fill.array.store(arrays[k], relaxed);
                continue;
            }
            fill.array.store(nullptr, relaxed);
            fillAutomationArray(&envelope, arrays[k], fromSeconds, toSeconds, block->frames);
        }
        runEffectInstance(instance, arrays, block);
        // Built-in effects only read their knob arrays; one from a library
        // may have written them.
        if (instance->effect->module != nullptr) system.forgetMixKnobFills();
    }
    return true;
}

bool processOverviewPreview(EffectInstance* instance, const int32_t* samples, int32_t frames,
                            double lengthSeconds, int32_t rate) {
    PluginSystem& system = pluginSystem();
    if (instance == nullptr || instance->effect == nullptr || samples == nullptr || frames <= 0 ||
        !system.isSetUp()) {
        return false;
    }
    EffectRecord* effect = instance->effect;
    if (effect->noOverviewPreview != 0 || effect->realTime == 0 || effect->process == nullptr) {
        return false;
    }
    // The scratch buffer takes a stereo result of every frame.
    if (frames > PluginSystem::chainCapacityFrames ||
        static_cast<int64_t>(frames) * 2 > PluginSystem::scratchSamples) {
        return false;
    }
    float** arrays = system.longKnobArrays();
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        fillAutomationArray(&instance->envelopes[k], arrays[k], 0.0, lengthSeconds, frames);
    }
    ProcessBlock pb{};
    for (int k = 0; k < knobs; ++k) pb.knobValues[k] = arrays[k];
    const int values = instanceValueCount(instance);
    for (int j = 0; j < values; ++j) pb.controlValues[j] = instance->values[j];
    // Effects process in place or from `in` to `out`; `in` is not written
    // through by a well-behaved effect, but the interface has no const.
    pb.in = const_cast<int32_t*>(samples);
    pb.out = system.scratch();
    pb.frames = frames;
    pb.channels = 1;
    pb.bytesPerFrame = 4;
    pb.rate = rate;
    if (effect->stateBuffer != nullptr) std::memset(effect->stateBuffer, 0, effect->stateBytes);
    pb.privateState = effect->stateBuffer;
    pb.frequencyTable = system.frequencyTable();
    effect->process(&pb);
    if (pb.channels == 2) {
        int32_t* s = system.scratch();
        for (int32_t i = 0; i < frames; ++i) {
            const int64_t sum = static_cast<int64_t>(s[2 * i]) + s[2 * i + 1];
            s[i] = static_cast<int32_t>(sum >> 1);
        }
    }
    return true;
}
