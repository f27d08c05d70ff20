// Registry and loader: built-in slots, libraries from a plug-in folder,
// refusals, same-name replacement, library lifetime, record layout agreement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/plugins/PluginSystem.h"
#include "platform/DynamicLibrary.h"
#include "plugins/LayoutList.h"

namespace fs = std::filesystem;

namespace {

// The build supplies this directory as a macro; the test libraries are copied from here into each
// test's own folder.
const fs::path pluginBuildDir = fs::path(MARVANE_TEST_BINARY_DIR) / "engine" / "plugins";

// Record callbacks are function pointers, and only lambdas without captures convert to those, so
// the counters here are globals.
int builtinDestroys = 0;

int32_t initBuiltin(EffectRecord* r, const char* name) {
    // strncpy fills the rest of its range with zeros, so these short names end up terminated.
    std::strncpy(r->name, name, PLUGIN_NAME_LENGTH - 1);
    r->realTime = 1;
    r->destroy = [] { ++builtinDestroys; };
    return 1;
}
int32_t initVolume(EffectRecord* r) { return initBuiltin(r, "Volume / Panning"); }
int32_t initDistortion(EffectRecord* r) { return initBuiltin(r, "Distortion"); }
int32_t initResonance(EffectRecord* r) { return initBuiltin(r, "Resonance filter"); }
int32_t initHighCut(EffectRecord* r) { return initBuiltin(r, "High cutoff filter"); }
int32_t initEcho(EffectRecord* r) { return initBuiltin(r, "Echo"); }

int activations = 0;
int deactivations = 0;
int32_t initEditor(MajorPluginRecord* r, const char* name) {
    std::strncpy(r->name, name, PLUGIN_NAME_LENGTH - 1);
    // Asks the host for a song of the editor's own; the hook below expects it to exist by the time
    // the editor is entered.
    r->wantsSong = 1;
    r->activate = [] { ++activations; };
    r->deactivate = [] { ++deactivations; };
    return 1;
}
int32_t initSongEditor(MajorPluginRecord* r) { return initEditor(r, "Song Editor"); }
int32_t initLoopMaker(MajorPluginRecord* r) { return initEditor(r, "LoopMaker"); }

// Counts the activation steps asked of the window layer.
class FakeSongs : public PluginHostHooks {
public:
    // Called for the editor being left, so the very first activation does not count here: after n
    // activations `left` is n - 1.
    void leavingMajorPlugin(MajorPluginRecord&) override { ++left; }
    void enteringMajorPlugin(MajorPluginRecord*, MajorPluginRecord& current) override {
        EXPECT_NE(current.song, nullptr);
        ++entered;
    }
    int left = 0;
    int entered = 0;
};

class PluginLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/marvane-plugins-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The counters outlive a fixture object, so values from an earlier test have to be cleared
        // here.
        builtinDestroys = 0;
        activations = 0;
        deactivations = 0;
    }
    void TearDown() override {
        // Shutting down comes first so that libraries are closed before their files are removed,
        // and while `songs`, which the system holds as its hooks, still exists.
        pluginSystem().shutDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Copies a test plug-in into the folder under `as` (default: its own name).
    std::string add(const std::string& plugin, const std::string& as = "") {
        // The name given in `as` decides where the file falls in the loading order and whether its
        // extension matches.
        const fs::path target = folder / (as.empty() ? plugin + ".so" : as);
        fs::copy_file(pluginBuildDir / (plugin + ".so"), target);
        return target.string();
    }

    // Call this after the add() calls, since setUp is what scans the folder. The five built-ins
    // take slots 0 to 4, so the first new effect from a library lands in slot 5.
    void start() {
        PluginSetup setup;
        setup.pluginFolder = folder.string();
        setup.effects = {};
        setup.effects[0] = initVolume;
        setup.effects[1] = initDistortion;
        setup.effects[2] = initResonance;
        setup.effects[3] = initHighCut;
        setup.effects[4] = initEcho;
        setup.majors = {initSongEditor, initLoopMaker};
        setup.hooks = &songs;
        ASSERT_TRUE(pluginSystem().setUp(setup));
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0; i < pluginSystem().effectCount(); ++i) {
            char name[PLUGIN_NAME_LENGTH];
            pluginSystem().effectName(i, name);
            out.emplace_back(name);
        }
        return out;
    }

    // Reads an exported int of a library that is loaded now.
    static int32_t exportedInt(const std::string& path, const char* symbol) {
        // Opening a library that is already loaded yields the same image, so the value includes
        // what its callbacks have counted. Once closed it would be loaded afresh with its initial
        // values. A failed open or a missing symbol gives -1.
        DynamicLibrary lib;
        if (!lib.open(path)) return -1;
        const void* address = lib.symbol(symbol);
        int32_t value = -1;
        if (address != nullptr) std::memcpy(&value, address, sizeof value);
        return value;
    }

    fs::path folder;
    FakeSongs songs;
};

TEST_F(PluginLoaderTest, BuiltinsTakeTheirSlotsAndSongEditorIsCurrent) {
    start();
    EXPECT_EQ(names(), (std::vector<std::string>{"Volume / Panning", "Distortion",
                                                 "Resonance filter", "High cutoff filter",
                                                 "Echo"}));
    ASSERT_EQ(pluginSystem().majorCount(), 2);
    EXPECT_STREQ(pluginSystem().currentMajor()->name, "Song Editor");
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(pluginSystem().visibleEffects().size(), 5u);
    // A null module marks a record that came from the program itself and not from a library.
    EXPECT_EQ(pluginSystem().effect(4)->module, nullptr);
}

TEST_F(PluginLoaderTest, LibraryWithoutMarkerIsClosed) {
    const std::string path = add("no_marker");
    start();
    EXPECT_EQ(pluginSystem().effectCount(), 5);
    EXPECT_FALSE(DynamicLibrary::isLoaded(path));
}

TEST_F(PluginLoaderTest, MissingInitNumberIsSkipped) {
    const std::string path = add("gap_in_numbers");
    start();
    // Five built-ins plus two: the missing number between the inits neither ends the search nor
    // leaves an empty slot.
    ASSERT_EQ(pluginSystem().effectCount(), 7);
    EXPECT_EQ(names()[5], "Gap One");
    EXPECT_EQ(names()[6], "Gap Three");
    EXPECT_NE(pluginSystem().effect(5)->module, nullptr);
    // Both records hold the same module, which is why the library has to stay open until the last
    // of them is gone.
    EXPECT_EQ(pluginSystem().effect(5)->module, pluginSystem().effect(6)->module);
    EXPECT_TRUE(DynamicLibrary::isLoaded(path));
}

TEST_F(PluginLoaderTest, LibraryWhoseInitsAllRefuseIsClosedAndLeavesNoCallbacks) {
    const std::string path = add("all_refuse");
    start();
    EXPECT_EQ(pluginSystem().effectCount(), 5);
    EXPECT_FALSE(DynamicLibrary::isLoaded(path));
    // The refused records pointed into the library: nothing of them is left.
    EXPECT_EQ(pluginSystem().registerEffect(
                  [](EffectRecord* r) -> int32_t {
                      EXPECT_EQ(r->destroy, nullptr);
                      EXPECT_EQ(r->open, nullptr);
                      EXPECT_EQ(r->reset, nullptr);
                      EXPECT_EQ(r->name[0], '\0');
                      return 0;
                  },
                  5),
              -1);
}

TEST_F(PluginLoaderTest, EffectNamedLikeBuiltinReplacesItInItsSlot) {
    const std::string path = add("echo_replacement");
    start();
    EXPECT_EQ(pluginSystem().effectCount(), 5);
    // Replacing a record calls the old one's destroy exactly once, and the newcomer keeps index 4,
    // so the effect count stays at 5.
    EXPECT_EQ(builtinDestroys, 1);
    EffectRecord* echo = pluginSystem().findEffectByName("Echo");
    ASSERT_EQ(echo, pluginSystem().effect(4));
    EXPECT_NE(echo->module, nullptr);
    EXPECT_EQ(echo->stateBytes, 64u);
    // The library only states its 64 bytes; the host allocates the buffer.
    EXPECT_NE(echo->stateBuffer, nullptr);
    EXPECT_TRUE(DynamicLibrary::isLoaded(path));
    pluginSystem().shutDown();
    EXPECT_FALSE(DynamicLibrary::isLoaded(path));
}

TEST_F(PluginLoaderTest, LibraryWithTwoEffectsStaysUntilBothAreUnregistered) {
    const std::string path = add("gain_pair");
    start();
    ASSERT_EQ(pluginSystem().effectCount(), 7);
    EXPECT_EQ(names()[5], "Test Gain");
    EXPECT_EQ(names()[6], "Test Widen");
    // Removing slot 5 does not move the effect in slot 6, so the second call can still use its old
    // index.
    pluginSystem().unregisterEffect(5);
    EXPECT_TRUE(DynamicLibrary::isLoaded(path));
    // Read while the second effect still holds the library open; after the next unregistering its
    // counter would be gone.
    EXPECT_EQ(exportedInt(path, "destroyCalls"), 1);
    pluginSystem().unregisterEffect(6);
    EXPECT_FALSE(DynamicLibrary::isLoaded(path));
}

TEST_F(PluginLoaderTest, FileThatIsNotALibraryIsSkipped) {
    // The name sorts ahead of the real plug-in, so the test also shows that a failed open does not
    // end the scan. The directory covers an entry that matches by extension but is no file.
    std::ofstream(folder / "aaa_text.so") << "not a shared library\n";
    fs::create_directory(folder / "dir.so");
    add("gap_in_numbers");
    start();
    EXPECT_EQ(pluginSystem().effectCount(), 7);
}

TEST_F(PluginLoaderTest, NamesMatchCaseInsensitivelyInByteOrder) {
    // Capital B (0x42) sorts before small a (0x61) in byte order, so the Gap effects come ahead of
    // the Test ones. A case-insensitive sort would turn them round.
    add("gap_in_numbers", "B.SO");
    add("gain_pair", "a.so");
    add("no_marker", "c.so.txt");
    start();
    EXPECT_EQ(names(), (std::vector<std::string>{"Volume / Panning", "Distortion",
                                                 "Resonance filter", "High cutoff filter", "Echo",
                                                 "Gap One", "Gap Three", "Test Gain",
                                                 "Test Widen"}));
}

TEST_F(PluginLoaderTest, MalformedEffectsAreRefusedAndLongNamesCut) {
    const std::string path = add("bad_effects");
    start();
    // Of all the library's effects only the one with the overlong name is kept, cut to leave room
    // for the terminator.
    ASSERT_EQ(pluginSystem().effectCount(), 6);
    EXPECT_EQ(names()[5], std::string(PLUGIN_NAME_LENGTH - 1, 'N'));
    // Empty name, 13 knobs, 33 values, a circular list, a circular link chain.
    EXPECT_EQ(exportedInt(path, "destroyCalls"), 5);
}

TEST_F(PluginLoaderTest, FullTableTakesOnlyReplacements) {
    const std::string path = add("many_effects");
    start();
    // "Many n" sits in slot 4 + n, so "Many 59" takes slot 63, the last of 64. "Many 60" finds no
    // room, while a name already in the table still gets in because it needs no new slot.
    ASSERT_EQ(pluginSystem().effectCount(), EFFECT_SLOTS);
    EXPECT_EQ(names()[5], "Many 1");
    EXPECT_EQ(names()[EFFECT_SLOTS - 1], "Many 59");
    EXPECT_EQ(pluginSystem().findEffectByName("Many 60"), nullptr);
    // The 65th, named like the built-in in slot 4, replaced it there.
    EXPECT_EQ(builtinDestroys, 1);
    EXPECT_EQ(pluginSystem().findEffectByName("Echo"), pluginSystem().effect(4));
    EXPECT_NE(pluginSystem().effect(4)->module, nullptr);
}

TEST_F(PluginLoaderTest, MajorPluginWithoutEffectsRegistersAlone) {
    const std::string path = add("major_only");
    start();
    // An effect count that stays at 5 must not get the library closed: its editor alone is reason
    // enough to keep it.
    EXPECT_EQ(pluginSystem().effectCount(), 5);
    ASSERT_EQ(pluginSystem().majorCount(), 3);
    MajorPluginRecord* editor = pluginSystem().major(2);
    EXPECT_STREQ(editor->name, "Test Editor");
    EXPECT_EQ(editor->registered, 1);
    EXPECT_NE(editor->module, nullptr);
    EXPECT_TRUE(DynamicLibrary::isLoaded(path));
}

TEST_F(PluginLoaderTest, ActivationByNameAndCycling) {
    start();
    pluginSystem().activateMajorPlugin("LoopMaker");
    EXPECT_STREQ(pluginSystem().currentMajor()->name, "LoopMaker");
    EXPECT_EQ(deactivations, 1);
    // An unknown name falls back to the first editor and does not leave LoopMaker current.
    pluginSystem().activateMajorPlugin("No such editor");
    EXPECT_STREQ(pluginSystem().currentMajor()->name, "Song Editor");
    pluginSystem().cycleMajorPlugin();
    EXPECT_STREQ(pluginSystem().currentMajor()->name, "LoopMaker");
    pluginSystem().cycleMajorPlugin();
    EXPECT_STREQ(pluginSystem().currentMajor()->name, "Song Editor");
    // The five are Song Editor at start, LoopMaker by name, Song Editor as fallback, then one for
    // each of the two cycles. The first had no editor to leave, so only four were left.
    EXPECT_EQ(activations, 5);
    EXPECT_EQ(songs.entered, 5);
    EXPECT_EQ(songs.left, 4);
    EXPECT_NE(pluginSystem().major(0)->song, pluginSystem().major(1)->song);
}

TEST_F(PluginLoaderTest, VisibleEffectsDropBadAndRepeatedSlots) {
    start();
    // The 63 elements not listed are zero. Reading in order, 4 and 2 stay, 99 and -1 are out of
    // range, the second 2 is a repeat, 0 stays, 5 has no effect registered, and the remaining
    // zeros repeat slot 0.
    const int32_t slots[70] = {4, 2, 99, -1, 2, 0, 5};
    pluginSystem().setVisibleEffects(70, slots);
    const auto visible = pluginSystem().visibleEffects();
    EXPECT_EQ(std::vector<int32_t>(visible.begin(), visible.end()), (std::vector<int32_t>{4, 2, 0}));
    pluginSystem().setVisibleEffects(-3, slots);
    EXPECT_TRUE(pluginSystem().visibleEffects().empty());
}

TEST_F(PluginLoaderTest, QueriesAndFullTable) {
    start();
    // Starts non-empty so that the check proves effectName writes an empty string for a bad index
    // and does not just leave the buffer alone.
    char name[PLUGIN_NAME_LENGTH] = "x";
    pluginSystem().effectName(5, name);
    EXPECT_STREQ(name, "");
    pluginSystem().effectName(-1, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(pluginSystem().indexOfEffect(pluginSystem().effect(3)), 3);
    EXPECT_EQ(pluginSystem().indexOfEffect(nullptr), -1);
    // Effect names match by exact case, unlike the file extensions of the libraries.
    EXPECT_EQ(pluginSystem().findEffectByName("echo"), nullptr);
    EXPECT_EQ(pluginSystem().findEffectByName(""), nullptr);
    EXPECT_EQ(pluginSystem().registerEffect(initEcho, EFFECT_SLOTS + 1), -1);
    // Slot 2 is taken by another effect, so the call is refused even though an "Echo" exists in
    // slot 4.
    EXPECT_EQ(pluginSystem().registerEffect(initEcho, 2), -1);
    const float* table = pluginSystem().frequencyTable();
    EXPECT_FLOAT_EQ(table[0], 10010.0f);
    EXPECT_GT(table[0], table[999]);
    EXPECT_NEAR(table[999], 20.0f, 0.1f);
}

TEST(PluginLayoutTest, CPluginSeesTheHostsLayout) {
    DynamicLibrary lib;
    ASSERT_TRUE(lib.open((pluginBuildDir / "layout_report.so").string()));
    const auto* values = static_cast<const int32_t*>(lib.symbol("layoutValues"));
    const auto* count = static_cast<const int32_t*>(lib.symbol("layoutCount"));
    ASSERT_NE(values, nullptr);
    ASSERT_NE(count, nullptr);
// Both macros end in a comma, so the shared field list expands into the elements of one
// initializer. The plug-in's values must come in the same order, because they are compared by
// position.
#define HOST_FIELD(type, field) static_cast<int32_t>(offsetof(type, field)),
#define HOST_SIZE(type) static_cast<int32_t>(sizeof(type)),
    const std::vector<int32_t> host = {MARVANE_LAYOUT_FIELDS(HOST_FIELD, HOST_SIZE)};
    // Has to be fatal: the next line reads *count values from the library's array.
    ASSERT_EQ(*count, static_cast<int32_t>(host.size()));
    EXPECT_EQ(std::vector<int32_t>(values, values + *count), host);
}

}  // namespace

namespace {

// Host fields are in place before init runs, and registration extras.
class RecordingHooks : public FakeSongs {
public:
    void fillEffectHostFields(EffectRecord& r) override {
        // initChecksHostFields expects this pointer to be set, which proves the hook ran before
        // the init.
        r.lockUi = [] {};
        ++effectFills;
    }
    void fillMajorHostFields(MajorPluginRecord& r) override {
        r.mainWidth = 640;
        ++majorFills;
    }
    int effectFills = 0;
    int majorFills = 0;
};

int registeredCalls = 0;
int majorDestroys = 0;

int32_t initChecksHostFields(EffectRecord* r) {
    EXPECT_EQ(r->panelWidth, 347u);
    EXPECT_EQ(r->panelHeight, 73u);
    EXPECT_NE(r->panelPixels, nullptr);
    EXPECT_DOUBLE_EQ(r->viewStart, 0.0);
    EXPECT_DOUBLE_EQ(r->viewEnd, 1.0);
    EXPECT_NE(r->lockUi, nullptr);
    EXPECT_NE(r->destroyEffectList, nullptr);
    EXPECT_NE(r->isTrackObject, nullptr);
    std::strcpy(r->name, "Checked");
    r->stateBytes = 100;
    r->stateBuffer = r;  // not the plug-in's to set: the host allocates its own
    // Both pointers are set to a recognisable wrong value; the test later expects a null module
    // and a different state buffer, so the host must overwrite them after init.
    r->module = r;
    r->wantsRegisteredCall = 1;
    // The host has to pass a writable int, since the callback stores 5 through the pointer.
    r->onRegistered = [](int32_t* unused) {
        ++registeredCalls;
        *unused = 5;
    };
    return 1;
}

int32_t initEditorA(MajorPluginRecord* r) {
    // The 640 comes from fillMajorHostFields, so that hook too must run before the editor's init.
    EXPECT_EQ(r->mainWidth, 640);
    EXPECT_NE(r->host.runEffectInstance, nullptr);
    std::strcpy(r->name, "Editor");
    r->wantsSong = 1;
    r->destroy = [] { ++majorDestroys; };
    return 1;
}

// Shares its name with the first editor to force a replacement. It sets undoSupport and no
// destroy, so the test can tell the two apart and majorDestroys counts the first editor alone.
int32_t initEditorB(MajorPluginRecord* r) {
    std::strcpy(r->name, "Editor");
    r->wantsSong = 1;
    r->undoSupport = 1;
    return 1;
}

TEST(PluginRegistryTest, HostFieldsComeBeforeInitAndReplacementKeepsTheSlot) {
    // This test has no fixture: it clears the counters itself, and these local hooks must outlive
    // the system's use of them, hence the shutDown at the end.
    RecordingHooks hooks;
    PluginSetup setup;
    setup.pluginFolder = "/nonexistent";
    setup.effects = {};
    setup.effects[0] = initChecksHostFields;
    setup.majors = {initEditorA, initEditorB};
    setup.hooks = &hooks;
    registeredCalls = 0;
    majorDestroys = 0;
    ASSERT_TRUE(pluginSystem().setUp(setup));
    EXPECT_EQ(hooks.effectFills, 1);
    EXPECT_EQ(registeredCalls, 1);
    ASSERT_NE(pluginSystem().effect(0)->stateBuffer, nullptr);
    EXPECT_NE(pluginSystem().effect(0)->stateBuffer, pluginSystem().effect(0));
    EXPECT_EQ(pluginSystem().effect(0)->module, nullptr);
    // The second editor of the same name took the first one's slot.
    EXPECT_EQ(pluginSystem().majorCount(), 1);
    EXPECT_EQ(majorDestroys, 1);
    EXPECT_EQ(pluginSystem().major(0)->undoSupport, 1u);
    // The record remembers which init filled it, which confirms that the slot now belongs to the
    // second editor.
    EXPECT_EQ(pluginSystem().major(0)->init, initEditorB);
    EXPECT_NE(pluginSystem().major(0)->song, nullptr);
    EXPECT_EQ(pluginSystem().currentMajor(), pluginSystem().major(0));
    EXPECT_EQ(pluginSystem().registerMajorPlugin(initEditorA, MAJOR_SLOTS + 1), -1);
    pluginSystem().shutDown();
}

}  // namespace
