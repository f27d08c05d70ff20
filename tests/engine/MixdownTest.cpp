// An offline render of boxes holding tones made by sox, compared with sox's
// own mix of the same tones (placed and trimmed the same way) at the song's
// gain: within one least significant bit.

#include "engine/FrameTime.h"
#include "engine/SongRenderer.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "platform/ProgramFolder.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Renders a song of three boxes block by block and compares each sample with sox's mix of the same
// tones. Small helpers run the sox commands, load the raw reference and place the boxes. The
// temporary folder holds every generated file and doubles as the program folder; its path stays
// empty if it can't be made, which the test checks first, and its destructor deletes it with its
// contents.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-mixdown-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            path = made;
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

bool run(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// A file that can't be opened gives an empty vector, which the caller's size check catches.
std::vector<std::int16_t> readRaw16(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(bytes.size() / 2);
    // Low byte first: 0x34 0x12 gives 0x1234. The casts to unsigned stop a low byte of 0x80 or
    // more from sign-extending over the high byte.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
    return out;
}

SampleBox* place(Song& song, int track, Sample* sample, double start, double end, double offset)
{
    auto* box = new SampleBox;
    box->sample = sample;
    // Takes the whole sample's length in seconds, not the box's: the 0.3 s box on track 2 still
    // gets 1.0.
    box->speed = sample->functions.getDuration(sample);
    box->offset = offset;
    EXPECT_TRUE(box->start.setSeconds(start));
    EXPECT_TRUE(box->end.setSeconds(end));
    EXPECT_TRUE(song.tracks[std::size_t(track)].insert(box));
    return box;
}

}  // namespace

TEST(Mixdown, MatchesSoxMixOfTheSameTonesAtTheSongGain)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    setProgramFolder(dir.path);
    {
        SamplePool pool;
        ASSERT_TRUE(pool.init());
        const std::string a = dir.file("a.wav"), b = dir.file("b.wav");
        ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + a + " synth 1.0 sine 440 sine 554 gain -8"));
        // The peaks are about 0.40 and 0.35 of full scale, so even where the tones overlap the
        // halved sum stays near 0.38 and can't clip.
        ASSERT_TRUE(run("sox -n -r 44100 -c 1 -b 16 " + b + " synth 0.6 square 220 gain -9"));
        // The same placements for sox: b in stereo 0.25 s later; a from 0.5 s
        // into it for 0.3 s, placed at 1.0 s.
        const std::string b2 = dir.file("b2.wav"), c2 = dir.file("c2.wav"), ref = dir.file("ref.raw");
        ASSERT_TRUE(run("sox " + b + " " + b2 + " remix 1 1 pad 0.25"));
        ASSERT_TRUE(run("sox " + a + " " + c2 + " trim 0.5 0.3 pad 1.0"));
        // Dither is turned off with -D, since its noise would disturb a comparison this tight.
        ASSERT_TRUE(run("sox -D -m -v 0.5 " + a + " -v 0.5 " + b2 + " -v 0.5 " + c2 + " -t s16 -c 2 " + ref));
        const std::vector<std::int16_t> expected = readRaw16(ref);
        // The last placement ends at 1.3 s, and 1.3 x 44100 = 57330 frames of two channels.
        ASSERT_EQ(expected.size(), std::size_t(2 * 57330));

        std::int32_t error = -1;
        Sample* sa = pool.openSample(a, false, &error, false);
        ASSERT_NE(sa, nullptr);
        Sample* sb = pool.openSample(b, false, &error, false);
        ASSERT_NE(sb, nullptr);
        {
            Song song;  // gain 16384: the sum is halved, as sox's -v 0.5 does
            place(song, 0, sa, 0.0, 1.0, 0.0);
            // Starts at frame 11025, halfway through the third 4410-frame block, so a box
            // beginning inside a block is covered too.
            place(song, 1, sb, 0.25, 0.85, 0.0);
            place(song, 2, sa, 1.0, 1.3, 0.5);
            SongRenderer renderer(4410, &song);
            std::vector<std::int32_t> got;
            // 57330 is exactly 13 blocks of 4410; the minimum below matters only if either number
            // changes.
            for (std::int64_t pos = 0; pos < 57330; pos += 4410) {
                const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(4410, 57330 - pos));
                renderer.mixTracks(pos, 0, n, 1);
                ASSERT_EQ(renderer.frames, std::uint32_t(n));
                const auto* d = static_cast<const std::int32_t*>(renderer.data);
                // Frames are interleaved stereo, so n frames are 2 * n values.
                got.insert(got.end(), d, d + 2 * n);
            }
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], expected[i], 1) << "first difference at frame " << i / 2 << " channel " << i % 2;
        }
        (void)pool.deleteIfUnlisted(sa);
        (void)pool.deleteIfUnlisted(sb);
        pool.shutdown();
    }
    // The setting outlives this test, so it is cleared before the folder it names is removed.
    setProgramFolder("");
}
