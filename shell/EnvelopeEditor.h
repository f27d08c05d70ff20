#pragma once
// The envelope panel (area 7) beside the effect panel's controls: the bound
// object's overview, the knob envelopes of its panel instance with their
// points, the song's beat lines and the box preview cursor; the time ruler (a
// range slider on area 72) zooms and scrolls it. Also the drags of selected
// points, which the panel's knobs use too.
//
// Threads: the UI thread, under the UI lock (commands and painting).
#include <cstdint>

struct EffectInstance;
struct EffectRecord;
class TimedItem;

// Sets the ruler's limits and view for an object.
void setEffectViewRange(EffectRecord* effect, TimedItem* object);
// Changes the ruler's limits, moving the view inside them.
void setRulerLimits(double lower, double upper);
// The overview must be rebuilt before the next paint.
void markOverviewDirty();
// Forgets an armed mAdd (the panel opens on an object).
void clearArmedPointAdd();
// The knob whose envelope mAdd and the tooltips refer to.
[[nodiscard]] std::int32_t selectedKnob();
void setSelectedKnob(std::int32_t knob);
// A knob press begins a drag of envelope k's selected points; its drags move
// them by a value change (fraction of the range); its release ends it.
void beginKnobDrag(EffectInstance* instance, std::int32_t knob);
void movePointDrag(EffectInstance* instance, double shift, double fraction);
void endPointDrag(EffectInstance* instance);
[[nodiscard]] bool pointDragActive();
