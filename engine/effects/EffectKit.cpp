#include "engine/effects/EffectKit.h"

#include <cstdlib>

namespace effectkit {

std::size_t sampleCount(const ProcessBlock& block) {
    if (block.frames <= 0 || block.channels <= 0) return 0;
    return static_cast<std::size_t>(block.frames) * static_cast<std::size_t>(block.channels);
}

bool knobConstant(const ProcessBlock& block, int k) {
    const float* values = block.knobValues[k];
    if (values == nullptr || block.frames <= 0) return false;
    uint32_t first;
    std::memcpy(&first, values, sizeof first);
    // Compared as bits (NaN equals itself); the loop has no early exit so
    // that it vectorises.
    uint32_t differs = 0;
    const auto frames = static_cast<std::size_t>(block.frames);
    for (std::size_t i = 1; i < frames; ++i) {
        uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        differs |= bits ^ first;
    }
    return differs == 0;
}

void passThrough(ProcessBlock& block) {
    const std::size_t n = sampleCount(block);
    if (n != 0 && block.in != nullptr && block.out != nullptr && block.in != block.out)
        std::memmove(block.out, block.in, n * sizeof(int32_t));
}

void flushDenormals(std::span<double> values, double below) {
    for (double& v : values)
        if (std::fabs(v) < below) v = 0.0;
}

void flushFloats(std::span<float> values, float below) {
    for (float& v : values)
        if (!std::isfinite(v) || std::fabs(v) < below) v = 0.0f;
}

ControlRecord* buildControls(std::span<const ControlSpec> specs) {
    if (specs.empty()) return nullptr;
    auto* controls = static_cast<ControlRecord*>(std::calloc(specs.size(), sizeof(ControlRecord)));
    if (controls == nullptr) return nullptr;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        ControlRecord& c = controls[i];
        const ControlSpec& s = specs[i];
        copyName(c.name, s.name);
        c.type = s.type;
        c.x = s.x;
        c.y = s.y;
        c.width = s.width;
        c.height = s.height;
        c.minValue = s.minValue;
        c.maxValue = s.maxValue;
        c.next = i + 1 < specs.size() ? &controls[i + 1] : nullptr;
    }
    applyDefaults(controls, specs);
    return controls;
}

void applyDefaults(ControlRecord* controls, std::span<const ControlSpec> specs) {
    std::size_t i = 0;
    for (ControlRecord* c = controls; c != nullptr && i < specs.size(); c = c->next, ++i) {
        const ControlSpec& s = specs[i];
        if (s.hasDefault) c->value = s.defaultValue;
        if (s.type == CONTROL_READOUT) {
            c->link = s.linkTo >= 0 ? controlAt(controls, static_cast<std::size_t>(s.linkTo)) : nullptr;
            c->readoutMode = 2;
        }
    }
}

void freeControls(ControlRecord* controls) { std::free(controls); }

void releaseControls(ControlRecord*& controls) {
    freeControls(controls);
    controls = nullptr;
}

bool registerEffect(EffectRecord& record, const char* name, std::span<const ControlSpec> specs,
                    ControlRecord*& controls, const RecordFields& fields) {
    ControlRecord* list = buildControls(specs);
    if (list == nullptr) return false;
    copyName(record.name, name);
    controls = list;
    record.controls = list;
    record.stateBytes = fields.stateBytes;
    record.open = fields.open;
    record.destroy = fields.destroy;
    record.process = fields.process;
    record.realTime = 1;
    return true;
}

ControlRecord* controlAt(ControlRecord* controls, std::size_t index) {
    ControlRecord* c = controls;
    for (std::size_t i = 0; c != nullptr && i < index; ++i) c = c->next;
    return c;
}

void copyName(char (&field)[PLUGIN_NAME_LENGTH], const char* name) {
    std::memset(field, 0, sizeof field);
    if (name == nullptr) return;
    std::size_t n = std::strlen(name);
    if (n >= sizeof field) n = sizeof field - 1;
    std::memcpy(field, name, n);
}

}  // namespace effectkit
