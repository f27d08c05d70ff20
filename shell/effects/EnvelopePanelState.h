#pragma once
// What the envelope panel's files share: its editing state and the geometry
// of area 7 (node rows, hit tests), so that painting, the mouse and the
// tooltip place every node the same way.
//
// Threads: the UI thread under the UI lock.
#include "engine/plugins/PluginInterface.h"
#include "platform/window/Region.h"

#include <cstdint>
#include <vector>

class TimedItem;
class TimelineView;

struct EnvelopeDragEntry {
    float value;
    double time;  // kept whole: a drag that shifts nothing must leave times as they were
};

struct EnvelopePanelState {
    std::int32_t selectedKnob = 0;
    std::uint32_t armedAdd = 0;
    AutomationPoint* hoverPoint = nullptr;
    std::uint32_t dragActive = 0;
    std::int32_t dragKnob = -1;  // -1: every envelope
    std::vector<EnvelopeDragEntry> dragSnapshot;
    double dragMinShift = 0.0;
    double dragMaxShift = 0.0;
    std::uint32_t rubberBand = 0;
    std::uint32_t dashPhase = 0;
    std::int32_t pressX = 0;
    std::int32_t pressY = 0;
    std::int32_t currentX = 0;
    std::int32_t currentY = 0;
    double pressTime = 0.0;
    std::uint8_t overviewDirty = 1;
    // The view for which the panel image was last built (-1: none yet).
    double cacheF0 = -1.0;
    double cacheF1 = -1.0;
    double cacheUpper = -1.0;
    // The object's overview as processed for the picture (32768 points once made).
    std::vector<std::int32_t> processed;
};

[[nodiscard]] EnvelopePanelState& envelopeState();

// The current effect while it is bound to an object, else null.
[[nodiscard]] EffectRecord* boundEffect();
// Its object and that object's panel instance (null unless it is the effect's).
[[nodiscard]] TimedItem* boundObject(const EffectRecord* effect);
[[nodiscard]] EffectInstance* boundInstance(const EffectRecord* effect);
// The object's length in seconds as the ruler spans it (the sample's
// duration for an effect with `rulerOnSample` on a box); 0 when unknown.
[[nodiscard]] double objectRulerLength(const EffectRecord* effect, const TimedItem* object);

// Area 7 in window coordinates (the standard layout when the skin has none).
[[nodiscard]] ui::Rect envelopePanelRect();
// The row a node of value v is drawn at and the one it is hit at.
[[nodiscard]] std::int32_t nodeDrawY(const ui::Rect& area, const KnobRange& range, float v);
[[nodiscard]] std::int32_t nodeHitY(const ui::Rect& area, const KnobRange& range, float v);
// The first node within 4 pixels of (x, y), knobs in order, each from its
// header on; false when none.
[[nodiscard]] bool hitTestNode(EffectInstance* instance, const TimelineView& ruler, const ui::Rect& area,
                               std::int32_t x, std::int32_t y, std::int32_t& knob, AutomationPoint*& point);
// Current points, knob displays and the enabled state of mAdd and mDel
// after the selection changed.
void selectionChanged(EffectInstance* instance);
// Repaints one area of the window.
void invalidateEnvelopeArea(std::int32_t areaId);
// Places the ruler slider's thumb and handles for the ruler and repaints it.
void placeRulerSlider();
