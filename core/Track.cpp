/*
 * Gives a track the song's length as its own and draws a miniature of its boxes' peaks into a row
 * of columns. Lengths come from the track's end time. Drawing walks the time-ordered items, works
 * out each box's columns from its start and its cut end, and hands the sample's peaks to
 * drawOverviewPoints with a step that fits them into those columns.
 */
#include "core/Track.h"

#include "core/OverviewDrawing.h"
#include "core/SampleQueries.h"
#include "core/Saturate.h"

#include <algorithm>
#include <cmath>

MusicalTime Track::lengthTime() const
{
    return end;
}

double Track::lengthSeconds() const
{
    double e = end.secondsValue;
    if (!end.seconds(e))
        e = end.secondsValue;
    return e;
}

double Track::playEnd() const
{
    return lengthSeconds();
}

bool Track::setLength(double)
{
    return false;
}

void Track::renderOverview(std::span<std::int32_t> out) const
{
    // Zeroed before the checks, so an early return leaves an empty drawing and not old values.
    std::fill(out.begin(), out.end(), 0);
    const double songLength = lengthSeconds();
    const SampleQueries* queries = sampleQueries();
    if (out.empty() || queries == nullptr || !(songLength > 0.0) || !std::isfinite(songLength))
        return;
    const double columns = static_cast<double>(out.size());
    for (const TimedItem* item = first(); item != nullptr; item = item->nextInTrack) {
        if (item->sample == nullptr)
            continue;
        const std::span<const std::int8_t> points = queries->overview(*item->sample);
        if (points.empty())
            continue;
        double s = item->start.secondsValue;
        if (!item->start.seconds(s))
            s = item->start.secondsValue;
        double e = item->end.secondsValue;
        if (!item->end.seconds(e))
            e = item->end.secondsValue;
        // An item that runs into the next one is drawn only up to where the next starts.
        if (item->nextInTrack != nullptr) {
            double next = item->nextInTrack->start.secondsValue;
            if (!item->nextInTrack->start.seconds(next))
                next = item->nextInTrack->start.secondsValue;
            if (next < e)
                e = next;
        }
        e = std::min(e, songLength);
        // Columns outside the span (a box before 0 or past the song end) are
        // not drawn.
        const std::int64_t i0 = std::max<std::int64_t>(0, saturateToInt<std::int32_t>(s / songLength * columns));
        const std::int64_t i1 = std::min<std::int64_t>(static_cast<std::int64_t>(out.size()),
                                                       saturateToInt<std::int32_t>(e / songLength * columns));
        if (i1 <= i0)
            continue;
        // speed is the time of one full pass, so this is the number of peaks in the box's time: 2
        // s of a 4 s pass over 1000 peaks gives 500, and 100 columns then take 5 each.
        const std::int32_t played =
            saturateToInt<std::int32_t>((e - s) * static_cast<double>(points.size()) / item->speed);
        const double step = static_cast<double>(played) / static_cast<double>(i1 - i0);
        drawOverviewPoints(points, 0.0, step,
                           out.subspan(static_cast<std::size_t>(i0), static_cast<std::size_t>(i1 - i0)),
                           queries->overviewBuilt(*item->sample));
    }
}
