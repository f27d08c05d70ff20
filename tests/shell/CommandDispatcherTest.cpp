// The command table: every code reaches its handler with the lock rule
// (nested commands under the same lock, one flush per command), the ignored
// codes do nothing, mouse commands wait for a skin, stale analysis notices
// are dropped and a finished song thread is joined.
#include "ShellTestSupport.h"

#include "core/Song.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// name@depth of the handler steps and flushes of this thread (the refresh
// timer and a started player flush from theirs at any moment).
std::vector<std::string> handled(TraceRecorder& trace)
{
    std::vector<std::string> out;
    const std::uint32_t self = currentThreadId();
    for (const TracedStep& s : trace.all()) {
        // rfind(prefix, 0) == 0 means "starts with", so "sampleAnalysed stale" is kept along with
        // "sampleAnalysed". Other traced steps are left out and cannot upset the exact
        // comparisons.
        const bool wanted = s.thread == self && (s.name.rfind("SkinUi::", 0) == 0 || s.name == "DirtyRegions::flush" ||
                            s.name == "applySettings" || s.name.rfind("sampleAnalysed", 0) == 0 ||
                            s.name.rfind("SongFileThreads::", 0) == 0);
        // The depth is the number of lock levels held at that step: "SkinUi::onKey@1" ran under
        // one level, "DirtyRegions::flush@0" after the last was released.
        if (wanted)
            out.push_back(s.name + "@" + std::to_string(s.lockDepth));
    }
    return out;
}

class CommandDispatcherTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        // Without a ready skin the mouse commands would be dropped and their cases would fail.
        ASSERT_TRUE(skinUi() != nullptr && skinUi()->isReady());
        (void)pump();
        // Start-up and its queued messages leave steps of their own, which must not count for the
        // test.
        trace.clear();
    }
    void TearDown() override
    {
        // The application ends before the base fixture takes down what it runs on.
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    // Handles queued messages until `done` holds (at most 5 s).
    template <typename Done> bool pumpUntil(Done done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Tested before the first pump, so a condition that already holds handles no message, and
        // again after the last one, so a late success still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::unique_ptr<Application> app;
};

TEST_F(CommandDispatcherTest, EachCodeReachesItsHandlerUnderTheLockRule)
{
    // The table holds this object's address for CMD_APPLY_SETTINGS, so it has to live until the
    // loop ends.
    Settings settings = Options::instance()->current();
    // Settings that name the skin in use.
    skinUi()->getSkinFileName(settings.skinFileName, sizeof settings.skinFileName);
    // Each row is a command, its two arguments and the exact steps expected. The rows share one
    // application and depend on their order: the release follows the press, fullscreen off follows
    // on. In the first row Enter (13) runs onKey at depth 1 and its control at depth 2; the inner
    // command flushes at 1 once its level is released, the outer one at 0. For a key the second
    // argument is laid out as in Win32, where bit 30 says the key was already down.
    const struct {
        const char* label;
        std::uint32_t code;
        std::uintptr_t a;
        std::uintptr_t b;
        std::vector<std::string> steps;
    } cases[] = {
        {"a key that maps to a control runs it nested, one flush each", CMD_KEY, 13, 0,
         {"SkinUi::onKey@1", "SkinUi::onCommand@2", "DirtyRegions::flush@1", "DirtyRegions::flush@0"}},
        {"an auto-repeated Enter is ignored", CMD_KEY, 13, 1u << 30, {"SkinUi::onKey@1", "DirtyRegions::flush@0"}},
        {"a control", CMD_CONTROL, 0, 2, {"SkinUi::onCommand@1", "DirtyRegions::flush@0"}},
        {"a mouse press on the window background", CMD_MOUSE, 1, packPosition(5, 590),
         {"SkinUi::onMouse@1", "SkinUi::fireClickedControls@1", "DirtyRegions::flush@0"}},
        {"the release", CMD_MOUSE, 3, packPosition(5, 590),
         {"SkinUi::onMouse@1", "SkinUi::fireClickedControls@1", "DirtyRegions::flush@0"}},
        {"a repeat click of a control that does not exist acts at (0, 0)", CMD_CLICK_CONTROL, 2, 4242,
         {"SkinUi::onMouse@1", "SkinUi::fireClickedControls@1", "DirtyRegions::flush@0"}},
        {"fullscreen on", CMD_FULLSCREEN_ON, 0, 0, {"SkinUi::enterFullscreen@1", "DirtyRegions::flush@0"}},
        {"fullscreen off discards instead of flushing", CMD_FULLSCREEN_OFF, 0, 0, {"SkinUi::leaveFullscreen@1"}},
        {"stop all: two controls, each with its own lock and flush", CMD_STOP_ALL, 0, 0,
         {"SkinUi::onCommand@1", "DirtyRegions::flush@0", "SkinUi::onCommand@1", "DirtyRegions::flush@0"}},
        {"redraw all takes no lock", CMD_REDRAW_ALL, 0, 0, {"DirtyRegions::flush@0"}},
        {"redraw the song view", CMD_REDRAW_SONG_VIEW, 0, 0, {"DirtyRegions::flush@0"}},
        {"closing an edit box that is not open still flushes", CMD_EDIT_CLOSE, 0, 77, {"DirtyRegions::flush@0"}},
        {"confirming an edit box that is not open", CMD_EDIT_CONFIRM, 0, 77, {}},
        {"a drop without a drop point opens nothing", CMD_DROP_FILES, 0, 0, {}},
        {"a song saved", CMD_SONG_SAVED, 0, 0, {"SongFileThreads::finished@0"}},
        {"the settings (the skin in use stays)", CMD_APPLY_SETTINGS, 0, reinterpret_cast<std::uintptr_t>(&settings),
         {"applySettings@1", "SkinUi::loadSkin@1"}},
        {"0x800E", 0x800E, 1, 2, {}},
        {"0x800F", 0x800F, 1, 2, {}},
        {"0x801A", 0x801A, 1, 2, {}},
        {"below the range", 0x8008, 1, 2, {}},
        {"above the range", 0x801D, 1, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        trace.clear();
        dispatchCommand(c.code, c.a, c.b);
        // Compares order and depth as well as names, so an extra flush or one made under the lock
        // fails the row.
        EXPECT_EQ(handled(trace), c.steps);
        // A level left over here would also shift the depths of the rows that follow.
        EXPECT_EQ(skinUi()->lock.heldLevels(), 0u) << "every level was released";
    }
}

TEST_F(CommandDispatcherTest, QuitAsksTheCloseQuestionThroughTheWindow)
{
    (void)pump();
    dispatchCommand(CMD_QUIT, 0, 0);
    ui::Message message;
    bool asked = false;
    // Takes the messages off the queue without dispatching them, so the window does not act on the
    // close request and the test can go on.
    while (ui::peekMessage(&message, true))
        asked = asked || (message.code == ui::WM_SYSCOMMAND && message.first == ui::SC_CLOSE);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(trace.startingWith("close").empty()) << "nothing asked yet: the window asks";
}

TEST_F(CommandDispatcherTest, MouseCommandsBeforeASkinAreDropped)
{
    // Kept aside to be put back below: the application needs its skin again for the last check and
    // for its shutdown.
    SkinImage loaded = std::move(skinUi()->skin);
    skinUi()->skin.release();
    dispatchCommand(CMD_MOUSE, 1, packPosition(10, 10));
    dispatchCommand(CMD_CLICK_CONTROL, 2, 1);
    EXPECT_TRUE(handled(trace).empty()) << "no lock, no handler, no flush";
    skinUi()->skin = std::move(loaded);
    ASSERT_TRUE(skinUi()->isReady());
    // The same command now gets through, which shows that the missing skin was what stopped it.
    dispatchCommand(CMD_MOUSE, 0, packPosition(10, 10));
    EXPECT_TRUE(trace.has("SkinUi::onMouse"));
}

// A notice names its sample by serial and address, and both must fit a sample still in the pool.
// The stale notices below are, in turn, a wrong serial, a released sample, and an old serial with
// a new sample's address.
TEST_F(CommandDispatcherTest, AnAnalysisNoticeReachesOnlyTheSampleItWasAbout)
{
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    // One second of interleaved stereo. i / 2 is the frame, so both channels get the same value;
    // 100 frames high and 100 low make a square wave of 44100 / 200 = 220.5 Hz.
    std::vector<std::int16_t> frames(2 * 44100);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = std::int16_t((i / 2) % 200 < 100 ? 8000 : -8000);
    Sample* first = pool->createSampleFromBuffer(nullptr, "tone.wav", 44100, 16, 2, 44100, frames.data(), true);
    ASSERT_NE(first, nullptr);
    // The analysis thread posts its notice; the window runs it and joins the thread.
    ASSERT_TRUE(pumpUntil([&] { return trace.has("sampleAnalysed"); }));
    // The notice is not just seen: the finished thread has been joined and let go.
    EXPECT_EQ(first->analysisThread, nullptr);
    EXPECT_FALSE(trace.has("sampleAnalysed stale"));

    // Serial and address are copied while the sample exists. After the release the address is used
    // as a plain number and not followed.
    const std::uint64_t oldSerial = first->serial;
    const auto oldAddress = reinterpret_cast<std::uintptr_t>(first);
    trace.clear();
    dispatchCommand(CMD_SAMPLE_ANALYSED, oldSerial + 1000, oldAddress);
    // A stale notice still takes the lock, since the pool has to be searched, and still ends with
    // its flush.
    EXPECT_EQ(handled(trace), (std::vector<std::string>{"sampleAnalysed stale@1", "DirtyRegions::flush@0"}));

    ASSERT_TRUE(pool->releaseSample(first));
    trace.clear();
    dispatchCommand(CMD_SAMPLE_ANALYSED, oldSerial, oldAddress);
    EXPECT_TRUE(trace.has("sampleAnalysed stale")) << "released meanwhile";

    // A new sample, wherever it lands, is not the old notice's.
    Sample* second = pool->createSampleFromBuffer(nullptr, "tone2.wav", 44100, 16, 2, 44100, frames.data(), true);
    ASSERT_NE(second, nullptr);
    // The second sample's own notice has to be handled first; arriving later, it would add a
    // genuine "sampleAnalysed" to the trace checked below.
    ASSERT_TRUE(pumpUntil([&] { return trace.has("sampleAnalysed"); }));
    trace.clear();
    // Passing the new address outright tests a reused address without relying on the allocator to
    // hand out the old one.
    dispatchCommand(CMD_SAMPLE_ANALYSED, oldSerial, reinterpret_cast<std::uintptr_t>(second));
    EXPECT_TRUE(trace.has("sampleAnalysed stale"));
    // has() matches the whole name, so the stale step does not count here.
    EXPECT_FALSE(trace.has("sampleAnalysed"));
    EXPECT_NE(second->serial, oldSerial);
}

class FakeSongLoad final : public Thread {
public:
    explicit FakeSongLoad(Song* song) : song(song) {}
    // Waits here and not in the base class, because run() reads `song`, which is gone once this
    // destructor has finished.
    ~FakeSongLoad() override { (void)waitForEnd(WAIT_FOREVER); }

protected:
    std::uint32_t run(std::uintptr_t) override
    {
        // A load thread ends by calling its completion command itself.
        dispatchCommand(CMD_SONG_LOADED, 0, reinterpret_cast<std::uintptr_t>(song));
        // The thread is still running when its command returns, so the command cannot join it;
        // that is left to the window's thread.
        return 0;
    }

private:
    // Not owned: the pointer is handed on with the command.
    Song* song;
};

TEST_F(CommandDispatcherTest, ASongLoadThreadThatFinishedIsJoinedNotAbandoned)
{
    // Not deleted by the test, since the program takes it over as its current song.
    Song* loaded = new Song();
    ASSERT_TRUE(songFileThreads().start(std::make_unique<FakeSongLoad>(loaded)));
    // Pumping lets the window's thread do the join; until then the finished thread is still held.
    ASSERT_TRUE(pumpUntil([] { return !songFileThreads().holdsThread(); }));
    EXPECT_TRUE(trace.has("SongFileThreads::joined"));
    EXPECT_TRUE(isSongFileThreadIdle());
    EXPECT_EQ(trackInterface()->currentSong, loaded) << "the loaded song became current";
    // The whole trace, because handled() would leave out steps of the song thread.
    const std::vector<TracedStep> steps = trace.all();
    const auto finished = std::find_if(steps.begin(), steps.end(),
                                       [](const TracedStep& s) { return s.name == "SongFileThreads::finished"; });
    ASSERT_NE(finished, steps.end());
    EXPECT_NE(finished->thread, currentThreadId()) << "the command ran on the song thread";
}

}  // namespace
