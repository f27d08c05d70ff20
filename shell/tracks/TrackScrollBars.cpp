/*
 * Builds the song's two scroll bars as range sliders and keeps their thumbs in step with the
 * song's view. A user's move goes through forwardScroll to the current major plug-in; in the other
 * direction updateSongScrollBars writes the view into the thumbs. Bars are looked up by area id on
 * each call, so a missing bar is simply skipped.
 */
#include "shell/tracks/TrackScrollBars.h"

#include "core/Song.h"
#include "core/TimelineView.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/TrackButtons.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t AREA_TIME_BAR = 70;
constexpr std::int32_t AREA_TRACK_BAR = 71;
// Part pictures in SliderDesc order: start arrow, start cap, body, end cap, end arrow.
constexpr std::int32_t TIME_BAR_PARTS[5] = {50, 54, 58, 55, 51};
constexpr std::int32_t TRACK_BAR_PARTS[5] = {52, 56, 59, 57, 53};
// The narrowest time thumb, as a fraction of the bar.
constexpr double TIME_BAR_GAP = 0.05;

// Change callback of both bars. The slider goes along with the event, since nothing else says
// which bar moved; without a plug-in that scrolls, the move changes no view.
void forwardScroll(Slider* slider, std::int32_t event)
{
    if (!pluginSystem().isSetUp())
        return;
    if (MajorPluginRecord* major = pluginSystem().currentMajor(); major != nullptr && major->onScroll != nullptr)
        major->onScroll(slider, event);
}

void makeBar(SkinUi& skin, std::int32_t areaId, std::int32_t orientation, const std::int32_t (&parts)[5],
             double maximum, double gap)
{
    SkinArea* owner = skin.findArea(areaId);
    if (owner == nullptr)
        return;
    if (Slider::findForArea(areaId) != nullptr)
        Slider::destroyForArea(owner);
    SliderDesc desc;
    desc.orientation = orientation;
    desc.kind = SLIDER_RANGE;
    std::copy(std::begin(parts), std::end(parts), desc.parts);
    desc.owner = owner;
    desc.minimum = 0.0;
    desc.maximum = maximum;
    desc.minimumGap = gap;
    // The thumbs start at the two ends, so a new bar shows its full range until
    // updateSongScrollBars places them.
    desc.value0 = 0.0;
    desc.value1 = maximum;
    (void)Slider::create(desc, &forwardScroll);
}

// Both thumbs, in the order the gap rule lets each reach its place.
void setThumbs(Slider* slider, double first, double second)
{
    // With thumbs at 0 and 4 and a gap of 4, a move to 6 and 10 finds 6 + 4 >= 4, so the end thumb
    // goes to 10 first; the start thumb at 6 would otherwise meet the old end.
    if (first + slider->effectiveGap() >= Slider::thumbValue(slider, 1)) {
        Slider::setThumbValue(slider, 1, second);
        Slider::setThumbValue(slider, 0, first);
    } else {
        Slider::setThumbValue(slider, 0, first);
        Slider::setThumbValue(slider, 1, second);
    }
}

std::int32_t trackCountOf(const Song* song)
{
    return song != nullptr ? std::clamp(song->trackCount, 0, Song::TRACK_COUNT) : Song::TRACK_COUNT;
}

}  // namespace

void createSongScrollBars()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    const TrackInterface* ti = trackInterface();
    // The track count becomes the bar's maximum only here; updateSongScrollBars moves thumbs
    // alone, so a song with another count needs the bars made again.
    const double tracks = double(trackCountOf(ti != nullptr ? ti->currentSong : nullptr));
    makeBar(*skin, AREA_TIME_BAR, SLIDER_HORIZONTAL, TIME_BAR_PARTS, 1.0, TIME_BAR_GAP);
    makeBar(*skin, AREA_TRACK_BAR, SLIDER_VERTICAL, TRACK_BAR_PARTS, tracks, double(MIN_VISIBLE_TRACKS));
}

void removeSongScrollBars()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    for (std::int32_t id : {AREA_TIME_BAR, AREA_TRACK_BAR})
        if (const SkinArea* owner = skin->findArea(id); owner != nullptr && Slider::findForArea(id) != nullptr) {
            Slider::destroyForArea(owner);
            skin->invalidateArea(id);
        }
}

void updateSongScrollBars(const Song& song)
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    if (Slider* time = Slider::findForArea(AREA_TIME_BAR)) {
        setScrollRange(time, song.view);
        skin->invalidateArea(AREA_TIME_BAR);
    }
    if (Slider* tracks = Slider::findForArea(AREA_TRACK_BAR)) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        visibleTrackRange(song, first, last);
        setThumbs(tracks, double(first), double(last));
        skin->invalidateArea(AREA_TRACK_BAR);
    }
}

void setScrollRange(Slider* slider, const TimelineView* view)
{
    if (slider == nullptr || view == nullptr)
        return;
    // Example on a bar from 0 to 1 with gap 0.05: limits 0 to 110, minimum width 10 and a view
    // from 25 to 85 give a thumb of 50 / 100 * 0.95 + 0.05 = 0.525 and a start of 25 / 50 * 0.475
    // = 0.2375.
    const double full = view->upperLimit - view->lowerLimit;
    const double width = view->viewEnd - view->viewStart;
    const double least = view->minWidth;
    const double lowest = slider->effectiveMinimum();
    const double span = slider->effectiveMaximum() - lowest;
    const double thumbMin = slider->effectiveGap();
    // A view no wider than its minimum, or a range of zero, shows the
    // smallest thumb; one that shows everything puts it at the start.
    double thumb = full - least > 0.0 ? (width - least) / (full - least) * (span - thumbMin) + thumbMin : thumbMin;
    // A NaN would pass through the clamp, so it is replaced first; the upper bound is kept at zero
    // or more because std::clamp needs ordered bounds.
    thumb = std::clamp(std::isfinite(thumb) ? thumb : thumbMin, 0.0, std::max(span, 0.0));
    double first = 0.0;
    // The start is scaled over the travel left beside the thumb, so a view at its upper limit puts
    // the end thumb exactly at the bar's maximum.
    if (full != width && full - width > 0.0)
        first = (view->viewStart - view->lowerLimit) / (full - width) * (span - thumb);
    // Measured from the bar's own minimum, as the scroll callbacks read it back.
    first = lowest + (std::isfinite(first) ? first : 0.0);
    // Each thumb in the order the gap rule lets it reach its place.
    if (first + thumbMin >= Slider::thumbValue(slider, 1)) {
        Slider::setThumbValue(slider, 1, first + thumb);
        Slider::setThumbValue(slider, 0, first);
    } else {
        Slider::setThumbValue(slider, 0, first);
        Slider::setThumbValue(slider, 1, first + thumb);
    }
}

void setScrollRange(Slider* slider, const TimelineView& view) { setScrollRange(slider, &view); }
