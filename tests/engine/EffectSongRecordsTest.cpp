// Effect chains of a song through the song file writer and reader with the
// registered built-in effects: instances, values, envelopes and on/off come
// back; "Save smaller files" and effects that are never stored are honoured.
#include "core/Song.h"
#include "core/SongFileReader.h"
#include "core/SongWriter.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/EffectSongRecords.h"
#include "engine/plugins/PluginSystem.h"
#include "engine/plugins/StoredInstance.h"
#include "support/SongFileFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The box belongs to the unique_ptr until it stands in the track, then is released so that it
// outlives this call. Its speed is its length in seconds, 1.0 for the boxes used here.
SampleBox* addBox(Song& song, int track, double start, double end, Sample* sample) {
    auto box = std::make_unique<SampleBox>();
    EXPECT_TRUE(box->start.setTempo(song.bpm, song.grid));
    EXPECT_TRUE(box->end.setTempo(song.bpm, song.grid));
    EXPECT_TRUE(box->start.setSeconds(start));
    EXPECT_TRUE(box->end.setSeconds(end));
    box->speed = end - start;
    box->sample = sample;
    EXPECT_TRUE(song.tracks[static_cast<std::size_t>(track)].insert(box.get()));
    return box.release();
}

class EffectSongRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/marvane-songfx-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        PluginSetup setup;
        // The new folder is empty, so no plug-in file can add to the built-in effects.
        setup.pluginFolder = folder.string();
        ASSERT_TRUE(pluginSystem().setUp(setup));
        echo = pluginSystem().findEffectByName("Echo");
        reverb = pluginSystem().findEffectByName("Reverb");
        ASSERT_NE(echo, nullptr);
        ASSERT_NE(reverb, nullptr);
        // Set outright, because one test turns it on, and then the switched-off reverb of the
        // second box would not be stored.
        pluginSystem().setSaveSmallerFiles(0);
        song = std::make_unique<Song>();
        sample = samples.add("a.wav", Bytes(10, 1));
        SampleBox* box0 = addBox(*song, 0, 1.0, 2.0, sample);
        box1 = addBox(*song, 0, 3.0, 4.0, sample);
        // The song gets three chains: an echo switched on with two points on knob 0 in the first
        // box, a reverb left off in the second, and an echo switched on for track 5 itself.
        EffectInstance* a = createEffectInstance(echo, &box0->effectChain);
        ASSERT_NE(a, nullptr);
        ASSERT_GT(instanceKnobCount(a), 0);
        ASSERT_NE(insertAutomationPoint(a, 0, 0.25, a->envelopes[0].value), nullptr);
        ASSERT_NE(insertAutomationPoint(a, 0, 0.75, a->envelopes[0].value), nullptr);
        ASSERT_TRUE(setEffectInstanceActive(a, true));
        EffectInstance* off = createEffectInstance(reverb, &box1->effectChain);
        ASSERT_NE(off, nullptr);
        EffectInstance* t = createEffectInstance(echo, &song->tracks[5].effectChain);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(setEffectInstanceActive(t, true));
    }
    void TearDown() override {
        // The songs go first: instances in their chains point at effect records found through the
        // plug-in system, so the chains must be gone before it shuts down.
        song.reset();
        loaded.clear();
        pluginSystem().shutDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    Bytes write(const Song& s) {
        EffectSongRecords effects;
        // A loaded song's boxes refer to the samples its load made.
        const std::vector<Sample*> list = s.tracks[0].first() != nullptr && s.tracks[0].first()->sample != sample
                                              ? std::vector<Sample*>{s.tracks[0].first()->sample}
                                              : std::vector<Sample*>{sample};
        SongWriter writer(s, list, "/songs", samples, effects);
        // totalSize() gives the room to allocate, and write returns how many bytes it used, to
        // which the image is then cut.
        Bytes image(writer.totalSize());
        image.resize(writer.write(image));
        return image;
    }

    // Each loaded song sits behind its own pointer, so a reference returned here stays valid when
    // the vector grows. The songs live until TearDown.
    Song& read(const Bytes& image) {
        loaded.push_back(std::make_unique<Song>());
        EffectSongRecords effects;
        MemoryByteSource source(image);
        SongFileReader reader(samples, effects, report);
        EXPECT_TRUE(reader.read(source, 106, *loaded.back(), "/songs", "t.vks"));
        return *loaded.back();
    }

    static int chainLength(const EffectInstance* chain) {
        int n = 0;
        for (; chain != nullptr; chain = chain->next) ++n;
        return n;
    }

    std::filesystem::path folder;
    EffectRecord* echo = nullptr;
    EffectRecord* reverb = nullptr;
    FakeSongSamples samples;
    RecordingSongFileReport report;
    Sample* sample = nullptr;
    SampleBox* box1 = nullptr;
    std::unique_ptr<Song> song;
    std::vector<std::unique_ptr<Song>> loaded;
};

TEST_F(EffectSongRecordsTest, ChainsComeBackAndTheFileIsAFixpoint) {
    const Bytes first = write(*song);
    ASSERT_FALSE(first.empty());
    Song& back = read(first);
    EXPECT_TRUE(report.alerts.empty());
    const TimedItem* b0 = back.tracks[0].first();
    ASSERT_NE(b0, nullptr);
    ASSERT_EQ(chainLength(b0->effectChain), 1);
    const EffectInstance* a = b0->effectChain;
    EXPECT_EQ(a->effect, echo);
    EXPECT_EQ(a->active, 1);
    // An instance stored as switched on is switched on again in loading, so it must have private
    // state too.
    EXPECT_NE(a->privateState, nullptr);
    EXPECT_EQ(countAutomationNodes(a, 0), 3);
    ASSERT_EQ(chainLength(b0->nextInTrack->effectChain), 1);
    EXPECT_EQ(b0->nextInTrack->effectChain->effect, reverb);
    EXPECT_EQ(b0->nextInTrack->effectChain->active, 0);
    ASSERT_EQ(chainLength(back.tracks[5].effectChain), 1);
    EXPECT_EQ(back.tracks[5].effectChain->effect, echo);
    // The reader recomputes some stored forms (marker beats): compare at the fixpoint.
    const Bytes second = write(back);
    // From the second image on, a round trip must change nothing; the first image is not compared.
    EXPECT_EQ(write(read(second)), second);
}

TEST_F(EffectSongRecordsTest, SaveSmallerFilesDropsSwitchedOffInstances) {
    // The echo in the first box is on and stays. The reverb in the second is off and goes, though
    // its box is still written.
    pluginSystem().setSaveSmallerFiles(1);
    Song& back = read(write(*song));
    const TimedItem* b0 = back.tracks[0].first();
    ASSERT_NE(b0, nullptr);
    EXPECT_EQ(chainLength(b0->effectChain), 1);
    EXPECT_EQ(chainLength(b0->nextInTrack->effectChain), 0);
}

TEST_F(EffectSongRecordsTest, EffectsMarkedNeverStoredAreLeftOut) {
    // The flag is set for the writing alone and cleared before the reading, so a missing reverb
    // shows that it was never written, not that the reader refused it.
    reverb->notStored = 1;
    const Bytes image = write(*song);
    reverb->notStored = 0;
    Song& back = read(image);
    EXPECT_EQ(chainLength(back.tracks[0].first()->nextInTrack->effectChain), 0);
    EXPECT_EQ(chainLength(back.tracks[0].first()->effectChain), 1);
}

// Echo's scroll bar starts at 0, below its range of 1 to 16 ("1 / 0 beat");
// automation may lie past a knob's ends. A song reads back as it was written.
TEST_F(EffectSongRecordsTest, ValuesOutsideTheirControlsRangeReadBackAsWritten) {
    // Found by its type, so that the test does not depend on where the scroll bar stands among the
    // controls.
    const ControlRecord* scrollBar = echo->controls;
    while (scrollBar != nullptr && scrollBar->type != CONTROL_SCROLL_BAR) scrollBar = scrollBar->next;
    ASSERT_NE(scrollBar, nullptr);
    ASSERT_GT(scrollBar->minValue, 0.0f);
    const TimedItem* box0 = song->tracks[0].first();
    EffectInstance* a = box0->effectChain;
    ASSERT_EQ(a->values[scrollBar->valueIndex], 0.0f);
    // Assigned straight to the header, since setControlValue would limit it to the range. Knob 1
    // is given a value 25 above its maximum and a point placed for 5 below its minimum.
    a->envelopes[1].value = a->knobRanges[1].max + 25.0f;
    ASSERT_NE(insertAutomationPoint(a, 1, 0.5, a->knobRanges[1].min - 5.0f), nullptr);

    EffectSongRecords effects;
    // Taken before the song is written. The loaded box goes through the same function, so the two
    // stored forms can be compared exactly, without a tolerance.
    const std::vector<StoredEffectInstance> written = effects.storedInstances(*box0);
    Song& back = read(write(*song));
    const TimedItem* loaded = back.tracks[0].first();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->effectChain, nullptr);
    EXPECT_EQ(loaded->effectChain->values[scrollBar->valueIndex], 0.0f);
    const std::vector<StoredEffectInstance> reread = effects.storedInstances(*loaded);
    ASSERT_EQ(reread.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(reread[i].values, written[i].values) << i;
        ASSERT_EQ(reread[i].envelopes.size(), written[i].envelopes.size()) << i;
        for (std::size_t k = 0; k < written[i].envelopes.size(); ++k) {
            ASSERT_EQ(reread[i].envelopes[k].size(), written[i].envelopes[k].size()) << i << " " << k;
            for (std::size_t p = 0; p < written[i].envelopes[k].size(); ++p) {
                EXPECT_EQ(reread[i].envelopes[k][p].time, written[i].envelopes[k][p].time) << i << " " << k << " " << p;
                EXPECT_EQ(reread[i].envelopes[k][p].value, written[i].envelopes[k][p].value) << i << " " << k << " " << p;
            }
        }
    }
}

TEST_F(EffectSongRecordsTest, StoredEnvelopesComeBackAsInsertingEachPointWouldBuildThem) {
    // Loading links in-order points at the end directly; the lists must be
    // those that inserting every point in turn gives, in or out of order.
    const std::vector<std::vector<double>> cases = {
        {0.0, 0.5, 0.5, 1.0, 2.0, 2.0, 3.0},   // in order, with equal times
        {5.0, 1.0, 2.0, 0.5, 1.5, 3.0},        // header after the points
        {0.0, 3.0, 1.0, 2.0, 2.0, 4.0},        // out of order after a climb
        {1.0, 1.0, 0.5},
        {2.0},
    };
    // The walk starts at the header inside the instance, so the first time returned is the
    // header's.
    auto times = [](const EffectInstance* instance) {
        std::vector<double> out;
        for (const AutomationPoint* p = &instance->envelopes[0]; p != nullptr; p = p->next) out.push_back(p->time);
        return out;
    };
    for (const std::vector<double>& c : cases) {
        EffectInstance* chain = nullptr;
        EffectInstance* reference = createEffectInstance(echo, &chain);
        ASSERT_NE(reference, nullptr);
        const float value = reference->envelopes[0].value;
        // The first time of a case belongs to the header and only the rest are inserted: 0, 3, 1,
        // 2, 2, 4 becomes the list 0, 1, 2, 2, 3, 4.
        reference->envelopes[0].time = c[0];
        for (std::size_t i = 1; i < c.size(); ++i) ASSERT_NE(insertAutomationPoint(reference, 0, c[i], value), nullptr);

        // Only the first envelope is filled; values and the other knobs' envelopes are left out,
        // and restoring must still give an instance.
        InstanceRecord record;
        record.envelopes.resize(1);
        for (double t : c) record.envelopes[0].push_back({t, value});
        // The restored instance joins the chain that holds the reference, so one destroyEffectList
        // frees both.
        const EffectInstance* restored = restoreStoredInstance(echo, record, &chain);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(times(restored), times(reference)) << c.size();
        destroyEffectList(&chain);
    }

    // A long envelope comes back whole and in order.
    InstanceRecord record;
    record.envelopes.resize(1);
    for (int i = 0; i < 30000; ++i) record.envelopes[0].push_back({i * 0.01, 0.0f});
    EffectInstance* chain = nullptr;
    const EffectInstance* restored = restoreStoredInstance(echo, record, &chain);
    ASSERT_NE(restored, nullptr);
    // The first stored point fills the header, so 30000 points give 30000 nodes in all, not 30001.
    EXPECT_EQ(countAutomationNodes(restored, 0), 30000);
    const std::vector<double> back = times(restored);
    EXPECT_TRUE(std::is_sorted(back.begin(), back.end()));
    // The same multiplication made the stored time, so the two doubles can be compared exactly.
    EXPECT_EQ(back.back(), 29999 * 0.01);
    destroyEffectList(&chain);
}

} // namespace
