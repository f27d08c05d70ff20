// The settings file: the bytes written (a hand-made fixture and files built
// field by field here), round trips, lists read after the set of plug-ins
// changed, files cut at every length, lengths and counts past the end, and
// saves that fail without touching the old file or the current directory.
#include "shell/ShellTestSupport.h"

#include "shell/dialogs/SettingsFile.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds expected file bytes by hand: tags, little-endian 32-bit values, text.
struct Builder {
    // Copies exactly four characters and not the ending zero, so a shorter literal would be read
    // past its end.
    Builder& tag(const char* t)
    {
        bytes.insert(bytes.end(), t, t + 4);
        return *this;
    }
    // The shifts work on the unsigned copy, so negative values have defined bytes on any host: -1
    // gives FF FF FF FF and 128 gives 80 00 00 00.
    Builder& le32(std::int32_t v)
    {
        const auto u = std::uint32_t(v);
        bytes.push_back(std::uint8_t(u & 0xFF));
        bytes.push_back(std::uint8_t((u >> 8) & 0xFF));
        bytes.push_back(std::uint8_t((u >> 16) & 0xFF));
        bytes.push_back(std::uint8_t((u >> 24) & 0xFF));
        return *this;
    }
    // Adds no ending zero, so that a test can leave a name open at the end of the file or put
    // length and letters exactly where it wants them.
    Builder& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Builder& zero()
    {
        bytes.push_back(0);
        return *this;
    }
    // The tags every file holds from "SMFF" to "PFLW".
    Builder& flagsAndCodec(int smff, int gfxm, int system, int codec, int bitrate, int pflw)
    {
        // These four records take 8 + 8 + 16 + 8 = 40 bytes. CODC is the long one: its tag is
        // followed by three values, not one.
        return tag("SMFF").le32(smff).tag("GFXM").le32(gfxm).tag("CODC").le32(system).le32(codec).le32(bitrate)
            .tag("PFLW").le32(pflw);
    }
    // A chain started from a temporary Builder returns a reference to it, so the bytes have to be
    // copied within the same expression, as the callers here do.
    Bytes bytes;
};

// Drops whatever is not a hex digit, so fixtures may be spaced freely. The cast keeps a negative
// char from reaching isxdigit, where it would be undefined.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Takes digits in pairs; a last digit without a partner is ignored, which the size check in
    // the fixture test would show.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(std::uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Bytes as hex, four to a group, so that a difference shows where it is.
std::string toHex(const Bytes& bytes)
{
    // Two digits for each byte, high half first, so 0x4B becomes "4B".
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Stream buffer iterators take the bytes as they are, without skipping white space. A file that
// can't be opened gives an empty result, not an error.
Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The folder has to exist already, since a stream makes none; the
// destructor flushes and closes before the caller goes on.
void writeBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The flags go to each name alike; mixed lists are made by appending to the result. EXPECT is used
// because ASSERT needs a function returning void.
PluginNameList names(std::initializer_list<const char*> list, std::uint32_t flags = 0)
{
    PluginNameList out;
    for (const char* n : list)
        EXPECT_TRUE(out.append(n, flags));
    return out;
}

// Every field, lists up to their counts.
void expectSame(const Settings& a, const Settings& b)
{
    EXPECT_EQ(a.deviceIndex, b.deviceIndex);
    EXPECT_EQ(a.mixBufferMs, b.mixBufferMs);
    EXPECT_EQ(a.encoderSystem, b.encoderSystem);
    EXPECT_EQ(a.encoderCodec, b.encoderCodec);
    EXPECT_EQ(a.encoderBitrate, b.encoderBitrate);
    EXPECT_EQ(a.saveSmallerFilesOn, b.saveSmallerFilesOn);
    EXPECT_EQ(a.playFollowOn, b.playFollowOn);
    EXPECT_EQ(a.fasterNavigationOn, b.fasterNavigationOn);
    EXPECT_STREQ(a.skinFileName, b.skinFileName);
    // The counts must agree before the loops index both lists by the count of one. ASSERT leaves
    // this helper only; the calling test goes on.
    ASSERT_EQ(a.hiddenCount, b.hiddenCount);
    ASSERT_EQ(a.visibleCount, b.visibleCount);
    // Slots past the count may hold leftovers and are not compared.
    for (int i = 0; i < a.hiddenCount; ++i)
        EXPECT_EQ(a.hiddenEffects[i], b.hiddenEffects[i]) << "hidden " << i;
    for (int i = 0; i < a.visibleCount; ++i)
        EXPECT_EQ(a.visibleEffects[i], b.visibleEffects[i]) << "visible " << i;
}

// Two pointers can't convert to int, so the braces choose the constructor that takes a range, not
// a list of two numbers. The count must lie between zero and the array's size.
std::vector<int> visibleOf(const Settings& s) { return {s.visibleEffects, s.visibleEffects + s.visibleCount}; }
std::vector<int> hiddenOf(const Settings& s) { return {s.hiddenEffects, s.hiddenEffects + s.hiddenCount}; }

// Settings unlike the defaults, to see what a read leaves alone.
Settings sentinel()
{
    Settings s;
    s.deviceIndex = 3;
    s.mixBufferMs = 250;
    s.encoderSystem = 2;
    s.encoderCodec = 4;
    s.encoderBitrate = 192;
    s.saveSmallerFilesOn = 0;
    s.playFollowOn = 1;
    s.fasterNavigationOn = 0;
    std::strcpy(s.skinFileName, "/old/Skin.png");
    s.hiddenCount = 1;
    s.hiddenEffects[0] = 5;
    s.visibleCount = 2;
    s.visibleEffects[0] = 1;
    s.visibleEffects[1] = 0;
    return s;
}

// The settings the program starts with on a machine with one encoder, as bytes.
const char* const DEFAULT_FILE_HEX =
    "56434647"                          // VCFG
    "44534944 FFFFFFFF"                 // DSID -1
    "534B4E4D 4B69766F2E706E67 0000"    // SKNM "Kivo.png" 00 00
    "4253495A 64000000"                 // BSIZ 100
    "534D4646 00000000"                 // SMFF 0
    "4746584D 01000000"                 // GFXM 1
    "434F4443 01000000 01000000 80000000"  // CODC 1, 1, 128
    "50464C57 00000000";                // PFLW 0

// The same content as DEFAULT_FILE_HEX, field by field, so the two have to change together. SMFF
// is saveSmallerFilesOn, GFXM is fasterNavigationOn and PFLW is playFollowOn.
Settings defaultFileSettings()
{
    Settings s;
    s.deviceIndex = -1;
    std::strcpy(s.skinFileName, "Kivo.png");
    s.mixBufferMs = 100;
    s.saveSmallerFilesOn = 0;
    s.fasterNavigationOn = 1;
    s.encoderSystem = 1;
    s.encoderCodec = 1;
    s.encoderBitrate = 128;
    s.playFollowOn = 0;
    s.hiddenCount = 0;
    s.visibleCount = 0;
    return s;
}

// The same location is built twice: file() joins it by hand and path() asks the code under test.
// The first test checks that they agree, and the later ones write with one and look with the
// other.
class SettingsFileTest : public ShellFixture {
protected:
    std::filesystem::path file() const { return folder / "System" / "Vesko.cfg"; }
    std::string path() const { return settingsFilePath(folder.string()); }
};

// A closing slash on the folder makes no difference. An empty or relative folder gives an empty
// path, so that nothing is ever looked up from the current directory.
TEST_F(SettingsFileTest, TheFileLivesInTheSystemFolderByAbsolutePath)
{
    EXPECT_EQ(settingsFilePath("/opt/marvane"), "/opt/marvane/System/Vesko.cfg");
    EXPECT_EQ(settingsFilePath("/opt/marvane/"), "/opt/marvane/System/Vesko.cfg");
    EXPECT_EQ(settingsFilePath(""), "");
    EXPECT_EQ(settingsFilePath("relative"), "");
    EXPECT_EQ(path(), file().string());
}

// The size adds up as 4 for the magic, 8 for DSID, 14 for SKNM with its eight letters and two
// zeros, 8 for BSIZ and 40 for the flags and codec: 74.
TEST_F(SettingsFileTest, DefaultSettingsAreTheSeventyFourBytesOfTheFixture)
{
    const Bytes expected = fromHex(DEFAULT_FILE_HEX);
    ASSERT_EQ(expected.size(), 74u);
    // The encoder is checked in memory first, then the file on disk, so a failure tells a wrong
    // encoding from a wrong write.
    EXPECT_EQ(toHex(encodeSettings(defaultFileSettings(), nullptr)), toHex(expected));
    ASSERT_EQ(writeSettingsFile(path(), defaultFileSettings(), nullptr), SettingsFileResult::ok);
    EXPECT_EQ(toHex(readBytes(file())), toHex(expected));

    // Starting from other values shows which fields the read really sets.
    Settings read = sentinel();
    ASSERT_EQ(readSettingsFile(path(), read, nullptr), SettingsFileResult::ok);
    Settings want = defaultFileSettings();
    // Without an installed list the lists stay as they were.
    want.hiddenCount = 1;
    // These are the list values of sentinel(): a null installed list means the names can't be
    // turned into indexes, so the read keeps its hands off both lists.
    want.hiddenEffects[0] = 5;
    want.visibleCount = 2;
    want.visibleEffects[0] = 1;
    want.visibleEffects[1] = 0;
    expectSame(read, want);
}

// The names come from the display list and not from the index lists in Settings: both counts in s
// are zero here, yet PLHD and PLVS are written.
TEST_F(SettingsFileTest, ListsAreCountsAndZeroEndedNamesAndEmptyValuesAreLeftOut)
{
    Settings s = defaultFileSettings();
    s.skinFileName[0] = '\0';   // no "SKNM"
    s.mixBufferMs = 0;          // no "BSIZ"
    s.saveSmallerFilesOn = 7;   // flags are written as 1
    s.playFollowOn = 1;
    s.deviceIndex = 2;
    PluginNameList display = names({"Echo", "Reverb"});
    ASSERT_TRUE(display.append("Gain Pro", PLUGIN_LIST_HIDDEN));
    ASSERT_TRUE(display.append("Phaser", 0));  // visible entries keep their order
    // The one display list is split by its flag into two records. PLHD comes first although "Gain
    // Pro" stands third in the list, and "Phaser" follows "Reverb" as if nothing had stood between
    // them.
    const Bytes expected = Builder{}
                               .tag("VCFG").tag("DSID").le32(2)
                               .flagsAndCodec(1, 1, 1, 1, 128, 1)
                               .tag("PLHD").le32(1).text("Gain Pro").zero()
                               .tag("PLVS").le32(3).text("Echo").zero().text("Reverb").zero().text("Phaser").zero()
                               .bytes;
    ASSERT_EQ(writeSettingsFile(path(), s, &display), SettingsFileResult::ok);
    EXPECT_EQ(toHex(readBytes(file())), toHex(expected));
    // What was left out keeps the value there was.
    Settings read = sentinel();
    ASSERT_EQ(readSettingsFile(path(), read, nullptr), SettingsFileResult::ok);
    EXPECT_STREQ(read.skinFileName, sentinel().skinFileName);
    EXPECT_EQ(read.mixBufferMs, sentinel().mixBufferMs);
    // The 7 set above was stored as 1, so 1 comes back and not the original number.
    EXPECT_EQ(read.saveSmallerFilesOn, 1);
    EXPECT_EQ(read.deviceIndex, 2);

    // Nothing hidden: no "PLHD"; nothing at all: the file ends after "PFLW".
    const PluginNameList visibleOnly = names({"Echo"});
    EXPECT_EQ(toHex(encodeSettings(s, &visibleOnly)),
              toHex(Builder{}.tag("VCFG").tag("DSID").le32(2).flagsAndCodec(1, 1, 1, 1, 128, 1)
                  .tag("PLVS").le32(1).text("Echo").zero().bytes));
    EXPECT_EQ(encodeSettings(s, &display).size(), expected.size());
    const PluginNameList none;
    // For writing, an empty list and a null one are the same. For reading they differ: an empty
    // installed list clears both index lists, a null one leaves them.
    EXPECT_EQ(encodeSettings(s, &none), encodeSettings(s, nullptr));
}

// Indexes go out as names and come back as indexes. Both lists are out of ascending order, so a
// reader or writer that sorted them would fail here.
TEST_F(SettingsFileTest, WrittenSettingsReadBackWhole)
{
    const PluginNameList installed = names({"Echo", "Reverb", "Gain", "Phaser", "Chorus"});
    Settings s = sentinel();
    s.deviceIndex = 1;
    s.mixBufferMs = 150;
    s.encoderSystem = 2;
    s.encoderCodec = 3;
    s.encoderBitrate = 320;
    s.saveSmallerFilesOn = 1;
    s.playFollowOn = 1;
    s.fasterNavigationOn = 0;
    std::strcpy(s.skinFileName, "/home/user/skins/Dark.png");
    s.hiddenCount = 2;
    s.hiddenEffects[0] = 3;
    s.hiddenEffects[1] = 1;
    s.visibleCount = 3;
    s.visibleEffects[0] = 4;
    s.visibleEffects[1] = 0;
    s.visibleEffects[2] = 2;
    PluginNameList display;
    // The display list has to say the same as the index lists in s, because the file gets its
    // names from the display list while expectSame() compares the indexes.
    for (int i = 0; i < s.visibleCount; ++i)
        ASSERT_TRUE(display.append(installed.entries[std::size_t(s.visibleEffects[i])].name, 0));
    for (int i = 0; i < s.hiddenCount; ++i)
        ASSERT_TRUE(display.append(installed.entries[std::size_t(s.hiddenEffects[i])].name, PLUGIN_LIST_HIDDEN));
    ASSERT_EQ(writeSettingsFile(path(), s, &display), SettingsFileResult::ok);

    // A fresh Settings, not a copy of s, so that equal fields must have come from the file.
    Settings read;
    ASSERT_EQ(readSettingsFile(path(), read, &installed), SettingsFileResult::ok);
    expectSame(read, s);
    // Saving again replaces the file with the same bytes.
    const Bytes first = readBytes(file());
    // Writes what was read, not s, so a value lost on the way in would change the bytes.
    ASSERT_EQ(writeSettingsFile(path(), read, &display), SettingsFileResult::ok);
    EXPECT_EQ(readBytes(file()), first);
}

// The file stores names because an index is valid only for one set of installed effects. The lists
// have to survive effects being added, removed or moved.
TEST_F(SettingsFileTest, NamesAreMatchedAgainstTheEffectsNowInstalled)
{
    // Written when Echo, Reverb, Gain and Phaser were installed.
    PluginNameList display = names({"Reverb", "Echo"});
    ASSERT_TRUE(display.append("Phaser", PLUGIN_LIST_HIDDEN));
    ASSERT_TRUE(display.append("Gain", PLUGIN_LIST_HIDDEN));
    ASSERT_EQ(writeSettingsFile(path(), defaultFileSettings(), &display), SettingsFileResult::ok);

    // Now Gain is gone, a new effect came, and the Echo is spelt otherwise.
    const PluginNameList installed = names({"Phaser", "New One", "ECHO", "Reverb"});
    Settings read = sentinel();
    ASSERT_EQ(readSettingsFile(path(), read, &installed), SettingsFileResult::ok);
    // "Reverb" is now at 3 and "Echo" matches "ECHO" at 2 without regard to case, in file order.
    // Of the hidden names "Phaser" is now at 0, and "Gain" is dropped without making the file
    // damaged.
    EXPECT_EQ(visibleOf(read), (std::vector<int>{3, 2}));
    EXPECT_EQ(hiddenOf(read), (std::vector<int>{0}));

    // With nothing installed yet no name matches and both lists are empty.
    const PluginNameList empty;
    // The lists still hold the entries of the read before, so zero counts show that they were
    // cleared.
    ASSERT_EQ(readSettingsFile(path(), read, &empty), SettingsFileResult::ok);
    EXPECT_EQ(read.visibleCount, 0);
    EXPECT_EQ(read.hiddenCount, 0);
}

TEST_F(SettingsFileTest, EachEffectIsListedOnceAndListsNeverOverflow)
{
    const Builder head = Builder{}.tag("VCFG").tag("DSID").le32(-1).flagsAndCodec(0, 1, 1, 1, 128, 0);
    // Each call copies head and appends to the copy, so the files don't build on one another. PLHD
    // goes in before PLVS, as the encoder writes them.
    const auto withVisible = [&](const std::vector<std::string>& list, const std::vector<std::string>& hidden) {
        Builder b = head;
        if (!hidden.empty()) {
            b.tag("PLHD").le32(std::int32_t(hidden.size()));
            for (const std::string& n : hidden)
                b.text(n).zero();
        }
        b.tag("PLVS").le32(std::int32_t(list.size()));
        for (const std::string& n : list)
            b.text(n).zero();
        return b.bytes;
    };
    // Two entries that differ only in case, to tell an exact match from a loose one.
    const PluginNameList installed = names({"Echo", "ECHO", "Reverb"});
    Settings read;
    // 200 copies of one name give one entry.
    ASSERT_EQ(decodeSettings(withVisible(std::vector<std::string>(200, "Reverb"), {}), read, &installed),
              SettingsFileResult::ok);
    // Without the check for repeats the list would take 200 entries, more than the 128 the
    // settings have room for.
    EXPECT_EQ(visibleOf(read), (std::vector<int>{2}));
    // An exact spelling wins over one that differs in case; repeats are skipped.
    ASSERT_EQ(decodeSettings(withVisible({"ECHO", "echo", "Echo", "reverb"}, {}), read, &installed),
              SettingsFileResult::ok);
    // "ECHO" is exactly entry 1. "echo" and "Echo" add only entry 0 between them, and "reverb"
    // matches entry 2 by ignoring case.
    EXPECT_EQ(visibleOf(read), (std::vector<int>{1, 0, 2}));
    // An effect hidden earlier in the file is not also visible.
    ASSERT_EQ(decodeSettings(withVisible({"Echo", "Reverb"}, {"reverb"}), read, &installed),
              SettingsFileResult::ok);
    // The hidden list claims "Reverb" first, so the same name in PLVS is skipped and only "Echo"
    // is left there.
    EXPECT_EQ(hiddenOf(read), (std::vector<int>{2}));
    EXPECT_EQ(visibleOf(read), (std::vector<int>{0}));

    // 300 names over 150 installed effects: at most 128 kept, in file order.
    PluginNameList many;
    std::vector<std::string> list;
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(many.append(("Fx" + std::to_string(i)).c_str(), 0));
    // The name list itself is full at 128 entries and refuses another without changing its result
    // for those it has.
    EXPECT_FALSE(many.append("one too many", 0));
    // 7 and 150 share no factor, so 300 steps run through the numbers 0 to 149 twice. Fx128 to
    // Fx149 are not installed and match nothing, and the second round is all repeats.
    for (int i = 0; i < 300; ++i)
        list.push_back("Fx" + std::to_string((i * 7) % 150));
    ASSERT_EQ(decodeSettings(withVisible(list, {}), read, &many), SettingsFileResult::ok);
    EXPECT_LE(read.visibleCount, SETTINGS_EFFECT_LIST);
    // A set drops repeats, so equal sizes mean that no index was stored twice.
    std::set<int> seen(read.visibleEffects, read.visibleEffects + read.visibleCount);
    EXPECT_EQ(seen.size(), std::size_t(read.visibleCount));
    // The first two names are Fx0 and Fx7. Entry 7 in second place shows that file order is kept
    // and not the order of installation.
    EXPECT_EQ(read.visibleEffects[0], 0);
    EXPECT_EQ(read.visibleEffects[1], 7);
    // Names longer than an effect's name field match nothing.
    ASSERT_EQ(decodeSettings(withVisible({std::string(40, 'E'), "Echo"}, {}), read, &installed),
              SettingsFileResult::ok);
    EXPECT_EQ(visibleOf(read), (std::vector<int>{0}));
}

// The skin name stands ahead of most records. A plain search for CODC would stop inside
// "MyCODC.png" and take the four letters ".png" for the encoder system, so the reader has to step
// over the name as a whole.
TEST_F(SettingsFileTest, TagLettersInsideTheSkinNameDoNotShadowTheTags)
{
    for (const char* skin : {"MyCODC.png", "/skins/BSIZ PFLW SMFF GFXM.png", "PLHDPLVS.png", "DSIDSKNM.png"}) {
        Settings s = sentinel();
        std::strcpy(s.skinFileName, skin);
        const PluginNameList installed = names({"Echo", "Reverb"});
        // Built to agree with the indexes set below: "Reverb" is visible entry 1 and "Echo" is
        // hidden entry 0.
        PluginNameList display = names({"Reverb"});
        ASSERT_TRUE(display.append("Echo", PLUGIN_LIST_HIDDEN));
        s.visibleCount = 1;
        s.visibleEffects[0] = 1;
        s.hiddenCount = 1;
        s.hiddenEffects[0] = 0;
        Settings read;
        ASSERT_EQ(decodeSettings(encodeSettings(s, &display), read, &installed), SettingsFileResult::ok) << skin;
        expectSame(read, s);
    }
}

// The copy uses the host's byte order, so the bytes match the tag on a little-endian machine:
// "PLVS" gives 0x53564C50, which le32 order writes as 50 4C 56 53 again.
std::int32_t spelling(const char* tag)
{
    std::int32_t v = 0;
    std::memcpy(&v, tag, 4);  // the value whose little-endian bytes are the tag
    return v;
}

TEST_F(SettingsFileTest, ValuesThatSpellTagsAndTagsInAnyOrderReadRight)
{
    // The bytes after DSID now read "PLVS", and the codec values read as three more tags. With no
    // skin name there is no real SKNM record, so a reader that looked for tags inside values would
    // take a skin name from the bitrate.
    Settings s = sentinel();
    s.skinFileName[0] = '\0';
    s.deviceIndex = spelling("PLVS");
    s.encoderSystem = spelling("CODC");
    s.encoderCodec = spelling("PFLW");
    s.encoderBitrate = spelling("SKNM");
    const PluginNameList installed = names({"Echo"});
    const PluginNameList display = names({"Echo"});
    s.hiddenCount = 0;
    s.visibleCount = 1;
    s.visibleEffects[0] = 0;
    Settings read;
    ASSERT_EQ(decodeSettings(encodeSettings(s, &display), read, &installed), SettingsFileResult::ok);
    expectSame(read, s);

    // Another writer's order, bytes of no tag between records, a tag twice (the first counts).
    const Bytes foreign = Builder{}
                              .tag("VCFG").text("junk!").tag("PFLW").le32(1).tag("XTRA").le32(7)
                              .tag("CODC").le32(2).le32(3).le32(4).tag("GFXM").le32(0).tag("SMFF").le32(9)
                              .tag("DSID").le32(5).tag("PLVS").le32(1).text("echo").zero().tag("BSIZ").le32(150)
                              .tag("SKNM").text("a.png").zero().tag("DSID").le32(6).tag("SKNM").text("b.png").zero()
                              .bytes;
    // Five letters of junk put the records at odd offsets, PFLW at 9, so a reader can't count on
    // steps of four. The skin name has one zero here, where the encoder writes two.
    read = sentinel();
    // Unknown bytes, a strange order and repeated tags don't count as damage, as long as the
    // needed records are there.
    ASSERT_EQ(decodeSettings(foreign, read, &installed), SettingsFileResult::ok);
    EXPECT_EQ(read.deviceIndex, 5);
    EXPECT_EQ(read.mixBufferMs, 150);
    EXPECT_EQ(read.encoderSystem, 2);
    EXPECT_EQ(read.encoderCodec, 3);
    EXPECT_EQ(read.encoderBitrate, 4);
    // The file says 9; any such flag is read as 1.
    EXPECT_EQ(read.saveSmallerFilesOn, 1);
    EXPECT_EQ(read.fasterNavigationOn, 0);
    EXPECT_EQ(read.playFollowOn, 1);
    EXPECT_STREQ(read.skinFileName, "a.png");
    EXPECT_EQ(visibleOf(read), (std::vector<int>{0}));
    // sentinel() had one hidden effect. The file has no PLHD, and with an installed list given
    // that means an empty list, not the old one.
    EXPECT_EQ(read.hiddenCount, 0);
}

// The file cut at every length keeps every value whose record lies before
// the cut; the rest keep what there was. A name the cut ends early is taken
// as far as it goes (the reader ends it where the file ends).
TEST_F(SettingsFileTest, AFileCutAtAnyLengthKeepsWhatLiesBeforeTheCut)
{
    // The offsets used below follow from this layout: DSID ends at 12, the skin name starts at 16,
    // BSIZ ends at 34, SMFF at 42, GFXM at 50, CODC at 66 and PFLW at 74. PLHD ends at 92 and PLVS
    // at 114.
    Builder b;
    b.tag("VCFG").tag("DSID").le32(1).tag("SKNM");
    const std::size_t skinAt = b.bytes.size();
    b.text("Blue.png").zero().zero().tag("BSIZ").le32(200).flagsAndCodec(1, 0, 2, 1, 64, 1);
    const std::size_t afterFlags = b.bytes.size();
    b.tag("PLHD").le32(2).text("Gain").zero().text("Echo").zero();
    const std::size_t afterHidden = b.bytes.size();
    b.tag("PLVS").le32(2).text("Reverb").zero().text("Phaser").zero();
    const Bytes whole = b.bytes;
    const PluginNameList installed = names({"Echo", "Reverb", "Gain", "Phaser"});

    // The uncut file is checked here, since the loop stops one byte short of it.
    Settings full = sentinel();
    ASSERT_EQ(decodeSettings(whole, full, &installed), SettingsFileResult::ok);
    EXPECT_EQ(hiddenOf(full), (std::vector<int>{2, 0}));
    EXPECT_EQ(visibleOf(full), (std::vector<int>{1, 3}));

    for (std::size_t length = 0; length < whole.size(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        writeBytes(file(), cut);
        Settings read = sentinel();
        const SettingsFileResult result = readSettingsFile(path(), read, &installed);
        // Below eight bytes nothing is taken, even when the four letters of the magic are all
        // there.
        if (length < 8) {
            EXPECT_EQ(result, SettingsFileResult::tooShort) << length;
            expectSame(read, sentinel());
            continue;
        }
        // Cut between records (or inside a list's tag, which then reads as no list): a whole file.
        const bool wholeFile = (length >= afterFlags && length < afterFlags + 4) ||
                               (length >= afterHidden && length < afterHidden + 4);
        // Lengths 74 to 77 and 92 to 95 are whole files. At 78 the tag PLHD is complete but its
        // count is missing, which is damage, and so is length 113, where just the last zero is
        // gone.
        EXPECT_EQ(result, wholeFile ? SettingsFileResult::ok : SettingsFileResult::damaged) << length;
        // The value whose record ends at `end` is read, else the old one stays.
        const auto kept = [length](std::size_t end, std::int32_t value, std::int32_t old) {
            // For the device, whose record ends at 12, a cut at 11 keeps the old 3 and a cut at 12
            // gives 1.
            return length >= end ? value : old;
        };
        const Settings old = sentinel();
        EXPECT_EQ(read.deviceIndex, kept(12, 1, old.deviceIndex)) << length;
        const std::string name = "Blue.png";
        // At length 16 the tag is there but no letter, so the old name stays. At 20 the name is
        // "Blue", and from 24 on it is complete.
        const std::size_t nameLength = length <= skinAt ? 0 : std::min(name.size(), length - skinAt);
        EXPECT_EQ(std::string(read.skinFileName), nameLength > 0 ? name.substr(0, nameLength) : old.skinFileName)
            << length;
        EXPECT_EQ(read.mixBufferMs, kept(34, 200, old.mixBufferMs)) << length;
        EXPECT_EQ(read.saveSmallerFilesOn, kept(42, 1, old.saveSmallerFilesOn)) << length;
        EXPECT_EQ(read.fasterNavigationOn, kept(50, 0, old.fasterNavigationOn)) << length;
        // The three codec values are taken one by one: a cut at 60 gives the new system, while
        // codec and bitrate stay old.
        EXPECT_EQ(read.encoderSystem, kept(58, 2, old.encoderSystem)) << length;
        EXPECT_EQ(read.encoderCodec, kept(62, 1, old.encoderCodec)) << length;
        EXPECT_EQ(read.encoderBitrate, kept(66, 64, old.encoderBitrate)) << length;
        EXPECT_EQ(read.playFollowOn, kept(afterFlags, 1, old.playFollowOn)) << length;
        // A list name is taken once all its letters are there, its zero or not.
        std::vector<int> hidden;
        // Tag and count take 8 bytes and "Gain" 4, so its letters are complete at 12. One zero and
        // the 4 letters of "Echo" make 17. A part of a name, such as "Ga", matches nothing.
        if (length >= afterFlags + 12)
            hidden.push_back(2);
        if (length >= afterFlags + 17)
            hidden.push_back(0);
        std::vector<int> visible;
        // 8 bytes for tag and count and 6 for "Reverb" make 14; a zero and the 6 letters of
        // "Phaser" make 21.
        if (length >= afterHidden + 14)
            visible.push_back(1);
        if (length >= afterHidden + 21)
            visible.push_back(3);
        // Before the list records the expected lists are empty and not those of sentinel(),
        // because an installed list was passed.
        EXPECT_EQ(hiddenOf(read), hidden) << length;
        EXPECT_EQ(visibleOf(read), visible) << length;
    }
}

// One row of the table below. The function changes a copy of sentinel() into what the read should
// leave, so a row names just the fields its file affects.
struct BadFile {
    const char* what;
    Bytes bytes;
    SettingsFileResult result;
    // The settings the file leaves, starting from sentinel().
    std::function<void(Settings&)> expected;
};

// Damage is reported but doesn't throw away the good values. Only a file that is too short or has
// another magic leaves the settings as they were.
TEST_F(SettingsFileTest, ADamagedFileGivesEveryValueThatLiesWhollyInside)
{
    // Makes a new Builder each time, so a case can append its own broken record. With the magic
    // and DSID it is 52 bytes.
    const auto head = [] { return Builder{}.tag("VCFG").tag("DSID").le32(0).flagsAndCodec(0, 1, 1, 1, 128, 0); };
    // What head() holds, over the sentinel.
    const auto headValues = [](Settings& s) {
        // The buffer length and skin name are missing from this list because head() doesn't write
        // them. The list counts are zero because the reads below pass an installed list.
        s.deviceIndex = 0;
        s.saveSmallerFilesOn = 0;
        s.fasterNavigationOn = 1;
        s.encoderSystem = 1;
        s.encoderCodec = 1;
        s.encoderBitrate = 128;
        s.playFollowOn = 0;
        s.hiddenCount = 0;
        s.visibleCount = 0;
    };
    // Sets the counts and the slots below them; expectSame() doesn't look at the rest.
    const auto lists = [](Settings& s, std::vector<int> hidden, std::vector<int> visible) {
        s.hiddenCount = std::int32_t(hidden.size());
        std::copy(hidden.begin(), hidden.end(), s.hiddenEffects);
        s.visibleCount = std::int32_t(visible.size());
        std::copy(visible.begin(), visible.end(), s.visibleEffects);
    };
    // A byte lost from the device value: its record swallows the first letter of the skin name's tag.
    const Bytes lostByte = Builder{}.tag("VCFG").tag("DSID").text(std::string("\x02\x00\x00", 3))
                               .tag("SKNM").text("Dark.png").zero().zero().tag("BSIZ").le32(150)
                               .flagsAndCodec(1, 0, 2, 3, 192, 1).bytes;
    // The functions refer to the lambdas above by reference, so the table must stay inside this
    // test.
    const std::vector<BadFile> cases = {
        {"seven bytes", Builder{}.tag("VCFG").text("DSI").bytes, SettingsFileResult::tooShort, [](Settings&) {}},
        {"another magic", Builder{}.tag("RIFF").tag("DSID").le32(0).flagsAndCodec(0, 1, 1, 1, 128, 0).bytes,
         SettingsFileResult::foreignMagic, [](Settings&) {}},
        {"no device tag", Builder{}.tag("VCFG").flagsAndCodec(0, 1, 1, 1, 128, 0).bytes, SettingsFileResult::damaged,
         [&](Settings& s) {
             headValues(s);
             // headValues() set the device to 0, but this file has no DSID, so the old index has
             // to be put back.
             s.deviceIndex = sentinel().deviceIndex;
         }},
        {"codec values cut",
         Builder{}.tag("VCFG").tag("DSID").le32(0).tag("SMFF").le32(0).tag("GFXM").le32(1).tag("PFLW").le32(0)
             .tag("CODC").le32(1).le32(1).bytes,
         SettingsFileResult::damaged,
         [&](Settings& s) {
             headValues(s);
             // CODC is placed last so that the file ends inside it: system and codec are there,
             // the bitrate is not.
             s.encoderBitrate = sentinel().encoderBitrate;
         }},
        {"buffer length cut", head().tag("BSIZ").text("\x64").bytes, SettingsFileResult::damaged, headValues},
        {"skin name without end", head().tag("SKNM").text("Kivo.png").bytes, SettingsFileResult::damaged,
         [&](Settings& s) {
             headValues(s);
             // The name runs to the end of the file and is kept; the missing zero still counts as
             // damage.
             std::strcpy(s.skinFileName, "Kivo.png");
         }},
        {"more names than the file holds", head().tag("PLVS").le32(3).text("Echo").zero().text("Gain").zero().bytes,
         SettingsFileResult::damaged,
         [&](Settings& s) {
             headValues(s);
             // The count promises three names and the file ends after two. Both are kept.
             lists(s, {}, {0, 1});
         }},
        {"a huge count", head().tag("PLVS").le32(0x7FFFFFFF).text("Echo").zero().bytes, SettingsFileResult::damaged,
         [&](Settings& s) {
             headValues(s);
             // The end of the file has to stop the reader, not the count, and no memory may be set
             // aside on the word of the count.
             lists(s, {}, {0});
         }},
        {"a negative count", head().tag("PLHD").le32(-1).text("Echo").zero().bytes, SettingsFileResult::damaged,
         headValues},
        {"last name without end", head().tag("PLVS").le32(2).text("Echo").zero().text("Gain").bytes,
         SettingsFileResult::damaged,
         [&](Settings& s) {
             headValues(s);
             // "Gain" has all its letters but no zero, so it is listed and the file is still
             // damaged.
             lists(s, {}, {0, 1});
         }},
        {"count cut", head().tag("PLHD").le32(1).text("Echo").zero().tag("PLVS").text("\x01").bytes,
         SettingsFileResult::damaged,
         [&](Settings& s) {
             headValues(s);
             // The count of PLVS has one byte of its four. That empties the visible list but
             // leaves the hidden list read before it.
             lists(s, {0}, {});
         }},
        {"a byte lost inside a value", lostByte, SettingsFileResult::damaged,
         [](Settings& s) {
             // The letter S is 0x53 and lands in the top byte of the value. The skin name is
             // expected all the same, so a tag is still found where a damaged value has run into
             // its first letter.
             s.deviceIndex = 0x53000002;  // the three bytes and the tag's first letter
             std::strcpy(s.skinFileName, "Dark.png");
             s.mixBufferMs = 150;
             s.saveSmallerFilesOn = 1;
             s.fasterNavigationOn = 0;
             s.encoderSystem = 2;
             s.encoderCodec = 3;
             s.encoderBitrate = 192;
             s.playFollowOn = 1;
             s.hiddenCount = 0;
             s.visibleCount = 0;
         }},
        {"a tag's letters inside the skin name are no tag",
         Builder{}.tag("VCFG").tag("SKNM").text("x/DSID").le32(7).text(".png").zero().zero()
             .flagsAndCodec(0, 1, 1, 1, 128, 0).bytes,
         SettingsFileResult::damaged,
         [&](Settings& s) {
             headValues(s);
             s.deviceIndex = sentinel().deviceIndex;
             // The value 7 is written as 07 00 00 00, so the name ends at the first zero after the
             // 07 byte. The letters DSID belong to the name, and with no other such tag the device
             // keeps its old index.
             std::strcpy(s.skinFileName, "x/DSID\x07");
         }},
    };
    const PluginNameList installed = names({"Echo", "Gain"});
    // Each case runs twice, from memory and from disk, and must give the same result and settings
    // both ways.
    for (const BadFile& bad : cases) {
        Settings want = sentinel();
        bad.expected(want);
        Settings read = sentinel();
        EXPECT_EQ(decodeSettings(bad.bytes, read, &installed), bad.result) << bad.what;
        expectSame(read, want);
        writeBytes(file(), bad.bytes);
        // Reset, so that the values decoded from memory can't pass for those read from the file.
        read = sentinel();
        EXPECT_EQ(readSettingsFile(path(), read, &installed), bad.result) << bad.what;
        expectSame(read, want);
    }
}

TEST_F(SettingsFileTest, MissingHugeAndOddFilesLeaveTheSettings)
{
    Settings read = sentinel();
    // An absent file, an empty path and an absent folder all count as missing, the normal state
    // before the first save.
    EXPECT_EQ(readSettingsFile(path(), read, nullptr), SettingsFileResult::missing);
    EXPECT_EQ(readSettingsFile("", read, nullptr), SettingsFileResult::missing);
    EXPECT_EQ(readSettingsFile((folder / "Nowhere" / "Vesko.cfg").string(), read, nullptr),
              SettingsFileResult::missing);
    // A valid start followed by more than a mebibyte is refused unread.
    Bytes huge = encodeSettings(defaultFileSettings(), nullptr);
    // One byte over the limit. The start would decode well, so the refusal is due to the size
    // alone.
    huge.resize(std::size_t(SETTINGS_FILE_LIMIT) + 1, 'x');
    writeBytes(file(), huge);
    EXPECT_EQ(readSettingsFile(path(), read, nullptr), SettingsFileResult::tooLarge);
    // A file of exactly the limit is still read. The x filler spells no tag and is passed over.
    huge.resize(std::size_t(SETTINGS_FILE_LIMIT));
    writeBytes(file(), huge);
    EXPECT_EQ(readSettingsFile(path(), read, nullptr), SettingsFileResult::ok);
    read = sentinel();
    // The file has to go first, since a directory can't be made over it. A directory of that name
    // exists but can't be read as a file, so the result is unreadable and not missing.
    std::filesystem::remove(file());
    std::filesystem::create_directory(file());
    EXPECT_EQ(readSettingsFile(path(), read, nullptr), SettingsFileResult::unreadable);
    expectSame(read, sentinel());
}

TEST_F(SettingsFileTest, SavingMakesTheSystemFolder)
{
    std::filesystem::remove_all(folder / "System");
    // umask() can be read only by setting it, so the second call puts the old mask back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(writeSettingsFile(path(), defaultFileSettings(), nullptr), SettingsFileResult::ok);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "System").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The process mask applies to the new folder: 022 leaves 0755, and 077 leaves 0700.
    EXPECT_EQ(info.st_mode & 0777, 0755u & ~mask);
    EXPECT_EQ(toHex(readBytes(file())), toHex(fromHex(DEFAULT_FILE_HEX)));
}

// Nothing but the settings file is left in the folder.
std::vector<std::string> folderEntries(const std::filesystem::path& dir)
{
    // Sorted because a directory is listed in no fixed order. Names with a leading dot are listed
    // too, so a temporary file left by a save would show.
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(SettingsFileTest, AFailedSaveLeavesTheOldFile)
{
    // The later checks compare with these bytes. The new settings differ from them, so a partial
    // or finished save would be noticed.
    ASSERT_EQ(writeSettingsFile(path(), defaultFileSettings(), nullptr), SettingsFileResult::ok);
    const Bytes old = readBytes(file());
    Settings changed = sentinel();

    // A full disk: files may grow to 16 bytes only.
    {
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the code under test can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = saved;
        // Only the soft limit is lowered. The hard one stays, so a process without special rights
        // may raise the limit again.
        tiny.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        const SettingsFileResult result = writeSettingsFile(path(), changed, nullptr);
        // The limit is lifted before the result is checked, so that a failure report written to a
        // file isn't cut short by it.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, SettingsFileResult::writeFailed);
    }
    EXPECT_EQ(readBytes(file()), old);
    EXPECT_EQ(folderEntries(folder / "System"), (std::vector<std::string>{"Vesko.cfg"}));

    // A read-only folder (root writes there anyway).
    if (::geteuid() != 0) {
        // Read and search rights let the old file be found, but no new entry can be made in the
        // folder.
        std::filesystem::permissions(folder / "System", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
        EXPECT_EQ(writeSettingsFile(path(), changed, nullptr), SettingsFileResult::writeFailed);
        // Rights are given back before the check, so that the folder can be cleaned up even if it
        // fails.
        std::filesystem::permissions(folder / "System", std::filesystem::perms::owner_all);
        EXPECT_EQ(readBytes(file()), old);
    }

    // A folder where the file should be: the rename fails, nothing is left behind.
    const std::filesystem::path other = folder / "Other";
    std::filesystem::create_directories(other / "Vesko.cfg");
    EXPECT_EQ(writeSettingsFile((other / "Vesko.cfg").string(), changed, nullptr), SettingsFileResult::writeFailed);
    // What is listed here is the directory itself. A temporary file that was written before the
    // rename failed would stand beside it.
    EXPECT_EQ(folderEntries(other), (std::vector<std::string>{"Vesko.cfg"}));

    // "System" is a plain file: no folder can be made.
    std::filesystem::remove_all(other);
    writeBytes(other, old);
    EXPECT_EQ(writeSettingsFile((other / "Vesko.cfg").string(), changed, nullptr), SettingsFileResult::noFolder);
    // The plain file in the folder's place must not be replaced to make room.
    EXPECT_EQ(readBytes(other), old);
    // A bare name has no folder part. It is refused and not taken as a file in the current
    // directory.
    EXPECT_EQ(writeSettingsFile("Vesko.cfg", changed, nullptr), SettingsFileResult::noFolder);
    EXPECT_EQ(readBytes(file()), old);
}

// A save keeps the mode, owner and group of the file it replaces (any owner
// when the test runs as root).
TEST_F(SettingsFileTest, ASaveKeepsTheModeAndOwnerOfTheOldFile)
{
    ASSERT_EQ(writeSettingsFile(path(), defaultFileSettings(), nullptr), SettingsFileResult::ok);
    // Root may give a file to ids that need not exist, which shows that the save copies them.
    // Another user can only name its own ids, so the chown succeeds but proves less.
    const uid_t owner = ::geteuid() == 0 ? 1234 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 5678 : ::getegid();
    ASSERT_EQ(::chown(file().c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    // Settings other than the first, so that the last checks can tell a finished save from a file
    // left alone.
    ASSERT_EQ(writeSettingsFile(path(), sentinel(), nullptr), SettingsFileResult::ok);
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // The wider mask also covers the set-id and sticky bits, which must not appear.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_NE(readBytes(file()), fromHex(DEFAULT_FILE_HEX));
    EXPECT_EQ(folderEntries(folder / "System"), (std::vector<std::string>{"Vesko.cfg"}));
}

TEST_F(SettingsFileTest, NothingUsesOrChangesTheCurrentDirectory)
{
    const std::filesystem::path elsewhere = folder / "elsewhere";
    // The folder "System" exists here too, so a write by relative path would succeed and be seen
    // in the last check.
    std::filesystem::create_directories(elsewhere / "System");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);
    ASSERT_EQ(writeSettingsFile(path(), defaultFileSettings(), nullptr), SettingsFileResult::ok);
    Settings read;
    const SettingsFileResult result = readSettingsFile(path(), read, nullptr);
    const std::filesystem::path during = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is put back before the checks and
    // the tests that follow.
    std::filesystem::current_path(before);
    EXPECT_EQ(result, SettingsFileResult::ok);
    EXPECT_EQ(during, elsewhere);
    EXPECT_TRUE(std::filesystem::exists(file()));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere / "System"));
}

TEST_F(SettingsFileTest, EveryResultHasAText)
{
    // Equal texts fall together in the set, so nine entries mean nine different texts. A new
    // result has to be added to the list and the count.
    std::set<std::string> texts;
    for (SettingsFileResult r :
         {SettingsFileResult::ok, SettingsFileResult::missing, SettingsFileResult::unreadable,
          SettingsFileResult::tooShort, SettingsFileResult::tooLarge, SettingsFileResult::foreignMagic,
          SettingsFileResult::damaged, SettingsFileResult::noFolder, SettingsFileResult::writeFailed})
        texts.insert(settingsFileResultText(r));
    EXPECT_EQ(texts.size(), 9u);
}

}  // namespace
