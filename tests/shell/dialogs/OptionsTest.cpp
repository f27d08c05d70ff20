// The options record with the settings file: defaults, the two readings of
// start-up with the plug-in set changed in between (names matched, unknown
// names dropped, new effects appended as visible), the name lists, values
// taken as stored and made safe where they are applied, damaged files and
// saves that fail.
#include "shell/ShellTestSupport.h"

#include "engine/Players.h"
#include "engine/SongPlayer.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Mp3EncoderSystem.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/SettingsFile.h"

#include <cstring>
#include <fstream>

namespace {

// Registered effects get their names from here, one init per slot.
std::array<std::string, builtinEffectSlotCount> effectNames;

template <std::size_t I> int32_t initNamed(EffectRecord* record)
{
    if (effectNames[I].empty())
        return 0;
    std::strncpy(record->name, effectNames[I].c_str(), sizeof record->name - 1);
    return 1;
}

template <std::size_t... I> BuiltinEffectList namedInits(std::index_sequence<I...>)
{
    return {initNamed<I>...};
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<int> visibleOf(const Settings& s) { return {s.visibleEffects, s.visibleEffects + s.visibleCount}; }
std::vector<int> hiddenOf(const Settings& s) { return {s.hiddenEffects, s.hiddenEffects + s.hiddenCount}; }

class OptionsTest : public ShellFixture {
protected:
    void TearDown() override
    {
        Options::free();
        if (pluginSystem().isSetUp())
            pluginSystem().shutDown();
        ShellFixture::TearDown();
    }
    // Registers effects of these names in this order (the plug-ins installed).
    static void installEffects(std::initializer_list<const char*> list)
    {
        if (pluginSystem().isSetUp())
            pluginSystem().shutDown();
        effectNames = {};
        std::size_t i = 0;
        for (const char* name : list)
            effectNames[i++] = name;
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        setup.effects = namedInits(std::make_index_sequence<builtinEffectSlotCount>{});
        ASSERT_TRUE(pluginSystem().setUp(setup));
        ASSERT_EQ(effectCount(), int(list.size()));
    }
    std::filesystem::path file() const { return folder / "System" / "Vesko.cfg"; }
    static Settings& current() { return Options::instance()->current(); }
};

TEST_F(OptionsTest, WithoutAFileTheDefaultsStand)
{
    installEffects({"Echo", "Reverb", "Gain"});
    setSaveSmallerFiles(0);
    ASSERT_TRUE(Options::init(0));
    EXPECT_EQ(Options::lastFileResult(), SettingsFileResult::missing);
    const Settings& s = current();
    EXPECT_EQ(s.deviceIndex, -1);
    EXPECT_EQ(s.mixBufferMs, 100);
    EXPECT_EQ(s.encoderSystem, mp3EncoderDefaultSystem());
    EXPECT_EQ(s.encoderCodec, mp3EncoderDefaultCodec());
    EXPECT_EQ(s.encoderBitrate, 128);
    EXPECT_EQ(s.saveSmallerFilesOn, 0);
    EXPECT_EQ(s.fasterNavigationOn, 1);
    EXPECT_EQ(hiddenOf(s), std::vector<int>{});
    EXPECT_EQ(visibleOf(s), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(OptionsTest, ListsSurviveAChangedSetOfPlugins)
{
    installEffects({"Echo", "Reverb", "Gain", "Phaser"});
    ASSERT_TRUE(Options::init(0));
    Settings& s = current();
    s.visibleCount = 2;
    s.visibleEffects[0] = 3;
    s.visibleEffects[1] = 0;
    s.hiddenCount = 1;
    s.hiddenEffects[0] = 2;
    s.mixBufferMs = 250;
    ASSERT_TRUE(Options::save());
    EXPECT_EQ(Options::lastFileResult(), SettingsFileResult::ok);
    Options::free();

    // Start-up: the first reading sees no plug-ins, the second the new set:
    // Reverb and Gain are gone, Chorus is new, the Echo is spelt otherwise.
    pluginSystem().shutDown();
    ASSERT_TRUE(Options::init(0));
    EXPECT_EQ(current().mixBufferMs, 250);
    EXPECT_EQ(current().visibleCount, 0);
    EXPECT_EQ(current().hiddenCount, 0);
    installEffects({"Phaser", "Chorus", "ECHO", "Gain"});
    Options::load();
    EXPECT_EQ(visibleOf(current()), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(hiddenOf(current()), (std::vector<int>{3}));
}

TEST_F(OptionsTest, NameListsHoldEachRegisteredEffectOnce)
{
    installEffects({"Echo", "Reverb", "Gain"});
    ASSERT_TRUE(Options::init(0));
    Settings& s = current();
    const std::int32_t visible[] = {1, 1, 9, -1, 0};
    const std::int32_t hidden[] = {0, 2, 2};
    s.visibleCount = 5;
    std::copy(std::begin(visible), std::end(visible), s.visibleEffects);
    s.hiddenCount = 3;
    std::copy(std::begin(hidden), std::end(hidden), s.hiddenEffects);
    ASSERT_TRUE(Options::buildPluginLists());
    const PluginNameList& installed = Options::installedList();
    ASSERT_EQ(installed.count, 3);
    EXPECT_STREQ(installed.entries[2].name, "Gain");
    const PluginNameList& display = Options::displayList();
    ASSERT_EQ(display.count, 3);
    EXPECT_STREQ(display.entries[0].name, "Reverb");
    EXPECT_STREQ(display.entries[1].name, "Echo");
    EXPECT_STREQ(display.entries[2].name, "Gain");
    EXPECT_EQ(display.entries[0].flags, 0u);
    EXPECT_EQ(display.entries[2].flags, PLUGIN_LIST_HIDDEN);

    // The counts written are the numbers of names that follow.
    ASSERT_TRUE(Options::save());
    const std::vector<std::uint8_t> bytes = readBytes(file());
    const std::string tail(bytes.end() - 33, bytes.end());
    EXPECT_EQ(tail, std::string("PLHD\x01\0\0\0Gain\0PLVS\x02\0\0\0Reverb\0Echo\0", 33));
}

// A file with a buffer length (BSIZ) of `ms`, which the writer leaves out for 0 or less.
std::vector<std::uint8_t> withBufferLength(Settings s, std::int32_t ms)
{
    s.mixBufferMs = 0;
    std::vector<std::uint8_t> bytes = encodeSettings(s, nullptr);
    const std::uint8_t tag[] = {'B', 'S', 'I', 'Z'};
    bytes.insert(bytes.end(), std::begin(tag), std::end(tag));
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(std::uint8_t(std::uint32_t(ms) >> shift));
    return bytes;
}

TEST_F(OptionsTest, ValuesAreTakenAsStoredAndWrittenBackUnchanged)
{
    // A device unplugged meanwhile, lengths the dialog does not offer: the
    // file keeps them, so the choice is there again when the device is.
    ASSERT_TRUE(createPlayers());
    ASSERT_NE(songPlayer(), nullptr);
    const auto devices = std::int32_t(songPlayer()->devices().size());
    struct Case {
        std::int32_t mixBufferMs, deviceIndex;
    };
    for (const Case c : {Case{120, -1}, Case{50, devices - 1}, Case{49, -2}, Case{301, devices},
                         Case{100000, devices + 40}, Case{250, INT32_MIN}}) {
        Settings s;
        s.mixBufferMs = c.mixBufferMs;
        s.deviceIndex = c.deviceIndex;
        const std::vector<std::uint8_t> stored = encodeSettings(s, nullptr);
        writeBytes(file(), stored);
        ASSERT_TRUE(Options::init(0));
        EXPECT_EQ(current().mixBufferMs, c.mixBufferMs);
        EXPECT_EQ(current().deviceIndex, c.deviceIndex);
        ASSERT_TRUE(Options::save());
        EXPECT_EQ(readBytes(file()), stored) << c.mixBufferMs << " " << c.deviceIndex;
        Options::free();
    }
    deletePlayers();
}

TEST_F(OptionsTest, AnEncoderChoiceThatDoesNotExistIsKeptAndTheEncoderFallsBack)
{
    const std::filesystem::path noLibraries = folder / "empty";
    std::filesystem::create_directories(noLibraries);
    (void)mp3EncodersInit(noLibraries.string().c_str());
    ASSERT_NE(mp3EncoderSystem(), nullptr);
    Settings s;
    s.encoderSystem = 9;
    s.encoderCodec = 3;
    s.encoderBitrate = 999;
    writeBytes(file(), encodeSettings(s, nullptr));
    ASSERT_TRUE(Options::init(0));
    EXPECT_EQ(current().encoderSystem, 9);
    EXPECT_EQ(current().encoderCodec, 3);
    EXPECT_EQ(current().encoderBitrate, 999);
    // Applying it selects an encoder that is there.
    applySettings(0, &current());
    bool anyAvailable = false;
    for (std::int32_t system = 1; system <= mp3EncoderSystemCount(); ++system)
        anyAvailable = anyAvailable || mp3EncoderSystemAvailable(system);
    if (anyAvailable) {
        EXPECT_TRUE(mp3EncoderSystemAvailable(mp3EncoderSystem()->selectedSystem));
    }
    EXPECT_EQ(current().encoderSystem, 9) << "the settings keep the choice";
    ASSERT_TRUE(Options::save());
    Settings read;
    ASSERT_EQ(readSettingsFile(file().string(), read, nullptr), SettingsFileResult::ok);
    EXPECT_EQ(read.encoderSystem, 9);
    EXPECT_EQ(read.encoderCodec, 3);
    EXPECT_EQ(read.encoderBitrate, 999);
    Options::free();
    mp3EncodersShutdown();
}

TEST_F(OptionsTest, ADamagedFileGivesWhatItHoldsAndAFailedSaveIsReported)
{
    installEffects({"Echo", "Reverb"});
    ASSERT_TRUE(Options::init(0));
    const Settings before = current();
    Settings stored;
    stored.mixBufferMs = 250;
    stored.deviceIndex = 2;
    stored.playFollowOn = before.playFollowOn ? 0 : 1;
    stored.fasterNavigationOn = before.fasterNavigationOn ? 0 : 1;
    std::strcpy(stored.skinFileName, "Blue.png");
    // The last value cut short: everything before it is taken.
    std::vector<std::uint8_t> damaged = encodeSettings(stored, nullptr);
    damaged.resize(damaged.size() - 2);
    writeBytes(file(), damaged);
    EXPECT_TRUE(Options::parseFile());
    EXPECT_EQ(Options::lastFileResult(), SettingsFileResult::damaged);
    EXPECT_EQ(current().mixBufferMs, 250);
    EXPECT_EQ(current().deviceIndex, 2);
    EXPECT_STREQ(current().skinFileName, "Blue.png");
    EXPECT_EQ(current().fasterNavigationOn, stored.fasterNavigationOn);
    EXPECT_EQ(current().playFollowOn, before.playFollowOn) << "the cut value keeps what there was";

    std::filesystem::remove_all(folder / "System");
    writeBytes(folder / "System", {1, 2, 3});
    EXPECT_FALSE(Options::save());
    EXPECT_EQ(Options::lastFileResult(), SettingsFileResult::noFolder);
    EXPECT_EQ(readBytes(folder / "System"), (std::vector<std::uint8_t>{1, 2, 3}));
}

// The program started with a file whose values the players cannot use as
// they stand: it plays at lengths they can, the box preview at the song
// player's, and the settings still hold what the file said.
TEST_F(OptionsTest, ValuesThePlayersCannotUseAreMadeSafeWhereTheyAreApplied)
{
    for (const std::int32_t ms : {0, -50, 100000}) {
        Settings s;
        s.deviceIndex = 40;
        writeBytes(file(), withBufferLength(s, ms));
        Application app;
        ASSERT_TRUE(app.init(0, 0, "", ui::SW_SHOWDEFAULT));
        (void)pump();
        EXPECT_EQ(current().mixBufferMs, ms);
        EXPECT_EQ(current().deviceIndex, 40);
        ASSERT_NE(songPlayer(), nullptr);
        const std::uint32_t chunk = songPlayer()->bufferFrames();
        EXPECT_GE(chunk, 64u) << ms;
        EXPECT_LE(chunk, 32768u) << ms;
        if (ms <= 0) {
            EXPECT_EQ(playerBufferMs(), 100) << "the default length";
        }
        EXPECT_EQ(std::uint32_t(pluginSystem().mixBufferFrames()), chunk) << ms << ": the box preview's blocks";
        app.exit();
    }
}

TEST_F(OptionsTest, TheProgramStartsWithTheSettingsOfTheFile)
{
    Settings stored;
    stored.mixBufferMs = 200;
    PluginNameList display;
    ASSERT_TRUE(display.append("Reverb", 0));
    ASSERT_TRUE(display.append("Echo", 0));
    ASSERT_TRUE(display.append("Chorus", PLUGIN_LIST_HIDDEN));
    writeBytes(file(), encodeSettings(stored, &display));

    Application app;
    ASSERT_TRUE(app.init(0, 0, "", ui::SW_SHOWDEFAULT));
    (void)pump();
    EXPECT_EQ(playerBufferMs(), 200);
    // The picker: the file's order first, every other effect after it, the hidden one not at all.
    const std::span<const std::int32_t> visible = pluginSystem().visibleEffects();
    ASSERT_EQ(int(visible.size()), effectCount() - 1);
    EXPECT_EQ(visible[0], indexOfEffect(findEffectByName("Reverb")));
    EXPECT_EQ(visible[1], indexOfEffect(findEffectByName("Echo")));
    const std::int32_t chorus = indexOfEffect(findEffectByName("Chorus"));
    EXPECT_EQ(std::find(visible.begin(), visible.end(), chorus), visible.end());
    EXPECT_EQ(hiddenOf(current()), std::vector<int>{chorus});
    app.exit();
    // Nothing is written at exit.
    EXPECT_EQ(readBytes(file()), encodeSettings(stored, &display));
}

// The defaults after start-up without a settings file, and a broadcast that applies them.
using OptionsBroadcastTest = ShellFixture;

TEST_F(OptionsBroadcastTest, TheDefaultsAfterStartUpAndABroadcastAppliesThem)
{
    Application app;
    ASSERT_TRUE(app.init(0, 0, "", ui::SW_SHOWDEFAULT));
    ASSERT_NE(Options::instance(), nullptr);
    Settings& settings = Options::instance()->current();
    EXPECT_EQ(settings.deviceIndex, -1);
    EXPECT_EQ(settings.mixBufferMs, 100);
    EXPECT_GT(settings.encoderBitrate, 0);
    EXPECT_EQ(settings.fasterNavigationOn, 1);
    EXPECT_EQ(settings.hiddenCount, 0);
    // The second reading, after the plug-ins, made every registered effect visible in order.
    ASSERT_EQ(settings.visibleCount, effectCount());
    EXPECT_GT(settings.visibleCount, 0);
    for (int i = 0; i < settings.visibleCount; ++i)
        EXPECT_EQ(settings.visibleEffects[i], i);
    EXPECT_EQ(playerBufferMs(), 100) << "the start-up broadcast set the players' buffer";

    settings.mixBufferMs = 50;
    trace.clear();
    Options::broadcast();
    EXPECT_EQ(trace.only({"Options::broadcast", "applySettings"}),
              (std::vector<std::string>{"Options::broadcast", "applySettings"}));
    EXPECT_EQ(playerBufferMs(), 50);
    EXPECT_EQ(pluginSystem().mixBufferFrames(), 50 * 441 / 10);
    app.exit();
    EXPECT_EQ(Options::instance(), nullptr) << "freed at exit, nothing written";
    EXPECT_FALSE(std::filesystem::exists(folder / "System" / "Vesko.cfg"));
}

}  // namespace
