/*
 * Reads the song model for the editor's mouse and key code. The functions keep no state, and a
 * read that fails comes back as 0, -1 or null, so results need a check before they are used as an
 * index or divisor. boxAt takes the row from rowAt and the time from the song's view, while
 * gridStepSeconds builds a MusicalTime and reads it back through secondsOf.
 */
#include "editors/SongEditorModel.h"

#include "core/Song.h"
#include "editors/SongEditorHost.h"
#include "samples/Sample.h"

#include <cmath>

namespace songeditor {

double secondsOf(const MusicalTime& time)
{
    double out = 0.0;
    return time.seconds(out) ? out : 0.0;
}

int32_t trackOf(SampleBox* box, Song& song)
{
    if (box == nullptr)
        return -1;
    // With the service present its answer is final: a -1 from it does not fall through to the list
    // node.
    if (services().trackIndexOfBox != nullptr)
        return trackIndexOfBox(box, &song);
    if (box->listNode == nullptr)
        return -1;
    for (int32_t i = 0; i < Song::TRACK_COUNT; ++i)
        if (box->listNode->list == &song.tracks[std::size_t(i)] && box->listNode->item == box)
            return i;
    return -1;
}

double durationOf(Sample* sample)
{
    if (sample == nullptr || sample->functions.getDuration == nullptr)
        return 0.0;
    const double d = sample->functions.getDuration(sample);
    return std::isfinite(d) && d > 0.0 ? d : 0.0;
}

bool isInMemory(Sample* sample)
{
    return sample != nullptr && sample->functions.isInMemory != nullptr && sample->functions.isInMemory(sample) != 0;
}

// At 120 bpm a grid of 4 gives 1/4 beat, 0.125 s; a grid of 0.25 gives 4 whole beats, 2 s.
double gridStepSeconds(double bpm, double grid)
{
    MusicalTime step;
    if (!step.setTempo(bpm, grid))
        return 0.0;
    if (grid > 1.0)
        step.setBeat(0, 1, int32_t(grid));
    else
        step.setBeat(int32_t(1.0 / grid), 0, 1);
    return secondsOf(step);
}

void stepBeatForm(MusicalTime& time, int32_t steps)
{
    int32_t whole = 0;
    int32_t numerator = 0;
    int32_t denominator = 1;
    if (!time.beat(whole, numerator, denominator))
        return;
    time.numerator = numerator + steps;
    time.secondsValid = false;
}

double wrapOffset(double offset, double duration)
{
    if (!std::isfinite(offset) || !(duration > 0.0))
        return 0.0;
    // Far outside the sample, whole passes are taken at once.
    if (std::fabs(offset) > 1024.0 * duration)
        offset = std::fmod(offset, duration);
    // fmod keeps the sign, so a negative remainder is still lifted here. With a duration of 4, -1
    // becomes 3 and 9 becomes 1, but 8 stops at 4, not 0.
    while (offset < 0.0)
        offset += duration;
    while (offset > duration)
        offset -= duration;
    return offset;
}

int32_t rowAt(const Song& song, int32_t y)
{
    // The visible range is clamped because it indexes the tracks array directly.
    const int32_t first = song.firstVisibleTrack < 0 ? 0 : song.firstVisibleTrack;
    const int32_t last = song.lastVisibleTrack > Song::TRACK_COUNT ? Song::TRACK_COUNT : song.lastVisibleTrack;
    for (int32_t i = first; i < last; ++i) {
        const Track& track = song.tracks[std::size_t(i)];
        if (y >= track.rowTop && y < track.rowTop + track.rowHeight)
            return i;
    }
    return -1;
}

SampleBox* boxAt(const Song& song, int32_t x, int32_t y)
{
    const int32_t row = rowAt(song, y);
    if (row < 0)
        return nullptr;
    return static_cast<SampleBox*>(song.tracks[std::size_t(row)].findAt(song.view.pixelToTime(x)));
}

}  // namespace songeditor
