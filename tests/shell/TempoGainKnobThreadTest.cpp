// The song plays through the real player on its own output thread while the
// Tempo and Gain knobs are dragged through the window's mouse path and a
// tempo is typed into the tempo display: every re-timing of the boxes, the
// markers and the play position, and every gain the knob writes, excludes
// the rendering of a block (under ThreadSanitizer a race shows here).
#include "StudioFixture.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "shell/controls/SkinControl.h"

#include <mutex>

namespace {

using namespace effects_e2e;

class TempoGainKnobThread : public StudioFixture {
protected:
    // Press on the knob, drag it up and down in steps, release.
    void dragKnob(std::int32_t id)
    {
        ui::Point knob;
        {
            CriticalSectionLock guard(skinUi()->lock);
            knob = controlMiddle(id);
        }
        ASSERT_GE(knob.x, 0);
        move(knob);
        press(knob);
        for (int step = 1; step <= 10; ++step)
            move({knob.x, knob.y - 25 * step}, 15);
        for (int step = 10; step >= -6; --step)
            move({knob.x, knob.y - 25 * step}, 15);
        release({knob.x, knob.y + 150});
    }
};

TEST_F(TempoGainKnobThread, KnobsAndATypedTempoRewriteThePlayingSongBetweenBlocks)
{
    Sample* tone = makeSound("tone.wav", "2 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = current();
        ASSERT_NE(song, nullptr);
        // Boxes anchored in beats on two tracks: every tempo change moves them.
        for (int i = 0; i < 6; ++i) {
            MusicalTime at;
            ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
            at.setBeat(1 + 3 * i, 0, 1);
            ASSERT_NE(song->addBox(at, i % 2, tone), nullptr);
        }
        song->updateLength(SongEditor::record()->songLength);
        SongEditor::layoutTrackRows();
        song->loopOn = 1;
    }
    click(controlMiddle(E2E_PLAY));
    ASSERT_TRUE(serve([] { return isPlaying(); }, 3000)) << "Play plays";
    ASSERT_TRUE(serve([] { return playerPlayTime() > 0.2; }, 10000));

    const double tempoBefore = currentBpm();
    std::int32_t gainBefore = 0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        gainBefore = current()->gainQ15;
    }
    dragKnob(CONTROL_ID_TEMPO);
    EXPECT_NE(currentBpm(), tempoBefore) << "the drag changed the tempo";
    dragKnob(CONTROL_ID_GAIN);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_NE(current()->gainQ15, gainBefore) << "the drag changed the gain";
    }

    // A double click on the tempo display, a typed tempo, Enter.
    const ui::Point tempo = areaMiddle(AREA_ID_TEMPO);
    move(tempo);
    for (int clicks = 1; clicks <= 2; ++clicks) {
        ASSERT_TRUE(ui::pushMouseButton(tempo, 1, true, clicks));
        ASSERT_TRUE(ui::pushMouseButton(tempo, 1, false, clicks));
    }
    idle(100);
    ASSERT_NE(skinUi()->editBox, 0u) << "the double click opened the edit box";
    ASSERT_TRUE(ui::pushText("97"));
    idle(50);
    tap(ui::VK_RETURN);
    EXPECT_DOUBLE_EQ(currentBpm(), 97.0);
    EXPECT_TRUE(isPlaying()) << "the song played on through every change";
    {
        CriticalSectionLock guard(skinUi()->lock);
        std::scoped_lock render(RenderLock::instance());
        const Song* song = current();
        int boxes = 0;
        for (const Track& track : song->tracks)
            for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
                ++boxes;
        EXPECT_EQ(boxes, 6) << "no box was lost to a torn list";
    }
    click(controlMiddle(E2E_STOP));
    EXPECT_TRUE(serve([] { return !isPlaying(); }, 3000));
}

}  // namespace
