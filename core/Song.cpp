/*
 * Builds, re-times and queries an arrangement of sample boxes on a fixed set of tracks. The song's
 * length flows one way: the ends of the boxes give a length, the view takes it as its limits, and
 * the tracks take their extent from the view. A tempo change scales positions by the ratio of old
 * to new tempo but leaves that length to the caller, who has to run updateLength afterwards. Host,
 * undo and effect hooks are looked up at each use and may be null, in which case their part is
 * skipped. Selection is a flag on each box and track, so the queries walk the lists instead of
 * keeping a count.
 */
#include "core/Song.h"

#include "core/EffectChainHooks.h"
#include "core/SampleQueries.h"
#include "core/Saturate.h"
#include "core/SongHost.h"
#include "core/SongUndo.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads a time in seconds; when the conversion is refused, the stored secondsValue serves instead,
// so callers get a number without an error path.
double secondsOf(const MusicalTime& t)
{
    double s = t.secondsValue;
    if (!t.seconds(s))
        s = t.secondsValue;
    return s;
}

// The cast is unchecked: it relies on a track's list holding nothing but SampleBox objects, which
// is what addBox inserts.
SampleBox* asBox(TimedItem* item)
{
    return static_cast<SampleBox*>(item);
}

} // namespace

Song::Song(SongLengthCallback songLength)
{
    SongHost* host = songHost();
    std::int32_t left = 0;
    std::int32_t right = 0;
    if (host != nullptr)
        host->trackAreaColumns(left, right);
    view = TimelineView(0.0, left, right);
    bpm = DEFAULT_BPM;
    grid = DEFAULT_GRID;
    // The sources must exist before updateLength runs, because that has the host refresh the
    // source of each track.
    if (host != nullptr)
        for (std::int32_t i = 0; i < TRACK_COUNT; ++i)
            tracks[i].sample = host->createTrackSource(tracks[i], i);
    // Comes before the markers are placed: they and the visible range are taken from the limits
    // this call gives the view.
    updateLength(songLength);
    (void)leftMarker.setTempo(bpm, grid);
    (void)rightMarker.setTempo(bpm, grid);
    (void)leftMarker.setSecondsQuantized(view.lowerLimit);
    (void)rightMarker.setSecondsQuantized(view.upperLimit);
    (void)view.setVisibleRange(view.lowerLimit, view.upperLimit);
    // Set after the first visible range, so MIN_VIEW_WIDTH plays no part in showing the whole of a
    // new song, which has no boxes yet.
    view.minWidth = MIN_VIEW_WIDTH;
    playPosition = 0;
    loopOn = false;
    gainQ15 = DEFAULT_GAIN_Q15;
    resetIdentity();
}

Song::~Song()
{
    SongHost* host = songHost();
    // Boxes and effects go first and the track's source last; the pointer is cleared so that
    // nothing finds the destroyed source through the track.
    for (Track& track : tracks) {
        track.clear();
        track.freeEffects();
        if (track.sample != nullptr && host != nullptr)
            host->destroyTrackSource(track.sample);
        track.sample = nullptr;
    }
}

void Song::resetIdentity()
{
    title = std::string(loadString(STR_UNTITLED));
    folder.clear();
    if (SongHost* host = songHost()) {
        folder = host->programFolder();
        if (!folder.empty())
            folder += '/';
    }
    hasFileName = false;
}

void Song::clear()
{
    for (Track& track : tracks) {
        track.clear();
        track.freeEffects();
        track.on = true;
    }
    gainQ15 = DEFAULT_GAIN_Q15;
    resetIdentity();
}

// The grid is judged together with the current tempo, and nothing is stored unless MusicalTime
// accepts the pair.
bool Song::setGrid(double newGrid)
{
    if (!MusicalTime::isValidTempo(bpm, newGrid))
        return false;
    grid = static_cast<float>(newGrid);
    return true;
}

void Song::updateLength(SongLengthCallback songLength)
{
    MusicalTime length;
    (void)length.setTempo(bpm, grid);
    double lastEnd = 0.0;
    // Only the last box of each track is read, which relies on the lists being in time order.
    // Tracks ending at 4 s and 7.5 s give 7.5; a song without boxes gives 0.
    for (const Track& track : tracks)
        if (const TimedItem* last = track.last())
            lastEnd = std::max(lastEnd, secondsOf(last->end));
    if (songLength != nullptr)
        songLength(lastEnd, &length);
    else
        (void)length.setSeconds(lastEnd);
    // A length the rule leaves unreadable or unusable falls back to the boxes'.
    double upper = 0.0;
    if (!length.seconds(upper) || !view.setLimits(0.0, upper))
        (void)view.setLimits(0.0, lastEnd);
    // Read back from the view, so the tracks get the limit the view really holds, whichever of the
    // two ways set it.
    upper = view.upperLimit;
    SongHost* host = songHost();
    for (std::int32_t i = 0; i < TRACK_COUNT; ++i) {
        Track& track = tracks[i];
        (void)track.start.setSeconds(0.0);
        (void)track.end.setSeconds(upper);
        // For a track, speed receives the same number of seconds as its end, just as addBox gives
        // a box its duration.
        track.speed = upper;
        if (host != nullptr)
            host->refreshTrackSource(track, i);
    }
    // A shorter song can leave the visible range beyond the new limits.
    if (view.isOutsideLimits())
        view.clamp();
}

double Song::setBpm(double newBpm)
{
    const double old = bpm;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(newBpm >= MIN_BPM && newBpm <= MAX_BPM) || newBpm == old)
        return bpm;

    // Snap pass: beat-anchored starts take their beat form on a fine grid at
    // the old tempo, from their current seconds.
    for (Track& track : tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (!item->start.anchoredInSeconds) {
                (void)secondsOf(item->start);
                (void)item->start.setTempoQuantized(old, RETIME_GRID);
            }

    // The factor for every position in seconds: going from 125 to 100 gives 1.25, so 3 s becomes
    // 3.75 s and play position 44100 becomes 55125.
    const double r = old / newBpm;
    const std::int64_t position = saturateToInt<std::int64_t>(static_cast<double>(playPosition) * r);
    // An unchanged position is not passed on: a song being loaded (not the
    // current one, at position 0) must not move the players of the song that is.
    if (position != playPosition) {
        if (SongHost* host = songHost())
            host->setPlayPosition(*this, position);
        else
            playPosition = position;
    }
    // Scaled directly, without the checks of setLimits, so limits and visible range keep their
    // proportions until the caller recomputes the length.
    view.lowerLimit *= r;
    view.upperLimit *= r;
    view.viewStart *= r;
    view.viewEnd *= r;

    bpm = newBpm;
    // Markers anchored in beats keep their beats; markers anchored in seconds
    // move with the time scale like boxes (and stay readable).
    for (MusicalTime* marker : {&leftMarker, &rightMarker}) {
        double seconds = 0.0;
        // The seconds are read before setTempo, while they still belong to the old tempo.
        const bool inSeconds = marker->anchoredInSeconds && marker->seconds(seconds);
        (void)marker->setTempo(bpm, grid);
        if (inSeconds)
            (void)marker->setSeconds(seconds * r);
    }

    // Move pass. Positions grow when the tempo falls (r > 1): walk from the
    // last box so that no box is moved past one not yet visited.
    for (Track& track : tracks) {
        TimedItem* item = r > 1.0 ? track.last() : track.first();
        while (item != nullptr) {
            // Fetched before the box is taken out and put back, since that changes its links.
            TimedItem* following = r > 1.0 ? item->prevInTrack : item->nextInTrack;
            const double startSeconds = secondsOf(item->start);
            // A start at 0 stays at 0 under any factor, so such a box keeps its place in the list.
            if (startSeconds != 0.0) {
                // The length is kept in seconds, not scaled: at factor 1.25 a box from 4 s to 6 s
                // moves to 5 s and ends at 7 s.
                const double length = item->lengthSeconds();
                track.remove(item);
                // Both times take the new tempo, so that a later reading of
                // their beat form uses the tempo their seconds belong to.
                if (item->start.anchoredInSeconds) {
                    (void)item->start.setTempo(bpm, grid);
                    (void)item->start.setSeconds(startSeconds * r);
                } else {
                    (void)item->start.setTempo(bpm, grid);
                }
                (void)item->end.setTempo(bpm, grid);
                (void)item->setLength(length);
                (void)track.insert(item);
            }
            item = following;
        }
    }
    // Every time leaves with its seconds worked out: reading a time whose
    // seconds are not ready writes them, and the renderer reads these times
    // on its own thread while painting reads them on the UI thread.
    double ready = 0.0;
    (void)leftMarker.seconds(ready);
    (void)rightMarker.seconds(ready);
    for (Track& track : tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack) {
            (void)item->start.seconds(ready);
            (void)item->end.seconds(ready);
        }
    return bpm;
}

SampleBox* Song::addBox(const MusicalTime& start, std::int32_t trackIndex, Sample* sample)
{
    if (trackIndex < 0 || trackIndex >= TRACK_COUNT)
        return nullptr;
    // Comes before the insertion, so the undo code is handed the song still without the new box.
    if (SongUndo* undo = songUndo())
        undo->saveUndoState(*this, UndoKind::Insertion);
    const SampleQueries* queries = sampleQueries();
    // Without a sample or the query interface the box gets length 0.
    const double duration = (sample != nullptr && queries != nullptr) ? queries->duration(*sample) : 0.0;
    auto* box = new SampleBox();
    box->sample = sample;
    box->start = start;
    box->end = start;
    (void)box->setLength(duration);
    box->speed = duration;
    // Until insert succeeds the box belongs to this function, which must delete it on refusal;
    // afterwards the track owns it.
    if (!tracks[trackIndex].insert(box)) {
        delete box;
        return nullptr;
    }
    return box;
}

void Song::closeCurrentEffect()
{
    if (EffectChainHooks* effects = effectChainHooks())
        effects->closeCurrentEffect();
}

// The host is told on every call, even when the flag already had this value.
void Song::setSelected(TimedItem& item, bool selected)
{
    item.selected = selected;
    if (SongHost* host = songHost())
        host->itemSelectionChanged(item);
}

void Song::deleteSelection()
{
    // Selected tracks do not count here: with only a track selected, no undo state is saved and
    // the current effect stays open.
    if (selectedBoxCount() == 0)
        return;
    if (SongUndo* undo = songUndo())
        undo->saveUndoState(*this, UndoKind::Deletion);
    closeCurrentEffect();
}

bool Song::deselectAll()
{
    bool changed = false;
    for (Track& track : tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (item->selected) {
                setSelected(*item, false);
                changed = true;
            }
    SongHost* host = songHost();
    for (std::int32_t i = 0; i < TRACK_COUNT; ++i) {
        // Deselecting a track does not set changed, so the result speaks of boxes alone.
        setSelected(tracks[i], false);
        if (host != nullptr)
            host->releaseTrackButton(i);
    }
    closeCurrentEffect();
    return changed;
}

bool Song::selectAll()
{
    bool changed = false;
    for (Track& track : tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (!item->selected) {
                setSelected(*item, true);
                changed = true;
            }
    closeCurrentEffect();
    return changed;
}

TimedItem* Song::singleSelection() const
{
    TimedItem* found = nullptr;
    std::int32_t count = 0;
    // Tracks and boxes share one count: a selected box on a selected track makes two, and the
    // result is null.
    for (const Track& track : tracks) {
        if (track.selected) {
            found = const_cast<Track*>(&track);
            ++count;
        }
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (item->selected) {
                found = item;
                ++count;
            }
    }
    return count == 1 ? found : nullptr;
}

std::int32_t Song::selectedBoxCount() const
{
    std::int32_t count = 0;
    for (const Track& track : tracks)
        for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (item->selected)
                ++count;
    return count;
}

std::int32_t Song::boxCount() const
{
    std::int32_t count = 0;
    for (const Track& track : tracks)
        count += track.count();
    return count;
}

SampleBox* Song::firstSelectedBox() const
{
    SampleBox* best = nullptr;
    // The comparison is strict, so of two boxes starting together the one met first stays.
    for (const Track& track : tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (item->selected && (best == nullptr || item->start.lessThan(best->start)))
                best = asBox(item);
    return best;
}
