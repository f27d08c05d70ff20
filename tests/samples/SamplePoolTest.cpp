// The pool's list, its temporary folder and its per-thread progress slot.
#include "samples/Mp3EncoderSystem.h"
#include "samples/SamplePool.h"

#include "SampleTestTools.h"

#include "core/SampleBox.h"
#include "core/SampleQueries.h"
#include "core/Song.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

using namespace sampletest;

namespace {

class Pool : public PoolTest {
protected:
    // Writes 100 mono frames and opens them with the flag that lists the sample in the pool. The
    // error starts at -1, so an open that never reports a result fails too. The result may be
    // null, so callers assert it before following its links.
    Sample* add(const std::string& name)
    {
        const std::string path = dir.file(name);
        writeWav16(path, 22050, 1, std::vector<int16_t>(100, 1));
        int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_EQ(error, 0) << name;
        return s;
    }
};

void someProgress(float) {}

TEST_F(Pool, ProgressSlotIsPerThread)
{
    SamplePool::setThreadProgress(&someProgress);
    // Starts as non-null, so the null seen below can only come from the other thread's read. The
    // join makes that write visible before the check.
    SampleProgressCallback seenElsewhere = &someProgress;
    std::thread([&] { seenElsewhere = SamplePool::threadProgress(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(SamplePool::threadProgress(), &someProgress);
    // The slot outlives this test on the main thread, so it is cleared for the tests that follow.
    SamplePool::setThreadProgress(nullptr);
}

TEST_F(Pool, ListOperations)
{
    Sample* a = add("Kick.wav");
    Sample* b = add("snare.wav");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.findByName("Kick.wav"), a);
    EXPECT_EQ(pool.findByName("kick.wav"), nullptr);  // case-sensitive
    pool.append(a);                                    // already listed: nothing changes
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.firstSample(), a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
    // Unlinking only takes the sample off the list; it stays alive and is appended again below,
    // now behind b.
    pool.unlink(a);
    EXPECT_FALSE(pool.contains(a));
    EXPECT_EQ(pool.firstSample(), b);
    pool.append(a);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(SamplePool::instance(), &pool);
}

TEST_F(Pool, TemporaryFolderIsPrivateAndKept)
{
    const std::string folder = pool.enterTempFolder();
    EXPECT_EQ(folder, (dir.path() / "Temporary Files").string());
    struct stat info {};
    // lstat does not follow links, so the directory check is about the folder itself.
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Chosen once: a later change of the program folder does not move it.
    setProgramFolder("/nonexistent");
    EXPECT_EQ(pool.enterTempFolder(), folder);
    setProgramFolder(dir.path().string());
}

TEST_F(Pool, ExistingTemporaryFolderIsClosedToOthers)
{
    const std::string folder = (dir.path() / "Temporary Files").string();
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask (022 would leave 0755), so chmod makes the folder really
    // open before the pool has to narrow it to 0700.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(pool.enterTempFolder(), folder);
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Pool, LinkInPlaceOfTheTemporaryFolderIsNotFollowed)
{
    TempDir elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.path(), dir.path() / "Temporary Files");
    const std::string folder = pool.enterTempFolder();
    EXPECT_NE(folder, (dir.path() / "Temporary Files").string());
    EXPECT_NE(folder, elsewhere.path().string());
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The folder chosen instead may lie outside the test's directory, so it is removed here.
    std::filesystem::remove_all(folder);
}

// The song reader finds every sample record's loader in the pool's table:
// init registers the four of store ids 256 and 4096 for PCM and MP3, the
// other sixteen rows stay free.
TEST_F(Pool, LoaderTableHoldsTheFourLoaders)
{
    EXPECT_EQ(pool.findLoader(SAMPLE_STORE_DATA, SAMPLE_KIND_PCM), &Sample::load);
    EXPECT_EQ(pool.findLoader(SAMPLE_STORE_DATA, SAMPLE_KIND_MP3), &Sample::load);
    EXPECT_EQ(pool.findLoader(SAMPLE_STORE_NAME, SAMPLE_KIND_PCM), &SampleNameStore::load);
    EXPECT_EQ(pool.findLoader(SAMPLE_STORE_NAME, SAMPLE_KIND_MP3), &SampleNameStore::load);
    EXPECT_EQ(pool.findLoader(SAMPLE_STORE_DATA, SAMPLE_KIND_TRACK), nullptr);
    EXPECT_EQ(pool.findLoader(77, SAMPLE_KIND_PCM), nullptr);
    auto load = [](ChunkReader&, std::uint32_t, SampleStoreContext&) -> Sample* { return nullptr; };
    // Starts at 4 because init filled four rows. Each repeat of the pair 1, 1 takes a row of its
    // own, so the table is full afterwards and the next pair is refused. The unary plus turns the
    // lambda into a plain function pointer that can be compared.
    for (int i = 4; i < SAMPLE_LOADER_SLOTS; ++i) ASSERT_TRUE(pool.registerLoader({1, 1, +load}));
    EXPECT_FALSE(pool.registerLoader({2, 2, +load}));
    EXPECT_EQ(pool.findLoader(1, 1), +load);
    // Shut down and started again, the table holds the same four.
    pool.shutdown();
    EXPECT_EQ(pool.findLoader(SAMPLE_STORE_DATA, SAMPLE_KIND_PCM), nullptr);
    ASSERT_TRUE(pool.init());
    pool.setAnalysisStart(nullptr);
    pool.setHost(&host);
    EXPECT_EQ(pool.findLoader(SAMPLE_STORE_NAME, SAMPLE_KIND_MP3), &SampleNameStore::load);
    EXPECT_EQ(pool.findLoader(1, 1), nullptr);
}

TEST_F(Pool, EncoderSystemsLiveFromInitToShutdown)
{
    EXPECT_NE(mp3EncoderSystem(), nullptr);
    // Compares two truth values, so the test also holds on a machine with neither encoder.
    EXPECT_EQ(pool.hasMp3Encoder() != 0, mp3EncoderSystemAvailable(MP3_SYSTEM_BLADE) ||
                                             mp3EncoderSystemAvailable(MP3_SYSTEM_ACM));
    pool.shutdown();
    EXPECT_EQ(mp3EncoderSystem(), nullptr);
    EXPECT_EQ(pool.hasMp3Encoder(), 0);
    ASSERT_TRUE(pool.init());
    pool.setHost(&host);
}

// The song model learns a sample's duration and overview from the pool's
// queries, installed from init to shutdown: a new box is as long as its
// sample, and a stretched box plays lower.
TEST_F(Pool, SongModelSeesDurationsAndOverviewsFromInitToShutdown)
{
    const std::string path = dir.file("loop.wav");
    run("sox -D -n -r 22050 -b 16 -c 2 " + quoted(path) + " synth 0.75 sine 220 sawtooth 330 vol 0.8");
    const std::string frames = runText("sox --i -s " + quoted(path));
    // The length comes from the frames sox really wrote: 0.75 s at 22050 Hz would be 16537.5
    // frames, which no file can hold.
    const double seconds = std::stod(frames) / 22050.0;
    int32_t error = -1;
    Sample* s = pool.openSample(path, true, &error, false);
    ASSERT_NE(s, nullptr);
    SampleQueries* queries = sampleQueries();
    ASSERT_NE(queries, nullptr);
    EXPECT_DOUBLE_EQ(queries->duration(*s), seconds);
    const std::span<const std::int8_t> overview = queries->overview(*s);
    ASSERT_EQ(overview.size(), std::size_t(s->overviewLength));
    // The same address shows that the query gives a view of the sample's own overview, not a copy,
    // so the span must not outlive it.
    EXPECT_EQ(static_cast<const void*>(overview.data()), static_cast<const void*>(s->overview));

    {
        // The inner block destroys the song, whose box was made from the sample, before the
        // shutdown can release that sample.
        Song song;
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song.bpm, song.grid));
        ASSERT_TRUE(at.setSeconds(2.0));
        SampleBox* box = song.addBox(at, 3, s);
        ASSERT_NE(box, nullptr);
        // The speed of a new box comes out as the sample's duration in seconds, here about 0.75,
        // rather than a ratio of 1.
        EXPECT_DOUBLE_EQ(box->speed, seconds);
        EXPECT_NEAR(box->lengthSeconds(), seconds, 1e-12);
    }

    pool.shutdown();
    EXPECT_EQ(sampleQueries(), nullptr);
    ASSERT_TRUE(pool.init());
    pool.setHost(&host);
    EXPECT_EQ(sampleQueries(), queries);
}

TEST_F(Pool, ShutdownReleasesUnusedAndKeepsUsed)
{
    Sample* used = add("a.wav");
    Sample* other = add("b.wav");
    ASSERT_TRUE(used && other);
    // Marks one sample as in use. After the shutdown only this pointer may still be followed; the
    // other sample is gone.
    host.used = used;
    pool.shutdown();
    EXPECT_EQ(SamplePool::instance(), nullptr);
    EXPECT_EQ(pool.firstSample(), used);
    EXPECT_EQ(used->next, nullptr);
    host.used = nullptr;
    ASSERT_TRUE(pool.init());  // for TearDown
    pool.setHost(&host);
    // The kept sample is still listed after the restart and, no longer in use, can be released.
    EXPECT_TRUE(pool.releaseSample(used));
}

}  // namespace
