#pragma once
// The plug-in system: the registry of effects and major plug-ins, the loader
// of plug-in libraries, and the buffers and tables that chain processing
// shares (knob arrays, scratch buffer, frequency table, "Save smaller files").
//
// One process-wide instance (pluginSystem(), placed in the application's
// start-up block). Set up once on the UI thread
// while the main window is made, shut down once at exit. Registration only
// happens inside loadPlugins(); nothing is registered while the program runs.
// Major plug-ins that want a song get a Song of their own, owned here. The
// window-side steps (filling the host service tables, skin controls, the
// track interface's current song, the box preview player) are asked of a
// PluginHostHooks object that the upper layer supplies; without one they are
// skipped.
//
// Threads: everything here runs on the UI thread, except the accessors that
// chain processing uses on the rendering threads (knob arrays, frequency
// table, currentMajor), which only read and rely on the render lock.
// Libraries: a library from which nothing registers is closed at once; one
// that registered anything stays loaded until the last record from it is
// unregistered.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/TimelineView.h"
#include "engine/effects/BuiltinEffects.h"
#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class DynamicLibrary;

// What the window layer does for the plug-in system. Every function has an
// empty default; all are called on the UI thread.
class PluginHostHooks {
public:
    virtual ~PluginHostHooks() = default;
    // The host fields of an effect record (services, panel view and size,
    // panel pixels) before every call into the effect.
    virtual void fillEffectHostFields(EffectRecord& record) { (void)record; }
    // The HostServiceTable and the three area rectangles before every init.
    virtual void fillMajorHostFields(MajorPluginRecord& record) { (void)record; }
    // Before the current major plug-in's deactivate: the song player stops.
    virtual void stopSongPlayer() {}
    // After its deactivate: close the current effect, delete the old
    // plug-in's controls and areas.
    virtual void leavingMajorPlugin(MajorPluginRecord& old) { (void)old; }
    // After `current` became current, before its activate: the track
    // interface takes its song (tempo carried over when `old` had boxes), or
    // has none when `current` has none.
    virtual void enteringMajorPlugin(MajorPluginRecord* old, MajorPluginRecord& current) {
        (void)old;
        (void)current;
    }
    // After activate: show the song on the main controls, redraw.
    virtual void majorPluginActivated(MajorPluginRecord& current) { (void)current; }
    // The current effect is being detached from its object: the panel
    // closes its view of it.
    virtual void closingCurrentEffect(EffectRecord& current) { (void)current; }
    // The box preview player adopts a new block length in frames.
    virtual void mixBufferChanged(int frames) { (void)frames; }
};

struct PluginSetup {
    // The folder scanned for plug-in libraries; empty: the "Plugins" folder of
    // the program folder.
    std::string pluginFolder;
    // Built-in effects in slot order (null entries are skipped).
    BuiltinEffectList effects = builtinEffects();
    // Built-in major plug-ins in slot order ("Song Editor", "LoopMaker").
    std::array<MajorInitFn, 2> majors{};
    PluginHostHooks* hooks = nullptr;
    // Size of the effect panel image (the envelope panel area).
    uint32_t panelWidth = 347;
    uint32_t panelHeight = 73;
};

class PluginSystem {
public:
    // Frames every knob array holds: the longest block a chain runs on.
    static constexpr int chainCapacityFrames = 32768;
    static constexpr int scratchSamples = 65536;
    // Major slots searched by activation and cycling.
    static constexpr int activationSlots = 10;

    PluginSystem();
    ~PluginSystem();
    PluginSystem(const PluginSystem&) = delete;
    PluginSystem& operator=(const PluginSystem&) = delete;

    // Buffers, frequency table, point pool, then loadPlugins() and the
    // activation of "Song Editor". False after a full shut-down when a buffer
    // cannot be allocated. UI thread.
    [[nodiscard]] bool setUp(PluginSetup setup);
    // Unregisters everything (majors first), closes the libraries, frees the
    // buffers. UI thread.
    void shutDown();
    [[nodiscard]] bool isSetUp() const { return setUpDone; }

    // Registers the built-ins, then every library of the plug-in folder.
    void loadPlugins();
    // Fills slot `slot` (the first unused one; EFFECT_SLOTS when the table is
    // full), calls init and registers the effect; the slot that now holds it
    // (a same-name record keeps its slot), or -1.
    [[nodiscard]] int registerEffect(EffectInitFn init, int slot);
    [[nodiscard]] int registerMajorPlugin(MajorInitFn init, int slot);
    void unregisterEffect(int slot);
    void unregisterMajorPlugin(int slot);

    void activateMajorPlugin(const char* name);
    void cycleMajorPlugin();
    // New song-player block length; the knob arrays keep their capacity.
    void setMixBufferMs(int ms);
    [[nodiscard]] int mixBufferFrames() const { return mixFrames; }

    // The picker's list: out-of-range and repeated slots are dropped.
    void setVisibleEffects(int count, const int32_t* slots);
    [[nodiscard]] std::span<const int32_t> visibleEffects() const;

    // Queries.
    [[nodiscard]] int effectCount() const { return effectsUsed; }
    [[nodiscard]] int majorCount() const { return majorsUsed; }
    // Copies the name of slot i into out (PLUGIN_NAME_LENGTH bytes); "" outside the range.
    void effectName(int i, char* out) const;
    [[nodiscard]] int indexOfEffect(const EffectRecord* record) const;
    [[nodiscard]] EffectRecord* findEffectByName(const char* name);
    [[nodiscard]] EffectRecord* effect(int slot);
    [[nodiscard]] MajorPluginRecord* major(int slot);

    [[nodiscard]] uint8_t saveSmallerFiles() const { return saveSmaller; }
    void setSaveSmallerFiles(uint8_t on) { saveSmaller = on; }

    [[nodiscard]] EffectRecord* currentEffect() const { return current; }
    void setCurrentEffect(EffectRecord* record) { current = record; }
    // Detaches the current effect from its object (it stays current).
    void closeCurrentEffect();
    [[nodiscard]] MajorPluginRecord* currentMajor() const { return currentMajorRecord; }

    // Chain processing's shared buffers (valid while set up). Any thread
    // under the render lock.
    [[nodiscard]] float** mixKnobArrays() { return mixArrays.data(); }
    [[nodiscard]] float** longKnobArrays() { return longArrays.data(); }
    [[nodiscard]] int32_t* scratch() { return scratchBuffer; }
    [[nodiscard]] const float* frequencyTable() const { return frequencies.data(); }

    // After anyone but the chain run's own fill may have written the
    // mix-buffer arrays: what it knew of them is forgotten
    // (effectkit::knownConstantKnobs). Render lock.
    void forgetMixKnobFills() { effectkit::forgetKnownConstantKnobs(); }

    // Refreshes the host fields of an effect record before a call into it:
    // the engine's services, the ruler's view, the panel size and image,
    // then the window layer's services.
    void fillEffectHostFields(EffectRecord& record);

    // The effect panel's time ruler (limits and view 0 to 1 after set-up)
    // and image (panelWidth x panelHeight pixels). UI thread.
    [[nodiscard]] TimelineView& ruler() { return panelRuler; }
    [[nodiscard]] uint32_t* panelPixels() { return panelImage; }

private:
    struct Library;

    [[nodiscard]] bool allocateBuffers();
    void freeBuffers();
    void loadLibrary(const std::string& path);
    [[nodiscard]] bool moduleHeld(const void* module) const;
    void dropModule(void* module);
    [[nodiscard]] bool acceptEffect(EffectRecord& record, EffectInitFn init);
    [[nodiscard]] bool acceptMajor(MajorPluginRecord& record, MajorInitFn init);
    void fillMajorHostFields(MajorPluginRecord& record);

    std::array<EffectRecord, EFFECT_SLOTS> effects{};
    std::array<MajorPluginRecord, MAJOR_SLOTS> majors{};
    // Where an init runs while its table is full (a same-name replacement may still come).
    EffectRecord spareEffect{};
    MajorPluginRecord spareMajor{};
    EffectRecord* current = nullptr;
    MajorPluginRecord* currentMajorRecord = nullptr;
    std::array<int32_t, EFFECT_SLOTS> visibleOrder{};
    int visibleCount = 0;
    int effectsUsed = 0;
    int majorsUsed = 0;
    std::array<float*, PLUGIN_MAX_KNOBS> longArrays{};
    std::array<float*, PLUGIN_MAX_KNOBS> mixArrays{};
    float* longBlock = nullptr;
    float* mixBlock = nullptr;
    int32_t* scratchBuffer = nullptr;
    uint32_t* panelImage = nullptr;
    TimelineView panelRuler;
    int mixFrames = 8820;
    uint8_t saveSmaller = 1;
    std::array<float, FREQUENCY_TABLE_SIZE> frequencies{};

    PluginSetup config;
    std::vector<std::unique_ptr<Library>> libraries;
    const void* scanning = nullptr;  // library whose exports are being registered
    bool setUpDone = false;
};

// The process-wide plug-in system: the one placed by setPluginSystem, else
// a built-in instance (tools and tests that run without the application).
[[nodiscard]] PluginSystem& pluginSystem();
// The application places the plug-in system in its start-up block while no
// other thread runs, and takes it back (null) before freeing the block.
void setPluginSystem(PluginSystem* placed);

// Free-function forms used through the plug-in interface and by other parts.
[[nodiscard]] int effectCount();
void effectName(int i, char* out);
[[nodiscard]] int indexOfEffect(const EffectRecord* record);
[[nodiscard]] EffectRecord* findEffectByName(const char* name);
[[nodiscard]] uint8_t saveSmallerFiles();
void setSaveSmallerFiles(uint8_t on);
