/*
 * Keeps two fixed tables of plug-in records, one for effects and one for major plug-ins, and fills
 * them from built-in init functions and from the .so files of a folder. setUp allocates the
 * buffers, loads the plug-ins and activates a first major plug-in; shutDown takes this down in an
 * order that lets plug-in code run its destroy before its library closes. Each registration runs
 * an init on a cleared record, checks the result and settles name clashes, while the callers raise
 * the used counts. Records point to their library, and a library is dropped when the last such
 * pointer goes. The render lock guards the current major plug-in's pointer when it is switched and
 * the buffers when they are freed.
 */
#include "engine/plugins/PluginSystem.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>

#include "core/Song.h"
#include "core/TimedItem.h"
#include "engine/RenderLock.h"
#include "engine/plugins/AutomationPool.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/ModelEffectHooks.h"
#include "engine/plugins/PluginFilterRunner.h"
#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"

// The address of a Library serves as the module value in the records, so an entry must stay at one
// address; the list therefore holds it through unique_ptr and may grow freely.
struct PluginSystem::Library {
    DynamicLibrary library;
};

namespace {

// Effect numbers looked up per library; far more than the table can hold.
constexpr int32_t maxEffectsPerLibrary = 4096;

// A plain function put into effect records as a service. It carries no state, so it finds the
// system through pluginSystem() on every call.
MajorPluginRecord* currentMajorService() { return pluginSystem().currentMajor(); }

// Objects handed to effects are song items: boxes or tracks.
int32_t isTrackService(void* object) {
    // The cast is unchecked: the caller must pass a TimedItem or null, and null counts as "not a
    // track".
    return object != nullptr && static_cast<TimedItem*>(object)->isTrack() ? 1 : 0;
}

// The name is terminated inside its field and not empty.
bool terminateName(char (&name)[PLUGIN_NAME_LENGTH]) {
    // Overwrites the last byte whatever init left there, so a name that fills the field loses its
    // last character instead of running on into the next field.
    name[PLUGIN_NAME_LENGTH - 1] = '\0';
    return name[0] != '\0';
}

bool sameName(const char (&a)[PLUGIN_NAME_LENGTH], const char (&b)[PLUGIN_NAME_LENGTH]) {
    return std::strncmp(a, b, PLUGIN_NAME_LENGTH) == 0;
}

bool endsWithSoIgnoringCase(std::string_view name) {
    // A file called just ".so" has no stem and is refused; "a.so" is the shortest name that
    // passes.
    if (name.size() <= 3) return false;
    std::string_view tail = name.substr(name.size() - 3);
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 's' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'o';
}

}  // namespace

PluginSystem::PluginSystem() = default;

// Shut-down is explicit (the application's exit): at static destruction the
// pool, the song host and the libraries' code may already be gone.
PluginSystem::~PluginSystem() = default;

bool PluginSystem::allocateBuffers() {
    const std::size_t arrayValues = static_cast<std::size_t>(chainCapacityFrames);
    longBlock = static_cast<float*>(std::calloc(arrayValues * PLUGIN_MAX_KNOBS, sizeof(float)));
    mixBlock = static_cast<float*>(std::calloc(arrayValues * PLUGIN_MAX_KNOBS, sizeof(float)));
    scratchBuffer = static_cast<int32_t*>(std::calloc(scratchSamples, sizeof(int32_t)));
    const std::size_t panelSize = static_cast<std::size_t>(config.panelWidth) * config.panelHeight;
    // calloc may return null for zero bytes, which the check below would take for a failure, so an
    // empty panel still gets one pixel.
    panelImage = static_cast<uint32_t*>(std::calloc(panelSize == 0 ? 1 : panelSize, sizeof(uint32_t)));
    if (longBlock == nullptr || mixBlock == nullptr || scratchBuffer == nullptr || panelImage == nullptr) {
        return false;
    }
    // Each block is cut into equal runs of chainCapacityFrames floats: knob 0 starts at offset 0,
    // knob 1 at 32768, knob 2 at 65536. Only the two blocks are freed, never these inner pointers.
    for (int k = 0; k < PLUGIN_MAX_KNOBS; ++k) {
        longArrays[k] = longBlock + arrayValues * k;
        mixArrays[k] = mixBlock + arrayValues * k;
    }
    forgetMixKnobFills();
    return AutomationPool::shared().setUp();
}

// Also cleans up after a partly failed allocateBuffers, since freeing null does nothing. The
// arrays are cleared and the memory released under one hold of the render lock, so a chain run
// that takes the lock cannot meet a half-freed set.
void PluginSystem::freeBuffers() {
    std::scoped_lock guard(RenderLock::instance());
    longArrays.fill(nullptr);
    mixArrays.fill(nullptr);
    forgetMixKnobFills();
    std::free(longBlock);
    std::free(mixBlock);
    std::free(scratchBuffer);
    std::free(panelImage);
    panelImage = nullptr;
    longBlock = nullptr;
    mixBlock = nullptr;
    scratchBuffer = nullptr;
}

bool PluginSystem::setUp(PluginSetup setup) {
    // A second call succeeds without looking at the new setup; another configuration needs
    // shutDown first.
    if (setUpDone) return true;
    config = std::move(setup);
    saveSmaller = 1;
    panelRuler = TimelineView(1.0);
    panelRuler.minWidth = 0.2;
    if (!allocateBuffers()) {
        freeBuffers();
        AutomationPool::shared().release();
        return false;
    }
    for (int i = 0; i < FREQUENCY_TABLE_SIZE; ++i) {
        // The values fall as i rises and approach 10 from above: i = 0 gives 10000 / 1 + 10 =
        // 10010, and i = 100 gives an exponent of about 0.3, so 10000 / 1.995 + 10, about 5022.
        const double exponent = static_cast<double>(i) * 0.0030000030000029996;
        frequencies[i] = static_cast<float>(10000.0 / std::pow(10.0, exponent) + 10.0);
    }
    installEffectChainHooks(&ModelEffectHooks::shared());
    setUpDone = true;
    loadPlugins();
    activateMajorPlugin("Song Editor");
    // The picker starts with every registered effect in slot order. This has to follow
    // loadPlugins, which settles effectsUsed.
    visibleCount = effectsUsed;
    for (int i = 0; i < effectsUsed; ++i) visibleOrder[i] = i;
    // The tempo detector runs the registered filters from now on.
    installTempoFilterRunner(&PluginFilterRunner::shared());
    return true;
}

void PluginSystem::shutDown() {
    if (!setUpDone) return;
    // Waits for filter runs of analysis threads before the effects go.
    installTempoFilterRunner(nullptr);
    // The same leave sequence as in activateMajorPlugin: player stopped, deactivate, then the
    // hook. It must come before the unregistering below, which destroys the plug-in and deletes
    // its song.
    if (currentMajorRecord != nullptr) {
        if (config.hooks != nullptr) config.hooks->stopSongPlayer();
        if (currentMajorRecord->deactivate != nullptr) currentMajorRecord->deactivate();
        if (config.hooks != nullptr) config.hooks->leavingMajorPlugin(*currentMajorRecord);
        std::scoped_lock guard(RenderLock::instance());
        currentMajorRecord = nullptr;
    }
    // majorsUsed and effectsUsed keep their values while these loops run, because moduleHeld scans
    // up to them. A library that supplied both a major plug-in and effects thus stays open until
    // its last effect has been destroyed.
    for (int i = 0; i < majorsUsed; ++i) unregisterMajorPlugin(i);
    majorsUsed = 0;
    current = nullptr;
    for (int i = 0; i < effectsUsed; ++i) unregisterEffect(i);
    effectsUsed = 0;
    visibleCount = 0;
    for (auto& record : effects) record = EffectRecord{};
    for (auto& record : majors) record = MajorPluginRecord{};
    libraries.clear();
    freeBuffers();
    AutomationPool::shared().release();
    setUpDone = false;
}

void PluginSystem::fillEffectHostFields(EffectRecord& record) {
    record.viewStart = panelRuler.viewStart;
    record.viewEnd = panelRuler.viewEnd;
    record.panelWidth = config.panelWidth;
    record.panelHeight = config.panelHeight;
    record.panelPixels = panelImage;
    record.isTrackObject = isTrackService;
    record.currentMajorPlugin = currentMajorService;
    record.destroyEffectList = destroyEffectList;
    record.copyEffectList = copyEffectList;
    // The hook runs last, so the window layer can replace a field set above.
    if (config.hooks != nullptr) config.hooks->fillEffectHostFields(record);
}

void PluginSystem::fillMajorHostFields(MajorPluginRecord& record) {
    record.host.destroyEffectList = destroyEffectList;
    record.host.copyEffectList = copyEffectList;
    // A major plug-in fills the arrays it passes itself: what the chain runs
    // left in the mix-buffer arrays is no longer known afterwards.
    record.host.runEffectInstance = [](EffectInstance* instance, float** knobArrays, AudioBlock* block) {
        // The lambda captures nothing and so looks the system up on each call.
        pluginSystem().forgetMixKnobFills();
        runEffectInstance(instance, knobArrays, block);
        pluginSystem().forgetMixKnobFills();
    };
    if (config.hooks != nullptr) config.hooks->fillMajorHostFields(record);
}

// Calls init on a cleared record with fresh host fields and checks what it
// wrote. A refused record is cleared again so that nothing points into a
// library that may be closed.
bool PluginSystem::acceptEffect(EffectRecord& record, EffectInitFn init) {
    // The order matters: clearing first removes leftovers of an earlier occupant, and the host
    // fields must be in place before init, which may already use them. An init that returns 0 has
    // refused, so its destroy is not called; one that succeeded but fails the checks below is
    // destroyed before the record is cleared.
    record = EffectRecord{};
    fillEffectHostFields(record);
    if (init(&record) == 0) {
        record = EffectRecord{};
        return false;
    }
    // The host allocates and frees these; whatever init left there is not ours.
    record.stateBuffer = nullptr;
    // Null marks a built-in. For an effect from a library, loadLibrary sets the module once
    // registration has succeeded.
    record.module = nullptr;
    record.object = nullptr;
    if (!terminateName(record.name) || !validateEffectControls(&record)) {
        if (record.destroy != nullptr) record.destroy();
        record = EffectRecord{};
        return false;
    }
    return true;
}

bool PluginSystem::acceptMajor(MajorPluginRecord& record, MajorInitFn init) {
    record = MajorPluginRecord{};
    fillMajorHostFields(record);
    if (init(&record) == 0) {
        record = MajorPluginRecord{};
        return false;
    }
    // Host-owned fields are set after init so that nothing init wrote there survives. registered
    // stays 0 until registerMajorPlugin has also supplied the song.
    record.init = init;
    record.song = nullptr;
    record.module = nullptr;
    record.registered = 0;
    if (!terminateName(record.name)) {
        if (record.destroy != nullptr) record.destroy();
        record = MajorPluginRecord{};
        return false;
    }
    return true;
}

// The name is known only after init, so the effect is first tried in the free slot and then
// compared with the registered ones. Say five effects are used and the new one has the name of
// slot 2: it is tried in slot 5, destroyed there, slot 2 is unregistered, init runs again on slot
// 2, and 2 is returned. An init must therefore bear being run, destroyed and run again. The caller
// raises effectsUsed only if the result equals the slot it passed.
int PluginSystem::registerEffect(EffectInitFn init, int slot) {
    // Slots below effectsUsed are occupied, and writing over one would lose its state buffer and
    // library pointer. EFFECT_SLOTS itself is allowed and selects the spare record.
    if (init == nullptr || slot < effectsUsed || slot > EFFECT_SLOTS) return -1;
    // A full table takes no new effect, but one that replaces a same-name
    // record still may: it is tried in a spare record, never past the table.
    EffectRecord& first = slot < EFFECT_SLOTS ? effects[slot] : spareEffect;
    if (!acceptEffect(first, init)) return -1;
    int result = slot < EFFECT_SLOTS ? slot : -1;
    for (int j = 0; j < effectsUsed; ++j) {
        if (&effects[j] == &first || !sameName(effects[j].name, first.name)) continue;
        if (first.destroy != nullptr) first.destroy();
        first = EffectRecord{};
        // May close the library that supplied the old effect. The library being scanned is spared,
        // so init stays callable on the next line.
        unregisterEffect(j);
        if (!acceptEffect(effects[j], init)) return -1;
        result = j;
        break;
    }
    // Reached with a full table and no record of the same name: the trial in the spare record is
    // undone.
    if (result < 0) {
        if (first.destroy != nullptr) first.destroy();
        first = EffectRecord{};
        return -1;
    }
    EffectRecord& record = effects[result];
    // Zeroed state is allocated only for the record that stays, not for a trial, and before
    // onRegistered, which can then find it in place.
    if (record.stateBytes != 0 && record.stateBuffer == nullptr) {
        record.stateBuffer = std::calloc(1, record.stateBytes);
    }
    if (record.wantsRegisteredCall != 0 && record.onRegistered != nullptr) {
        int32_t unused = 0;
        record.onRegistered(&unused);
    }
    return result;
}

// Follows the same trial and replacement steps as registerEffect, and then creates the song. The
// song is made last so that a trial which gets thrown away never owns one.
int PluginSystem::registerMajorPlugin(MajorInitFn init, int slot) {
    if (init == nullptr || slot < majorsUsed || slot > MAJOR_SLOTS) return -1;
    MajorPluginRecord& first = slot < MAJOR_SLOTS ? majors[slot] : spareMajor;
    if (!acceptMajor(first, init)) return -1;
    int result = slot < MAJOR_SLOTS ? slot : -1;
    for (int j = 0; j < majorsUsed; ++j) {
        if (&majors[j] == &first || !sameName(majors[j].name, first.name)) continue;
        if (first.destroy != nullptr) first.destroy();
        first = MajorPluginRecord{};
        unregisterMajorPlugin(j);
        if (!acceptMajor(majors[j], init)) return -1;
        result = j;
        break;
    }
    if (result < 0) {
        if (first.destroy != nullptr) first.destroy();
        first = MajorPluginRecord{};
        return -1;
    }
    MajorPluginRecord& record = majors[result];
    if (record.wantsSong != 0) {
        // A failed allocation of the Song object gives null here, and the plug-in is then
        // destroyed and its slot cleared.
        record.song = new (std::nothrow) Song(record.songLength);
        if (record.song == nullptr) {
            if (record.destroy != nullptr) record.destroy();
            record = MajorPluginRecord{};
            return -1;
        }
    }
    record.registered = 1;
    return result;
}

// Looks only at slots below the used counts. A newly filled slot is seen only after its module is
// set and the count raised, which loadLibrary does before its final dropModule.
bool PluginSystem::moduleHeld(const void* module) const {
    for (int i = 0; i < effectsUsed; ++i) {
        if (effects[i].module == module) return true;
    }
    for (int i = 0; i < majorsUsed; ++i) {
        if (majors[i].module == module) return true;
    }
    return false;
}

// Closes a library once no registered record holds it and it is not being
// scanned.
void PluginSystem::dropModule(void* module) {
    // Built-ins have a null module, so unregistering one ends here.
    if (module == nullptr || module == scanning || moduleHeld(module)) return;
    auto found = std::find_if(libraries.begin(), libraries.end(),
                              [module](const auto& lib) { return lib.get() == module; });
    if (found != libraries.end()) libraries.erase(found);
}

void PluginSystem::unregisterEffect(int slot) {
    if (slot < 0 || slot >= EFFECT_SLOTS) return;
    // current is reset first so that currentEffect() cannot return a cleared record. The state
    // buffer is freed before destroy runs, so destroy finds a null stateBuffer and must not rely
    // on its contents.
    EffectRecord& record = effects[slot];
    if (current == &record) current = nullptr;
    std::free(record.stateBuffer);
    record.stateBuffer = nullptr;
    if (record.destroy != nullptr) record.destroy();
    // Saved because the record is cleared before dropModule. That order is needed: a record still
    // holding the pointer would make moduleHeld answer true and keep the library open.
    void* module = record.module;
    // Nothing may call into the record once its library can be gone.
    record = EffectRecord{};
    dropModule(module);
}

void PluginSystem::unregisterMajorPlugin(int slot) {
    if (slot < 0 || slot >= MAJOR_SLOTS) return;
    MajorPluginRecord& record = majors[slot];
    if (currentMajorRecord == &record) currentMajorRecord = nullptr;
    if (record.destroy != nullptr) record.destroy();
    // The cast lets the Song destructor run. Plug-ins without a song have null here, which delete
    // ignores.
    delete static_cast<Song*>(record.song);
    void* module = record.module;
    record = MajorPluginRecord{};
    dropModule(module);
}

// Built-ins come first, so a library effect or major plug-in of the same name takes over the
// built-in's slot, and a later library can in turn replace an earlier one.
void PluginSystem::loadPlugins() {
    // A record that replaced a same-name one keeps that slot: only a new slot counts.
    for (EffectInitFn init : config.effects) {
        // With a full table the result is -1 or a smaller slot, never EFFECT_SLOTS, so the count
        // cannot pass the table size.
        if (init != nullptr && registerEffect(init, effectsUsed) == effectsUsed) ++effectsUsed;
    }
    for (MajorInitFn init : config.majors) {
        if (init != nullptr && registerMajorPlugin(init, majorsUsed) == majorsUsed) ++majorsUsed;
    }

    std::filesystem::path folder = config.pluginFolder.empty()
                                       ? std::filesystem::path(programFolder()) / "Plugins"
                                       : std::filesystem::path(config.pluginFolder);
    std::error_code error;
    // A relative folder is not scanned, as its meaning would depend on the current directory. The
    // built-ins registered above remain.
    if (!folder.is_absolute()) return;
    std::vector<std::string> files;
    // The error_code forms report a missing or unreadable folder through error instead of
    // throwing, and the loop then ends with the names found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!endsWithSoIgnoringCase(name)) continue;
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;
        files.push_back(name);
    }
    // Byte order of the names, so that slot order is the same on every run.
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) loadLibrary((folder / name).string());
}

// Opens one library, registers what it exports and keeps it only if a record ends up pointing to
// it. Without the marker symbol the entry goes out of scope before it reaches the list and no init
// is called.
void PluginSystem::loadLibrary(const std::string& path) {
    auto entry = std::make_unique<Library>();
    if (!entry->library.open(path)) return;
    if (entry->library.symbol(MARVANE_EXPORT_MARKER) == nullptr) return;
    Library* module = entry.get();
    libraries.push_back(std::move(entry));
    // Protects the library from dropModule during the scan. If its second effect has the name of
    // its first, unregistering the first leaves no holder for a moment; without this mark the
    // library would close while its init is still to be called.
    scanning = module;

    int32_t count = 0;
    if (const void* exported = module->library.symbol(MARVANE_EXPORT_EFFECT_COUNT)) {
        // Copied as bytes, so the exported symbol need not be aligned for an int32_t. Without the
        // symbol the count stays 0 and only a major plug-in can come from the library.
        std::memcpy(&count, exported, sizeof count);
    }
    count = std::clamp(count, int32_t{0}, maxEffectsPerLibrary);
    // Export names are numbered from 1, and a missing number is skipped rather than ending the
    // search.
    for (int32_t n = 1; n <= count; ++n) {
        const std::string symbol = MARVANE_EXPORT_EFFECT_INIT_PREFIX + std::to_string(n);
        void* address = module->library.symbol(symbol.c_str());
        if (address == nullptr) continue;
        const auto init = reinterpret_cast<EffectInitFn>(address);
        const int slot = registerEffect(init, effectsUsed);
        if (slot == -1) continue;
        // Set only now because acceptEffect clears the field. For a replaced effect, slot is the
        // old position and effectsUsed stays as it is.
        effects[slot].module = module;
        if (slot == effectsUsed) ++effectsUsed;
    }
    if (module->library.symbol(MARVANE_EXPORT_MAJOR_MARKER) != nullptr) {
        if (void* address = module->library.symbol(MARVANE_EXPORT_MAJOR_INIT)) {
            const auto init = reinterpret_cast<MajorInitFn>(address);
            const int slot = registerMajorPlugin(init, majorsUsed);
            if (slot != -1) {
                majors[slot].module = module;
                if (slot == majorsUsed) ++majorsUsed;
            }
        }
    }
    // Must be reset before dropModule, which otherwise returns at once and would leave a library
    // with no registered record open.
    scanning = nullptr;
    dropModule(module);
}

// Looks the plug-in up by name and falls back to slot 0 for a null or unknown name; with no major
// plug-ins nothing changes. Naming the one already current runs the whole sequence again,
// deactivate included.
void PluginSystem::activateMajorPlugin(const char* name) {
    MajorPluginRecord* found = nullptr;
    const int searched = std::min(activationSlots, majorsUsed);
    for (int i = 0; i < searched && name != nullptr; ++i) {
        if (std::strncmp(majors[i].name, name, PLUGIN_NAME_LENGTH) == 0) found = &majors[i];
    }
    if (found == nullptr) {
        if (majorsUsed == 0) return;
        found = &majors[0];
    }
    MajorPluginRecord* old = currentMajorRecord;
    if (old != nullptr) {
        // The old plug-in's song stops before the plug-in lets go of it.
        if (config.hooks != nullptr) config.hooks->stopSongPlayer();
        if (old->deactivate != nullptr) old->deactivate();
        if (config.hooks != nullptr) config.hooks->leavingMajorPlugin(*old);
    }
    {
        // Chain runs ask the current major plug-in for its processChain.
        std::scoped_lock guard(RenderLock::instance());
        currentMajorRecord = found;
    }
    // A plug-in without a song leaves the window without one, and is not activated.
    if (config.hooks != nullptr) config.hooks->enteringMajorPlugin(old, *found);
    if (found->song == nullptr) return;
    if (found->activate != nullptr) found->activate();
    if (config.hooks != nullptr) config.hooks->majorPluginActivated(*found);
}

// Moves on by slot and wraps to 0: with two plug-ins and slot 1 current, next is 2, which is not
// below majorsUsed, so slot 0 follows. With none current, index stays -1 and next is 0.
void PluginSystem::cycleMajorPlugin() {
    int index = -1;
    for (int i = 0; i < activationSlots && i < MAJOR_SLOTS; ++i) {
        if (&majors[i] == currentMajorRecord) index = i;
    }
    const int next = index + 1;
    if (next < activationSlots && next < majorsUsed && majors[next].registered != 0) {
        activateMajorPlugin(majors[next].name);
    } else if (majorsUsed > 0) {
        activateMajorPlugin(majors[0].name);
    }
}

// Converts at 44100 frames per second: 200 ms gives 8820.01, cut to 8820. The added 0.01 keeps a
// product that rounding left just under a whole number from losing a frame. Zero or negative times
// give 1 frame, and 1000 ms would be 44100 but is held at 32768. The upper limit is applied as a
// double, before the cast, because a huge ms would not fit an int.
void PluginSystem::setMixBufferMs(int ms) {
    const double seconds = static_cast<double>(ms) * 0.001;
    int frames = 1;
    if (std::isfinite(seconds) && seconds > 0.0) {
        frames = static_cast<int>(std::min(44100.0 * seconds + 0.01,
                                           static_cast<double>(chainCapacityFrames)));
    }
    frames = std::clamp(frames, 1, chainCapacityFrames);
    mixFrames = frames;
    // The preview player starts on the output's default chunk: it compares
    // the length with its own, not with the arrays'.
    if (config.hooks != nullptr) config.hooks->mixBufferChanged(frames);
}

void PluginSystem::closeCurrentEffect() {
    if (current == nullptr) return;
    // The hook runs first so that it can still see the object being detached.
    if (config.hooks != nullptr) config.hooks->closingCurrentEffect(*current);
    current->object = nullptr;
}

// Replaces the whole list; a null pointer leaves it empty. With four effects used, the slots 2, 9,
// 2, 0 become 2, 0: 9 is out of range and the second 2 is a repeat. As each slot is kept once, the
// list cannot outgrow visibleOrder.
void PluginSystem::setVisibleEffects(int count, const int32_t* slots) {
    visibleCount = 0;
    if (slots == nullptr) return;
    count = std::clamp(count, 0, static_cast<int>(EFFECT_SLOTS));
    for (int i = 0; i < count; ++i) {
        const int32_t slot = slots[i];
        if (slot < 0 || slot >= effectsUsed) continue;
        const auto end = visibleOrder.begin() + visibleCount;
        if (std::find(visibleOrder.begin(), end, slot) != end) continue;
        visibleOrder[visibleCount++] = slot;
    }
}

// A view into the member array, not a copy: a later setVisibleEffects changes the entries it
// shows.
std::span<const int32_t> PluginSystem::visibleEffects() const {
    return {visibleOrder.data(), static_cast<std::size_t>(visibleCount)};
}

void PluginSystem::effectName(int i, char* out) const {
    if (out == nullptr) return;
    if (i < 0 || i >= effectsUsed) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, effects[i].name, PLUGIN_NAME_LENGTH);
    out[PLUGIN_NAME_LENGTH - 1] = '\0';
}

// Compares addresses, not names, so a copy of a registered record gives -1.
int PluginSystem::indexOfEffect(const EffectRecord* record) const {
    for (int i = 0; i < effectsUsed; ++i) {
        if (&effects[i] == record) return i;
    }
    return -1;
}

EffectRecord* PluginSystem::findEffectByName(const char* name) {
    // An empty name is refused because it would match a cleared record, whose name is empty too.
    if (name == nullptr || name[0] == '\0') return nullptr;
    for (int i = 0; i < effectsUsed; ++i) {
        if (std::strncmp(effects[i].name, name, PLUGIN_NAME_LENGTH) == 0 &&
            std::strlen(name) < PLUGIN_NAME_LENGTH) {
            return &effects[i];
        }
    }
    return nullptr;
}

// The pointer refers to a place in the table, not to a particular effect: once the slot is
// unregistered or replaced, it shows a cleared or different record.
EffectRecord* PluginSystem::effect(int slot) {
    return slot >= 0 && slot < effectsUsed ? &effects[slot] : nullptr;
}

MajorPluginRecord* PluginSystem::major(int slot) {
    return slot >= 0 && slot < majorsUsed ? &majors[slot] : nullptr;
}

namespace {
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// construction done before it was placed.
std::atomic<PluginSystem*> placedSystem{nullptr};
}  // namespace

PluginSystem& pluginSystem() {
    if (PluginSystem* placed = placedSystem.load(std::memory_order_acquire)) return *placed;
    // Built on the first call made while nothing is placed. Records registered here are not
    // carried over to a system placed later.
    static PluginSystem system;
    return system;
}

void setPluginSystem(PluginSystem* placed) { placedSystem.store(placed, std::memory_order_release); }

int effectCount() { return pluginSystem().effectCount(); }
void effectName(int i, char* out) { pluginSystem().effectName(i, out); }
int indexOfEffect(const EffectRecord* record) { return pluginSystem().indexOfEffect(record); }
EffectRecord* findEffectByName(const char* name) { return pluginSystem().findEffectByName(name); }
uint8_t saveSmallerFiles() { return pluginSystem().saveSmallerFiles(); }
void setSaveSmallerFiles(uint8_t on) { pluginSystem().setSaveSmallerFiles(on); }
