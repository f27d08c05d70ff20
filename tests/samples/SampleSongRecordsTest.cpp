// Sample records of song files: linked, embedded and by-name bodies written
// and read through the song file writer and reader, against sox's own
// reading of the sound files.
#include "samples/SampleSongRecords.h"

#include "samples/Mp3EncoderSystem.h"

#include "SampleTestTools.h"
#include "SongOfSamples.h"

#include "core/Song.h"
#include "core/SongFileReader.h"
#include "core/SongWriter.h"
#include "resources/StringTable.h"
#include "support/SongFileFakes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sampletest;

namespace {

// Carries samples through a whole save and load: soxFile makes a sound file, open puts it in the
// pool, save turns samples into a song image, and load reads an image back into the same pool. The
// tests then compare frames with soxFrames, or look at the bytes of a record cut out by firstBody.
// Because the pool is shared by both directions, a test that needs a clean load has to release its
// samples first. Alerts and statuses of saves and loads gather in one report, which tests clear
// between steps where it matters.
class SongRecords : public PoolTest {
protected:
    // An empty folder means the test's own directory. The -D switch turns sox's dithering off, so
    // no random noise gets into the frames.
    std::string soxFile(const std::string& name, int channels, double seconds, const std::string& folder = "")
    {
        const std::string path = folder.empty() ? dir.file(name) : folder + "/" + name;
        run("sox -D -n -r 44100 -b 16 -c " + std::to_string(channels) + " " + quoted(path) + " synth " +
            std::to_string(seconds) + " sine 440 sawtooth 310 vol 0.8");
        return path;
    }
    // Decodes with sox rather than the pool, which gives the tests an independent answer. The
    // result is interleaved 16-bit frames at the file's own rate and channel count.
    static std::vector<int16_t> soxFrames(const std::string& path)
    {
        return samples16(run("sox -D " + quoted(path) + " -t raw -e signed -b 16 -L -"));
    }
    // Returns the pool's pointer even when the open failed, after recording the failure; callers
    // check for null before using it.
    Sample* open(const std::string& path)
    {
        int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_EQ(error, SAMPLE_OPEN_OK) << path;
        return s;
    }
    static std::vector<int16_t> allFrames(Sample* s) { return readRange(s, 0, s->functions.getFrameCount(s)); }

    // A song with one box per sample, written as a song (embedded) or a project.
    Bytes save(const std::vector<Sample*>& samples, bool embed, const std::string& songFolder, bool compress = false)
    {
        Song song;
        placeOneBoxPerSample(song, samples);
        SampleSongRecords records(pool, report);
        FakeSongEffects effects;
        SongWriter writer(song, samples, songFolder, records, effects);
        writer.setEmbedSamples(embed);
        writer.setCompressSamples(compress);
        // The size query comes first and sets the buffer; for compressed samples it is also the
        // step that makes the MP3 the write then stores. The image is afterwards cut to what was
        // really written, and callers treat an empty image as a failed save.
        Bytes image(writer.totalSize());
        image.resize(writer.write(image));
        return image;
    }

    // Reads an image; the samples its boxes refer to, in track order.
    std::vector<Sample*> load(const Bytes& image, const std::string& songFolder, bool expectOk = true,
                              SampleSongRecords::AskForFile ask = {})
    {
        Song song;
        // An empty ask callback stands for a search that finds nothing, so a missing file then
        // fails the load without any question.
        SampleSongRecords records(pool, report, std::move(ask));
        FakeSongEffects effects;
        MemoryByteSource source(image);
        SongFileReader reader(records, effects, report);
        EXPECT_EQ(reader.read(source, 106, song, songFolder, "t.vks"), expectOk);
        std::vector<Sample*> out;
        // Tracks without a box are skipped, so an abandoned song gives an empty list. The pointers
        // stay usable after the local song is gone, because the samples belong to the pool.
        for (int t = 0; t < 16; ++t)
            if (TimedItem* box = song.tracks[std::size_t(t)].first()) out.push_back(box->sample);
        return out;
    }

    // The body of the first "SMPS" record.
    static Bytes firstBody(const Bytes& image)
    {
        const size_t smps = findTag(image, "SMPS", 8);
        EXPECT_NE(smps, std::string::npos);
        // The body's length stands 20 bytes after the start of the tag and the body itself 24
        // bytes after it. For a tag at 100, the length is read at 120 and the body starts at 124.
        const uint32_t size = le32(image, smps + 20);
        return Bytes(image.begin() + std::ptrdiff_t(smps + 24), image.begin() + std::ptrdiff_t(smps + 24 + size));
    }

    RecordingSongFileReport report;
};

TEST_F(SongRecords, EmbeddedBodyOfASampleHeldInMemory)
{
    // 16-bit stereo, 1000 frames, a five-character name: 24 + 6 + 4000 bytes.
    std::vector<int16_t> values(2000);
    // The products leave the 16-bit range from i = 886 on, where 32782 wraps to -32754, so
    // negative frames are covered too.
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(i * 37);
    SampleFormatHeader header;
    header.rate = 44100;
    header.bitsPerSample = 16;
    header.channels = 2;
    header.frames = 1000;
    Sample* s = pool.createSampleFromData("abcde", header, values.data(), nullptr, 4000, true, false, 0, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->name, "abcde");
    SampleSongRecords records(pool, report);
    // The 24 fixed bytes are the flag word, the name length and 16 bytes of format. The name takes
    // 6 with its closing zero, and 1000 frames of 2 channels at 2 bytes take 4000.
    EXPECT_EQ(records.storedSize(*s, true, false, dir.path().string()), 4030u);
    const Bytes body = firstBody(save({s}, true, dir.path().string()));
    ASSERT_EQ(body.size(), 4030u);
    EXPECT_EQ(le32(body, 0), 1u);            // embed 1, compress 0
    EXPECT_EQ(le32(body, 4), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[8])), "abcde");
    // The format follows the name directly and without alignment: 8 + 6 = 14. A longer name moves
    // this field and all those after it.
    EXPECT_EQ(le32(body, 14), 44100u);
    EXPECT_EQ(body[18], 16);
    EXPECT_EQ(body[19], 2);
    EXPECT_EQ(le32(body, 22), 1000u);
    EXPECT_EQ(le32(body, 26), SAMPLE_DATA_PCM);
    EXPECT_EQ(samples16(Bytes(body.begin() + 30, body.end())), values);
    const std::vector<Sample*> back = load(save({s}, true, dir.path().string()), dir.path().string());
    ASSERT_EQ(back.size(), 1u);
    ASSERT_NE(back[0], nullptr);
    // An embedded body makes a sample of its own, even though the pool still holds the one it was
    // saved from.
    EXPECT_NE(back[0], s);
    EXPECT_EQ(allFrames(back[0]), values);
}

TEST_F(SongRecords, EmbeddedWavFilesReadBackSampleExact)
{
    // A short file (held in memory) and one above the in-memory limit (stored
    // as the whole file).
    const std::string shortPath = soxFile("short.wav", 2, 0.3);
    // 25 seconds of 16-bit stereo are 1102500 frames, or 4410000 bytes; the short file has only
    // 52920 bytes. The two take different ways both when saved and when read.
    const std::string longPath = soxFile("long.wav", 2, 25.0);
    Sample* a = open(shortPath);
    Sample* b = open(longPath);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->readState->inMemory);
    EXPECT_FALSE(b->readState->inMemory);
    const Bytes image = save({a, b}, true, dir.path().string());
    ASSERT_FALSE(image.empty());
    // The song folder given here is not the one the files are in, so the frames have to come out
    // of the image.
    const std::vector<Sample*> back = load(image, "/elsewhere");
    ASSERT_EQ(back.size(), 2u);
    ASSERT_TRUE(back[0] && back[1]);
    EXPECT_EQ(allFrames(back[0]), soxFrames(shortPath));
    EXPECT_EQ(allFrames(back[1]), soxFrames(longPath));
    EXPECT_TRUE(report.alerts.empty());
}

TEST_F(SongRecords, FixpointByteIdentityWithRealSamples)
{
    for (bool embed : {true, false}) {
        const std::string folder = (dir.path() / (embed ? "song" : "project")).string();
        std::filesystem::create_directory(folder);
        // The third file lies outside the song's folder and is read block by block. The project
        // round therefore covers both kinds of link: bare names for the first two and a full path
        // for this one.
        std::vector<Sample*> samples = {open(soxFile("a.wav", 2, 0.4, folder)), open(soxFile("b.wav", 1, 0.25, folder)),
                                        open(soxFile("c.wav", 2, 25.0, dir.path().string()))};
        ASSERT_TRUE(samples[0] && samples[1] && samples[2]);
        Bytes image = save(samples, embed, folder);
        ASSERT_FALSE(image.empty());
        Bytes previous;
        // Load into an empty pool each time, as a program just started does.
        for (int round = 0; round < 3; ++round) {
            // Samples left in the pool would make the loaded ones take changed names, as slot.wav
            // becomes slot_.wav in the last test, and the next image would differ for that reason
            // alone.
            for (Sample* old : samples)
                if (old != nullptr) (void)pool.releaseSample(old);
            samples = load(image, folder);
            ASSERT_EQ(samples.size(), 3u);
            previous = image;
            image = save(samples, embed, folder);
        }
        // Only the last two images are compared: the one that went into the third load and the one
        // saved from it. A difference that arises in the first round and then settles would not
        // fail here.
        EXPECT_EQ(image, previous) << "embed " << embed;
        EXPECT_EQ(allFrames(samples[2]), soxFrames(dir.file("c.wav")));
        // Empties the pool for the second pass, which writes c.wav again at the same path.
        for (Sample* old : samples)
            if (old != nullptr) (void)pool.releaseSample(old);
    }
    EXPECT_TRUE(report.alerts.empty());
}

// The first sample added to an empty pool hands its tempo to the song; the
// samples a song file brings do not: the song keeps the tempo it was saved at.
TEST_F(SongRecords, ASongsOwnSamplesLeaveItsTempoAlone)
{
    for (bool embed : {true, false}) {
        const std::string folder = (dir.path() / (embed ? "tempo-song" : "tempo-project")).string();
        std::filesystem::create_directory(folder);
        Sample* opened = open(soxFile("a.wav", 2, 0.4, folder));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->firstTempo, 1) << "a sample the user adds to an empty pool";
        const Bytes image = save({opened}, embed, folder);
        ASSERT_TRUE(pool.releaseSample(opened));
        // The pool has to be empty before the load. Otherwise a firstTempo of 0 could simply mean
        // that another sample was already there, and would say nothing about song files.
        ASSERT_EQ(pool.count(), 0);
        const std::vector<Sample*> loaded = load(image, folder);
        ASSERT_EQ(loaded.size(), 1u);
        ASSERT_NE(loaded[0], nullptr);
        EXPECT_EQ(loaded[0]->firstTempo, 0) << "embed " << embed;
        EXPECT_FALSE(pool.areSongSamplesArriving()) << "only while the records are read";
        (void)pool.releaseSample(loaded[0]);
        // Opened afterwards, a sample is the user's again.
        Sample* again = open(soxFile("b.wav", 1, 0.3, folder));
        ASSERT_NE(again, nullptr);
        // This holds only because the loaded sample was released just before, which makes this one
        // the first in an empty pool again.
        EXPECT_EQ(again->firstTempo, 1);
        (void)pool.releaseSample(again);
    }
    EXPECT_TRUE(report.alerts.empty());
}

TEST_F(SongRecords, Mp3SampleIsEmbeddedAsItsBytes)
{
    const std::string wav = dir.file("src.wav");
    run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(wav) + " synth 26 sine 440 sawtooth 310 vol 0.8");
    const std::string mp3 = dir.file("song.mp3");
    run("lame --quiet -b 128 -q 9 --resample 44.1 " + quoted(wav) + " " + quoted(mp3));
    const std::vector<int16_t> expected = samples16(run("mpg123 -q -e s16 -s " + quoted(mp3)));
    Sample* s = open(mp3);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->kind, SAMPLE_KIND_MP3);
    // The exact length is known only once the frame index is built, so the test waits for it
    // before saving.
    pool.decoder.waitIndex(int32_t(s->sourceInfo->primaryStream));
    const Bytes image = save({s}, true, dir.path().string());
    const Bytes body = firstBody(image);
    // The data follows the flag word, the length word, the name with its zero and 16 bytes of
    // format. The last format word, 4 bytes before the data, tells what the data is.
    const std::size_t data = 24 + s->name.size() + 1;
    EXPECT_EQ(le32(body, data - 4), SAMPLE_DATA_MP3);
    // An MP3 goes in as the untouched file, although compression was not asked for: it is neither
    // decoded nor encoded again.
    EXPECT_EQ(Bytes(body.begin() + std::ptrdiff_t(data), body.end()), readFile(mp3));
    const std::vector<Sample*> back = load(image, "/elsewhere");
    ASSERT_EQ(back.size(), 1u);
    ASSERT_NE(back[0], nullptr);
    EXPECT_EQ(back[0]->kind, SAMPLE_KIND_MP3);
    pool.decoder.waitIndex(int32_t(back[0]->sourceInfo->primaryStream));
    // About 11 seconds into the 26, so the read has to seek through the frame index. The expected
    // samples are interleaved stereo, which is why frame positions are doubled there.
    const int32_t at = 500000;
    EXPECT_EQ(readRange(back[0], at, at + 2000),
              std::vector<int16_t>(expected.begin() + 2 * at, expected.begin() + 2 * (at + 2000)));
    // Saved again from the bytes it holds: the same data.
    const Bytes again = firstBody(save({back[0]}, true, dir.path().string()));
    // Worked out anew, because the first sample was still in the pool during the load and the
    // second may have been given a different, longer name.
    const std::size_t againData = 24 + back[0]->name.size() + 1;
    EXPECT_EQ(Bytes(again.begin() + std::ptrdiff_t(againData), again.end()), readFile(mp3));
}

TEST_F(SongRecords, LargeAiffIsStoredAsAWaveImage)
{
    const std::string path = dir.file("long.aiff");
    run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(path) + " synth 25 sine 300 vol 0.7");
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    // Essential for this test: a sample held in memory is stored as bare frames, and only one read
    // block by block is stored as a whole file image.
    ASSERT_FALSE(s->readState->inMemory);
    const Bytes image = save({s}, true, dir.path().string());
    const Bytes body = firstBody(image);
    const std::ptrdiff_t data = std::ptrdiff_t(24 + s->name.size() + 1);
    // The stored image starts with a wave header even though the source is an AIFF, so the source
    // file's bytes cannot have been copied as they are.
    EXPECT_EQ(std::string(body.begin() + data, body.begin() + data + 4), "RIFF");
    const std::vector<Sample*> back = load(image, dir.path().string());
    ASSERT_EQ(back.size(), 1u);
    ASSERT_NE(back[0], nullptr);
    // The expected frames come from sox reading the original AIFF, so a mistake in the
    // conversion's byte order or frame count would show here.
    EXPECT_EQ(allFrames(back[0]), soxFrames(path));
}

TEST_F(SongRecords, ProjectInTheSongsFolderStoresTheBareName)
{
    std::filesystem::create_directory(dir.path() / "first");
    const std::string path = soxFile("kick.wav", 1, 0.2, (dir.path() / "first").string());
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    const Bytes image = save({s}, false, (dir.path() / "first").string());
    const Bytes body = firstBody(image);
    // A zero flag word marks a link: the body then carries only the length and the path, with no
    // format or frames.
    EXPECT_EQ(le32(body, 0), 0u);
    // Eight characters of kick.wav and the closing zero.
    EXPECT_EQ(le32(body, 4), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[8])), "kick.wav");
    // Another copy of the folder: the sample is found there.
    std::filesystem::copy(dir.path() / "first", dir.path() / "copy");
    ASSERT_TRUE(pool.releaseSample(s));
    const std::vector<Sample*> back = load(image, (dir.path() / "copy").string());
    ASSERT_EQ(back.size(), 1u);
    ASSERT_NE(back[0], nullptr);
    // Both folders hold kick.wav, so only the folder tells that the bare name was taken against
    // the song's new place and not its old one.
    EXPECT_EQ(back[0]->folder, (dir.path() / "copy").string());
    EXPECT_EQ(allFrames(back[0]), soxFrames(path));
}

// Folders are told apart by their exact names, as the file system does: a
// sample in Samples of a project in samples keeps its absolute path, and the
// project opens it there, not the other file of the same name.
TEST_F(SongRecords, FoldersThatDifferInLetterCaseAreDifferentFolders)
{
    // Needs a file system that tells letter case apart. Where it does not, both names mean one
    // folder and the second loop.wav would overwrite the first.
    std::filesystem::create_directory(dir.path() / "Samples");
    std::filesystem::create_directory(dir.path() / "samples");
    const std::string path = soxFile("loop.wav", 1, 0.2, (dir.path() / "Samples").string());
    // A decoy with the same name but another length and waveform. If the load picked it, both the
    // folder and the frames compared at the end would be wrong.
    run("sox -D -n -r 44100 -b 16 -c 1 " + quoted((dir.path() / "samples" / "loop.wav").string()) +
        " synth 0.3 square 100 vol 0.5");
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    const std::string songFolder = (dir.path() / "samples").string();
    const Bytes image = save({s}, false, songFolder);
    const Bytes body = firstBody(image);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[8])), path);
    ASSERT_TRUE(pool.releaseSample(s));
    const std::vector<Sample*> back = load(image, songFolder);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_NE(back[0], nullptr);
    EXPECT_EQ(back[0]->folder, (dir.path() / "Samples").string());
    EXPECT_EQ(allFrames(back[0]), soxFrames(path));
}

// A long MP3 (read block by block, its exact length known only once the
// decoder's frame index is built) saved at once as a link or embedded: the
// file holds its exact length, the boxes load with the pitches they were
// saved with, and the song saves again to the same bytes.
TEST_F(SongRecords, ALongMp3SavedAndLoadedKeepsItsExactLength)
{
    const std::string wav = dir.file("long.wav");
    run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(wav) + " synth 26 sine 440 sawtooth 310 vol 0.8");
    const std::string mp3 = dir.file("long.mp3");
    run("lame --quiet -b 128 " + quoted(wav) + " " + quoted(mp3));
    // Raw output has 4 bytes per frame, 2 channels of 16 bits, so the byte count divided by 4 is
    // the exact length that the song file must hold.
    const std::int32_t frames = std::int32_t(run("mpg123 -q -s " + quoted(mp3)).size() / 4);
    SampleSongRecords records(pool, report);
    FakeSongEffects effects;
    for (const bool embed : {false, true}) {
        SCOPED_TRACE(embed ? "embedded" : "linked");
        // Does what save() does, but with a song supplied by the test, so that the box keeps the
        // position and speed set below and a loaded song can be saved as it stands.
        auto image = [&](Song& song, Sample* sample) {
            const std::vector<Sample*> samples = {sample};
            SongWriter writer(song, samples, dir.path().string(), records, effects);
            writer.setEmbedSamples(embed);
            Bytes out(writer.totalSize());
            out.resize(writer.write(out));
            return out;
        };
        // There is deliberately no wait for the frame index after this open: the save has to
        // arrive at the exact length by itself.
        Sample* s = open(mp3);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->functions.isInMemory(s), 0);
        Song song;
        auto* box = new SampleBox;
        ASSERT_TRUE(box->start.setTempo(song.bpm, song.grid));
        ASSERT_TRUE(box->end.setTempo(song.bpm, song.grid));
        ASSERT_TRUE(box->start.setSeconds(1.0));
        ASSERT_TRUE(box->end.setSeconds(20.0));
        // The speed is the sample's full length in seconds. A stored or loaded length that was off
        // would no longer match it, and the pitch checked after the load would not be exactly 0.
        box->speed = frames / 44100.0;  // played at its own pitch
        box->sample = s;
        ASSERT_TRUE(song.tracks[0].insert(box));
        const Bytes first = image(song, s);
        ASSERT_FALSE(first.empty());
        if (embed) {
            const Bytes body = firstBody(first);
            // The name length is read from the body to find the format, and the frame count stands
            // 8 bytes into that. For long.mp3 the length is 9, so the count is at 8 + 9 + 8 = 25.
            EXPECT_EQ(le32(body, 8 + le32(body, 4) + 8), std::uint32_t(frames)) << "the stored frame count";
        }
        // The song lives on until the end of this pass, so its box must let go of the sample
        // before the pool gives it up.
        box->sample = nullptr;
        ASSERT_TRUE(pool.releaseSample(s));

        // Opened afresh: the sample's frame index is still being built as the boxes are read.
        Song loaded;
        MemoryByteSource source(first);
        SongFileReader reader(records, effects, report);
        ASSERT_TRUE(reader.read(source, 106, loaded, dir.path().string(), "long.vks"));
        auto* back = static_cast<SampleBox*>(loaded.tracks[0].first());
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->sample, nullptr);
        EXPECT_EQ(back->sample->functions.getFrameCount(back->sample), frames);
        EXPECT_EQ(back->pitch, 0.0f);
        // Saving the loaded song repeats every byte, which also covers values the checks above do
        // not look at one by one.
        EXPECT_EQ(image(loaded, back->sample), first);
        ASSERT_TRUE(pool.releaseSample(back->sample));
        back->sample = nullptr;
    }
}

TEST_F(SongRecords, SampleMadeFromDataIsWrittenIntoTheProjectAsWav)
{
    std::vector<int16_t> values(3000);
    // The mask keeps the frames between 0 and 32767, so none of them is negative.
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t((i * 91) & 0x7FFF);
    SampleFormatHeader header;
    header.rate = 22050;
    header.bitsPerSample = 16;
    header.channels = 1;
    header.frames = 3000;
    Sample* s = pool.createSampleFromData("made.wav", header, values.data(), nullptr, 6000, true, false, 0, 0);
    ASSERT_NE(s, nullptr);
    const std::string file = s->path();
    // A sample made from data has a path from the start, but nothing has been written there yet.
    EXPECT_FALSE(std::filesystem::exists(file));
    const Bytes body = firstBody(save({s}, false, dir.path().string()));
    // A project stores only a link, so the save itself has to create the file the link will point
    // to.
    EXPECT_TRUE(std::filesystem::exists(file));
    // The project now depends on the file, so it must outlive the sample; with this flag still
    // set, a later load would find nothing there.
    EXPECT_EQ(s->sourceInfo->deleteFileOnDestroy, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[8])), file);   // absolute
    EXPECT_EQ(soxFrames(file), values);
    EXPECT_EQ(runText("sox --i -r " + quoted(file)), "22050\n");
}

TEST_F(SongRecords, MissingLinkedFileIsAskedForThreeTimes)
{
    const std::string path = soxFile("gone.wav", 1, 0.2);
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    // Saved against a foreign folder, so the record holds the full path. That is the path the
    // callback is expected to be asked about.
    const Bytes image = save({s}, false, "/somewhere/else");
    ASSERT_TRUE(pool.releaseSample(s));
    const std::string moved = dir.file("moved.wav");
    std::filesystem::rename(path, moved);

    int asked = 0;
    std::vector<Sample*> back = load(image, "/x", true, [&](const std::string& missing) {
        EXPECT_EQ(missing, path);
        // The first two answers name a file that does not exist and the third names the moved one.
        // A wrong answer thus leads to another question, and the third try still counts.
        return ++asked == 3 ? std::optional<std::string>(moved) : std::optional<std::string>(dir.file("nope.wav"));
    });
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_NE(back[0], nullptr);
    EXPECT_EQ(back[0]->name, "moved.wav");
    EXPECT_TRUE(report.alerts.empty());

    // Never found: reported, and the song is abandoned.
    ASSERT_TRUE(pool.releaseSample(back[0]));
    std::filesystem::remove(moved);
    asked = 0;
    // The successful load above has left its own statuses, which would spoil the exact comparison
    // below. The alerts need no clearing, having just been checked to be empty.
    report.statuses.clear();
    // Keeps stderr text out of the test's output. Each capture must be ended by its matching call
    // before the next begins, since GoogleTest allows only one at a time.
    testing::internal::CaptureStderr();
    back = load(image, "/x", false, [&](const std::string&) {
        ++asked;
        return std::optional<std::string>();
    });
    (void)testing::internal::GetCapturedStderr();
    // An answer without any file does not end the search early: the question is again put three
    // times before the song is given up.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(report.alertTexts(), (std::vector<std::uint32_t>{STR_SAMPLE_FILE_MISSING}));
    EXPECT_EQ(report.statuses, (std::vector<std::uint32_t>{STR_LOADING, STR_OPEN_SONG_FAILED}));
}

// Until the open dialog comes with the window layer, the search for a missing
// file fails at once; the messages and the result still agree.
TEST_F(SongRecords, ProjectWithAMissingFileIsAbandoned)
{
    const std::string folder = (dir.path() / "proj").string();
    std::filesystem::create_directory(folder);
    const std::string gone = soxFile("gone.wav", 2, 0.2, folder);
    const std::string kept = soxFile("kept.wav", 1, 0.3, folder);
    Sample* a = open(gone);
    Sample* b = open(kept);
    ASSERT_TRUE(a && b);
    const Bytes image = save({a, b}, false, folder);
    ASSERT_FALSE(image.empty());
    // Both samples leave the pool before the load, so the count afterwards shows only what the
    // load itself brought in.
    ASSERT_TRUE(pool.releaseSample(a));
    ASSERT_TRUE(pool.releaseSample(b));
    std::filesystem::remove(gone);

    report.statuses.clear();
    testing::internal::CaptureStderr();
    const std::vector<Sample*> back = load(image, folder, false);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(pool.count(), 0);   // the record after the missing one is not read
    EXPECT_EQ(report.alertTexts(), (std::vector<std::uint32_t>{STR_SAMPLE_FILE_MISSING}));
    EXPECT_EQ(report.statuses, (std::vector<std::uint32_t>{STR_LOADING, STR_OPEN_SONG_FAILED}));

    // The second record missing: the first sample stays in the pool, the song
    // is still abandoned.
    std::filesystem::remove(kept);
    // Turns the situation round: the first record's file is back and the second one's is missing,
    // so the failure now comes after one sample has already been loaded.
    soxFile("gone.wav", 2, 0.2, folder);
    // The first half left an alert and two statuses behind. Without clearing, the exact lists
    // expected below could not match.
    report.alerts.clear();
    report.statuses.clear();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load(image, folder, false).empty());
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(report.alertTexts(), (std::vector<std::uint32_t>{STR_SAMPLE_FILE_MISSING}));
    EXPECT_EQ(report.statuses, (std::vector<std::uint32_t>{STR_LOADING, STR_OPEN_SONG_FAILED}));
}

TEST_F(SongRecords, BackslashPathsAndStoreByName)
{
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string path = soxFile("hat.wav", 1, 0.1, (dir.path() / "sub").string());
    SampleSongRecords records(pool, report);
    // Builds a link body by hand: the flag in the first byte, then the length at offset 4 counting
    // the closing zero, then the text. For the path used here the length is 11 + 1 = 12.
    auto body = [](std::uint16_t embed, const std::string& text) {
        Bytes b = {uint8_t(embed), 0, 0, 0, 0, 0, 0, 0};
        putLe32(b, 4, uint32_t(text.size() + 1));
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        return b;
    };
    // A relative path with a backslash, taken against the song's folder.
    const Bytes linked = body(0, "sub\\hat.wav");
    MemoryByteSource src(linked);
    ChunkReader r(src);
    Sample* s = records.load(SAMPLE_KIND_PCM, SAMPLE_STORE_DATA, r, dir.path().string(), report);
    ASSERT_NE(s, nullptr);
    // The backslash was taken as a folder separator, and the path kept by the sample is in the
    // platform's own form.
    EXPECT_EQ(s->path(), path);

    // Store 4096: a pool sample by its name, byte for byte.
    const Bytes named = {'h', 'a', 't', '.', 'w', 'a', 'v', 0};
    MemoryByteSource ns(named);
    ChunkReader nr(ns);
    // The very sample loaded above is returned, not a second one, so this step depends on the pool
    // still holding it.
    EXPECT_EQ(records.load(SAMPLE_KIND_PCM, SAMPLE_STORE_NAME, nr, "/", report), s);
    const Bytes other = {'H', 'a', 't', '.', 'w', 'a', 'v', 0};
    MemoryByteSource os(other);
    ChunkReader orr(os);
    // One capital letter is enough to miss the sample, since names are compared exactly.
    EXPECT_EQ(records.load(SAMPLE_KIND_PCM, SAMPLE_STORE_NAME, orr, "/", report), nullptr);
    // No loader for another store id or kind.
    ChunkReader again(ns);
    EXPECT_EQ(records.load(SAMPLE_KIND_PCM, 77, again, "/", report), nullptr);
}

TEST_F(SongRecords, DamagedBodiesAreReportedAndGiveNoSample)
{
    // A sample that cannot be loaded abandons the song, so every loader that
    // gives up must have told the user why.
    auto le = [](std::initializer_list<uint32_t> words) {
        Bytes b;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
        return b;
    };
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In 0x0210 the low byte is 0x10, 16 bits, and the next is 0x02, 2 channels. With the lowest
    // byte first they land in the order the format has them.
    const Bytes format = le({44100, 0x0210, 10, SAMPLE_DATA_PCM});   // rate, 16 bits, 2 channels, frames, type
    // Each body breaks off or contradicts itself at one step of the reading. A length of 50 with
    // two bytes left runs past the end, and a length of 2 over the letters a and b lacks the
    // closing zero. The flag word 0x10001 means embedded and compressed, which requires two more
    // words after the format.
    const struct {
        const char* what;
        uint32_t kind, store;
        Bytes body;
        uint32_t alert;
    } cases[] = {
        {"no embed word", SAMPLE_KIND_PCM, SAMPLE_STORE_DATA, {1}, STR_CORRUPT_SAMPLE_CHUNK},
        {"path length past the body", SAMPLE_KIND_PCM, SAMPLE_STORE_DATA, cat(le({0, 50}), {'a', 0}), STR_CORRUPT_SAMPLE_CHUNK},
        {"path without its zero", SAMPLE_KIND_PCM, SAMPLE_STORE_DATA, cat(le({0, 2}), {'a', 'b'}), STR_CORRUPT_SAMPLE_CHUNK},
        {"empty path", SAMPLE_KIND_MP3, SAMPLE_STORE_DATA, cat(le({0, 1}), {0}), STR_CORRUPT_SAMPLE_CHUNK},
        {"name length 0", SAMPLE_KIND_PCM, SAMPLE_STORE_DATA, cat(le({1, 0}), format), STR_CORRUPT_SAMPLE_CHUNK},
        {"format cut short", SAMPLE_KIND_PCM, SAMPLE_STORE_DATA, cat(le({1, 2}), {'x', 0, 1, 2, 3}), STR_CORRUPT_SAMPLE_CHUNK},
        {"compressed without its two words", SAMPLE_KIND_MP3, SAMPLE_STORE_DATA,
         cat(cat(le({0x10001, 2}), {'x', 0}), format), STR_CORRUPT_SAMPLE_CHUNK},
        {"name not in the pool", SAMPLE_KIND_PCM, SAMPLE_STORE_NAME, {'n', 'o', 0}, STR_SAMPLE_FILE_MISSING},
        {"no loader", SAMPLE_KIND_PCM, 77, {0, 0, 0, 0}, STR_CORRUPT_SAMPLE_CHUNK},
        {"no loader for the kind", 9, SAMPLE_STORE_DATA, {0, 0, 0, 0}, STR_CORRUPT_SAMPLE_CHUNK},
    };
    SampleSongRecords records(pool, report);
    for (const auto& c : cases) {
        // Cleared for every case, so the comparison demands exactly one alert: a loader that stays
        // silent fails, and so does one that reports twice.
        report.alerts.clear();
        MemoryByteSource src(c.body);
        ChunkReader r(src);
        EXPECT_EQ(records.load(c.kind, c.store, r, dir.path().string(), report), nullptr) << c.what;
        EXPECT_EQ(report.alertTexts(), (std::vector<std::uint32_t>{c.alert})) << c.what;
    }
}

TEST_F(SongRecords, CompressedPcmIsEncodedOnceAndItsFileDeleted)
{
    const std::string buildFolder =
        std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
    ASSERT_TRUE(mp3EncodersInit(buildFolder.c_str()));
    mp3EncoderSelect(1, 1, 128);
    const std::string path = soxFile("tone.wav", 2, 0.6);
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    const int32_t frames = s->functions.getFrameCount(s);

    SampleSongRecords records(pool, report);
    // The size of compressed data is known only after encoding, so this query already makes the
    // MP3 and leaves its name in tempMp3Name for the write to pick up.
    const std::uint32_t size = records.storedSize(*s, true, true, "/");
    ASSERT_GT(size, 0u);
    const std::string made = s->sourceInfo->tempMp3Name;
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(std::filesystem::exists(made));
    // A second query reuses the file made for this save.
    EXPECT_EQ(records.storedSize(*s, true, true, "/"), size);
    EXPECT_EQ(s->sourceInfo->tempMp3Name, made);

    Bytes body(size);
    ASSERT_EQ(records.write(*s, body, true, true, "/"), size);
    EXPECT_FALSE(std::filesystem::exists(made));   // deleted once its bytes are in the body
    EXPECT_EQ(le32(body, 0), 0x00010001u);          // embed 1, compress 1
    // For tone.wav this is 8 + 8 + 1 = 17. The frame count is then at 25, the data type at 29, the
    // two extra words of a compressed body at 33 and 37, and the MP3 bytes start at 41.
    const std::size_t format = 8 + s->name.size() + 1;
    EXPECT_EQ(le32(body, format), 44100u);
    // This is the length of the original sample, not of the encoded stream, which can be longer.
    EXPECT_EQ(le32(body, format + 8), uint32_t(frames));
    EXPECT_EQ(le32(body, format + 12), SAMPLE_DATA_MP3);
    EXPECT_EQ(le32(body, format + 20), 1u);         // alignFlag
    // The bytes are an MP3 that mpg123 decodes.
    const std::string mp3 = dir.file("stored.mp3");
    writeFile(mp3, Bytes(body.begin() + std::ptrdiff_t(format + 24), body.end()));
    // At least, not exactly: an MP3 consists of whole frames, 1152 samples per channel at this
    // rate, so decoding can yield more than the 26460 frames that went in.
    EXPECT_GE(samples16(run("mpg123 -q -e s16 -s " + quoted(mp3))).size(), std::size_t(frames) * 2);

    // A whole song saved compressed reads back with its sample.
    const Bytes image = [&] {
        Song song;
        auto box = std::make_unique<SampleBox>();
        EXPECT_TRUE(box->start.setTempo(song.bpm, song.grid));
        EXPECT_TRUE(box->start.setSeconds(0.0));
        EXPECT_TRUE(box->end.setTempo(song.bpm, song.grid));
        EXPECT_TRUE(box->end.setSeconds(0.6));
        box->speed = 0.6;
        box->sample = s;
        EXPECT_TRUE(song.tracks[0].insert(box.release()));
        SampleSongRecords r(pool, report);
        FakeSongEffects effects;
        SongWriter writer(song, std::vector<Sample*>{s}, "/", r, effects);
        writer.setCompressSamples(true);
        Bytes out(writer.totalSize());
        out.resize(writer.write(out));
        return out;
    }();
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(le32(image, 20), 7u);
    const std::vector<Sample*> back = load(image, "/");
    ASSERT_EQ(back.size(), 1u);
    ASSERT_NE(back[0], nullptr);
    // The loaded sample has the original length again, whatever the MP3 decodes to.
    EXPECT_EQ(back[0]->functions.getFrameCount(back[0]), frames);
    EXPECT_TRUE(report.alerts.empty());
    // Neither the direct write nor the song's save may leave its encoded file in the temporary
    // folder.
    for (const auto& entry : std::filesystem::directory_iterator(pool.enterTempFolder()))
        EXPECT_NE(entry.path().extension(), ".mp3") << entry.path();
    // The encoder setup is shared by the whole process, and CompressionWithoutAnEncoderIsReported
    // depends on none being ready.
    mp3EncodersShutdown();
}

TEST_F(SongRecords, CompressedSongSavedAgainKeepsItsMp3Bytes)
{
    const std::string buildFolder =
        std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
    ASSERT_TRUE(mp3EncodersInit(buildFolder.c_str()));
    mp3EncoderSelect(1, 1, 128);
    Sample* s = open(soxFile("tone.wav", 2, 0.6));
    ASSERT_NE(s, nullptr);
    const Bytes first = save({s}, true, dir.path().string(), true);
    ASSERT_FALSE(first.empty());
    // Released so that the load below can use the same name; a changed name would change the
    // stored bytes and the comparison of images.
    ASSERT_TRUE(pool.releaseSample(s));

    // Each load keeps the MP3 bytes it was made from, and every later save
    // stores them as they are: no encoding, the same file every time.
    std::vector<Sample*> back = load(first, dir.path().string());
    ASSERT_EQ(back.size(), 1u);
    ASSERT_NE(back[0], nullptr);
    ASSERT_NE(back[0]->sourceInfo->mp3Bytes, nullptr);
    const Bytes stored = firstBody(first);
    // Eight bytes more than in an uncompressed body: 8 before the name, 16 of format and the 2
    // extra words. With tone.wav the data starts at 32 + 8 + 1 = 41.
    const std::size_t data = 32 + back[0]->name.size() + 1;
    ASSERT_EQ(Bytes(back[0]->sourceInfo->mp3Bytes, back[0]->sourceInfo->mp3Bytes + back[0]->sourceInfo->mp3Size),
              Bytes(stored.begin() + std::ptrdiff_t(data), stored.end()));
    // MP3 loses detail, so the frames of the first load are the measure for later ones, not those
    // of the WAV file.
    const std::vector<int16_t> decoded = allFrames(back[0]);
    for (int round = 0; round < 2; ++round) {
        const Bytes again = save(back, true, dir.path().string(), true);
        EXPECT_EQ(again, first) << "round " << round;
        // A name here would mean that the save had encoded the sample again instead of storing the
        // bytes it holds.
        EXPECT_TRUE(back[0]->sourceInfo->tempMp3Name.empty());
        ASSERT_TRUE(pool.releaseSample(back[0]));
        back = load(again, dir.path().string());
        ASSERT_EQ(back.size(), 1u);
        ASSERT_NE(back[0], nullptr);
        EXPECT_EQ(allFrames(back[0]), decoded) << "round " << round;
    }
    for (const auto& entry : std::filesystem::directory_iterator(pool.enterTempFolder()))
        EXPECT_NE(entry.path().extension(), ".mp3") << entry.path();
    EXPECT_TRUE(report.alerts.empty());
    mp3EncodersShutdown();
}

TEST_F(SongRecords, CompressionWithoutAnEncoderIsReported)
{
    Sample* s = open(soxFile("pcm.wav", 1, 0.1));
    ASSERT_NE(s, nullptr);
    SampleSongRecords records(pool, report);
    // No encoder is set up in this test, so the size cannot be found out. Zero is the sign of
    // failure, and the reason goes to the report.
    EXPECT_EQ(records.storedSize(*s, true, true, "/"), 0u);
    EXPECT_EQ(report.alertTexts(), (std::vector<std::uint32_t>{STR_MP3_COMPRESSION_ERROR}));
}

TEST_F(SongRecords, MissingFileOfABlockReadSampleCannotBeEmbedded)
{
    const std::string path = soxFile("long.wav", 2, 25.0);
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->readState->inMemory);
    // The analysis reads through the handle closed here: let it finish first.
    if (s->analysisThread) {
        ASSERT_TRUE(s->analysisThread->waitForEnd(WAIT_FOREVER));
    }
    // The handle has to go as well as the file: on POSIX systems a removed file can still be read
    // through a handle that is open.
    Sample::closeSource(s);
    std::filesystem::remove(path);
    SampleSongRecords records(pool, report);
    // A sample held in memory could still be stored from its frames; this one has only its file,
    // so the size query itself has to fail.
    EXPECT_EQ(records.storedSize(*s, true, false, "/"), 0u);
    EXPECT_EQ(report.alertTexts(), (std::vector<std::uint32_t>{STR_MP3_FILE_NOT_FOUND}));
}

} // namespace

namespace {

// The sample's own store slots make the body the song writer stores, and
// the pool's loader for its record reads it back.
TEST_F(SongRecords, TheSamplesStoreSlotsAndThePoolsLoaderAreThePath)
{
    std::vector<int16_t> values(600);
    // Starts at -20000 and passes the top of the 16-bit range at i = 580, where 32780 wraps to
    // -32756, so both signs are stored.
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(i * 91 - 20000);
    SampleFormatHeader header;
    header.rate = 22050;
    header.bitsPerSample = 16;
    header.channels = 1;
    header.frames = 600;
    Sample* s = pool.createSampleFromData("slot.wav", header, values.data(), nullptr, 1200, true, false, 0, 0);
    ASSERT_NE(s, nullptr);
    SampleStore& store = *s;
    // The slots take everything outside the sample from this context, so pool, folder and report
    // are filled in before the first call.
    SampleStoreContext context;
    context.pool = &pool;
    context.songFolder = dir.path().string();
    context.report = &report;
    EXPECT_EQ(store.storeId(), SAMPLE_STORE_DATA);
    const uint32_t size = store.storedSize(true, false, context);
    // 24 fixed bytes, 9 for slot.wav with its zero, and 600 mono frames of 2 bytes.
    EXPECT_EQ(size, 24u + 9u + 1200u);
    // Ten bytes more than needed, to show that write accepts a larger buffer and returns the size
    // it used, not the size it was given.
    Bytes body(size + 10, 0xEE);
    // One byte too few gives 0, and the full write that follows shows that a refused attempt does
    // not spoil the next.
    EXPECT_EQ(store.write({body.data(), size - 1}, true, false, context), 0u);   // does not fit
    ASSERT_EQ(store.write(body, true, false, context), size);
    body.resize(size);
    // The song writer must store exactly what the slot produced, so the two ways of making a body
    // cannot drift apart unnoticed.
    EXPECT_EQ(body, firstBody(save({s}, true, dir.path().string())));

    // Loaders are looked up by store id and sample kind together; a pair without one is what the
    // damaged-body cases expect to be reported.
    const SampleLoader loader = pool.findLoader(SAMPLE_STORE_DATA, SAMPLE_KIND_PCM);
    ASSERT_NE(loader, nullptr);
    MemoryByteSource source(body);
    ChunkReader reader(source);
    Sample* back = loader(reader, size, context);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, "slot_.wav");   // the pool already holds slot.wav
    EXPECT_EQ(allFrames(back), values);
}

}  // namespace
