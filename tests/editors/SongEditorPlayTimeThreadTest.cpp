// The play position arrives on the refresh timer's own tick (outside its
// listener lock): the editor waits for the UI lock there, and its view moves
// only under that lock while the UI thread edits it.
#include "SongEditorFixture.h"

#include "core/Event.h"
#include "shell/controls/SkinUi.h"

#include <atomic>
#include <chrono>
#include <thread>

using editortest::SongEditorFixture;

namespace {

class SongEditorPlayTimeThreadTest : public SongEditorFixture {
protected:
    void SetUp() override
    {
        SongEditorFixture::SetUp();
        setSkinUi(&ui);
        ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
        ASSERT_TRUE(song->view.setVisibleRange(0.0, 10.0));
        SongEditor::state().playFollowOn = 1;
    }
    void TearDown() override
    {
        setSkinUi(nullptr);
        SongEditorFixture::TearDown();
    }

    SkinUi ui;
};

TEST_F(SongEditorPlayTimeThreadTest, ATickWaitsForTheUiLockAndThenFollows)
{
    Event held;
    Event release;
    std::atomic<bool> released{false};
    std::atomic<bool> ticked{false};
    std::thread uiThread([&] {
        ui.lock.lock();
        held.signal();
        (void)release.wait(10000);
        released.store(true);
        ui.lock.unlock();
    });
    ASSERT_TRUE(held.wait(10000));
    std::thread timer([&] {
        SongEditor::playTime(42.0);
        // The view moved only once the UI thread let the lock go.
        EXPECT_TRUE(released.load());
        ticked.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ticked.load());
    release.signal();
    uiThread.join();
    timer.join();
    EXPECT_TRUE(ticked.load());
    CriticalSectionLock guard(ui.lock);
    EXPECT_DOUBLE_EQ(song->view.viewStart, 37.0);
}

TEST_F(SongEditorPlayTimeThreadTest, TicksAndUiEditsOfTheViewExcludeEachOther)
{
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        for (int i = 0; i < 2000 && !stop.load(); ++i)
            SongEditor::playTime(5.0 + (i % 90));
    });
    for (int i = 0; i < 2000; ++i) {
        CriticalSectionLock guard(ui.lock);
        song->view.scrollStep(i % 2 == 0 ? 1 : 2);
    }
    stop.store(true);
    timer.join();
    EXPECT_LE(song->view.viewStart, song->view.viewEnd);
}

}  // namespace
