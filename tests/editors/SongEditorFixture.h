/*
 * Sets up a Song Editor that can be driven without the program around it. SetUp fills a record
 * with rectangles and service functions, hands it to SongEditor::init and then attaches a song, so
 * editor calls come back through the services and change that song. What the services are asked
 * for is gathered in one shared log, which also holds the areas and controls they look up. Tests
 * add samples and boxes through the helpers, call the editor, then check the song, the editor's
 * state or the log. TearDown takes everything apart in a fixed order because boxes point at
 * samples and the installed hosts are global.
 */
#pragma once
// A Song Editor on its own: a record with the standard skin's rectangles, a
// song of its own, samples held by real Sample records (function table over
// a read state with a frame count and rate), and a host service table of
// doubles that do to the song what the host's services do, recording the
// repaints and texts they are asked for.

#include "core/SampleQueries.h"
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "engine/Players.h"
#include "samples/Sample.h"
#include "samples/SampleAnalysisHost.h"
#include "samples/SampleModelQueries.h"
#include "shell/controls/SkinControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace editortest {

struct HostLog {
    std::vector<PluginRect> invalidated;
    std::vector<int32_t> invalidatedAreas;
    // A later text at the same left edge replaces the earlier one.
    std::map<int32_t, std::string> textAt;  // drawTextOnBlack by the rectangle's left
    int scrollBarUpdates = 0;
    int undoSaves = 0;
    int buttonBuilds = 0;
    int buttonRemovals = 0;
    int pickerOpens = 0;
    int stops = 0;
    double songBpmSet = 0.0;
    // The services hand out pointers into these two maps. They stay valid while entries are added,
    // since map nodes do not move, but not past the reset in SetUp.
    std::map<int32_t, SkinArea> areas;
    std::map<int32_t, SkinControl> controls;
};

// There is one log for the whole program because the services are plain function pointers and
// cannot capture a fixture; SetUp empties it for the next test.
inline HostLog& log()
{
    static HostLog instance;
    return instance;
}

inline Song* current() { return SongEditor::song(); }

// The unary plus turns a lambda without captures into a function pointer, which the cast to HostFn
// needs. A caller has to cast back to the exact signature written here before calling.
inline void fillServices(HostServiceTable& h)
{
    h.findControl = reinterpret_cast<HostFn>(+[](int32_t id) -> SkinControl* {
        auto it = log().controls.find(id);
        return it != log().controls.end() ? &it->second : nullptr;
    });
    h.findArea = reinterpret_cast<HostFn>(+[](int32_t id) -> SkinArea* {
        auto it = log().areas.find(id);
        return it != log().areas.end() ? &it->second : nullptr;
    });
    h.areaToRect = reinterpret_cast<HostFn>(+[](const SkinArea* area, PluginRect* out) {
        *out = PluginRect{area->rect.left, area->rect.top, area->rect.right, area->rect.bottom};
    });
    h.drawTextOnBlack = [](const char* text, PluginRect* rect) { log().textAt[rect->left] = text; };
    h.invalidateRect = reinterpret_cast<HostFn>(+[](const PluginRect* r) { log().invalidated.push_back(*r); });
    h.invalidateArea = reinterpret_cast<HostFn>(+[](int32_t id) { log().invalidatedAreas.push_back(id); });
    h.formatPlayTime = reinterpret_cast<HostFn>(+[](double t, char* out) { formatPlayTime(t, out); });
    h.addBoxToCurrentSong = [](void* start, void* sample, int32_t track) -> void* {
        // The box goes into the editor's current song, and the caller's start time takes that
        // song's tempo and grid before the box is made from it.
        Song* s = current();
        auto* t = static_cast<MusicalTime*>(start);
        (void)t->setTempo(s->bpm, s->grid);
        return s->addBox(*t, track, static_cast<Sample*>(sample));
    };
    h.selectBox = reinterpret_cast<HostFn>(+[](void* item) { static_cast<TimedItem*>(item)->selected = true; });
    h.openEffectChainFor = [](void* object) { static_cast<TimedItem*>(object)->selected = true; };
    h.deselectObject = [](void* object) { static_cast<TimedItem*>(object)->selected = false; };
    h.deselectAllInCurrentSong = []() -> uint8_t { return current()->deselectAll() ? 1 : 0; };
    h.trackRowAtY = [](int32_t y, void* song) -> int32_t {
        auto* s = static_cast<Song*>(song);
        // A y outside the rows goes to the nearest visible track, and lastVisibleTrack is one past
        // the end. Seven rows of 57 from 80 end at 479, so y 479 gives track 6. The -1 is left for
        // a gap between rows.
        const Track& first = s->tracks[std::size_t(s->firstVisibleTrack)];
        const Track& last = s->tracks[std::size_t(s->lastVisibleTrack - 1)];
        if (y < first.rowTop)
            return s->firstVisibleTrack;
        if (y >= last.rowTop + last.rowHeight)
            return s->lastVisibleTrack - 1;
        for (int32_t i = s->firstVisibleTrack; i < s->lastVisibleTrack; ++i) {
            const Track& t = s->tracks[std::size_t(i)];
            if (y >= t.rowTop && y < t.rowTop + t.rowHeight)
                return i;
        }
        return -1;
    };
    h.boxStretchSemitones = [](void* box) -> double {
        auto* b = static_cast<SampleBox*>(box);
        // A 2 s sample in a box of speed 1 gives -12 * log2(1 / 2) = 12 semitones. A duration or
        // speed that is not positive gives 0, which keeps it out of the division and the
        // logarithm.
        const double d = Sample::getDuration(b->sample);
        return d > 0.0 && b->speed > 0.0 ? -12.0 * std::log2(b->speed / d) : 0.0;
    };
    h.saveUndoState = reinterpret_cast<HostFn>(+[](void*, int32_t) { ++log().undoSaves; });
    h.updateSongLength = [](void* song) { static_cast<Song*>(song)->updateLength(SongEditor::songLength); };
    h.updateSongScrollBars = [](void*) { ++log().scrollBarUpdates; };
    h.buildTrackOnoffButtons = [] { ++log().buttonBuilds; };
    h.buildTrackSelectButtons = [] { ++log().buttonBuilds; };
    h.removeTrackOnoffButtons = [] { ++log().buttonRemovals; };
    h.removeTrackSelectButtons = [] { ++log().buttonRemovals; };
    h.openEffectPicker = reinterpret_cast<HostFn>(+[](int32_t, int32_t) { ++log().pickerOpens; });
    h.isSongPlaying = []() -> uint8_t { return 0; };
    // The cast drops the fraction, so the 0.01 keeps a product just below a whole number, such as
    // 4409.9999999, from losing a frame.
    h.secondsToFrames = [](double seconds) -> int32_t { return int32_t(44100.0 * seconds + 0.01); };
    h.stopPlayback = [] { ++log().stops; };
    h.setPlayPosition = reinterpret_cast<HostFn>(+[](void* song, int64_t frames) {
        static_cast<Song*>(song)->playPosition = frames;
    });
    h.stopAllPlayback = [] { ++log().stops; };
}

// Takes the first sample's tempo into the song, as the host does.
class TempoHost final : public SampleAnalysisHost {
public:
    double currentBpm() override { return current() != nullptr ? current()->bpm : 0.0; }
    void setSongBpm(double bpm) override
    {
        // The tempo is logged before the check, so the log shows the call even when no song is
        // attached.
        log().songBpmSet = bpm;
        if (current() != nullptr)
            (void)current()->setBpm(bpm);
    }
    void selectEffectByName(const char*) override {}
    bool tryLockUi() override { return true; }
    void unlockUi() override {}
    void invalidateBoxesOfSample(Sample&) override {}
    void discardDirtyRegion() override {}
    void postSampleAnalysed(Sample&) override {}
};

class SongEditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is emptied first because the areas added further down live in it. Rectangles and
        // services are in the record before init runs, and the song is attached before the rows
        // are laid out in it.
        log() = HostLog{};
        installSampleQueries(&SampleModelQueries::shared());
        installSampleAnalysisHost(&tempoHost);
        song = std::make_unique<Song>(SongEditor::songLength);
        record.mainRect = PluginRect{148, 80, 781, 480};
        record.mainWidth = 633;
        record.mainHeight = 400;
        record.overviewRect = PluginRect{631, 10, 778, 58};
        record.overviewWidth = 147;
        record.overviewHeight = 48;
        record.rulerRect = PluginRect{148, 67, 781, 76};
        record.rulerWidth = 633;
        record.rulerHeight = 9;
        fillServices(record.host);
        ASSERT_EQ(SongEditor::init(&record), 1);
        record.song = song.get();
        // These are the left and right edges of mainRect, so times convert to columns on the track
        // area's own scale.
        song->view.setPixelRange(148, 781);
        song->updateLength(SongEditor::songLength);
        addArea(16, 271, 49, 110, 8);
        addArea(85, 381, 49, 48, 8);
        SongEditor::layoutTrackRows();
    }

    void TearDown() override
    {
        // The editor shuts down while its song still exists, and the song goes before the samples
        // its boxes point at. Left to the destructors, the samples would go first, as members are
        // destroyed in reverse order. The global hosts are taken out last, before tempoHost itself
        // is destroyed.
        SongEditor::shutdown();
        song.reset();
        samples.clear();
        installSampleAnalysisHost(nullptr);
        installSampleQueries(nullptr);
    }

    static void addArea(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        SkinArea area;
        area.id = id;
        area.rect = ui::Rect{x, y, x + w, y + h};
        log().areas[id] = area;
    }

    // A sample of `seconds` at 44100 Hz, its tempo known as `bpm`.
    Sample* makeSample(double seconds, bool inMemory = true, double bpm = 0.0, bool analysed = true)
    {
        auto sample = std::make_unique<Sample>();
        EXPECT_TRUE(Sample::initFunctionTable(sample.get()));
        sample->name = "loop" + std::to_string(samples.size()) + ".wav";
        sample->readState->rate = 44100;
        sample->readState->frames = int32_t(std::lround(seconds * 44100.0));
        sample->readState->inMemory = inMemory ? 1 : 0;
        sample->readState->bpm = bpm;
        sample->readState->tempoKnown = bpm > 0.0 ? 1 : 0;
        sample->overviewDone = analysed ? 1 : 0;
        // The fixture owns the sample. The returned pointer stays valid until TearDown even when
        // the vector grows, since only the owning pointers move.
        samples.push_back(std::move(sample));
        return samples.back().get();
    }

    // A box of `sample` at `start` seconds on `track`, made as the host does.
    SampleBox* addBox(Sample* sample, double start, int32_t track)
    {
        MusicalTime t;
        (void)t.setTempo(song->bpm, song->grid);
        (void)t.setSeconds(start);
        SampleBox* box = song->addBox(t, track, sample);
        song->updateLength(SongEditor::songLength);
        return box;
    }

    static double startOf(const SampleBox* box)
    {
        double s = 0.0;
        EXPECT_TRUE(box->start.seconds(s));
        return s;
    }
    static double endOf(const SampleBox* box)
    {
        double s = 0.0;
        EXPECT_TRUE(box->end.seconds(s));
        return s;
    }

    // The column of a song time, as the editor converts it.
    int32_t xAt(double t) const { return song->view.timeToPixel(t); }
    int32_t rowMiddle(int32_t track) const
    {
        const Track& t = song->tracks[std::size_t(track)];
        return t.rowTop + t.rowHeight / 2;
    }

    MajorPluginRecord record{};
    std::unique_ptr<Song> song;
    std::vector<std::unique_ptr<Sample>> samples;
    TempoHost tempoHost;
};

}  // namespace editortest
