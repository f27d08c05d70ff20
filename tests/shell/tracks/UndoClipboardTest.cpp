// The single undo level and the box clipboard against the real song model:
// deletion, move across tracks, pastes behind the copied range, an editor
// without undo, and the samples the clipboard and the undo song still hold.
#include "shell/SongEditFixture.h"

#include "core/SongUndo.h"
#include "engine/plugins/EffectInstance.h"
#include "samples/SampleFormatHeader.h"
#include "shell/hosts/MajorBoxServices.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"

#include <memory>

#include <vector>

namespace {

using songedit::SongEditFixture;

// Helpers for tests that act on the shared state in ti: the undo song, its kind, and the undo and
// redo flags. Boxes made with put() are selected unless the fifth argument is false, and selection
// decides what deletion and copying take.
class UndoClipboard : public SongEditFixture {
protected:
    // Lists the boxes of one track in list order. The pointers still belong to the song, so they
    // are good only until a box is deleted or its track cleared. The cast relies on the track
    // holding nothing but sample boxes.
    std::vector<SampleBox*> boxesOn(Song& s, int track)
    {
        std::vector<SampleBox*> out;
        for (TimedItem* i = s.tracks[std::size_t(track)].first(); i != nullptr; i = i->nextInTrack)
            out.push_back(static_cast<SampleBox*>(i));
        return out;
    }

    // A pool sample of one second of 16-bit mono PCM, made from data.
    Sample* pooledSample(const char* name)
    {
        // 22050 values at 22050 Hz in one channel make the one second that a later duration check
        // relies on. The byte count passed below is twice the number of values, 44100.
        std::vector<int16_t> values(22050, 1000);
        SampleFormatHeader header;
        header.rate = 22050;
        header.bitsPerSample = 16;
        header.channels = 1;
        header.frames = uint32_t(values.size());
        return pool.createSampleFromData(name, header, values.data(), nullptr, uint32_t(values.size() * 2), true,
                                         false, 0, 0);
    }
};

TEST_F(UndoClipboard, DeleteUndoRedo)
{
    SampleBox* a = put(song, 1, 1.0, 2.0);
    put(song, 4, 3.0, 5.0);
    SampleBox* kept = put(song, 4, 6.0, 7.0, false);
    EffectInstance* vp = hostservices::volumePanningInstance(a);
    ASSERT_NE(vp, nullptr);
    // Distinctive values, so that the restored box can be recognised as carrying these effects.
    hostservices::setBoxVolumePan(a, 40.0f, -20.0f);

    song.deleteSelection();
    EXPECT_EQ(song.boxCount(), 1);
    EXPECT_EQ(ti.undoAvailable, 1u);
    EXPECT_EQ(ti.undoKind, 1);
    // The deleted boxes themselves wait in the undo song.
    EXPECT_EQ(boxesOn(*ti.undoSong, 1), std::vector<SampleBox*>{a});

    // False is not a failure here: the result is the new enabled state of the undo control, and
    // the single level has just been used up. Success shows in the flags and in the boxes.
    EXPECT_FALSE(undoLastEdit());
    EXPECT_EQ(ti.undoAvailable, 0u);
    EXPECT_EQ(ti.redoAvailable, 1u);
    ASSERT_EQ(boxesOn(song, 1).size(), 1u);
    ASSERT_EQ(boxesOn(song, 4).size(), 2u);
    SampleBox* backA = boxesOn(song, 1)[0];
    SampleBox* backB = boxesOn(song, 4)[0];
    // Undoing a deletion puts a new box into the song, so a pointer kept from before the deletion
    // does not name the restored one.
    EXPECT_NE(backA, a);
    EXPECT_DOUBLE_EQ(startOf(backA), 1.0);
    EXPECT_DOUBLE_EQ(endOf(backA), 2.0);
    EXPECT_DOUBLE_EQ(startOf(backB), 3.0);
    // The unselected box was never removed and is still the same object. It comes second because
    // 6.0 starts after 3.0.
    EXPECT_EQ(boxesOn(song, 4)[1], kept);
    // The restored copy has the old effects.
    float volume = 0.0f;
    float pan = 0.0f;
    ASSERT_NE(hostservices::openVolumePanningFor(backA, &volume, &pan), nullptr);
    EXPECT_FLOAT_EQ(volume, 40.0f);
    EXPECT_FLOAT_EQ(pan, -20.0f);

    // Redo deletes the restored copies, and with that undo becomes available again.
    EXPECT_FALSE(redoLastEdit());
    EXPECT_EQ(ti.undoAvailable, 1u);
    EXPECT_EQ(ti.redoAvailable, 0u);
    EXPECT_EQ(song.boxCount(), 1);
    EXPECT_EQ(boxesOn(song, 4), std::vector<SampleBox*>{kept});

    // And undo again brings them back once more.
    EXPECT_FALSE(undoLastEdit());
    // The kept box plus the two restored ones.
    EXPECT_EQ(song.boxCount(), 3);
}

TEST_F(UndoClipboard, MoveAcrossTracksAndBack)
{
    SampleBox* box = put(song, 2, 1.0, 3.0);
    // The state has to be saved before the box is touched, since undo takes the old track and
    // times from the copy made here.
    saveUndoState(song, UndoKind::Move);
    EXPECT_EQ(ti.undoKind, 2);
    ASSERT_EQ(ti.undoSong->boxCount(), 1);
    // The move itself, as the editor makes it.
    (void)song.tracks[2].remove(box);
    // The times change while the box is in no track list. For a moment the new start of 5.0 lies
    // past the old end of 3.0, and setSeconds must accept that.
    ASSERT_TRUE(box->start.setSeconds(5.0));
    ASSERT_TRUE(box->end.setSeconds(7.0));
    ASSERT_TRUE(song.tracks[5].insert(box));

    EXPECT_FALSE(undoLastEdit());
    // Unlike a deletion, undoing a move changes the original box in place, so the same pointer is
    // expected back on track 2.
    ASSERT_EQ(boxesOn(song, 2), std::vector<SampleBox*>{box});
    EXPECT_TRUE(boxesOn(song, 5).empty());
    EXPECT_DOUBLE_EQ(startOf(box), 1.0);
    EXPECT_DOUBLE_EQ(endOf(box), 3.0);
    EXPECT_EQ(trackIndexOfBox(box, song), 2);

    // Undo and redo swap the two positions, so they can be alternated repeatedly on the one saved
    // state.
    EXPECT_FALSE(redoLastEdit());
    ASSERT_EQ(boxesOn(song, 5), std::vector<SampleBox*>{box});
    EXPECT_TRUE(boxesOn(song, 2).empty());
    EXPECT_DOUBLE_EQ(startOf(box), 5.0);
    EXPECT_EQ(trackIndexOfBox(box, song), 5);

    EXPECT_FALSE(undoLastEdit());
    EXPECT_EQ(trackIndexOfBox(box, song), 2);
    EXPECT_DOUBLE_EQ(startOf(box), 1.0);
}

TEST_F(UndoClipboard, UndoSkipsBoxesWhoseOriginalIsGone)
{
    SampleBox* gone = put(song, 3, 1.0, 2.0);
    SampleBox* stays = put(song, 3, 4.0, 5.0);
    saveUndoState(song, UndoKind::Move);
    ASSERT_TRUE(stays->start.setSeconds(8.0));
    ASSERT_TRUE(stays->end.setSeconds(9.0));
    // Deleted without an undo state of its own: its copy lets go of it.
    hostservices::deleteBoxObject(gone);
    // Copies find their original through copiedFrom. Deleting a box on its own must break that
    // link, or undo would write to freed memory.
    for (TimedItem* i = ti.undoSong->tracks[3].first(); i != nullptr; i = i->nextInTrack)
        EXPECT_NE(static_cast<SampleBox*>(i)->copiedFrom, gone);

    EXPECT_FALSE(undoLastEdit());
    ASSERT_EQ(boxesOn(song, 3), std::vector<SampleBox*>{stays});
    EXPECT_DOUBLE_EQ(startOf(stays), 4.0);
    EXPECT_FALSE(redoLastEdit());
    EXPECT_DOUBLE_EQ(startOf(stays), 8.0);
    // Neither direction brings the deleted box back; only the surviving one moves between 4.0 and
    // 8.0.
    EXPECT_EQ(song.boxCount(), 1);
}

TEST_F(UndoClipboard, UndoSkipsOriginalsClearedWithTheirTrack)
{
    put(song, 3, 1.0, 2.0);
    saveUndoState(song, UndoKind::Move);
    // Boxes deleted with their list leave links behind: they are never followed.
    song.tracks[3].clear();
    // The copy has no living original now, so undo must leave the song empty rather than rebuild
    // the box.
    EXPECT_FALSE(undoLastEdit());
    EXPECT_EQ(song.boxCount(), 0);
    EXPECT_FALSE(redoLastEdit());
    EXPECT_EQ(song.boxCount(), 0);
}

TEST_F(UndoClipboard, RedoOfDeletionSkipsACopyAlreadyGone)
{
    put(song, 0, 1.0, 2.0);
    song.deleteSelection();
    EXPECT_FALSE(undoLastEdit());
    ASSERT_EQ(song.boxCount(), 1);
    // The restored copy is removed behind redo's back. Redo then finds nothing to delete and must
    // cope with that.
    hostservices::deleteBoxObject(boxesOn(song, 0)[0]);
    EXPECT_FALSE(redoLastEdit());
    EXPECT_EQ(song.boxCount(), 0);
}

TEST_F(UndoClipboard, TwoPastesLineUpBehindTheCopiedRange)
{
    SampleBox* first = put(song, 0, 4.0, 5.0);
    SampleBox* second = put(song, 7, 5.0, 6.0);
    // Unselected, so it is not copied, and although it ends last it must not push the pasted boxes
    // behind 13.0.
    put(song, 7, 12.0, 13.0, false);
    song.view.upperLimit = 100.0;
    EXPECT_EQ(copySelectionToClipboard(), Song::TRACK_COUNT);

    // The copied range runs from 4.0 to 6.0 over both tracks, so everything shifts by its 2
    // seconds: 4.0 becomes 6.0 and 5.0 becomes 7.0. The offset between the tracks is kept.
    pasteClipboard();
    EXPECT_FALSE(first->selected);
    EXPECT_FALSE(second->selected);
    ASSERT_EQ(boxesOn(song, 0).size(), 2u);
    ASSERT_EQ(boxesOn(song, 7).size(), 3u);
    SampleBox* pasted0 = boxesOn(song, 0)[1];
    // Index 1, because 7.0 falls between the boxes at 5.0 and 12.0.
    SampleBox* pasted7 = boxesOn(song, 7)[1];
    EXPECT_DOUBLE_EQ(startOf(pasted0), 6.0);
    EXPECT_DOUBLE_EQ(endOf(pasted0), 7.0);
    EXPECT_DOUBLE_EQ(startOf(pasted7), 7.0);
    EXPECT_DOUBLE_EQ(endOf(pasted7), 8.0);
    EXPECT_TRUE(pasted0->selected);
    EXPECT_TRUE(pasted7->selected);
    // A paste records its kind but offers no undo, and the selection has moved to the new boxes.
    EXPECT_EQ(ti.undoKind, 4);
    EXPECT_EQ(ti.undoAvailable, 0u);

    // Without a new copy the position advances by another 2 seconds, so the boxes start at 8.0 and
    // 9.0 instead of covering the first paste.
    pasteClipboard();
    ASSERT_EQ(boxesOn(song, 0).size(), 3u);
    EXPECT_DOUBLE_EQ(startOf(boxesOn(song, 0)[2]), 8.0);
    EXPECT_DOUBLE_EQ(endOf(boxesOn(song, 7)[2]), 10.0);
    EXPECT_FALSE(pasted0->selected);
}

TEST_F(UndoClipboard, EmptyPasteChangesNothing)
{
    put(song, 2, 1.0, 2.0);
    saveUndoState(song, UndoKind::Move);
    // Kept to show that an empty paste neither replaces nor empties the undo song. A paste with
    // content would end the pending undo.
    const Song* undoBefore = ti.undoSong;
    pasteClipboard();
    EXPECT_EQ(song.boxCount(), 1);
    EXPECT_EQ(ti.undoAvailable, 1u);
    EXPECT_EQ(ti.undoKind, 2);
    EXPECT_EQ(ti.undoSong, undoBefore);
    EXPECT_EQ(ti.undoSong->boxCount(), 1);
    // A copy of no selection leaves the clipboard empty too.
    song.tracks[2].first()->selected = false;
    // The result is the track count even when nothing is selected, so it cannot tell whether
    // anything was copied.
    EXPECT_EQ(copySelectionToClipboard(), Song::TRACK_COUNT);
    pasteClipboard();
    EXPECT_EQ(song.boxCount(), 1);
    EXPECT_EQ(ti.undoAvailable, 1u);
}

TEST_F(UndoClipboard, AnEditorWithoutUndoTakesNoPart)
{
    put(song, 1, 1.0, 2.0);
    saveUndoState(song, UndoKind::Move);
    ASSERT_EQ(ti.undoSong->boxCount(), 1);
    pluginSystem().activateMajorPlugin("LoopMaker");
    ASSERT_NE(pluginSystem().currentMajor(), nullptr);
    ASSERT_EQ(pluginSystem().currentMajor()->undoSupport, 0u);
    // Set again after the change of editor, so that the calls below act on this song and its box.
    ti.currentSong = &song;

    // Ignored by this editor: the kind stays 2 from the earlier move instead of becoming 1.
    saveUndoState(song, UndoKind::Deletion);
    EXPECT_EQ(ti.undoSong->boxCount(), 1);
    EXPECT_EQ(ti.undoKind, 2);
    // Without undo a deletion through the song removes nothing.
    song.deleteSelection();
    EXPECT_EQ(song.boxCount(), 1);
    // A refusal also returns false, so the flag tells the difference: a completed undo would have
    // cleared it.
    EXPECT_FALSE(undoLastEdit());
    EXPECT_EQ(ti.undoAvailable, 1u);
    // Set by hand, so that redo is turned down because of the editor and not for want of something
    // to redo.
    ti.redoAvailable = 1;
    EXPECT_FALSE(redoLastEdit());
    EXPECT_EQ(ti.redoAvailable, 1u);
}

TEST_F(UndoClipboard, PasteFromAnotherTempoKeepsSeconds)
{
    other.bpm = 120.0;
    // The times are placeholders, replaced at once by the beat positions below.
    SampleBox* box = put(other, 3, 0.0, 0.0);
    // Anchored in beats at 120 BPM: beat 8 is 4 s, beat 12 is 6 s.
    box->start.setBeat(8, 0, 1);
    box->end.setBeat(12, 0, 1);
    // Copying reads from the current song and pasting writes to it, so switching this pointer
    // between them carries the box from one song to the other.
    ti.currentSong = &other;
    ASSERT_EQ(copySelectionToClipboard(), Song::TRACK_COUNT);

    ti.currentSong = &song;
    ASSERT_DOUBLE_EQ(song.setBpm(100.0), 100.0);
    song.view.upperLimit = 100.0;
    pasteClipboard();
    ASSERT_EQ(boxesOn(song, 3).size(), 1u);
    SampleBox* pasted = boxesOn(song, 3)[0];
    // The range of 4 to 6 seconds continues at 6 to 8. Had the beats been kept, beats 8 and 12 at
    // 100 BPM would be 4.8 and 7.2 seconds, and the paste would start at 7.2.
    EXPECT_NEAR(startOf(pasted), 6.0, 1e-9);
    EXPECT_NEAR(endOf(pasted), 8.0, 1e-9);
    // The pasted positions take over the tempo of the song they land in.
    EXPECT_DOUBLE_EQ(pasted->start.bpm, 100.0);
    EXPECT_DOUBLE_EQ(pasted->end.bpm, 100.0);
}

TEST_F(UndoClipboard, ReleaseKeepsSamplesTheClipboardHolds)
{
    Sample* sample = pooledSample("held.wav");
    ASSERT_NE(sample, nullptr);
    SampleBox* box = put(song, 0, 1.0, 2.0, true, sample);
    ASSERT_EQ(copySelectionToClipboard(), Song::TRACK_COUNT);
    // From here on the clipboard alone holds the sample. Its use bit is 2; the undo song's is 4.
    hostservices::deleteBoxObject(box);
    EXPECT_TRUE(clipboardUsesSample(*sample));
    EXPECT_EQ(undoClipboardUseBits(*sample), 2u);

    // An edit's release of its old sample, then "Remove all unused samples?".
    EXPECT_FALSE(pool.releaseSample(sample));
    pool.removeUnused();
    ASSERT_TRUE(pool.contains(sample));

    pasteClipboard();
    ASSERT_EQ(song.boxCount(), 1);
    EXPECT_EQ(song.tracks[0].first()->sample, sample);
    // Reading the duration shows that the sample is still usable, not merely listed.
    EXPECT_TRUE(sample->functions.getDuration(sample) > 0.9);

    // Once neither the song nor the clipboard holds it, it goes.
    hostservices::deleteBoxObject(song.tracks[0].first());
    // Both holders have to let go before the release can succeed; a remaining clipboard copy would
    // keep the sample in the pool.
    clearClipboard();
    EXPECT_EQ(undoClipboardUseBits(*sample), 0u);
    EXPECT_TRUE(pool.releaseSample(sample));
}

TEST_F(UndoClipboard, ReleaseKeepsSamplesTheUndoSongHolds)
{
    Sample* sample = pooledSample("deleted.wav");
    ASSERT_NE(sample, nullptr);
    put(song, 0, 1.0, 2.0, true, sample);
    song.deleteSelection();
    // The song has no box left, yet the deleted one in the undo song still refers to the sample,
    // and undo needs it.
    EXPECT_EQ(undoClipboardUseBits(*sample), 4u);
    EXPECT_FALSE(pool.releaseSample(sample));
    EXPECT_FALSE(undoLastEdit());
    EXPECT_EQ(song.tracks[0].first()->sample, sample);
}

TEST_F(UndoClipboard, ASampleInUseByTheSongIsKept)
{
    Sample* sample = pooledSample("used.wav");
    ASSERT_NE(sample, nullptr);
    put(song, 0, 1.0, 2.0, false, sample);
    // Neither clipboard nor undo song is involved here; a single box in the song is enough to
    // refuse the release.
    EXPECT_FALSE(pool.releaseSample(sample));
}

TEST_F(UndoClipboard, ReplacingTheCurrentSongClearsUndo)
{
    // The current song is the editor's: each replaced one is destroyed by the interface.
    ti.currentSong = static_cast<Song*>(pluginSystem().currentMajor()->song);
    // Allocated with new because a replaced current song is destroyed. After the next
    // setCurrentSong this pointer must not be used again.
    auto* first = new Song;
    setCurrentSong(first);
    put(*first, 0, 1.0, 2.0);
    first->deleteSelection();
    ASSERT_EQ(ti.undoAvailable, 1u);
    ASSERT_EQ(ti.undoSong->boxCount(), 1);

    setCurrentSong(new Song);
    EXPECT_EQ(ti.undoAvailable, 0u);
    // The undo song is emptied along with the flag, since its boxes belong to edits of a song that
    // no longer exists.
    EXPECT_EQ(ti.undoSong->boxCount(), 0);
    EXPECT_FALSE(undoLastEdit());
    EXPECT_EQ(ti.currentSong->boxCount(), 0);
    EXPECT_EQ(pluginSystem().currentMajor()->song, ti.currentSong) << "the editor frees it with itself";
}

TEST_F(UndoClipboard, UndoAndRedoControlsFollowTheFlags)
{
    auto ui = std::make_unique<SkinUi>();
    // The interface is registered before init(), and the edits below reach its controls through
    // that registration.
    setSkinUi(ui.get());
    ASSERT_TRUE(ui->init());
    auto enabled = [&ui](std::int32_t id) { return ui->findControl(id)->enabled != 0; };
    // The commands set the clicked control from the result.
    auto undo = [&] { ui->setControlEnabled(52, undoLastEdit()); };
    // The clicked control takes the result, while the opposite one is switched inside the call, as
    // the checks on both ids show.
    auto redo = [&] { ui->setControlEnabled(53, redoLastEdit()); };

    put(song, 0, 1.0, 2.0);
    song.deleteSelection();
    EXPECT_TRUE(enabled(52));
    EXPECT_FALSE(enabled(53));
    undo();
    EXPECT_FALSE(enabled(52));
    EXPECT_TRUE(enabled(53));
    redo();
    EXPECT_TRUE(enabled(52));
    EXPECT_FALSE(enabled(53));
    undo();
    // An editor without undo disables both controls but leaves the flags alone. Returning to the
    // Song Editor therefore enables redo again.
    pluginSystem().activateMajorPlugin("LoopMaker");
    EXPECT_FALSE(enabled(52));
    EXPECT_FALSE(enabled(53));
    pluginSystem().activateMajorPlugin("Song Editor");
    EXPECT_FALSE(enabled(52));
    EXPECT_TRUE(enabled(53));
    ti.currentSong = &song;
    ASSERT_EQ(copySelectionToClipboard(), Song::TRACK_COUNT);
    // A paste ends the pending redo too, not only undo.
    pasteClipboard();
    EXPECT_FALSE(enabled(52));
    EXPECT_FALSE(enabled(53));

    // The global pointer is cleared after the shutdown and before the unique_ptr destroys the
    // object, so it never points to a dead interface.
    ui->shutdown();
    setSkinUi(nullptr);
}

TEST_F(UndoClipboard, TrackIndexAndClearingLists)
{
    SampleBox* box = put(song, 9, 1.0, 2.0);
    EXPECT_EQ(trackIndexOfBox(box, song), 9);
    // A box of another song and a null box both give -1, so callers must check the result before
    // using it as an index.
    EXPECT_EQ(trackIndexOfBox(box, other), -1);
    EXPECT_EQ(trackIndexOfBox(nullptr, song), -1);
    put(song, 3, 1.0, 2.0);
    // Boxes on two different tracks show that clearing goes beyond a single list.
    clearTrackBoxLists(song);
    EXPECT_EQ(song.boxCount(), 0);
}

}  // namespace
