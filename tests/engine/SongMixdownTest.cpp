// The WAV and MP3 mixdowns of a song range, read back by sox and mpg123:
// the WAV holds exactly the offline render of the range, reversed markers
// give the same file, equal markers an empty one, a cancel or a failure
// leaves no file and an existing target as it was; the MP3 decodes to the
// range's length plus the codec's delay.
#include "engine/SongMixdown.h"

#include "core/AudioFormat.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/PluginInterface.h"
#include "samples/Mp3EncoderSystem.h"
#include "samples/Sample.h"
#include "samples/SampleTestTools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace sampletest;

namespace {

// Exports the same two-tone song to WAV and MP3 and judges the files from outside, through command
// line tools and the file system. The fixture makes the tones, places them on two tracks and sets
// the markers; each test then calls an exporter and inspects what lies on disk. The WAV exporter
// and the comparison render share this block size, and 4410 frames divide the two-second range
// into 20 whole blocks. The MP3 tests must start the encoders and select one before the export,
// and shut them down afterwards.
constexpr std::uint32_t BLOCK = 4410;

// Both tones start before the default range of 1 s to 3 s and end after it, so the whole range is
// a mix of two tracks and no box edge falls inside it.
class SongMixdown : public PoolTest {
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        a = openTone("a.wav", "6 sine 440 gain -6");
        b = openTone("b.wav", "6 square 220 gain -12");
        // A null sample must stop the set-up here, because place() calls through the sample's
        // function table.
        ASSERT_TRUE(a != nullptr && b != nullptr);
        place(0, a, 0.0, 6.0);
        place(3, b, 0.5, 6.0);
        setRange(1.0, 3.0);
    }
    void place(int track, Sample* sample, double start, double end)
    {
        auto* box = new SampleBox;
        box->sample = sample;
        // A speed equal to the sample's own duration plays it unstretched; twice the duration
        // would play it at half pace.
        box->speed = sample->functions.getDuration(sample);
        EXPECT_TRUE(box->start.setSeconds(start));
        EXPECT_TRUE(box->end.setSeconds(end));
        EXPECT_TRUE(song.tracks[std::size_t(track)].insert(box));
    }
    Sample* openTone(const std::string& name, const std::string& synth)
    {
        const std::string path = (dir.path() / name).string();
        // The synth text stays unquoted because it holds several sox arguments, while the path is
        // quoted as one.
        run("sox -n -r 44100 -c 2 -b 16 " + quoted(path) + " synth " + synth);
        int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_EQ(error, SAMPLE_OPEN_OK);
        return s;
    }
    // Moves both markers, in either order or onto the same point. A failed ASSERT leaves only this
    // helper, so the calling test would run on.
    void setRange(double left, double right)
    {
        ASSERT_TRUE(song.leftMarker.setTempo(song.bpm, song.grid));
        ASSERT_TRUE(song.rightMarker.setTempo(song.bpm, song.grid));
        ASSERT_TRUE(song.leftMarker.setSeconds(left));
        ASSERT_TRUE(song.rightMarker.setSeconds(right));
    }
    // The range rendered offline in the same blocks, as 16-bit stereo.
    std::vector<std::int16_t> render(std::int64_t start, std::int64_t end)
    {
        SongRenderer renderer(BLOCK, &song);
        renderer.setPosition(start);
        std::vector<std::int16_t> out;
        for (std::int64_t pos = start; pos < end;) {
            // The last block shrinks to what remains: a range of 5000 frames would give 4410 and
            // then 590.
            const auto n = std::int32_t(std::min<std::int64_t>(BLOCK, end - pos));
            renderer.mixTracks(pos, 0, n, AUDIO_BLOCK_OFFLINE);
            pos += n;
            std::vector<std::int16_t> block(std::size_t(2 * n));
            // Each pass mixes to the start of the renderer's buffer, so a block has to be
            // converted and copied out before the next mix overwrites it.
            EXPECT_TRUE(renderer.convertRange(0, std::uint32_t(n), block.data(),
                                              AudioSpan(2, 2, 44100, std::uint32_t(n))));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    // The 16-bit samples of a WAV file as sox reads them.
    std::vector<std::int16_t> wavSamples(const std::string& path)
    {
        const std::string raw = (dir.path() / "read.raw").string();
        // Without -D sox may dither, and the samples could then differ from those in the file.
        run("sox -D " + quoted(path) + " -t s16 " + quoted(raw));
        return samples16(readFile(raw));
    }
    std::string file(const std::string& name) const { return (dir.path() / name).string(); }
    // Counts each entry directly in the folder, the tones included, so only a comparison with an
    // earlier count means anything.
    [[nodiscard]] std::size_t filesInFolder() const
    {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++n;
        return n;
    }

    // As a member of the derived class the song is destroyed before anything PoolTest itself
    // holds.
    Song song;
    Sample* a = nullptr;
    Sample* b = nullptr;
};

TEST_F(SongMixdown, AWavOfTwoSecondsIsTheOfflineRenderOfTheRange)
{
    const std::string out = file("mix.wav");
    std::vector<float> reports;
    // Returning false lets the job go on; true cancels it.
    const MixdownResult result = exportSongWav(song, out, BLOCK, [&](float f) {
        reports.push_back(f);
        return false;
    });
    ASSERT_EQ(result, MixdownResult::written);
    EXPECT_EQ(runText("soxi -s " + quoted(out)), "88200\n");
    EXPECT_EQ(runText("soxi -r " + quoted(out)), "44100\n");
    EXPECT_EQ(runText("soxi -c " + quoted(out)), "2\n");
    EXPECT_EQ(runText("soxi -b " + quoted(out)), "16\n");
    // The markers at 1 s and 3 s, in frames at 44100 a second.
    const std::vector<std::int16_t> expected = render(44100, 132300);
    const std::vector<std::int16_t> got = wavSamples(out);
    ASSERT_EQ(got.size(), expected.size());
    // The samples are interleaved, so index 9 is the right channel of frame 4.
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "first difference at sample " << i;
    // Progress from 0, rising, below 1, once per block but the last.
    ASSERT_EQ(reports.size(), 88200u / BLOCK);
    EXPECT_EQ(reports.front(), 0.0f);
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i], reports[i - 1]);
    EXPECT_LT(reports.back(), 1.0f);
}

TEST_F(SongMixdown, ReversedMarkersGiveTheirRangeAndEqualMarkersAnEmptyFile)
{
    ASSERT_EQ(exportSongWav(song, file("ordered.wav"), BLOCK, {}), MixdownResult::written);
    setRange(3.0, 1.0);
    ASSERT_EQ(exportSongWav(song, file("reversed.wav"), BLOCK, {}), MixdownResult::written);
    // The whole files are compared, header included.
    EXPECT_EQ(readFile(file("reversed.wav")), readFile(file("ordered.wav")));

    setRange(2.0, 2.0);
    ASSERT_EQ(exportSongWav(song, file("empty.wav"), BLOCK, {}), MixdownResult::written);
    EXPECT_EQ(runText("soxi -s " + quoted(file("empty.wav"))), "0\n");
    // The 44 bytes are 12 of RIFF header, 24 of format chunk and 8 of data chunk header.
    EXPECT_EQ(std::filesystem::file_size(file("empty.wav")), 44u) << "a header and no frames";
}

TEST_F(SongMixdown, ACancelLeavesNoFileAndTheOldTargetAsItWas)
{
    const std::string out = file("old.wav");
    writeFile(out, Bytes{'k', 'e', 'e', 'p'});
    // Counted after the old target is written, so that file belongs to the baseline.
    const std::size_t before = filesInFolder();
    int calls = 0;
    // The first two calls return false and the third true, so the cancel comes with the job
    // already under way.
    const MixdownResult result = exportSongWav(song, out, BLOCK, [&](float) { return ++calls == 3; });
    EXPECT_EQ(result, MixdownResult::cancelled);
    EXPECT_EQ(calls, 3) << "the job ends at the cancel";
    EXPECT_EQ(readFile(out), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(filesInFolder(), before) << "no temporary file is left";

    // Cancelled before the first block.
    EXPECT_EQ(exportSongWav(song, file("never.wav"), BLOCK, [](float) { return true; }), MixdownResult::cancelled);
    EXPECT_FALSE(std::filesystem::exists(file("never.wav")));
}

TEST_F(SongMixdown, AFolderThatCannotTakeTheFileFailsWithoutAFile)
{
    const std::string out = file("missing-folder/mix.wav");
    EXPECT_EQ(exportSongWav(song, out, BLOCK, {}), MixdownResult::failed);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Only a regular file is replaced: a folder of the target's name stays.
    std::filesystem::create_directory(file("folder.wav"));
    EXPECT_EQ(exportSongWav(song, file("folder.wav"), BLOCK, {}), MixdownResult::failed);
    EXPECT_TRUE(std::filesystem::is_directory(file("folder.wav")));
}

// A mixdown over an existing file keeps that file's mode, owner and group
// (any owner when the test runs as root).
TEST_F(SongMixdown, AMixdownOverAFileKeepsItsModeAndOwner)
{
    const std::string buildFolder =
        std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
    // Only root may give a file away, so other users keep their own ids, for which chown succeeds.
    const uid_t owner = geteuid() == 0 ? 1234 : geteuid();
    const gid_t group = geteuid() == 0 ? 5678 : getegid();
    for (const bool mp3 : {false, true}) {
        SCOPED_TRACE(mp3 ? "mp3" : "wav");
        const std::string out = file(mp3 ? "kept.mp3" : "kept.wav");
        writeFile(out, Bytes{'o', 'l', 'd'});
        ASSERT_EQ(chown(out.c_str(), owner, group), 0);
        // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
        // plainly recreated file would show.
        ASSERT_EQ(chmod(out.c_str(), 0640), 0);
        MixdownResult result;
        if (mp3) {
            ASSERT_TRUE(mp3EncodersInit(buildFolder.c_str()));
            mp3EncoderSelect(1, 1, 128);
            result = exportSongMp3(song, out, {});
            // Shut down before the result is asserted, since a failed ASSERT returns from the test
            // at once.
            mp3EncodersShutdown();
        } else {
            result = exportSongWav(song, out, BLOCK, {});
        }
        ASSERT_EQ(result, MixdownResult::written);
        struct stat info {};
        ASSERT_EQ(stat(out.c_str(), &info), 0);
        // The mask removes the file type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
        // The old content was 3 bytes long, so a larger file shows that it was really replaced.
        EXPECT_GT(info.st_size, 3);
    }
}

TEST_F(SongMixdown, AnMp3DecodesToTheRangePlusTheCodecDelay)
{
    const std::string buildFolder =
        std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
    ASSERT_TRUE(mp3EncodersInit(buildFolder.c_str()));
    mp3EncoderSelect(1, 1, 128);
    const std::string out = file("mix.mp3");
    const MixdownResult result = exportSongMp3(song, out, {});
    mp3EncodersShutdown();
    ASSERT_EQ(result, MixdownResult::written);

    const std::string raw = file("mp3.raw");
    // With gapless decoding mpg123 could trim the delay and padding that the bounds below count
    // on.
    run("mpg123 -q --no-gapless -s " + quoted(out) + " > " + quoted(raw));
    // One stereo frame of 16-bit samples takes 4 bytes.
    const std::size_t decoded = readFile(raw).size() / 4;
    // LAME's encoder delay and decoder delay together, and the padding of the
    // last frame of 1152: the render's 88200 frames lie within.
    const std::size_t delay = 576 + 529;
    // The bounds are 89305 and 91609 frames; 78 MP3 frames, for example, decode to 89856.
    EXPECT_GE(decoded, 88200u + delay);
    EXPECT_LE(decoded, 88200u + delay + 2 * 1152u);

    // Equal markers: an encoder stream with no frames still makes a file.
    setRange(2.0, 2.0);
    // The encoders were shut down after the first export, so they are started and selected anew.
    ASSERT_TRUE(mp3EncodersInit(buildFolder.c_str()));
    mp3EncoderSelect(1, 1, 128);
    EXPECT_EQ(exportSongMp3(song, file("empty.mp3"), {}), MixdownResult::written);
    mp3EncodersShutdown();
    EXPECT_TRUE(std::filesystem::exists(file("empty.mp3")));
}

}  // namespace
