// Editing in the running program through the window's mouse and keys, with
// the real Song Editor, sample pool and song jobs:
// - New or Delete while a box's edge is dragged ends the drag: the next move
//   touches no freed box and the effect panel is bound to no deleted one;
// - undo, paste, New or a loaded song during an edge drag end the drag at
//   the change, and the rest of the drag touches no box of the song;
// - Delete during a right-button view drag leaves the drag to its release,
//   which then neither selects the box under it nor opens the effect picker;
// - a loop-start drag keeps the box's sound in place at the release too (the
//   sample time moves at the box's playback ratio, inside the sample);
// - the first box dropped into an empty song gives the song its sound's
//   tempo also while the sound's overview is still being built;
// - a mixdown chosen in Save As leaves the song's title and folder, so that
//   Save goes on saving the song.
#include "StudioFixture.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongWriter.h"
#include "core/Thread.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorModel.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectSongRecords.h"
#include "platform/window/FileDialog.h"
#include "samples/SampleAnalysis.h"
#include "samples/SampleSongRecords.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/effects/EffectPanel.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/Trays.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using namespace effects_e2e;

constexpr std::int32_t TRACK = 1;

class StudioEditing : public StudioFixture {
protected:
    // A 2-second tone as a box on TRACK from beat 1; its body's middle.
    SampleBox* toneBox(ui::Point* middle)
    {
        Sample* tone = makeSound("tone.wav", "2 sine 330 gain -6");
        if (tone == nullptr)
            return nullptr;
        CriticalSectionLock guard(skinUi()->lock);
        SampleBox* box = placeBox(*current(), TRACK, tone, middle);
        skinUi()->invalidateRect(ui::Rect{0, 0, 800, 600});
        return box;
    }
    static PluginRect rectOf(SampleBox* box)
    {
        CriticalSectionLock guard(skinUi()->lock);
        PluginRect r{};
        SongEditor::boxRect(box, TRACK, &r);
        return r;
    }
    static int boxCount()
    {
        CriticalSectionLock guard(skinUi()->lock);
        return current()->boxCount();
    }
};

TEST_F(StudioEditing, NewDuringAnEdgeDragEndsTheDrag)
{
    ui::Point middle;
    SampleBox* box = toneBox(&middle);
    ASSERT_NE(box, nullptr);
    const PluginRect r = rectOf(box);
    // The loop handle of the end: its upper half.
    const ui::Point edge{r.right - 3, r.top + 2};
    move(edge);
    press(edge);
    ASSERT_EQ(SongEditor::state().edgeBox, box) << "the press took the box's end";
    move({edge.x + 20, edge.y});
    tap('N', true);
    EXPECT_EQ(boxCount(), 0) << "New cleared the song";
    EXPECT_EQ(SongEditor::state().edgeBox, nullptr) << "New ended the drag";
    // The box is gone: the drag goes on with nothing.
    move({edge.x + 40, edge.y});
    move({edge.x + 50, edge.y});
    release({edge.x + 50, edge.y});
    EXPECT_EQ(boxCount(), 0);
    EXPECT_EQ(SongEditor::state().edgeMode, 0);
}

TEST_F(StudioEditing, DeleteDuringAnEdgeDragLeavesThePanelOffTheDeletedBox)
{
    ui::Point middle;
    SampleBox* box = toneBox(&middle);
    ASSERT_NE(box, nullptr);
    const PluginRect r = rectOf(box);
    // The stretch handle: the lower half of the end.
    const ui::Point edge{r.right - 3, r.bottom - 3};
    move(edge);
    press(edge);
    ASSERT_EQ(SongEditor::state().edgeBox, box);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(box->selected) << "the press selected the box";
    }
    move({edge.x + 15, edge.y});
    tap(ui::VK_DELETE);
    EXPECT_EQ(boxCount(), 0) << "Delete took the selected box";
    move({edge.x + 30, edge.y});
    release({edge.x + 30, edge.y});
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(boxCount(), 0);
    EXPECT_NE(panelObject(), static_cast<TimedItem*>(box)) << "the panel is bound to no deleted box";
    EXPECT_EQ(SongEditor::state().edgeBox, nullptr);
}

TEST_F(StudioEditing, DeleteDuringAViewDragLeavesTheReleaseToTheDrag)
{
    ui::Point middle;
    SampleBox* box = toneBox(&middle);
    ASSERT_NE(box, nullptr);
    ui::Point empty;
    double startBefore = 0.0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song& song = *current();
        // Narrow enough to pan either way.
        song.view.zoomAt(50, song.view.viewStart);
        SongEditor::layoutTrackRows();
        const PluginRect r = [&] {
            PluginRect out{};
            SongEditor::boxRect(box, TRACK, &out);
            return out;
        }();
        middle = {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
        const Track& below = song.tracks[TRACK + 1];
        empty = {middle.x, below.rowTop + below.rowHeight / 2};
        ASSERT_EQ(below.first(), nullptr) << "nothing under the press";
        startBefore = song.view.viewStart;
        ASSERT_FALSE(box->selected);
    }
    move(empty);
    ASSERT_TRUE(ui::pushMouseButton(empty, 3, true));
    idle(30);
    ASSERT_EQ(SongEditor::state().viewDragActive, 1) << "a right press on an empty place drags the view";
    // Straight up onto the box: the view does not move.
    move(middle);
    tap(ui::VK_DELETE);
    EXPECT_EQ(SongEditor::state().viewDragActive, 1) << "Delete holds no view drag";
    EXPECT_EQ(SongEditor::state().interacting, 1);
    // The drag goes on panning: the song follows the pointer, the box with it.
    const ui::Point left{middle.x - 30, middle.y};
    move(left);
    ASSERT_TRUE(ui::pushMouseButton(left, 3, false));
    idle(60);
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_GT(current()->view.viewStart, startBefore) << "the view was panned after Delete";
    EXPECT_EQ(SongEditor::state().viewDragActive, 0) << "the release ended the drag";
    EXPECT_EQ(SongEditor::state().interacting, 0);
    EXPECT_EQ(skinUi()->pickerOpen, 0u) << "the release of a drag opens no effect picker";
    EXPECT_FALSE(box->selected) << "nor selects the box under it";
    EXPECT_EQ(current()->boxCount(), 1);
}

// Each box of the current song with its start and end, in seconds.
std::vector<std::tuple<const TimedItem*, double, double>> songBoxes()
{
    CriticalSectionLock guard(skinUi()->lock);
    std::vector<std::tuple<const TimedItem*, double, double>> boxes;
    for (const Track& track : trackInterface()->currentSong->tracks)
        for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack) {
            double start = 0.0;
            double end = 0.0;
            EXPECT_TRUE(item->start.seconds(start));
            EXPECT_TRUE(item->end.seconds(end));
            boxes.emplace_back(item, start, end);
        }
    return boxes;
}

// The current song written as a song file, as a save would leave it.
void writeCurrentSong(const std::string& path)
{
    CriticalSectionLock guard(skinUi()->lock);
    SamplePool& pool = *SamplePool::instance();
    std::vector<Sample*> list;
    for (Sample* s = pool.firstSample(); s != nullptr; s = s->next)
        list.push_back(s);
    SampleSongRecords samples(pool, shellSongFileReport());
    EffectSongRecords effects;
    SongWriter writer(*trackInterface()->currentSong, list, std::filesystem::path(path).parent_path().string(), samples, effects,
                      &shellSongFileReport());
    std::vector<std::uint8_t> image(writer.totalSize());
    image.resize(writer.write(image));
    ASSERT_FALSE(image.empty());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

TEST_F(StudioEditing, AChangeOfTheSongByAnythingButTheDragEndsItAtTheChange)
{
    const std::string saved = (folder / "same.vks").string();
    struct Change {
        const char* name;
        std::function<void()> run;
    };
    const Change changes[] = {
        {"undo", [] { tap('Z', true); }},
        {"paste", [] { tap('V', true); }},
        {"New", [] { tap('N', true); }},
        {"a loaded song", [&] {
             const Song* before = current();
             {
                 CriticalSectionLock guard(skinUi()->lock);
                 ASSERT_TRUE(startSongLoad(saved));
             }
             ASSERT_TRUE(serve([&] { return isSongFileThreadIdle() && current() != before; }, 20000));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        tap('N', true);
        ui::Point middle;
        SampleBox* box = toneBox(&middle);
        ASSERT_NE(box, nullptr);
        // The song to load holds the same box at the same place.
        ASSERT_NO_FATAL_FAILURE(writeCurrentSong(saved));
        const PluginRect r = rectOf(box);
        // The box on the clipboard, for the paste.
        click(middle);
        tap('C', true);
        const ui::Point edge{r.right - 3, r.top + 2};
        move(edge);
        press(edge);
        ASSERT_EQ(SongEditor::state().edgeBox, box) << "the press took the box's end";
        move({edge.x + 20, edge.y});
        ASSERT_NO_FATAL_FAILURE(change.run());
        EXPECT_EQ(SongEditor::state().edgeBox, nullptr) << "the change ended the drag";
        EXPECT_EQ(SongEditor::state().moveArmed, 0);
        EXPECT_EQ(SongEditor::state().interacting, 0);
        // Whatever the song now holds, the rest of the drag touches none of it.
        const auto after = songBoxes();
        move({edge.x + 40, edge.y});
        move({edge.x + 60, edge.y});
        release({edge.x + 60, edge.y});
        EXPECT_EQ(songBoxes(), after);
    }
}

TEST_F(StudioEditing, ALoopStartReleaseKeepsTheSoundInPlaceOnAStretchedBox)
{
    ui::Point middle;
    SampleBox* box = toneBox(&middle);
    ASSERT_NE(box, nullptr);
    // The tone's analysis may hand the song its tempo, which re-times the box:
    // the drags below measure a box that keeps its place.
    ASSERT_TRUE(serve([] { return !analysing(); }, 8000));
    const double duration = 2.0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        std::scoped_lock render(RenderLock::instance());
        // Stretched: the whole sample spans 2.6 s of the time line.
        box->speed = 2.6;
        box->offset = 0.0;
    }
    // Right, then left past the box's first sound (a negative sample time);
    // the box stays wide enough that its left edge is a handle of its own.
    for (const int dx : {17, -23, -51}) {
        const PluginRect r = rectOf(box);
        const ui::Point edge{r.left + 2, (r.top + r.bottom) / 2};
        double startBefore = 0.0;
        double offsetBefore = 0.0;
        {
            CriticalSectionLock guard(skinUi()->lock);
            startBefore = songeditor::secondsOf(box->start);
            offsetBefore = box->offset;
        }
        move(edge);
        press(edge);
        ASSERT_EQ(SongEditor::state().edgeBox, box) << dx;
        ASSERT_EQ(SongEditor::state().edgeMode, 3) << "the press took the loop start";
        move({edge.x + dx / 2, edge.y});
        move({edge.x + dx, edge.y});
        release({edge.x + dx, edge.y});
        CriticalSectionLock guard(skinUi()->lock);
        const double startAfter = songeditor::secondsOf(box->start);
        ASSERT_NE(startAfter, startBefore) << dx;
        double expected = std::fmod(offsetBefore + duration / 2.6 * (startAfter - startBefore), duration);
        if (expected < 0.0)
            expected += duration;
        // 0 and the duration are one place in the loop: compare round it.
        double apart = std::fmod(box->offset - expected, duration);
        if (apart > duration / 2)
            apart -= duration;
        if (apart < -duration / 2)
            apart += duration;
        EXPECT_NEAR(apart, 0.0, 1e-9) << "drag by " << dx << " px: offset " << box->offset << ", expected " << expected;
        EXPECT_GE(box->offset, 0.0) << dx;
        EXPECT_LE(box->offset, duration) << dx;
    }
}

// An analysis thread that finds the tempo at once and then waits, as if its
// overview took long, until the test lets it build the overview.
class HeldAnalysis final : public Thread {
public:
    explicit HeldAnalysis(Sample& sample) : sample(sample) {}
    ~HeldAnalysis() override
    {
        gate = true;
        (void)waitForEnd(WAIT_FOREVER);
    }
    std::atomic<bool> found{false};
    std::atomic<bool> gate{false};

protected:
    std::uint32_t run(std::uintptr_t) override
    {
        sample.functions.setBpm(&sample, 100.0);
        sample.functions.setBeats(&sample, 8);
        found = true;
        while (!gate && !sample.stopAnalysis)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!sample.stopAnalysis)
            Sample::buildOverview(&sample);
        return 0;
    }

private:
    Sample& sample;
};

HeldAnalysis* heldAnalysis = nullptr;
bool startHeldAnalysis(SamplePool&, Sample& sample, bool)
{
    if (!sample.overview && !Sample::allocOverview(&sample))
        return false;
    auto thread = std::make_unique<HeldAnalysis>(sample);
    if (!thread->start(false, 0))
        return false;
    heldAnalysis = thread.get();
    sample.analysisThread = std::move(thread);
    return true;
}

TEST_F(StudioEditing, TheFirstDropGivesTheSongItsTempoWhileTheOverviewIsBuilt)
{
    SamplePool* pool = SamplePool::instance();
    heldAnalysis = nullptr;
    pool->setAnalysisStart(&startHeldAnalysis);
    Sample* beat = makeSound("beat.wav", "4.8 sine 220 gain -6", false);
    pool->setAnalysisStart(&startSampleAnalysis);
    ASSERT_NE(beat, nullptr);
    ASSERT_NE(heldAnalysis, nullptr);
    ASSERT_TRUE(serve([] { return heldAnalysis->found.load(); }, 5000)) << "the tempo is found";
    ASSERT_EQ(beat->overviewDone, 0);
    ASSERT_DOUBLE_EQ(currentBpm(), 125.0);

    // The tray row dragged onto the second track.
    ui::Point from;
    ui::Point to;
    {
        CriticalSectionLock guard(skinUi()->lock);
        relayoutTrays();
        const SkinControl* row = nullptr;
        for (std::int32_t id = TRAY_ROW_FIRST_ID; id <= TRAY_ROW_LAST_ID && row == nullptr; ++id)
            if (const SkinControl* c = skinUi()->findControl(id); c != nullptr && c->sample == beat)
                row = c;
        ASSERT_NE(row, nullptr) << "the sound shows in the tray";
        const ui::Rect r = row->rect();
        from = {r.left + r.width() / 2, r.top + r.height() / 2};
        const Track& second = current()->tracks[TRACK];
        ui::Rect tracks;
        ASSERT_TRUE(skinUi()->areaRect(AREA_ID_TRACKS, tracks));
        to = {tracks.left + 60, second.rowTop + second.rowHeight / 2};
    }
    move(from);
    press(from);
    for (int step = 1; step <= 5; ++step)
        move({from.x + (to.x - from.x) * step / 5, from.y + (to.y - from.y) * step / 5});
    release(to, 100);
    ASSERT_EQ(boxCount(), 1) << "the drop placed a box";
    // The analysis goes on to the overview and ends.
    heldAnalysis->gate = true;
    ASSERT_TRUE(serve([] { return !analysing(); }, 10000));
    idle(100);
    EXPECT_DOUBLE_EQ(currentBpm(), 100.0) << "the song took the first sound's tempo";
}

// Answers the save dialog with names from a list, with the filter of their type.
class SaveNames final : public ui::FileDialogResponder {
public:
    std::vector<std::string> names;
    int answer(ui::FileDialogRequest& request) override
    {
        if (!request.save || names.empty())
            return 0;
        const std::string name = names.front();
        names.erase(names.begin());
        return answerSaveWith(request, name);
    }
};

TEST_F(StudioEditing, AMixdownLeavesTheSongsNameSoSaveSavesTheSong)
{
    ui::Point middle;
    ASSERT_NE(toneBox(&middle), nullptr);
    SaveNames dialog;
    const std::string song = (folder / "tune.VKP").string();
    const std::string mix = (folder / "evening.WAV").string();
    dialog.names = {song, mix};
    ui::setFileDialogResponder(&dialog);
    const auto saveAs = [&] {
        (void)ui::pushKey(ui::VK_CONTROL, true, false, true);
        (void)ui::pushKey(ui::VK_SHIFT, true, false, true, true);
        (void)ui::pushKey('S', true, false, true, true);
        (void)ui::pushKey('S', false, false, true, true);
        (void)ui::pushKey(ui::VK_SHIFT, false, false, true);
        (void)ui::pushKey(ui::VK_CONTROL, false, false);
        idle(100);
        ASSERT_TRUE(serve([] { return isSongFileThreadIdle(); }, 30000));
        idle(100);
    };
    saveAs();
    ASSERT_TRUE(std::filesystem::exists(song)) << "Save As wrote the song";
    saveAs();
    ui::setFileDialogResponder(nullptr);
    ASSERT_TRUE(std::filesystem::exists(mix)) << "Save As mixed the song down";
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(current()->title, "tune.VKP") << "the mixdown left the title";
        EXPECT_EQ(current()->folder + current()->title, song);
        EXPECT_TRUE(current()->hasFileName);
    }
    const std::vector<std::uint8_t> mixed = readWhole(mix);
    ASSERT_GT(mixed.size(), 44u);
    std::filesystem::remove(song);
    tap('S', true);
    ASSERT_TRUE(serve([] { return isSongFileThreadIdle(); }, 30000));
    idle(100);
    EXPECT_TRUE(std::filesystem::exists(song)) << "Save saved the song";
    const std::vector<std::uint8_t> after = readWhole(mix);
    EXPECT_TRUE(after == mixed) << "the mixdown was left alone";
}

}  // namespace
