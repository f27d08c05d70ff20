/*
 * Answers the envelope panel's calls without keeping any state. The setters and drag calls discard
 * what they are given, so selectedKnob returns 0 even after setSelectedKnob, and pointDragActive
 * returns false even between beginKnobDrag and endPointDrag.
 */
#include "shell/EnvelopeEditor.h"

// Placeholders until the envelope panel is built.
void setEffectViewRange(EffectRecord* effect, TimedItem* object)
{
    (void)effect;
    (void)object;
}
void setRulerLimits(double lower, double upper)
{
    (void)lower;
    (void)upper;
}
void markOverviewDirty() {}
void clearArmedPointAdd() {}
std::int32_t selectedKnob() { return 0; }
void setSelectedKnob(std::int32_t knob) { (void)knob; }
void beginKnobDrag(EffectInstance* instance, std::int32_t knob)
{
    (void)instance;
    (void)knob;
}
void movePointDrag(EffectInstance* instance, double shift, double fraction)
{
    (void)instance;
    (void)shift;
    (void)fraction;
}
void endPointDrag(EffectInstance* instance) { (void)instance; }
bool pointDragActive() { return false; }
