// The envelope panel's time ruler: its limits and view for the bound object,
// and the range slider on area 72 that zooms and scrolls it.
#include "shell/effects/EnvelopeEditor.h"

#include "core/Song.h"
#include "core/TimedItem.h"
#include "core/TimelineView.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/tracks/TrackScrollBars.h"
#include "shell/controls/SkinTables.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cmath>

namespace {

void onRulerSlider(Slider* slider, std::int32_t event)
{
    (void)event;
    // Both handles are read afresh on each call, so the kind of event makes no difference.
    rulerSliderChanged(slider);
}

// The ruler maps time onto the envelope panel's columns, where its nodes,
// density picture and beat lines are drawn.
void fitRulerColumns(TimelineView& ruler)
{
    const ui::Rect area = envelopePanelRect();
    ruler.setPixelRange(area.left, area.right);
}

}  // namespace

// Needs the plugin system set up and a skin loaded, otherwise nothing happens. The ruler starts on
// a placeholder range of 0 to 1, matching the slider's own, until setEffectViewRange gives it an
// object's length.
void setUpEnvelopePanel()
{
    PluginSystem& system = pluginSystem();
    SkinUi* skin = skinUi();
    if (!system.isSetUp() || skin == nullptr)
        return;
    TimelineView& ruler = system.ruler();
    (void)ruler.setLimits(0.0, 1.0);
    (void)ruler.setVisibleRange(0.0, 1.0);
    ruler.minWidth = RULER_MIN_WIDTH;
    fitRulerColumns(ruler);
    if (SkinArea* panel = skin->findArea(AREA_ID_ENVELOPE_PANEL))
        panel->tooltip = &effectPanelTooltip;
    SkinArea* owner = skin->findArea(AREA_ID_EFFECT_RULER);
    if (owner == nullptr)
        return;
    // A slider left from an earlier set-up is removed first, so the new one does not share its
    // area.
    if (Slider::findForArea(AREA_ID_EFFECT_RULER) != nullptr)
        Slider::destroyForArea(owner);
    SliderDesc desc;
    desc.orientation = SLIDER_HORIZONTAL;
    desc.kind = SLIDER_RANGE;
    std::copy(std::begin(SKIN_SLIDER_HORIZONTAL_RANGE.parts), std::end(SKIN_SLIDER_HORIZONTAL_RANGE.parts),
              desc.parts);
    desc.owner = owner;
    desc.minimum = 0.0;
    desc.maximum = 1.0;
    desc.minimumGap = RULER_MIN_THUMB;
    desc.value0 = 0.0;
    desc.value1 = 1.0;
    (void)Slider::create(desc, &onRulerSlider);
    // The fresh state marks the overview dirty and the cached view as absent, so the next paint
    // builds its picture anew.
    envelopeState() = EnvelopePanelState{};
}

void shutDownEnvelopePanel()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    if (const SkinArea* owner = skin->findArea(AREA_ID_EFFECT_RULER);
        owner != nullptr && Slider::findForArea(AREA_ID_EFFECT_RULER) != nullptr)
        Slider::destroyForArea(owner);
    // Also drops hoverPoint, which must not outlast the envelope it points into.
    envelopeState() = EnvelopePanelState{};
}

// Shows the ruler's view on the slider, the counterpart of rulerSliderChanged. The smallest thumb
// depends on the limits: when they span twice RULER_MIN_WIDTH, it lies halfway between
// RULER_MIN_THUMB and the whole bar, and it shrinks towards RULER_MIN_THUMB as they grow.
void placeRulerSlider()
{
    Slider* slider = Slider::findForArea(AREA_ID_EFFECT_RULER);
    if (slider == nullptr || !pluginSystem().isSetUp())
        return;
    const TimelineView& ruler = pluginSystem().ruler();
    const double full = ruler.upperLimit - ruler.lowerLimit;
    const double span = slider->effectiveMaximum() - slider->effectiveMinimum();
    // The smallest thumb stands for the narrowest view; limits no wider
    // than that show the whole bar.
    const double thumb = full > RULER_MIN_WIDTH ? (span - RULER_MIN_THUMB) * (RULER_MIN_WIDTH / full) + RULER_MIN_THUMB
                                                : span;
    // A slider with a minimumGapSource keeps its own gap, which is why rulerSliderChanged reads
    // effectiveGap() instead of repeating this formula.
    if (slider->minimumGapSource == nullptr && std::isfinite(thumb))
        slider->minimumGap = thumb;
    // Opened wide first, the handles can take their places in either order
    // without the gap rule pushing one of them.
    Slider::setThumbValue(slider, 1, slider->effectiveMaximum());
    Slider::setThumbValue(slider, 0, slider->effectiveMinimum());
    setScrollRange(slider, &ruler);
    invalidateEnvelopeArea(AREA_ID_EFFECT_RULER);
}

void setEffectViewRange(EffectRecord* effect, TimedItem* object)
{
    PluginSystem& system = pluginSystem();
    if (!system.isSetUp() || object == nullptr)
        return;
    TimelineView& ruler = system.ruler();
    fitRulerColumns(ruler);
    const double length = objectRulerLength(effect, object);
    // An unknown length is 0 and leaves limits and view as they were; only the columns and the
    // slider are refreshed.
    if (length != 0.0) {
        (void)ruler.setVisibleRange(0.0, length);
        setRulerLimits(0.0, length);
        if (object->isTrack())
            if (const TrackInterface* ti = trackInterface(); ti != nullptr && ti->currentSong != nullptr) {
                // A track opens on the same stretch of time as the song's view. That view can
                // reach past the track's own length, hence the clamp.
                const TimelineView& songView = ti->currentSong->view;
                if (ruler.setVisibleRange(songView.viewStart, songView.viewEnd))
                    ruler.clamp();
            }
    }
    placeRulerSlider();
}

// Sets new limits and shifts the view inside them, keeping its width where it fits. If the ruler
// refuses the limits, view and slider stay untouched.
void setRulerLimits(double lower, double upper)
{
    PluginSystem& system = pluginSystem();
    if (!system.isSetUp())
        return;
    TimelineView& ruler = system.ruler();
    if (!ruler.setLimits(lower, upper))
        return;
    if (ruler.viewEnd > upper) {
        const double excess = ruler.viewEnd - upper;
        // With limits 0 to 10, a view of 6 to 12 moves to 4 to 10. A view of 2 to 15 is too wide:
        // it would become -3 to 10 and is cut to 0 to 10.
        ruler.viewStart -= excess;
        ruler.viewEnd = upper;
        ruler.viewStart = std::max(ruler.viewStart, lower);
    } else if (ruler.viewStart < lower) {
        const double shortfall = lower - ruler.viewStart;
        ruler.viewStart = lower;
        ruler.viewEnd = std::min(ruler.viewEnd + shortfall, upper);
    }
    placeRulerSlider();
}

void rulerSliderChanged(Slider* slider)
{
    PluginSystem& system = pluginSystem();
    if (slider == nullptr || !system.isSetUp())
        return;
    TimelineView& ruler = system.ruler();
    const double full = ruler.upperLimit - ruler.lowerLimit;
    const double minimum = slider->effectiveMinimum();
    const double span = slider->effectiveMaximum() - minimum;
    const double first = Slider::thumbValue(slider, 0);
    const double handles = Slider::thumbValue(slider, 1) - first;
    // The slider's smallest thumb, as placeRulerSlider set it, so that the
    // view and the handles map back and forth.
    const double thumbMin = slider->effectiveGap();
    // These defaults, the whole range, stand when the thumb has no room to shrink or the limits
    // are no wider than the narrowest view.
    double start = ruler.lowerLimit;
    double width = full;
    if (span - thumbMin > 0.0 && full > RULER_MIN_WIDTH) {
        // Handles halfway between the smallest thumb and the whole bar give 0.5, and so a width
        // halfway between RULER_MIN_WIDTH and the full range.
        const double fraction = std::max(0.0, (handles - thumbMin) / (span - thumbMin));
        width = std::min(full, (full - RULER_MIN_WIDTH) * fraction + RULER_MIN_WIDTH);
        // The position is the share of free travel used. On a bar of 0 to 1, a thumb 0.4 wide at
        // 0.3 has used 0.3 of 0.6, so a view 40 wide in limits 0 to 100 starts at 30. A thumb
        // filling the bar has no travel to divide by and starts at the lower limit.
        if (span - handles > 0.0)
            start = (first - minimum) / (span - handles) * (full - width) + ruler.lowerLimit;
    }
    if (std::isfinite(start) && std::isfinite(width) && ruler.setVisibleRange(start, start + width))
        ruler.clamp();
    invalidateEnvelopeArea(AREA_ID_ENVELOPE_PANEL);
}
