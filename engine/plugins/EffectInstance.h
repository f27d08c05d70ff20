#pragma once
// Effect instances, their lists and their automation envelopes.
//
// An EffectInstance (PluginInterface.h) is one effect applied to one box or
// track. A list is addressed by the address of its head pointer, as boxes and
// tracks hold them. Instances are allocated zero-filled with the C heap and
// owned by their list; envelope nodes come from AutomationPool::shared().
//
// Threads: the UI thread and the song load/save threads. Every change of a
// list or of an envelope takes the render lock (RenderLock.h) for the moment
// of the change, so renderers never see a half-made edit; allocation and
// freeing happen outside it.

#include <cstdint>

#include "engine/plugins/PluginInterface.h"

// Appends a new, switched-off instance of `effect` to the end of `*list` and
// numbers the effect's knobs and value controls; null when memory runs out
// (the list is unchanged).
[[nodiscard]] EffectInstance* createEffectInstance(EffectRecord* effect, EffectInstance** list);

// Frees every instance of the list with its points and private state; the
// head becomes null.
void destroyEffectList(EffectInstance** list);

// Unlinks one instance from the list and frees it; false when it is not there.
[[nodiscard]] bool removeEffectInstance(EffectInstance** list, EffectInstance* instance);

// Appends copies of every instance of `*source` to `*destination` (switched
// on copies get a fresh zeroed private state). An instance that cannot be
// allocated is skipped; so is the rest of an envelope whose nodes run out.
void copyEffectList(EffectInstance** source, EffectInstance** destination);

// Switches an instance on (private state allocated if missing and cleared)
// or off (private state freed). False when the state cannot be allocated; the
// instance is then on without a private state.
bool setEffectInstanceActive(EffectInstance* instance, bool on);

// Reset for a new play position (real-time effects only): clears the private
// state, then calls the effect's `reset` or clears the filter state.
void resetEffectInstance(EffectInstance* instance);
// Stop variant: the effect's `stop` or the clearing of the filter state;
// the private state is kept.
void stopEffectInstance(EffectInstance* instance);
// resetEffectInstance / stopEffectInstance over a whole list.
void resetEffectList(EffectInstance* list);
void stopEffectList(EffectInstance* list);

// Number of knobs and value controls of the instance's effect, bounded by
// the instance arrays.
[[nodiscard]] int instanceKnobCount(const EffectInstance* instance);
[[nodiscard]] int instanceValueCount(const EffectInstance* instance);

// Envelope nodes.
[[nodiscard]] AutomationPoint* allocAutomationPoint();
void freeAutomationPoint(AutomationPoint* point);

// Inserts an unselected point into envelope k in time order (after points of
// the same time); null when no node can be had or k is out of range.
AutomationPoint* insertAutomationPoint(EffectInstance* instance, int k, double time, float value);
// Unlinks and frees one point of envelope k (never the header).
[[nodiscard]] bool removeAutomationPoint(EffectInstance* instance, int k, AutomationPoint* point);

[[nodiscard]] int countAutomationNodes(const EffectInstance* instance, int k);
[[nodiscard]] int countSelectedAutomationPoints(const EffectInstance* instance);
[[nodiscard]] AutomationPoint* firstSelectedPoint(AutomationPoint* from);

// Selection and values. The panel's painting of these changes belongs to the
// panel; here only the instance and the controls' `value` fields change.
void setCurrentPoint(EffectInstance* instance, int k, AutomationPoint* point);
void selectWholeEnvelope(EffectInstance* instance, int k);
void clearEnvelopeSelection(EffectInstance* instance);
void setSelectedPointsValue(EffectInstance* instance, int k, float value);
// A panel control's new value: a knob sets every selected node of its
// envelope (the whole envelope when none is selected), a value control its
// entry of `values`.
void setControlValue(EffectInstance* instance, ControlRecord* control, float value);
// Writes the value, limited, into the last control of the link chain.
void showControlValue(ControlRecord* control, float value);
