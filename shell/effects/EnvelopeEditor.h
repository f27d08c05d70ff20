#pragma once
// The envelope panel (area 7) beside the effect panel's controls: the bound
// object's overview, the knob envelopes of its panel instance with their
// points, the song's beat lines and the box preview cursor; the time ruler (a
// range slider on area 72) zooms and scrolls it. Also the drags of selected
// points, which the panel's knobs use too.
//
// The panel reads the plug-in system's current effect; it is bound while the
// effect's `object` is set, and the instance it edits is that object's
// `currentInstance` (when it belongs to the effect).
//
// Threads: the UI thread, under the UI lock (commands and painting). Point
// edits take the render lock for the moment of the change.
#include <cstdint>

#include "platform/window/Region.h"

namespace ui {
class Surface;
}
struct EffectInstance;
struct EffectRecord;
struct SkinTooltip;
struct Slider;
class TimedItem;

inline constexpr std::int32_t AREA_ID_ENVELOPE_PANEL = 7;
inline constexpr std::int32_t AREA_ID_EFFECT_RULER = 72;
inline constexpr std::int32_t CONTROL_ID_POINT_ADD = 28;
inline constexpr std::int32_t CONTROL_ID_POINT_DELETE = 29;
// Points of the overview the processed picture is built from.
inline constexpr std::int32_t ENVELOPE_OVERVIEW_POINTS = 32768;
// The narrowest view of the ruler, seconds, and the slider's smallest thumb.
inline constexpr double RULER_MIN_WIDTH = 0.2;
inline constexpr double RULER_MIN_THUMB = 0.15;
// The closest a dragged point comes to its unselected neighbour, seconds.
inline constexpr double DRAG_MARGIN = 0.001;
// Tooltip kinds of an envelope header and of a point.
inline constexpr std::int32_t TOOLTIP_KIND_HEADER = 10;
inline constexpr std::int32_t TOOLTIP_KIND_POINT = 11;

// Set-up after the plug-in system: the ruler on area 7's columns, the range
// slider on area 72 and area 7's tooltip. Shut-down removes the slider.
void setUpEnvelopePanel();
void shutDownEnvelopePanel();

// Sets the ruler's limits and view for an object.
void setEffectViewRange(EffectRecord* effect, TimedItem* object);
// Changes the ruler's limits, moving the view inside them.
void setRulerLimits(double lower, double upper);
// The range slider of area 72 moved: the ruler's view follows.
void rulerSliderChanged(Slider* slider);
// The overview must be rebuilt before the next paint.
void markOverviewDirty();
// Forgets an armed mAdd (the panel opens on an object).
void clearArmedPointAdd();
[[nodiscard]] bool pointAddArmed();
// The knob whose envelope mAdd and the tooltips refer to.
[[nodiscard]] std::int32_t selectedKnob();
void setSelectedKnob(std::int32_t knob);

// Paints the envelope panel into dc (clipped to the dirty region).
void drawEffectEnvelopes(ui::Surface* dc, const ui::Region& dirty);
// A mouse event (codes of the mouse tracker) at window position (x, y).
void onEffectChainMouse(std::int32_t event, std::int32_t x, std::int32_t y);
// Area 7's tooltip (a SkinTooltipFn); null when there is none.
[[nodiscard]] const SkinTooltip* effectPanelTooltip(std::uintptr_t instance, std::int32_t areaId, std::int32_t x,
                                                    std::int32_t y);

// A left press on a point begins a drag of the selected points of every
// envelope; a knob press one of envelope k's selected points (selecting the
// whole envelope when none is). Moves go by a time shift in seconds and a
// value change as a fraction of the knob's range; the release ends it.
void beginPointDrag(EffectInstance* instance);
void beginKnobDrag(EffectInstance* instance, std::int32_t knob);
void movePointDrag(EffectInstance* instance, double shift, double fraction);
void endPointDrag(EffectInstance* instance);
[[nodiscard]] bool pointDragActive();
// The allowed time shift of the running drag, seconds.
void pointDragBounds(double& minShift, double& maxShift);

// The buttons mAdd and mDel.
void armEnvelopePointAdd();
void deleteSelectedEnvelopePoints();

// What the density picture is built from: L points, 32-bit (processed,
// shifted right by 16 into rows) or 8-bit (the sample's own, by 8).
struct OverviewSource {
    const std::int32_t* points32 = nullptr;
    const std::int8_t* points8 = nullptr;
    std::int64_t length = 0;
    // Points [0, built) of points8 are written; the others read as 0 (an
    // overview the analysis is still building).
    std::int64_t built = INT64_MAX;
};
// Rebuilds columns [firstColumn, lastColumn) of a width x height image from
// the overview between the visible fractions f0 and f1 of the object: each
// column sums a weight per point over the rows between the centre and the
// point's row; the sums, capped at 255, are the pixels' green.
void drawOverviewDensity(std::uint32_t* pixels, std::int32_t width, std::int32_t height, const OverviewSource& source,
                         double f0, double f1, std::int32_t firstColumn, std::int32_t lastColumn);
