/*
 * Checks a Song from the outside: its defaults, length, tempo changes, clearing, adding boxes and
 * selecting or deleting them. The fakes below replace the modules a Song calls through globally
 * installed hooks, and they count or record those calls so the tests can compare them. Boxes go in
 * through addAt, addAtBeat or Song itself, and their times are mostly read back through secondsOf.
 * Installed hooks stay in place after a test ends, so a test that installs one must put back
 * nullptr before the next test runs. The Song in such a test sits in an inner block, so that it is
 * destroyed while the fake host is still reachable.
 */
#include "core/Song.h"
#include "core/EffectChainHooks.h"
#include "core/SampleQueries.h"
#include "core/SongHost.h"
#include "core/SongUndo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Stands behind a Sample pointer by cast. Only FakeQueries looks inside it, so the code under test
// must treat such a sample as an opaque handle and ask the queries for its length.
struct FakeSound {
    double duration = 0.0;
};

Sample* asSample(FakeSound& sound)
{
    return reinterpret_cast<Sample*>(&sound);
}

class FakeQueries : public SampleQueries {
public:
    double duration(const Sample& sample) const override
    {
        // Undoes the cast of asSample, so it is valid only for samples made from a FakeSound, not
        // for the track sources FakeHost hands out.
        return reinterpret_cast<const FakeSound&>(sample).duration;
    }
    std::span<const std::int8_t> overview(const Sample&) const override { return {}; }
};

// Counts the calls a Song makes to its host, and gives fixed answers that the tests can recognise
// later.
class FakeHost : public SongHost {
public:
    Sample* createTrackSource(Track&, std::int32_t index) override
    {
        ++created;
        // The address of a distinct int serves as the track's handle, so a test can tell which
        // index a track was created with. The array has 16 entries, so the index must stay within
        // 0 to 15.
        return reinterpret_cast<Sample*>(&sources[index]);
    }
    void refreshTrackSource(Track&, std::int32_t) override { ++refreshed; }
    void destroyTrackSource(Sample*) override { ++destroyed; }
    void itemSelectionChanged(TimedItem&) override { ++selectionCalls; }
    void releaseTrackButton(std::int32_t) override { ++buttons; }
    // Records the requested frame and also writes it to the song, so a test can check both the
    // number of calls and the resulting position.
    void setPlayPosition(Song& song, std::int64_t frames) override
    {
        positions.push_back(frames);
        song.playPosition = frames;
    }
    void trackAreaColumns(std::int32_t& left, std::int32_t& right) const override
    {
        left = 30;
        right = 770;
    }
    // Has no closing slash; HostProvidesSourcesColumnsAndFolder expects the song's folder to have
    // one.
    std::string programFolder() const override { return "/opt/marvane"; }

    int sources[16] = {};
    int created = 0, refreshed = 0, destroyed = 0, selectionCalls = 0, buttons = 0;
    std::vector<std::int64_t> positions;
};

// Records every saved state and, for a deletion, carries out the removal itself, since Song leaves
// that to this hook.
class FakeUndo : public SongUndo {
public:
    void saveUndoState(Song& song, UndoKind kind) override
    {
        kinds.push_back(kind);
        if (kind != UndoKind::Deletion)
            return;
        // As the undo module does: the selected boxes leave the song.
        for (Track& track : song.tracks) {
            TimedItem* item = track.first();
            while (item != nullptr) {
                // The successor is read before the item can be removed, because the walk must not
                // depend on the link of an item that has left the list.
                TimedItem* next = item->nextInTrack;
                if (item->selected) {
                    track.remove(item);
                    // The item has left its track, so this list now owns it and the destructor
                    // deletes it.
                    removed.push_back(item);
                }
                item = next;
            }
        }
    }
    ~FakeUndo() override
    {
        for (TimedItem* item : removed)
            delete item;
    }
    std::vector<UndoKind> kinds;
    std::vector<TimedItem*> removed;
};

class FakeEffects : public EffectChainHooks {
public:
    void freeChain(EffectInstance*) override {}
    bool rulerOnSample(const EffectInstance&) const override { return false; }
    void closeCurrentEffect() override { ++closed; }
    int closed = 0;
};

// Makes a box whose start is anchored in seconds and puts it in the track. The end begins as a
// copy of the start, so it already carries the song's tempo when setLength works on it. The tempo
// is read from the song, so a test must set its own tempo before calling this.
SampleBox* addAt(Song& song, std::int32_t track, double seconds, double length)
{
    auto* box = new SampleBox();
    EXPECT_TRUE(box->start.setTempo(song.bpm, song.grid));
    EXPECT_TRUE(box->start.setSeconds(seconds));
    box->end = box->start;
    EXPECT_TRUE(box->setLength(length));
    // The field holds a duration in seconds here: AddBox likewise expects 2.5 for a sample lasting
    // 2.5 s.
    box->speed = length;
    EXPECT_TRUE(song.tracks[track].insert(box));
    return box;
}

// Like addAt, but the start is anchored in beats, which makes a tempo change keep the beat and
// move the seconds. Beat 6 at 120 bpm lies at 6 * 60 / 120 = 3 s.
SampleBox* addAtBeat(Song& song, std::int32_t track, std::int32_t beat, double length)
{
    auto* box = new SampleBox();
    EXPECT_TRUE(box->start.setTempo(song.bpm, song.grid));
    box->start.setBeat(beat, 0, 1);
    box->end = box->start;
    EXPECT_TRUE(box->setLength(length));
    box->speed = length;
    EXPECT_TRUE(song.tracks[track].insert(box));
    return box;
}

double secondsOf(const MusicalTime& t)
{
    // No expected time is negative, so a failed read cannot pass for a right value.
    double s = -1.0;
    EXPECT_TRUE(t.seconds(s));
    return s;
}

} // namespace

TEST(Song, DefaultsWithoutHost)
{
    Song song;
    EXPECT_EQ(song.trackCount, 16);
    EXPECT_EQ(song.bpm, 125.0);
    EXPECT_EQ(song.grid, 8.0f);
    EXPECT_EQ(song.gainQ15, 16384);
    EXPECT_EQ(song.title, "Untitled");
    EXPECT_EQ(song.folder, "");
    EXPECT_FALSE(song.hasFileName);
    EXPECT_EQ(song.playPosition, 0);
    EXPECT_FALSE(song.loopOn);
    EXPECT_EQ(song.firstVisibleTrack, 0);
    EXPECT_EQ(song.lastVisibleTrack, 16);
    EXPECT_EQ(song.poolMark, nullptr);
    EXPECT_EQ(song.view.lowerLimit, 0.0);
    EXPECT_EQ(song.view.upperLimit, 0.0);  // an empty song has no length
    EXPECT_EQ(song.view.minWidth, 0.2);
    EXPECT_EQ(secondsOf(song.leftMarker), 0.0);
    EXPECT_EQ(secondsOf(song.rightMarker), 0.0);
    for (const Track& track : song.tracks) {
        EXPECT_TRUE(track.on);
        // Without a host nothing creates track sources.
        EXPECT_EQ(track.sample, nullptr);
    }
    // The view of an empty song maps without dividing by zero.
    EXPECT_EQ(song.view.timeToPixel(3.0), song.view.leftPx);
}

TEST(Song, HostProvidesSourcesColumnsAndFolder)
{
    FakeHost host;
    installSongHost(&host);
    {
        Song song;
        EXPECT_EQ(host.created, 16);
        EXPECT_EQ(host.refreshed, 16);
        EXPECT_EQ(song.tracks[3].sample, reinterpret_cast<Sample*>(&host.sources[3]));
        EXPECT_EQ(song.view.leftPx, 30);
        EXPECT_EQ(song.view.rightPx, 770);
        EXPECT_EQ(song.folder, "/opt/marvane/");
    }
    // Counted after the inner block, because the sources are given back when the Song is
    // destroyed.
    EXPECT_EQ(host.destroyed, 16);
    installSongHost(nullptr);
}

TEST(Song, UpdateLength)
{
    Song song;
    addAt(song, 0, 1.0, 2.0);
    addAt(song, 5, 4.0, 6.0);  // ends last: 10 s
    song.updateLength();
    EXPECT_EQ(song.view.upperLimit, 10.0);
    for (const Track& track : song.tracks) {
        // Tracks without boxes get the song's end too, not just track 5, which holds the last box.
        EXPECT_EQ(track.endSeconds(), 10.0);
        EXPECT_EQ(track.speed, 10.0);
        EXPECT_EQ(secondsOf(track.start), 0.0);
    }
    // The major plug-in's rule decides: whole bars past the last end.
    song.updateLength([](double lastEnd, void* length) {
        EXPECT_EQ(lastEnd, 10.0);
        // The rule gets its result slot as an untyped pointer. The slot already carries the song's
        // tempo, so setting a beat is enough to make its seconds readable.
        auto* t = static_cast<MusicalTime*>(length);
        EXPECT_EQ(t->bpm, 125.0);
        t->setBeat(32, 0, 1);
    });
    // 32 beats of 60 / 125 = 0.48 s give 15.36 s, past the last box's end at 10 s.
    EXPECT_DOUBLE_EQ(song.view.upperLimit, 32 * 60.0 / 125.0);
    // A rule that leaves nothing readable falls back to the boxes' end.
    song.updateLength([](double, void* length) { static_cast<MusicalTime*>(length)->tempoValid = false; });
    EXPECT_EQ(song.view.upperLimit, 10.0);
    // A visible range outside the new limits is clamped.
    ASSERT_TRUE(song.view.setVisibleRange(40.0, 50.0));
    song.updateLength();
    EXPECT_FALSE(song.view.isOutsideLimits());
}

TEST(Song, SetBpmRange)
{
    Song song;
    struct Case {
        double in, out;
    };
    // The order matters, since a refused tempo returns the one in force: 49 and 201 are tried
    // while that is still 125. Both bounds, 50 and 200, are accepted.
    const Case cases[] = {{49.0, 125.0}, {201.0, 125.0}, {125.0, 125.0}, {50.0, 50.0}, {200.0, 200.0}};
    for (const Case& c : cases)
        EXPECT_EQ(song.setBpm(c.in), c.out) << c.in;
    // NaN is refused as well, and 200 is what the last case left in force.
    EXPECT_EQ(song.setBpm(std::nan("")), 200.0);
}

// Halving the tempo from 120 to 60 doubles each start, 3 s to 6 s and 5 s to 10 s, while the
// lengths stay as they are because the sound itself is not stretched.
TEST(Song, SetBpmRetimesBoxes)
{
    Song song;
    ASSERT_EQ(song.setBpm(120.0), 120.0);
    SampleBox* seconds = addAt(song, 0, 3.0, 1.5);
    SampleBox* beats = addAtBeat(song, 1, 6, 1.5);  // beat 6 = 3.0 s at 120
    SampleBox* zero = addAt(song, 2, 0.0, 2.0);
    SampleBox* later = addAt(song, 0, 5.0, 1.0);
    EXPECT_EQ(secondsOf(beats->start), 3.0);
    ASSERT_EQ(song.setBpm(60.0), 60.0);
    EXPECT_DOUBLE_EQ(secondsOf(seconds->start), 6.0);
    EXPECT_DOUBLE_EQ(seconds->lengthSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(secondsOf(later->start), 10.0);
    EXPECT_EQ(song.tracks[0].first(), seconds);
    EXPECT_EQ(song.tracks[0].last(), later);
    std::int32_t b, n, d;
    ASSERT_TRUE(beats->start.beat(b, n, d));
    // Compared as a fraction, so any split of the same position passes, for instance 6 + 0/1 or 5
    // + 8/8.
    EXPECT_EQ(b * d + n, 6 * d);  // still on beat 6 ...
    EXPECT_DOUBLE_EQ(secondsOf(beats->start), 6.0);  // ... which is now 6 s
    EXPECT_DOUBLE_EQ(beats->lengthSeconds(), 1.5);
    EXPECT_EQ(secondsOf(zero->start), 0.0);
    // Every re-timed time reads its beat form at the new tempo.
    ASSERT_TRUE(seconds->start.beat(b, n, d));
    EXPECT_EQ(b, 6);
}

TEST(Song, SetBpmSnapsBeatAnchoredStartsToSixtyFourths)
{
    Song song;
    ASSERT_EQ(song.setBpm(120.0), 120.0);
    auto* box = new SampleBox();
    ASSERT_TRUE(box->start.setTempo(120.0, 8.0));
    // Built by hand because the helpers set only seconds or whole beats. The fraction 13/25 is off
    // the 1/64 grid: 0.52 * 64 = 33.28, which snaps to 33.
    box->start.setBeat(2, 13, 25);  // 2.52 beats = 1.26 s, anchored in beats
    box->end = box->start;
    ASSERT_TRUE(box->setLength(1.0));
    box->speed = 1.0;
    ASSERT_TRUE(song.tracks[0].insert(box));
    // Seconds not cached: the snap computes them from the beats first
    // instead of quantising a stale value.
    box->start.secondsValid = false;
    // If this zero were quantised, the box would land on beat 0 and the checks below would fail.
    box->start.secondsValue = 0.0;
    ASSERT_EQ(song.setBpm(60.0), 60.0);
    std::int32_t b, n, d;
    ASSERT_TRUE(box->start.beat(b, n, d));
    EXPECT_EQ(b, 2);
    EXPECT_EQ(n, 33);
    EXPECT_EQ(d, 64);
    // At 60 bpm a beat lasts one second, so the seconds equal the beats.
    EXPECT_DOUBLE_EQ(secondsOf(box->start), (2.0 + 33.0 / 64.0));
}

// Doubling the tempo from 100 to 200 halves every time: frame 88200 becomes 44100, the limit 60 s
// becomes 30 s and the view 10 to 20 s becomes 5 to 10 s.
TEST(Song, SetBpmMovesPlayPositionViewAndMarkers)
{
    FakeHost host;
    installSongHost(&host);
    {
        Song song;
        ASSERT_EQ(song.setBpm(100.0), 100.0);
        song.playPosition = 88200;
        ASSERT_TRUE(song.view.setLimits(0.0, 60.0));
        ASSERT_TRUE(song.view.setVisibleRange(10.0, 20.0));
        ASSERT_TRUE(song.leftMarker.setSeconds(4.0));   // anchored in seconds
        song.rightMarker.setBeat(20, 0, 1);             // anchored in beats: 12 s at 100
        // Drops what was recorded so far, so that the size check counts only the coming tempo
        // change.
        host.positions.clear();
        ASSERT_EQ(song.setBpm(200.0), 200.0);
        ASSERT_EQ(host.positions.size(), 1u);
        EXPECT_EQ(host.positions[0], 44100);
        EXPECT_EQ(song.playPosition, 44100);
        EXPECT_EQ(song.view.upperLimit, 30.0);
        EXPECT_EQ(song.view.viewStart, 5.0);
        EXPECT_EQ(song.view.viewEnd, 10.0);
        // The seconds-anchored marker scales like a box and stays readable.
        EXPECT_DOUBLE_EQ(secondsOf(song.leftMarker), 2.0);
        EXPECT_EQ(song.leftMarker.bpm, 200.0);
        // The beat-anchored one keeps its beat.
        EXPECT_DOUBLE_EQ(secondsOf(song.rightMarker), 6.0);
    }
    installSongHost(nullptr);
}

TEST(Song, ClearKeepsTempoMarkersAndGrid)
{
    Song song;
    ASSERT_EQ(song.setBpm(90.0), 90.0);
    ASSERT_TRUE(song.setGrid(4.0));
    // Zero and NaN are refused and leave the grid at 4.
    EXPECT_FALSE(song.setGrid(0.0));
    EXPECT_FALSE(song.setGrid(std::nan("")));
    EXPECT_EQ(song.grid, 4.0f);
    ASSERT_TRUE(song.rightMarker.setSeconds(7.0));
    song.title = "Groove";
    song.gainQ15 = 1000;
    song.hasFileName = true;
    song.tracks[4].on = false;
    addAt(song, 4, 1.0, 1.0);
    song.clear();
    EXPECT_EQ(song.boxCount(), 0);
    EXPECT_EQ(song.title, "Untitled");
    EXPECT_EQ(song.gainQ15, 16384);
    EXPECT_FALSE(song.hasFileName);
    EXPECT_TRUE(song.tracks[4].on);
    EXPECT_EQ(song.bpm, 90.0);
    EXPECT_EQ(song.grid, 4.0f);
    EXPECT_EQ(secondsOf(song.rightMarker), 7.0);
    addAt(song, 4, 1.0, 1.0);  // usable at once
    EXPECT_EQ(song.boxCount(), 1);
}

TEST(Song, AddBox)
{
    FakeQueries queries;
    FakeUndo undo;
    installSampleQueries(&queries);
    installSongUndo(&undo);
    {
        Song song;
        FakeSound sound{2.5};
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song.bpm, song.grid));
        ASSERT_TRUE(at.setSeconds(4.0));
        SampleBox* box = song.addBox(at, 3, asSample(sound));
        ASSERT_NE(box, nullptr);
        // One insertion state is saved for the one box added.
        EXPECT_EQ(undo.kinds, (std::vector<UndoKind>{UndoKind::Insertion}));
        EXPECT_EQ(box->sample, asSample(sound));
        EXPECT_EQ(box->speed, 2.5);
        EXPECT_EQ(secondsOf(box->start), 4.0);
        // The start at 4 s plus the sample's 2.5 s.
        EXPECT_EQ(secondsOf(box->end), 6.5);
        EXPECT_EQ(song.tracks[3].first(), box);
        // Tracks run from 0 to 15, so 16 is the first index past the end; an index out of range
        // gives no box.
        EXPECT_EQ(song.addBox(at, 16, asSample(sound)), nullptr);
        EXPECT_EQ(song.addBox(at, -1, asSample(sound)), nullptr);
    }
    installSampleQueries(nullptr);
    installSongUndo(nullptr);
}

TEST(Song, SelectionQueries)
{
    Song song;
    SampleBox* a = addAt(song, 0, 5.0, 1.0);
    SampleBox* b = addAt(song, 1, 3.0, 1.0);
    SampleBox* c = addAt(song, 2, 3.0, 1.0);
    EXPECT_EQ(song.boxCount(), 3);
    EXPECT_EQ(song.selectedBoxCount(), 0);
    EXPECT_EQ(song.firstSelectedBox(), nullptr);
    EXPECT_EQ(song.singleSelection(), nullptr);
    a->selected = true;
    EXPECT_EQ(song.singleSelection(), a);
    song.tracks[7].selected = true;
    EXPECT_EQ(song.singleSelection(), nullptr);  // a box and a track
    song.tracks[7].selected = false;
    // Selected before b, which shows that the start time and then the track decide the first box,
    // not the order of selecting.
    c->selected = true;
    b->selected = true;
    EXPECT_EQ(song.selectedBoxCount(), 3);
    EXPECT_EQ(song.firstSelectedBox(), b);  // equal starts: the lower track
}

TEST(Song, SelectAllDeselectAllAndDelete)
{
    FakeHost host;
    FakeEffects effects;
    installSongHost(&host);
    installEffectChainHooks(&effects);
    {
        Song song;
        SampleBox* a = addAt(song, 0, 1.0, 1.0);
        SampleBox* b = addAt(song, 0, 3.0, 1.0);
        EXPECT_TRUE(song.selectAll());
        EXPECT_TRUE(a->selected && b->selected);
        EXPECT_EQ(effects.closed, 1);
        // The result tells whether anything changed, so a second call returns false.
        EXPECT_FALSE(song.selectAll());
        song.tracks[2].selected = true;
        host.buttons = 0;
        EXPECT_TRUE(song.deselectAll());
        EXPECT_FALSE(a->selected || b->selected || song.tracks[2].selected);
        // A button is released for each of the 16 tracks, though only one track was selected.
        EXPECT_EQ(host.buttons, 16);
        EXPECT_FALSE(song.deselectAll());

        // Without an undo module a deletion removes nothing.
        b->selected = true;
        const int closedBefore = effects.closed;
        song.deleteSelection();
        EXPECT_EQ(song.boxCount(), 2);
        // The current effect is closed even though no box left the song.
        EXPECT_EQ(effects.closed, closedBefore + 1);

        FakeUndo undo;
        installSongUndo(&undo);
        song.deleteSelection();
        EXPECT_EQ(undo.kinds, (std::vector<UndoKind>{UndoKind::Deletion}));
        EXPECT_EQ(song.boxCount(), 1);
        EXPECT_EQ(song.tracks[0].first(), a);
        song.deleteSelection();  // nothing selected: nothing saved, nothing closed
        EXPECT_EQ(undo.kinds.size(), 1u);
        // Must come before the block ends, because undo is destroyed there and the hook would be
        // left pointing at it.
        installSongUndo(nullptr);
    }
    installSongHost(nullptr);
    installEffectChainHooks(nullptr);
}
