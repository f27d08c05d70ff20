/*
 * Handles the times, copying and overview drawing of a sample placed on a track. Lengths come from
 * the start and end times, while playEnd() also depends on nextInTrack being up to date.
 * renderOverview() turns offset and speed into a start and step among the points supplied by the
 * installed SampleQueries, then leaves the walk to drawOverviewPoints().
 */
#include "core/SampleBox.h"

#include "core/SampleQueries.h"
#include "core/EffectChainHooks.h"
#include "core/OverviewDrawing.h"
#include "core/TimeList.h"

void SampleBox::copyInto(SampleBox& target, SampleBox& source)
{
    // A self-copy would free the box's own chains and make it its own source.
    if (&target == &source)
        return;
    target.freeEffectChains();
    delete target.listNode;
    target.listNode = nullptr;
    target.start = source.start;
    target.end = source.end;
    target.offset = source.offset;
    target.speed = source.speed;
    target.pitch = source.pitch;
    target.sample = source.sample;
    target.selected = source.selected;
    target.editMark = source.editMark;
    target.nextInTrack = nullptr;
    target.prevInTrack = nullptr;
    // The chains stay with the source, which owns them; sharing the pointers would give them two
    // owners.
    target.effectChain = nullptr;
    target.toolChain = nullptr;
    target.currentInstance = nullptr;
    target.copiedFrom = &source;
    source.latestCopy = &target;
}

MusicalTime SampleBox::lengthTime() const
{
    return end.difference(start);
}

double SampleBox::lengthSeconds() const
{
    double s = 0.0;
    double e = 0.0;
    if (!start.seconds(s) || !end.seconds(e))
        return 1.0;
    return e - s;
}

double SampleBox::playEnd() const
{
    double e = end.secondsValue;
    // A next box starting exactly at this end cuts nothing. For a box from 0 to 4 s with the next
    // at 3 s, the result is 3.
    if (nextInTrack != nullptr && nextInTrack->start.lessThan(end)) {
        double next = nextInTrack->start.secondsValue;
        if (nextInTrack->start.seconds(next))
            return next;
        return nextInTrack->start.secondsValue;
    }
    if (!end.seconds(e))
        e = end.secondsValue;
    return e;
}

bool SampleBox::setLength(double seconds)
{
    double s = 0.0;
    if (!start.seconds(s))
        return false;
    // The end becomes anchored in seconds, even if it was set in beats before.
    return end.setSeconds(s + seconds);
}

void SampleBox::renderOverview(std::span<std::int32_t> out) const
{
    if (out.empty() || sample == nullptr)
        return;
    const SampleQueries* queries = sampleQueries();
    if (queries == nullptr)
        return;
    const std::span<const std::int8_t> points = queries->overview(*sample);
    if (points.empty())
        return;
    const double pointCount = static_cast<double>(points.size());
    double step = pointCount / static_cast<double>(out.size());
    // Without a panel effect that rules over the whole sample, the overview
    // shows the part of the sample the box spans.
    const EffectChainHooks* effects = effectChainHooks();
    // Scales the step to the share of the sample played. With 1000 points, 100 entries, a speed of
    // 4 and a length of 2 s, the step drops from 10 to 5, so 500 points are spanned.
    if (currentInstance == nullptr || effects == nullptr || !effects->rulerOnSample(*currentInstance))
        step *= lengthSeconds() / speed;
    const double duration = queries->duration(*sample);
    drawOverviewPoints(points, offset / duration * pointCount, step, out, queries->overviewBuilt(*sample));
}
