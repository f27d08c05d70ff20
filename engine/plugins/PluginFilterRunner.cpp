/*
 * Runs a registered effect's process callback in place over a mono buffer, outside any chain. Each
 * check and allocation comes before the callback, so a false return leaves the samples untouched.
 */
#include "engine/plugins/PluginFilterRunner.h"

#include "engine/plugins/PluginInterface.h"
#include "engine/plugins/PluginSystem.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

PluginFilterRunner& PluginFilterRunner::shared()
{
    static PluginFilterRunner runner;
    return runner;
}

bool PluginFilterRunner::runFilter(const char* name, std::span<std::int32_t> buffer, std::int32_t rate, float knob0,
                                   float knob1, float value0)
{
    // The block counts frames in an int32_t, so a longer buffer is refused before the narrowing
    // cast.
    if (name == nullptr || buffer.empty() || buffer.size() > std::size_t(INT32_MAX)) return false;
    PluginSystem& system = bound != nullptr ? *bound : pluginSystem();
    EffectRecord* record = system.findEffectByName(name);
    if (record == nullptr || record->process == nullptr) return false;
    const std::size_t frames = buffer.size();
    // One block of both knob arrays, sized for this buffer.
    std::unique_ptr<float[]> knobs(new (std::nothrow) float[2 * frames]);
    if (!knobs) return false;
    // One value per frame: for 3 frames, indexes 0 to 2 hold knob0 and 3 to 5 knob1.
    std::fill_n(knobs.get(), frames, knob0);
    std::fill_n(knobs.get() + frames, frames, knob1);
    std::unique_ptr<void, FreeDeleter> state;
    // Zeroed for each run, so no private state carries over between buffers; a size of 0 leaves
    // the pointer null.
    if (record->stateBytes > 0) {
        state.reset(std::calloc(record->stateBytes, 1));
        if (!state) return false;
    }

    ProcessBlock block{};
    block.in = buffer.data();
    block.out = buffer.data();
    block.frames = std::int32_t(frames);
    block.channels = 1;
    block.bytesPerFrame = 4;
    block.rate = rate;
    block.knobValues[0] = knobs.get();
    block.knobValues[1] = knobs.get() + frames;
    block.controlValues[0] = value0;
    block.privateState = state.get();
    block.frequencyTable = system.frequencyTable();
    record->process(&block);
    return true;
}
