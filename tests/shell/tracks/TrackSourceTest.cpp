// A track lent as a sound source: through its function table it reads the
// mix of its boxes as the renderer does, cut where the next box begins;
// only tracks of the current song read anything; boxes a song file may
// leave without a sample or with a speed that cannot be divided by are
// skipped.
#include "shell/ShellTestSupport.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/FrameTime.h"
#include "engine/SongRenderer.h"
#include "samples/SamplePool.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TrackSource.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr std::int32_t RATE = 44100;

class TrackSourceTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        (void)pump();
    }
    void TearDown() override
    {
        app->exit();
        app.reset();
        // Outside the pool (no analysis thread changes the song's tempo): ours to free.
        for (Sample* sample : samples)
            delete sample;
        ShellFixture::TearDown();
    }
    // A WAV made by sox, opened outside the pool.
    Sample* soxSample(const std::string& name, const std::string& arguments)
    {
        const std::string path = (folder / (name + ".wav")).string();
        const std::string command = "sox -R -D -n " + arguments + " '" + path + "' synth 2 " + "sine 300-900 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::int32_t error = 0;
        Sample* sample = SamplePool::instance()->openSample(path, false, &error, false);
        EXPECT_NE(sample, nullptr) << "error " << error;
        if (sample != nullptr)
            samples.push_back(sample);
        return sample;
    }
    static SampleBox* addBox(Song& song, std::int32_t track, Sample* sample, double start, double end)
    {
        auto* box = new SampleBox;
        box->sample = sample;
        EXPECT_TRUE(box->start.setSeconds(start));
        EXPECT_TRUE(box->end.setSeconds(end));
        box->speed = sample != nullptr ? sample->functions.getDuration(sample) : 1.0;
        EXPECT_TRUE(song.tracks[std::size_t(track)].insert(box));
        return box;
    }
    void makeCurrent(Song* song)
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(song);
    }
    // Frames [first, end) of the track source, into a buffer cleared first.
    static std::vector<std::int32_t> readSource(Sample* source, std::int32_t first, std::int32_t end,
                                                std::int32_t* result = nullptr)
    {
        std::vector<std::int32_t> out(std::size_t(end - first) * 2, 0);
        SampleReadRequest request;
        request.data = out.data();
        request.frames = end - first;
        request.rate = RATE;
        request.channels = 2;
        request.bits = 32;
        request.source = SAMPLE_READ_SECONDARY;
        const std::int32_t n = source->functions.readFrames(source, first, end, &request);
        if (result != nullptr)
            *result = n;
        return out;
    }
    static std::vector<std::int32_t> render(Song& song, std::int32_t track, std::int32_t first, std::int32_t end)
    {
        SongRenderer renderer(std::uint32_t(end - first), &song);
        renderer.renderTrackBoxes(&song.tracks[std::size_t(track)], first, end - first, SAMPLE_READ_SECONDARY,
                                  nullptr);
        const auto* data = static_cast<const std::int32_t*>(renderer.data);
        return {data, data + std::size_t(end - first) * 2};
    }
    static std::size_t firstDifference(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b)
    {
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return i / 2;
        return a.size() == b.size() ? std::size_t(-1) : std::min(a.size(), b.size()) / 2;
    }

    std::unique_ptr<Application> app;
    std::vector<Sample*> samples;
};

TEST_F(TrackSourceTest, ATrackSourceIsOfTheTrackKindAndReportsTheCurrentSong)
{
    auto* song = new Song;
    Sample* tone = soxSample("tone", "-r 44100 -c 2 -b 16");
    ASSERT_NE(tone, nullptr);
    addBox(*song, 3, tone, 0.0, 2.0);
    addBox(*song, 3, tone, 2.5, 4.5);
    song->updateLength();
    makeCurrent(song);
    Sample* source = song->tracks[3].sample;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->functions.getKind(source), SAMPLE_KIND_TRACK);
    EXPECT_EQ(source->name, "Track 4");
    EXPECT_EQ(source->functions.getSampleRate(source), 44100);
    EXPECT_EQ(source->functions.getChannels(source), 2);
    EXPECT_EQ(source->functions.getBitsPerSample(source), 16);
    EXPECT_EQ(source->functions.getBlockAlign(source), 4);
    EXPECT_EQ(source->functions.isInMemory(source), 1);
    EXPECT_EQ(source->functions.hasTempo(source), 1);
    EXPECT_DOUBLE_EQ(source->functions.getBpm(source), 125.0);
    EXPECT_DOUBLE_EQ(source->functions.getDuration(source), song->view.upperLimit);
    EXPECT_EQ(source->functions.getFrameCount(source), std::int32_t(secondsToFrames(song->view.upperLimit)));
    // 4.5 s at 125 BPM: 9.375 beats, 9 whole ones.
    EXPECT_DOUBLE_EQ(song->view.upperLimit, 4.5);
    EXPECT_EQ(source->functions.getBeats(source), 9);
    source->functions.setBpm(source, 90.0);
    source->functions.setBeats(source, 3);
    EXPECT_DOUBLE_EQ(song->bpm, 125.0) << "the source's setters change nothing";
    EXPECT_EQ(source->functions.getBeats(source), 9);
}

// Boxes [0 s, 2 s) and [1 s, 3 s): the first is read only up to 1 s, and the
// whole read equals what the renderer makes of the same track, for samples
// in stereo and mono, at 44.1 and 22.05 kHz.
TEST_F(TrackSourceTest, OverlappingBoxesReadAsTheRendererRendersThem)
{
    auto* song = new Song;
    Sample* stereo = soxSample("stereo", "-r 44100 -c 2 -b 16");
    Sample* mono = soxSample("mono", "-r 22050 -c 1 -b 16");
    ASSERT_TRUE(stereo != nullptr && mono != nullptr);
    addBox(*song, 0, stereo, 0.0, 2.0);
    addBox(*song, 0, mono, 1.0, 3.0);
    addBox(*song, 5, mono, 0.0, 2.0);
    addBox(*song, 5, stereo, 1.0, 3.0);
    song->updateLength();
    makeCurrent(song);
    const struct {
        std::int32_t track;
        std::int32_t first;
        std::int32_t end;
    } cases[] = {
        {0, 0, 3 * RATE},
        {0, RATE / 2, 5 * RATE / 2},
        {0, 2 * RATE, 4 * RATE},  // past the song's end nothing is written
        {5, 0, 3 * RATE},
        {5, RATE - 7, RATE + 7},  // across the cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "track " << c.track << " [" << c.first << ", " << c.end << ")");
        Sample* source = song->tracks[std::size_t(c.track)].sample;
        const auto read = readSource(source, c.first, c.end);
        const auto rendered = render(*song, c.track, c.first, c.end);
        EXPECT_EQ(firstDifference(read, rendered), std::size_t(-1)) << "first differing frame";
    }
    // The second box's sound starts at 1 s: the first box's over [0, 1 s) differs from it.
    const auto whole = readSource(song->tracks[0].sample, 0, 3 * RATE);
    const auto firstAlone = [&] {
        Song alone;
        addBox(alone, 0, stereo, 0.0, 2.0);
        return render(alone, 0, 0, 3 * RATE);
    }();
    const std::vector<std::int32_t> head(whole.begin(), whole.begin() + 2 * RATE);
    const std::vector<std::int32_t> headAlone(firstAlone.begin(), firstAlone.begin() + 2 * RATE);
    EXPECT_EQ(head, headAlone) << "[0, 1 s) is the first box";
    EXPECT_NE(std::vector<std::int32_t>(whole.begin() + 2 * RATE, whole.begin() + 4 * RATE),
              std::vector<std::int32_t>(firstAlone.begin() + 2 * RATE, firstAlone.begin() + 4 * RATE))
        << "from 1 s on the second box sounds, not the first";
}

TEST_F(TrackSourceTest, ATrackOfASongThatIsNotCurrentReadsNothing)
{
    Sample* tone = soxSample("tone", "-r 44100 -c 2 -b 16");
    ASSERT_NE(tone, nullptr);
    Song other;
    addBox(other, 1, tone, 0.0, 2.0);
    other.updateLength();
    ASSERT_NE(trackInterface()->currentSong, &other);
    Sample* source = other.tracks[1].sample;
    ASSERT_NE(source, nullptr);
    std::vector<std::int32_t> out(2 * 1000, 0x5A5A5A5A);
    SampleReadRequest request{out.data(), 1000, RATE, 2, 32, SAMPLE_READ_SECONDARY};
    EXPECT_EQ(source->functions.readFrames(source, 0, 1000, &request), 0);
    for (std::int32_t v : out)
        ASSERT_EQ(v, 0x5A5A5A5A) << "nothing is written";
}

// A song as a damaged file may leave it: boxes without a sample, with a speed
// of 0, negative, NaN or infinite. Those boxes are skipped (no division by
// zero, no null read); the good box still reads.
TEST_F(TrackSourceTest, BoxesWithoutASampleOrAUsableSpeedAreSkipped)
{
    Sample* tone = soxSample("tone", "-r 44100 -c 2 -b 16");
    ASSERT_NE(tone, nullptr);
    auto* song = new Song;
    const double badSpeeds[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()};
    double start = 0.0;
    for (double speed : badSpeeds) {
        SampleBox* box = addBox(*song, 2, tone, start, start + 0.5);
        box->speed = speed;
        start += 0.5;
    }
    addBox(*song, 2, nullptr, start, start + 0.5);
    addBox(*song, 2, tone, start + 0.5, start + 1.0);
    song->updateLength();
    makeCurrent(song);
    const std::int32_t end = secondsToFrames(start + 1.0);
    std::int32_t result = -1;
    const auto read = readSource(song->tracks[2].sample, 0, end, &result);
    EXPECT_EQ(result, end - secondsToFrames(start + 0.5)) << "the last box read its frames";
    const std::int32_t good = secondsToFrames(start + 0.5);
    for (std::int32_t i = 0; i < good; ++i)
        ASSERT_EQ(read[std::size_t(2 * i)], 0) << "frame " << i << " of a skipped box stays as cleared";
    bool sound = false;
    for (std::size_t i = std::size_t(2 * good); i < read.size(); ++i)
        sound = sound || read[i] != 0;
    EXPECT_TRUE(sound) << "the good box sounds";
}

}  // namespace
