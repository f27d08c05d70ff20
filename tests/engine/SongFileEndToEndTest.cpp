// Song files through the real layers together, as the program runs them: the
// sample pool (with its analysis), the plug-in system with the built-in
// effects, the song writer and reader; nothing of the song model is replaced
// (the report only records what the window would show).
// A song of a PCM, an MP3 and a compressed sample with effects and envelopes
// is saved, loaded and saved again, embedded and compressed: the bytes come
// back, and the loaded boxes have the pitch and length their samples give.
#include "core/FileByteSource.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongFileReader.h"
#include "core/SongWriter.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/EffectSongRecords.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "resources/StringTable.h"
#include "samples/Mp3EncoderSystem.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "samples/SampleTestTools.h"
#include "support/SongFileFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

using namespace sampletest;

namespace {

class SongFileEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        setProgramFolder(dir.path().string());
        ASSERT_TRUE(pool.init());
        // The encoder library is built next to the tests.
        const std::string buildFolder =
            std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
        ASSERT_TRUE(mp3EncodersInit(buildFolder.c_str()));
        mp3EncoderSelect(1, 1, 128);
        std::filesystem::create_directory(dir.path() / "Plugins");
        PluginSetup setup;
        setup.pluginFolder = (dir.path() / "Plugins").string();
        ASSERT_TRUE(pluginSystem().setUp(setup));
    }
    void TearDown() override
    {
        song.reset();
        pluginSystem().shutDown();
        pool.shutdown();
        setProgramFolder("");
    }

    Sample* open(const std::string& path)
    {
        std::int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_NE(s, nullptr) << path << " error " << error;
        return s;
    }
    // The pool's list in order, as the program gives it to the writer.
    std::vector<Sample*> poolList() const
    {
        std::vector<Sample*> list;
        for (Sample* s = pool.firstSample(); s != nullptr; s = s->next) list.push_back(s);
        return list;
    }
    // Tempo and overview are found by then: what is saved no longer changes.
    void waitForAnalysis()
    {
        for (Sample* s : poolList())
            if (s->analysisThread) {
                ASSERT_TRUE(s->analysisThread->waitForEnd(WAIT_FOREVER));
            }
    }
    Bytes save(const Song& s, bool compress)
    {
        waitForAnalysis();
        SampleSongRecords samples(pool, report);
        EffectSongRecords effects;
        const std::vector<Sample*> list = poolList();
        SongWriter writer(s, list, dir.path().string(), samples, effects, &report);
        writer.setCompressSamples(compress);
        Bytes image(writer.totalSize());
        image.resize(writer.write(image));
        return image;
    }
    // Loads an image as the program does after start-up: the previous song
    // and its samples are gone first.
    std::unique_ptr<Song> load(const Bytes& image)
    {
        song.reset();
        pool.removeUnused();
        EXPECT_EQ(pool.count(), 0);
        const std::string path = dir.file("song.vks");
        writeFile(path, image);
        auto loaded = std::make_unique<Song>();
        SampleSongRecords samples(pool, report);
        EffectSongRecords effects;
        SongFileReader reader(samples, effects, report);
        const int version = readSongFileVersion(path, report);
        EXPECT_EQ(version, 106);
        EXPECT_TRUE(reader.read(path, version, *loaded));
        EXPECT_FALSE(report.statuses.empty());
        if (!report.statuses.empty()) {
            EXPECT_EQ(report.statuses.back(), STR_LOADED_SUCCESSFULLY);
        }
        return loaded;
    }
    // A box of the natural length, then stretched to `stretch` times it; its
    // pitch as the host gives it.
    SampleBox* place(int track, double start, Sample* sample, double stretch)
    {
        MusicalTime at;
        EXPECT_TRUE(at.setTempo(song->bpm, song->grid));
        EXPECT_TRUE(at.setSeconds(start));
        SampleBox* box = song->addBox(at, track, sample);
        EXPECT_NE(box, nullptr);
        const double duration = sample->functions.getDuration(sample);
        EXPECT_GT(duration, 0.0);
        EXPECT_DOUBLE_EQ(box->speed, duration);
        EXPECT_NEAR(box->lengthSeconds(), duration, 1e-9);
        box->speed = duration * stretch;
        EXPECT_TRUE(box->setLength(duration * stretch));
        box->pitch = static_cast<float>(-12.0 * std::log2(stretch));
        return box;
    }
    static EffectInstance* addEffect(EffectInstance** chain, const char* name)
    {
        EffectRecord* effect = pluginSystem().findEffectByName(name);
        EXPECT_NE(effect, nullptr) << name;
        EffectInstance* instance = createEffectInstance(effect, chain);
        EXPECT_NE(instance, nullptr) << name;
        EXPECT_TRUE(setEffectInstanceActive(instance, true));
        return instance;
    }
    static Bytes chunk(const Bytes& image, const char* tag)
    {
        const std::size_t at = findTag(image, tag, 8);
        EXPECT_NE(at, std::string::npos) << tag;
        if (at == std::string::npos) return {};
        return Bytes(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + 8 + le32(image, at + 4)));
    }
    static std::vector<const SampleBox*> boxes(const Song& s)
    {
        std::vector<const SampleBox*> out;
        for (const Track& track : s.tracks)
            for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
                out.push_back(static_cast<const SampleBox*>(item));
        return out;
    }

    TempDir dir;
    SamplePool pool;
    RecordingSongFileReport report;
    std::unique_ptr<Song> song;
};

TEST_F(SongFileEndToEnd, SaveLoadSaveGivesTheSameBytesAndBoxesFollowTheirSamples)
{
    run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(dir.file("pcm.wav")) + " synth 0.8 sine 440 sawtooth 310 vol 0.8");
    run("sox -D -n -r 44100 -b 16 -c 1 " + quoted(dir.file("pad.wav")) + " synth 0.6 square 220 vol 0.5");
    // Long enough to be read block by block: it stays an MP3 sample.
    run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(dir.file("mp3.wav")) + " synth 25 sine 330 sawtooth 220 vol 0.7");
    run("lame --quiet -b 128 -q 9 " + quoted(dir.file("mp3.wav")) + " " + quoted(dir.file("loop.mp3")));
    const std::int32_t pcmFrames = std::stoi(runText("sox --i -s " + quoted(dir.file("pcm.wav"))));

    for (bool compress : {false, true}) {
        report.alerts.clear();
        // The compressed sample: one that a compressed song brought.
        song = std::make_unique<Song>();
        Sample* pad = open(dir.file("pad.wav"));
        ASSERT_NE(pad, nullptr);
        place(0, 0.0, pad, 1.0);
        song = load(save(*song, true));
        ASSERT_EQ(pool.count(), 1);
        Sample* compressed = pool.firstSample();
        ASSERT_NE(compressed->sourceInfo->mp3Bytes, nullptr);
        song.reset();
        Sample* pcm = open(dir.file("pcm.wav"));
        Sample* mp3 = open(dir.file("loop.mp3"));
        ASSERT_TRUE(pcm && mp3);
        ASSERT_EQ(mp3->kind, SAMPLE_KIND_MP3);
        ASSERT_EQ(pcm->functions.getFrameCount(pcm), pcmFrames);
        // With its frame index the MP3 knows its exact length from the first read on.
        pool.decoder.waitIndex(std::int32_t(mp3->sourceInfo->primaryStream));
        std::int16_t frames[2 * 16];
        SampleReadRequest request;
        request.data = frames;
        request.frames = 16;
        request.rate = 44100;
        request.channels = 2;
        request.bits = 16;
        EXPECT_EQ(mp3->functions.readFrames(mp3, 0, 16, &request), 16);
        waitForAnalysis();

        song = std::make_unique<Song>();
        ASSERT_DOUBLE_EQ(song->setBpm(120.0), 120.0);
        SampleBox* a = place(0, 0.5, pcm, 2.0);          // an octave lower
        SampleBox* b = place(1, 1.0, mp3, 1.0);
        SampleBox* c = place(2, 4.0, compressed, 0.5);   // an octave higher
        // Echo's scroll bar is never moved (0, below its range); envelopes
        // with points, one of them past its knob's end.
        EffectInstance* echo = addEffect(&a->effectChain, "Echo");
        ASSERT_NE(insertAutomationPoint(echo, 0, 0.25, 500.0f), nullptr);
        ASSERT_NE(insertAutomationPoint(echo, 1, 1.0, echo->knobRanges[1].max + 10.0f), nullptr);
        EffectInstance* volume = addEffect(&c->effectChain, "Volume / Panning");
        ASSERT_NE(insertAutomationPoint(volume, 0, 0.1, volume->knobRanges[0].min), nullptr);
        ASSERT_NE(insertAutomationPoint(volume, 0, 0.2, volume->knobRanges[0].max), nullptr);
        (void)addEffect(&song->tracks[1].effectChain, "Reverb");
        (void)b;
        song->updateLength();

        const Bytes first = save(*song, compress);
        ASSERT_FALSE(first.empty()) << compress;
        std::vector<double> lengths, speeds;
        for (const SampleBox* box : boxes(*song)) {
            lengths.push_back(box->lengthSeconds());
            speeds.push_back(box->speed);
        }
        song = load(first);
        const Bytes second = save(*song, compress);
        song = load(second);
        const Bytes third = save(*song, compress);
        EXPECT_EQ(third, second) << "compress " << compress;
        // Only the markers move on the first load: the samples are not encoded
        // again and the effects keep their values.
        EXPECT_EQ(chunk(second, "SMPS"), chunk(first, "SMPS")) << "compress " << compress;
        EXPECT_EQ(chunk(second, "BOXD"), chunk(first, "BOXD")) << "compress " << compress;

        // The loaded boxes: pitch from the playback ratio of their sample, length as saved.
        const std::vector<const SampleBox*> loaded = boxes(*song);
        ASSERT_EQ(loaded.size(), 3u);
        const double stretches[3] = {2.0, 1.0, 0.5};
        const float pitches[3] = {-12.0f, 0.0f, 12.0f};
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            Sample* s = loaded[i]->sample;
            ASSERT_NE(s, nullptr) << i;
            const double duration = s->functions.getDuration(s);
            EXPECT_NEAR(duration * stretches[i], speeds[i], 1e-9) << i;
            EXPECT_EQ(loaded[i]->speed, speeds[i]) << i;
            EXPECT_NEAR(loaded[i]->lengthSeconds(), lengths[i], 1e-9) << i;
            EXPECT_FLOAT_EQ(loaded[i]->pitch, static_cast<float>(-12.0 * std::log2(loaded[i]->speed / duration))) << i;
            EXPECT_NEAR(loaded[i]->pitch, pitches[i], 1e-4) << i;
        }
        EXPECT_NE(loaded[0]->effectChain, nullptr);
        EXPECT_NE(loaded[2]->effectChain, nullptr);
        EXPECT_NE(song->tracks[1].effectChain, nullptr);
        EXPECT_TRUE(report.alerts.empty()) << "compress " << compress;
        song.reset();
        pool.removeUnused();
    }
}

// A song saved with one version of a plug-in and opened with another: the
// version there now has fewer controls (the second knob's automation and
// the switch have nowhere to go), which is a loss: the status says so, and
// the song is not saved over its file without a name chosen. With more
// controls now, the new ones keep their defaults and the song loads whole.
TEST_F(SongFileEndToEnd, APluginWithFewerControlsNowLosesWhatItLacks)
{
    const std::filesystem::path plugins = dir.path() / "Plugins";
    const auto install = [&](const std::string& library) {
        pluginSystem().shutDown();
        std::filesystem::remove_all(plugins);
        std::filesystem::create_directory(plugins);
        std::filesystem::copy_file(
            std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "engine" / "plugins" / (library + ".so"),
            plugins / (library + ".so"));
        PluginSetup setup;
        setup.pluginFolder = plugins.string();
        ASSERT_TRUE(pluginSystem().setUp(setup));
        ASSERT_NE(pluginSystem().findEffectByName("Test Versioned Gain"), nullptr);
    };
    run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(dir.file("tone.wav")) + " synth 0.5 sine 440 vol 0.5");
    struct Case {
        const char* savedWith;
        const char* openedWith;
        bool loss;
    };
    for (const Case c : {Case{"versioned_gain_2", "versioned_gain_1", true},
                         Case{"versioned_gain_1", "versioned_gain_2", false}}) {
        SCOPED_TRACE(c.savedWith);
        ASSERT_NO_FATAL_FAILURE(install(c.savedWith));
        song = std::make_unique<Song>();
        Sample* tone = open(dir.file("tone.wav"));
        ASSERT_NE(tone, nullptr);
        SampleBox* box = place(0, 0.0, tone, 1.0);
        EffectInstance* gain = addEffect(&box->effectChain, "Test Versioned Gain");
        const int knobs = countKnobs(gain->effect);
        for (int k = 0; k < knobs; ++k)
            ASSERT_NE(insertAutomationPoint(gain, k, 0.25, 0.5f), nullptr);
        const Bytes image = save(*song, false);
        ASSERT_FALSE(image.empty());
        song.reset();
        pool.removeUnused();

        ASSERT_NO_FATAL_FAILURE(install(c.openedWith));
        report.alerts.clear();
        report.statuses.clear();
        const std::string path = dir.file("song.vks");
        writeFile(path, image);
        song = std::make_unique<Song>();
        SampleSongRecords samples(pool, report);
        EffectSongRecords effects;
        SongFileReader reader(samples, effects, report);
        ASSERT_TRUE(reader.read(path, readSongFileVersion(path, report), *song));
        const std::vector<const SampleBox*> loaded = boxes(*song);
        ASSERT_EQ(loaded.size(), 1u);
        const EffectInstance* back = loaded[0]->effectChain;
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(countAutomationNodes(back, 0), 2) << "the knob both versions have keeps its points";
        ASSERT_FALSE(report.statuses.empty());
        if (c.loss) {
            EXPECT_EQ(report.statuses.back(), STR_CORRUPT_ENVELOPE_CHUNK);
            EXPECT_EQ(report.alertTexts(), std::vector<std::uint32_t>{STR_CORRUPT_ENVELOPE_CHUNK});
            EXPECT_FALSE(song->hasFileName) << "Save asks for a name";
        } else {
            EXPECT_EQ(report.statuses.back(), STR_LOADED_SUCCESSFULLY);
            EXPECT_TRUE(report.alertTexts().empty());
            EXPECT_TRUE(song->hasFileName);
            EXPECT_EQ(countAutomationNodes(back, 1), 1) << "the new knob keeps its default";
        }
        song.reset();
        pool.removeUnused();
    }
}

}  // namespace
