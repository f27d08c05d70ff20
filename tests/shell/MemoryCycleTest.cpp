// A thousand open, edit and close cycles of a song with embedded samples in
// the running program (dummy drivers): each cycle loads the song file on the
// song load thread, which closes the previous song and releases its samples,
// then edits the new one as the Song Editor would (a box added and moved, an
// effect with an automated knob on a track, a node removed). Once the first
// cycles have filled the program's one-time caches, the sample pool, the
// automation pool, the temporary folder and the heap must stay where they
// are; the leak checker sees the rest at exit.
//
// MARVANE_MEMORY_CYCLES sets another count (scripts may run longer).
#include "AppTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongWriter.h"
#include "engine/plugins/AutomationPool.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/EffectSongRecords.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/tracks/SongEditGuard.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds on the heap now.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

int cycleCount()
{
    const char* text = std::getenv("MARVANE_MEMORY_CYCLES");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 1000;
}

struct Footprint {
    std::int32_t samples = 0;
    int automationNodes = 0;
    std::size_t temporaryFiles = 0;
    std::size_t heap = 0;
};

class MemoryCycle : public AppFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(startApp(20, 1));
    }
    void TearDown() override
    {
        stopApp(8000, 1);
        ShellFixture::TearDown();
    }
    // The window served every millisecond.
    static bool serve(const std::function<bool()>& done, int milliseconds)
    {
        return AppFixture::serve(done, milliseconds, 1);
    }

    // Two sox-made sounds embedded in a song with boxes on three tracks and
    // an Echo whose first knob follows an envelope; the sounds leave the pool.
    void writeSong()
    {
        SamplePool* pool = SamplePool::instance();
        ASSERT_NE(pool, nullptr);
        std::vector<Sample*> list;
        for (const auto& [name, synth] : {std::pair{"low.wav", "0.3 sine 220 gain -6"},
                                          std::pair{"high.wav", "0.2 square 660 gain -12"}}) {
            const std::string path = (folder / name).string();
            const std::string command =
                "sox -n -r 44100 -b 16 -c 2 '" + path + "' synth " + synth + " 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            std::int32_t error = -1;
            Sample* s = pool->openSample(path, true, &error, false);
            ASSERT_NE(s, nullptr);
            list.push_back(s);
        }
        ASSERT_TRUE(serve([] { return !analysing(); }, 8000));
        {
            Song song;
            for (int i = 0; i < 6; ++i) {
                MusicalTime at;
                ASSERT_TRUE(at.setTempo(song.bpm, song.grid));
                ASSERT_TRUE(at.setSeconds(0.5 * i));
                SampleBox* box = song.addBox(at, i % 3, list[std::size_t(i) % 2]);
                ASSERT_NE(box, nullptr);
                if (i == 0) {
                    EffectInstance* echo = createEffectInstance(findEffectByName("Echo"), &box->effectChain);
                    ASSERT_NE(echo, nullptr);
                    ASSERT_TRUE(setEffectInstanceActive(echo, true));
                    for (int p = 0; p < 4; ++p)
                        ASSERT_NE(insertAutomationPoint(echo, 0, 0.1 * p, 0.25f * float(p)), nullptr);
                }
            }
            SampleSongRecords samples(*pool, shellSongFileReport());
            EffectSongRecords effects;
            SongWriter writer(song, list, folder.string(), samples, effects, &shellSongFileReport());
            std::vector<std::uint8_t> image(writer.totalSize());
            image.resize(writer.write(image));
            ASSERT_FALSE(image.empty());
            std::ofstream(songFile, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        }
        for (Sample* s : list)
            ASSERT_TRUE(pool->releaseSample(s));
    }

    // Open: the song load thread reads the file; CMD_SONG_LOADED makes it
    // current and closes the previous song with its samples.
    void open()
    {
        const Song* before = trackInterface()->currentSong;
        {
            CriticalSectionLock guard(skinUi()->lock);
            ASSERT_TRUE(startSongLoad(songFile));
        }
        ASSERT_TRUE(serve([&] { return isSongFileThreadIdle() && !songFileThreads().holdsThread() &&
                                       trackInterface()->currentSong != before; },
                          20000));
        ASSERT_TRUE(serve([] { return !analysing(); }, 20000));
        Song* song = trackInterface()->currentSong;
        ASSERT_EQ(song->boxCount(), 6);
        auto* first = static_cast<SampleBox*>(song->tracks[0].first());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->effectChain, nullptr) << "the Echo came back";
        EXPECT_EQ(countAutomationNodes(first->effectChain, 0), 4 + 1) << "its envelope: header and four nodes";
    }

    // Edit as the Song Editor does, under the song edit guard.
    static void edit()
    {
        SongEditGuard guard;
        Song* song = trackInterface()->currentSong;
        Sample* sample = SamplePool::instance()->firstSample();
        ASSERT_NE(sample, nullptr);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        ASSERT_TRUE(at.setSeconds(4.0));
        SampleBox* box = song->addBox(at, 5, sample);
        ASSERT_NE(box, nullptr);
        // Moved as a drag does: out of the track, re-timed, back in.
        const double length = box->lengthSeconds();
        (void)song->tracks[5].remove(box);
        ASSERT_EQ(song->tracks[5].count(), 0);
        ASSERT_TRUE(box->start.setSeconds(4.5));
        ASSERT_TRUE(box->end.setSeconds(4.5 + length));
        ASSERT_TRUE(song->tracks[5].insert(box));
        EffectInstance* chorus =
            createEffectInstance(findEffectByName("Chorus"), &song->tracks[5].effectChain);
        ASSERT_NE(chorus, nullptr);
        ASSERT_TRUE(setEffectInstanceActive(chorus, true));
        AutomationPoint* last = nullptr;
        for (int p = 0; p < 5; ++p)
            last = insertAutomationPoint(chorus, 0, 0.2 * p, 0.2f * float(p));
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(removeAutomationPoint(chorus, 0, last));
    }

    Footprint footprint() const
    {
        Footprint f;
        f.samples = SamplePool::instance()->count();
        f.automationNodes = AutomationPool::shared().used();
        std::error_code ignored;
        const std::filesystem::path temporary = SamplePool::instance()->enterTempFolder();
        for (auto it = std::filesystem::directory_iterator(temporary, ignored);
             it != std::filesystem::directory_iterator(); ++it)
            ++f.temporaryFiles;
        f.heap = heapInUse();
        return f;
    }

    std::string songFile;
};

TEST_F(MemoryCycle, AThousandOpenEditCloseCyclesEndWhereTheyBegan)
{
    songFile = (folder / "cycle.vks").string();
    ASSERT_NO_FATAL_FAILURE(writeSong());
    // The recorder would grow with every step of every cycle.
    installShellTrace(nullptr);

    constexpr int warmUp = 5;
    for (int i = 0; i < warmUp; ++i) {
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_NO_FATAL_FAILURE(edit());
    }
    const Footprint start = footprint();
    EXPECT_EQ(start.samples, 2) << "the loaded song's two samples";
    const int cycles = cycleCount();
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(open()) << "cycle " << i;
        ASSERT_NO_FATAL_FAILURE(edit()) << "cycle " << i;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const Footprint end = footprint();

    EXPECT_EQ(end.samples, start.samples);
    EXPECT_EQ(end.automationNodes, start.automationNodes);
    EXPECT_EQ(end.temporaryFiles, start.temporaryFiles);
    // A few kilobytes of slack for containers that settle at a larger
    // capacity; a leak of even a hundred bytes a cycle shows.
    EXPECT_LT(end.heap, start.heap + 64 * 1024) << "heap grew from " << start.heap << " to " << end.heap;
    std::printf("[ cycles ] %d in %.1f s; heap %zu -> %zu bytes; %d automation nodes; %zu temporary files\n", cycles,
                seconds, start.heap, end.heap, end.automationNodes, end.temporaryFiles);
}

}  // namespace
