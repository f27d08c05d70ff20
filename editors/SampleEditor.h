#pragma once
// The Sample Editor: a built-in effect without audio processing, shown in the
// effect panel on a sample box (or a track, where it only copies). A range of
// the box's sample is marked with the mouse; Cut, Erase, Paste, Reverse and
// Normalize each build a whole new sample and hand it to the host
// (replaceBoxSample), Make Clip adds the range to the pool as a new sample,
// the label renames the sample, and beat lines (even or detected) feed the
// double-click snap. It reaches the host only through its EffectRecord.
//
// Split: SampleEditor.cpp the record, open, mouse, drawing and the beat
// controls; SampleEditorEdits.cpp the edits and their buttons;
// SampleEditorRename.cpp the name dialog; BeatDetection.cpp the beats.
//
// Threads: every callback on the UI thread; markerRange also on the box
// preview's output thread (it reads atomics only). Ownership: the record is
// the plug-in system's; the state, its copy buffer and the control block are
// the editor's, freed by destroy.

#include "engine/plugins/PluginInterface.h"

#include <cstdint>

struct Sample;

class SampleEditor {
public:
    // Fills the record; 0 when the state or the controls cannot be allocated.
    static int32_t init(EffectRecord* record);
    static void open();
    static void destroy();
    static void draw(uint32_t* pixels);
    static void onMouse(int32_t x, int32_t y, int32_t event);
    static TooltipRecord* tooltip(int32_t area, int32_t x, int32_t y);
    static void markerRange(double* start, double* end, uint32_t* effectsOn);

    // Push buttons, the label and the beat controls (the controls' onChange).
    static void onReverse();
    static void onCut();
    static void onErase();
    static void onNormalize();
    static void onCopy();
    static void onPaste();
    static void onMakeClip();
    static void onRename();
    static void onBeatLevel();
    static void onClearBeats();
    static void onBeatsSwitch();
    static void onDetectSwitch();
    static void onEffectsSwitch();

    // How the editor tells the user it cannot do something (a message box by
    // default; tests catch it). Null restores the default.
    using NoticeFn = void (*)(const char* text);
    static void setNotice(NoticeFn notice);
    static void notice(const char* text);

    // Whether Control is held (the window layer by default; tests set it).
    using KeyStateFn = bool (*)();
    static void setControlKeyState(KeyStateFn state);
};

// Helpers the editor's files share (positions and the bound sample).
namespace sampleeditor {

// The bound object's sample, null without one.
[[nodiscard]] Sample* objectSample();
[[nodiscard]] bool objectIsTrack();
// A panel x as seconds, and a time as a panel x.
[[nodiscard]] double timeAtX(int32_t x);
[[nodiscard]] int32_t xAtTime(double t);
void recomputeMarkerX();
// Both marker frames from their times, kept inside the sample.
void recomputeMarkFrames();
// frames and duration read from the bound sample again.
void readLength();

}  // namespace sampleeditor
