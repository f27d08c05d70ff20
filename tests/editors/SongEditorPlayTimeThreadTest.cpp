// The play position arrives on the refresh timer's thread: the editor takes
// the UI lock for it without ever waiting, so a UI thread that holds the lock
// while it waits for the timer cannot deadlock with it.
#include "SongEditorFixture.h"

#include "core/Event.h"
#include "shell/SkinUi.h"

#include <atomic>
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

TEST_F(SongEditorPlayTimeThreadTest, ATickThatFindsTheUiLockTakenIsSkipped)
{
    Event held;
    Event done;
    std::thread uiThread([&] {
        ui.lock.lock();
        held.signal();
        (void)done.wait(10000);
        ui.lock.unlock();
    });
    ASSERT_TRUE(held.wait(10000));
    SongEditor::playTime(42.0);  // returns at once
    EXPECT_DOUBLE_EQ(song->view.viewStart, 0.0);
    done.signal();
    uiThread.join();
    SongEditor::playTime(42.0);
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
