// Damaged song files opened in the running program through its keys and
// dialogs, with the real Song Editor, song jobs and song file thread:
// - a song whose box data is damaged stays loaded with what was read, the
//   status line names the damage instead of "Loaded successfully", and
//   Ctrl+S asks for a name, so the damaged file stays as it is unless the
//   user picks it;
// - so does a large song whose packed box data gives an unpacked length
//   beyond what can be unpacked (damage, not a memory failure), and a song
//   that names an effect this program does not have (its instances and
//   automation are not read), and a song whose stored instance holds values
//   or envelopes its effect has no control for (a later version of the
//   effect); one that holds fewer keeps the defaults and loads whole;
// - a file cut inside its sample chunk is refused and leaves no
//   "Loading.." on the status line;
// - a song whose sample is stored as raw frames that begin with the bytes
//   "RIFF" is no damaged file: it opens again with those frames.
#include "StudioFixture.h"

#include "core/BlockPacker.h"
#include "core/ChunkReader.h"
#include "core/ChunkWriter.h"
#include "core/SongFileFormat.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/EffectInstance.h"
#include "platform/window/FileDialog.h"
#include "resources/StringTable.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/DrawingHelpers.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <functional>
#include <vector>

namespace {

using namespace effects_e2e;


// Answers the open dialog with `open` and the save dialog with the names of
// `saves` in turn (with the filter of their type; none left: Cancel).
class Dialogs final : public ui::FileDialogResponder {
public:
    std::string open;
    std::vector<std::string> saves;
    int saveRequests = 0;
    int answer(ui::FileDialogRequest& request) override
    {
        if (!request.save) {
            request.name = open;
            return open.empty() ? 0 : 1;
        }
        ++saveRequests;
        if (saves.empty())
            return 0;
        const std::string name = saves.front();
        saves.erase(saves.begin());
        return answerSaveWith(request, name);
    }
};

class DamagedSong : public StudioFixture {
protected:
    void SetUp() override
    {
        StudioFixture::SetUp();
        ui::setFileDialogResponder(&dialogs);
    }
    void TearDown() override
    {
        ui::setFileDialogResponder(nullptr);
        StudioFixture::TearDown();
    }
    void waitForJobs()
    {
        idle(100);
        ASSERT_TRUE(serve([] { return isSongFileThreadIdle(); }, 30000));
        idle(100);
    }
    // A song of one box saved as `name` in the program folder through Save
    // (which asks for a name the first time).
    void saveSongOfOneBox(const std::string& path)
    {
        Sample* tone = makeSound("tone.wav", "1 sine 330 gain -6");
        ASSERT_NE(tone, nullptr);
        {
            CriticalSectionLock guard(skinUi()->lock);
            ui::Point middle;
            ASSERT_NE(placeBox(*current(), 1, tone, &middle), nullptr);
        }
        dialogs.saves = {path};
        tap('S', true);
        waitForJobs();
        ASSERT_TRUE(std::filesystem::exists(path));
    }
    void openWithKeys(const std::string& path)
    {
        dialogs.open = path;
        tap('O', true);
        waitForJobs();
    }
    static void writeWhole(const std::string& path, const std::vector<std::uint8_t>& image)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(image.data()),
                                                                      std::streamsize(image.size()));
    }
    // Where the "BOXD" chunk of a song file image begins.
    static std::size_t boxDataAt(const std::vector<std::uint8_t>& image)
    {
        const std::string tag = "BOXD";
        return std::size_t(std::search(image.begin(), image.end(), tag.begin(), tag.end()) - image.begin());
    }
    static std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
    {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
               std::uint32_t(b[at + 3]) << 24;
    }
    static void putLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
    // Save asks for a name first, as for a song never saved; the file that
    // holds more than the song stays as it is.
    void expectSaveAsksForANameAndLeaves(const std::string& path, const std::vector<std::uint8_t>& image,
                                         const std::string& elsewhere)
    {
        const int asked = dialogs.saveRequests;
        dialogs.saves = {elsewhere};
        tap('S', true);
        waitForJobs();
        EXPECT_EQ(dialogs.saveRequests, asked + 1) << "the save dialog asked for a name";
        EXPECT_FALSE(shown("Marvane Request: Overwrite existing file?"));
        EXPECT_EQ(readWhole(path), image) << "the file is as it was";
        ASSERT_TRUE(std::filesystem::exists(elsewhere));
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_TRUE(current()->hasFileName);
        EXPECT_EQ(current()->folder + current()->title, elsewhere);
    }

    // Rewrites the instance records of the song file at `path` (unpacked,
    // edited, written and packed again by the program's own format code).
    static void editInstances(const std::string& path, const std::function<void(std::vector<EffectEntry>&)>& edit)
    {
        std::vector<std::uint8_t> image = readWhole(path);
        const std::size_t boxd = boxDataAt(image);
        ASSERT_LT(boxd + 12, image.size());
        const std::size_t packedAt = boxd + 12;
        std::vector<std::uint8_t> data(le32(image, boxd + 8));
        ASSERT_EQ(lzwDecompress({image.data() + packedAt, le32(image, boxd + 4) - 4u}, data).bytes, data.size());
        const std::size_t envsAt = 8 + le32(data, 4);
        MemoryByteSource source(std::span<const std::uint8_t>(data).subspan(envsAt));
        ChunkReader file(source);
        ChunkReader content;
        ASSERT_TRUE(file.chunk(ENVELOPE_CHUNK_TAG, content));
        EffectNameTable table;
        ASSERT_TRUE(readEnvelopeHeader(content, table));
        std::vector<EffectEntry> entries(table.ownerCount);
        for (EffectEntry& entry : entries)
            ASSERT_TRUE(readEffectEntry(content, std::uint32_t(table.names.size()), entry));
        edit(entries);
        data.resize(envsAt);
        data.resize(envsAt + envelopeChunkSize(table, entries));
        ChunkWriter writer(std::span<std::uint8_t>(data).subspan(envsAt));
        writeEnvelopeChunk(writer, table, entries);
        ASSERT_TRUE(writer.ok());
        std::vector<std::uint8_t> repacked(lzwMaxPackedSize(data.size()));
        const LzwResult packed = lzwCompress(data, repacked);
        ASSERT_GT(packed.bytes, 0u);
        repacked.resize(packed.bytes);
        image.resize(packedAt);
        image.insert(image.end(), repacked.begin(), repacked.end());
        putLe32(image, boxd + 4, std::uint32_t(repacked.size() + 4));
        putLe32(image, boxd + 8, std::uint32_t(data.size()));
        putLe32(image, 4, std::uint32_t(image.size() - 8));
        writeWhole(path, image);
    }

    Dialogs dialogs;
};

TEST_F(DamagedSong, DamagedBoxDataIsNamedOnTheStatusLineAndSaveAsksForAName)
{
    const std::string path = (folder / "song.vks").string();
    saveSongOfOneBox(path);
    // The box chunk's tag damaged: the samples read, the boxes not.
    std::vector<std::uint8_t> image = readWhole(path);
    const std::string tag = "BOXD";
    const auto at = std::search(image.begin(), image.end(), tag.begin(), tag.end());
    ASSERT_NE(at, image.end());
    *(at + 3) = 'X';
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(image.data()),
                                                                  std::streamsize(image.size()));
    Song* before = current();
    openWithKeys(path);
    ASSERT_NE(current(), before) << "the damaged song is loaded";
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(current()->boxCount(), 0);
        EXPECT_EQ(current()->title, "song.vks");
    }
    EXPECT_TRUE(shown("Marvane Alert: Song file was corrupted (SBox Chunk)"));
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_FALSE(status == statusWith("Loaded successfully"));
    EXPECT_TRUE(status == statusWith(std::string(loadString(STR_CORRUPT_SBOX_CHUNK))))
        << "the status line names the damage";

    // Save asks for a name first, as for a song never saved; the damaged
    // file stays as it is.
    const std::string elsewhere = (folder / "mended.vks").string();
    dialogs.saves = {elsewhere};
    tap('S', true);
    waitForJobs();
    EXPECT_EQ(dialogs.saveRequests, 2) << "the save dialog asked for a name";
    EXPECT_FALSE(shown("Marvane Request: Overwrite existing file?"));
    EXPECT_EQ(readWhole(path), image) << "the damaged file is as it was";
    ASSERT_TRUE(std::filesystem::exists(elsewhere));
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_TRUE(current()->hasFileName);
        EXPECT_EQ(current()->folder + current()->title, elsewhere);
    }
}

// A large song (the packed box data more than one full block of the packer,
// so that the packed bytes could in principle give far more than a song's
// box data) whose unpacked length is damaged by 256 MiB: the length is
// damage, reported as the packed chunk's, and Save asks for a name.
TEST_F(DamagedSong, DamagedBoxDataLengthOfALargeSongIsNamedAndSaveAsksForAName)
{
    Sample* tone = makeSound("tone.wav", "0.5 sine 330 gain -6");
    Sample* saw = makeSound("saw.wav", "0.3 sawtooth 220 gain -9");
    ASSERT_NE(tone, nullptr);
    ASSERT_NE(saw, nullptr);
    constexpr int BOXES = 4000;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song& song = *current();
        // Starts at uneven seconds, so that the records do not pack away.
        for (int i = 0; i < BOXES; ++i) {
            MusicalTime at;
            ASSERT_TRUE(at.setTempo(song.bpm, song.grid));
            ASSERT_TRUE(at.setSeconds(0.5 + (i / 16) * 0.6180339887 + (i % 7) * 0.0137));
            SampleBox* box = song.addBox(at, i % 16, i % 3 == 0 ? saw : tone);
            ASSERT_NE(box, nullptr);
            box->speed *= 1.0 + (i % 11) * 0.0123456789;
        }
        song.updateLength(SongEditor::record()->songLength);
        SongEditor::layoutTrackRows();
        ASSERT_EQ(song.boxCount(), BOXES);
    }
    const std::string path = (folder / "large.vks").string();
    dialogs.saves = {path};
    tap('S', true);
    waitForJobs();
    std::vector<std::uint8_t> image = readWhole(path);
    const std::size_t boxd = boxDataAt(image);
    ASSERT_LT(boxd + 12, image.size());
    const std::size_t packed = le32(image, boxd + 4) - 4;
    const std::uint32_t length = le32(image, boxd + 8);
    const std::uint32_t damaged = length + (256u << 20);
    ASSERT_GT(packed, 61472u) << "more than a full block packed";
    ASSERT_LE(damaged, lzwMaxUnpackedSize(packed)) << "a length the packed bytes could give";
    putLe32(image, boxd + 8, damaged);
    writeWhole(path, image);

    Song* before = current();
    openWithKeys(path);
    ASSERT_NE(current(), before) << "the damaged song is loaded";
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(current()->boxCount(), 0);
        EXPECT_EQ(current()->title, "large.vks");
    }
    EXPECT_TRUE(shown("Marvane Alert: Song file was corrupted (Envelope chunk)"));
    EXPECT_FALSE(shown("Marvane Alert: Memory allocation error")) << "a damaged field, not a memory failure";
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_FALSE(status == statusWith("Loaded successfully"));
    EXPECT_TRUE(status == statusWith(std::string(loadString(STR_CORRUPT_ENVELOPE_CHUNK))))
        << "the status line names the damage";
    expectSaveAsksForANameAndLeaves(path, image, (folder / "mended.vks").string());
}

// A song naming an effect this program does not have: a box with an Echo
// whose name in the file is that of no effect, beside a Reverb. The song
// loads without that instance and its automation; the status line says so
// with the effect's name, and Save asks for a name.
TEST_F(DamagedSong, SongNamingAnEffectThisProgramLacksIsNamedAndSaveAsksForAName)
{
    Sample* tone = makeSound("tone.wav", "1 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    const std::uint8_t smaller = pluginSystem().saveSmallerFiles();
    pluginSystem().setSaveSmallerFiles(0);   // instances that are off are stored too
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Point middle;
        SampleBox* box = placeBox(*current(), 1, tone, &middle);
        ASSERT_NE(box, nullptr);
        EffectRecord* echo = pluginSystem().findEffectByName("Echo");
        EffectRecord* reverb = pluginSystem().findEffectByName("Reverb");
        ASSERT_NE(echo, nullptr);
        ASSERT_NE(reverb, nullptr);
        EffectInstance* lost = createEffectInstance(echo, &box->effectChain);
        ASSERT_NE(lost, nullptr);
        for (int p = 0; p < 5; ++p)
            ASSERT_NE(insertAutomationPoint(lost, 0, 0.1 * (p + 1), 0.2f * float(p)), nullptr);
        ASSERT_NE(createEffectInstance(reverb, &box->effectChain), nullptr);
    }
    const std::string path = (folder / "song.vks").string();
    dialogs.saves = {path};
    tap('S', true);
    waitForJobs();
    pluginSystem().setSaveSmallerFiles(smaller);

    // The name table lies in the packed box data: unpack it, give Echo the
    // name of no effect (of the same length) and pack it again.
    std::vector<std::uint8_t> image = readWhole(path);
    const std::size_t boxd = boxDataAt(image);
    ASSERT_LT(boxd + 12, image.size());
    const std::size_t packedAt = boxd + 12;
    const std::size_t packedLength = le32(image, boxd + 4) - 4;
    std::vector<std::uint8_t> data(le32(image, boxd + 8));
    ASSERT_EQ(lzwDecompress({image.data() + packedAt, packedLength}, data).bytes, data.size());
    const std::string name = "Echo";
    auto at = std::search(data.begin(), data.end(), name.begin(), name.end());
    ASSERT_NE(at, data.end());
    std::copy_n("Ohce", 4, at);
    std::vector<std::uint8_t> repacked(lzwMaxPackedSize(data.size()));
    const LzwResult packed = lzwCompress(data, repacked);
    ASSERT_GT(packed.bytes, 0u);
    repacked.resize(packed.bytes);
    image.resize(packedAt);
    image.insert(image.end(), repacked.begin(), repacked.end());
    putLe32(image, boxd + 4, std::uint32_t(repacked.size() + 4));
    putLe32(image, 4, std::uint32_t(image.size() - 8));
    writeWhole(path, image);

    Song* before = current();
    openWithKeys(path);
    ASSERT_NE(current(), before) << "the song is loaded";
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(current()->boxCount(), 1);
        const TimedItem* box = current()->tracks[1].first();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->effectChain, nullptr);
        EXPECT_STREQ(box->effectChain->effect->name, "Reverb") << "the other effect loads";
        EXPECT_EQ(box->effectChain->next, nullptr);
    }
    EXPECT_TRUE(shown("Marvane Alert: Ohce plugin not available"));
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_FALSE(status == statusWith("Loaded successfully"));
    EXPECT_TRUE(status == statusWith("Ohce" + std::string(loadString(STR_PLUGIN_NOT_AVAILABLE))))
        << "the status line names the effect whose instances were lost";
    expectSaveAsksForANameAndLeaves(path, image, (folder / "mended.vks").string());
}

// A song whose Echo instance was stored by a version of the effect with
// other controls: the record given one value more, one envelope (with its
// points) more, or one value and one envelope fewer than Echo has. What Echo
// has no control for is not kept, so the song holds less than its file: the
// status line says so and Save asks for a name. What the record lacks keeps
// its default, and that song loads whole.
TEST_F(DamagedSong, AnEffectRecordWithControlsTheEffectLacksIsALoss)
{
    struct Case {
        const char* what;
        int values;      // values added to the record (negative: taken off its end)
        int envelopes;   // envelopes likewise
        bool loss;
    };
    const Case cases[] = {
        {"a value more", 1, 0, true},
        {"an envelope more", 0, 1, true},
        {"a value and an envelope fewer", -1, -1, false},
    };
    Sample* tone = makeSound("tone.wav", "1 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    EffectRecord* echo = pluginSystem().findEffectByName("Echo");
    ASSERT_NE(echo, nullptr);
    const int knobs = countKnobs(echo);
    const int values = countValueControls(echo);
    ASSERT_GE(knobs, 2);
    ASSERT_GE(values, 1);
    EffectInstance* fresh = nullptr;
    ASSERT_NE(createEffectInstance(echo, &fresh), nullptr);
    const float lastKnobDefault = fresh->envelopes[knobs - 1].value;
    const float lastValueDefault = fresh->values[values - 1];
    destroyEffectList(&fresh);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Point middle;
        SampleBox* box = placeBox(*current(), 1, tone, &middle);
        ASSERT_NE(box, nullptr);
        EffectInstance* instance = createEffectInstance(echo, &box->effectChain);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setEffectInstanceActive(instance, true));
        instance->envelopes[knobs - 1].value = lastKnobDefault + 7.0f;
        instance->values[values - 1] = lastValueDefault + 3.0f;
        for (int p = 0; p < 3; ++p)
            ASSERT_NE(insertAutomationPoint(instance, 0, 0.1 * (p + 1), 100.0f + 10.0f * float(p)), nullptr);
    }
    const std::string saved = (folder / "saved.vks").string();
    dialogs.saves = {saved};
    tap('S', true);
    waitForJobs();
    ASSERT_TRUE(std::filesystem::exists(saved));
    const std::vector<std::uint8_t> original = readWhole(saved);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder / "other.vks").string();
        writeWhole(path, original);
        ASSERT_NO_FATAL_FAILURE(editInstances(path, [&](std::vector<EffectEntry>& entries) {
            ASSERT_EQ(entries.size(), 1u);
            ASSERT_EQ(entries[0].instances.size(), 1u);
            InstanceRecord& record = entries[0].instances[0];
            ASSERT_EQ(record.values.size(), std::size_t(values));
            ASSERT_EQ(record.envelopes.size(), std::size_t(knobs));
            if (c.values > 0)
                record.values.push_back(std::bit_cast<std::uint32_t>(0.5f));
            if (c.values < 0)
                record.values.pop_back();
            if (c.envelopes > 0)
                record.envelopes.push_back({{0.0, 0.25f}, {0.5, 0.75f}, {1.0, 0.5f}});
            if (c.envelopes < 0)
                record.envelopes.pop_back();
        }));
        const std::vector<std::uint8_t> image = readWhole(path);
        const std::size_t boxesBefore = responder.shown().size();
        Song* before = current();
        openWithKeys(path);
        ASSERT_NE(current(), before) << "the song is loaded";
        {
            CriticalSectionLock guard(skinUi()->lock);
            const TimedItem* box = current()->tracks[1].first();
            ASSERT_NE(box, nullptr);
            const EffectInstance* back = box->effectChain;
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->effect, echo);
            EXPECT_EQ(countAutomationNodes(back, 0), 4) << "its own envelopes load";
            if (c.values < 0) {
                EXPECT_EQ(back->envelopes[knobs - 1].value, lastKnobDefault) << "the default stands";
                EXPECT_EQ(back->values[values - 1], lastValueDefault) << "the default stands";
            }
        }
        const std::vector<std::string> all = responder.shown();
        const std::vector<std::string> boxes(all.begin() + std::ptrdiff_t(boxesBefore), all.end());
        const std::vector<std::uint32_t> status = statusPixels();
        if (!c.loss) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(status == statusWith("Loaded successfully"));
            CriticalSectionLock guard(skinUi()->lock);
            EXPECT_TRUE(current()->hasFileName);
            continue;
        }
        EXPECT_EQ(boxes, std::vector<std::string>{"Marvane Alert: Song file was corrupted (Envelope chunk)"});
        EXPECT_FALSE(status == statusWith("Loaded successfully"));
        EXPECT_TRUE(status == statusWith(std::string(loadString(STR_CORRUPT_ENVELOPE_CHUNK))))
            << "the status line names the loss";
        expectSaveAsksForANameAndLeaves(path, image,
                                        (folder / ("mended-" + std::to_string(&c - cases) + ".vks")).string());
    }
}

// A 16-bit stereo sound made by sox whose first frame is (18770, 17990),
// the bytes "RIFF": held in memory, it is saved as its raw frames, and the
// song opens again with them.
TEST_F(DamagedSong, ASongWhoseFramesBeginWithRiffOpensAgain)
{
    const std::string raw = (folder / "riff.raw").string();
    const std::string wav = (folder / "riff.wav").string();
    const std::string make = "sox -n -r 44100 -b 16 -e signed -c 2 -t raw '" + raw +
                             "' synth 0.5 sine 300 sine 450 gain -4 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::vector<std::uint8_t> frames = readWhole(raw);
    ASSERT_GT(frames.size(), 1000u);
    std::copy_n("RIFF", 4, frames.begin());
    writeWhole(raw, frames);
    const std::string convert = "sox -t raw -r 44100 -b 16 -e signed -c 2 '" + raw + "' '" + wav + "' 2>/dev/null";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    std::vector<std::int16_t> expected(frames.size() / 2);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = std::int16_t(std::uint16_t(frames[2 * i] | frames[2 * i + 1] << 8));
    ASSERT_EQ(expected[0], 18770);
    ASSERT_EQ(expected[1], 17990);
    std::int32_t error = -1;
    Sample* sound = SamplePool::instance()->openSample(wav, true, &error, false);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(serve([] { return !analysing(); }, 8000));
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(sound->functions.isInMemory(sound));
        ui::Point middle;
        ASSERT_NE(placeBox(*current(), 2, sound, &middle), nullptr);
    }
    const std::string path = (folder / "riff.vks").string();
    dialogs.saves = {path};
    tap('S', true);
    waitForJobs();
    ASSERT_TRUE(std::filesystem::exists(path));

    Song* before = current();
    openWithKeys(path);
    EXPECT_FALSE(shown("Marvane Alert: Error opening file"));
    ASSERT_NE(current(), before) << "the song opens";
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_TRUE(status == statusWith("Loaded successfully"));
    CriticalSectionLock guard(skinUi()->lock);
    ASSERT_EQ(current()->boxCount(), 1);
    const TimedItem* box = current()->tracks[2].first();
    ASSERT_NE(box, nullptr);
    Sample* back = box->sample;
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, sound);
    const std::int32_t count = back->functions.getFrameCount(back);
    ASSERT_EQ(std::size_t(count) * 2, expected.size());
    std::vector<std::int16_t> read(expected.size(), 0x5555);
    SampleReadRequest request;
    request.data = read.data();
    request.frames = count;
    request.rate = 44100;
    request.channels = 2;
    request.bits = 16;
    request.source = SAMPLE_READ_SECONDARY;
    ASSERT_EQ(back->functions.readFrames(back, 0, count, &request), count);
    EXPECT_EQ(read, expected) << "the frames as they were saved";
    EXPECT_TRUE(current()->hasFileName);
}

TEST_F(DamagedSong, AFileCutInsideItsSamplesLeavesNoLoadingBehind)
{
    const std::string path = (folder / "song.vks").string();
    saveSongOfOneBox(path);
    const std::vector<std::uint8_t> image = readWhole(path);
    const std::string tag = "SMPS";
    const auto at = std::search(image.begin(), image.end(), tag.begin(), tag.end());
    ASSERT_NE(at, image.end());
    const std::string cut = (folder / "cut.vks").string();
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                               std::streamsize(at - image.begin() + 200));
    Song* before = current();
    openWithKeys(cut);
    EXPECT_EQ(current(), before) << "no song comes of it";
    EXPECT_TRUE(shown("Marvane Alert: Song file was corrupted (Sample Chunk)"));
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_FALSE(status == statusWith("Loading.."));
    EXPECT_TRUE(status == statusWith("")) << "the status line is empty";
}

}  // namespace
