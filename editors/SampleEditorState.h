#pragma once
// The Sample Editor's working state: the markers and range, the copy buffer,
// the clip names and the beat tables. One exists while the editor is
// registered (made by init, freed by destroy); the callbacks reach it through
// sampleEditorContext() because the effect record's callbacks carry no
// context.
//
// Threads: everything on the UI thread, except that the box preview's output
// thread reads the markers through the preview range (markTime, marked and
// selecting are atomics for that reason).

#include "engine/plugins/PluginInterface.h"

#include <atomic>
#include <cstdint>

// One beat: seconds of the sample and a strength. Strengths are 64-bit: an
// onset's strength (a rise value times the sum of seven) does not fit 32 bits.
struct BeatEntry {
    double time = 0.0;
    std::int64_t strength = 0;
};
static_assert(sizeof(BeatEntry) == 16);

inline constexpr int beatSlots = 64;
inline constexpr int levelBlocks = 4096;
inline constexpr int levelEntries = levelBlocks + 2;  // the last two are not used
inline constexpr int trayNameMax = 26;               // characters the label shows
inline constexpr int newNameMax = 25;                // characters the name dialog takes
inline constexpr const char* noneMarked = "<none marked>";

struct SampleEditorState {
    std::int32_t markFrame[2] = {0, 0};  // frame indexes, computed before each edit
    std::int32_t markX[2] = {0, 0};      // panel x positions
    // Seconds of the sample: marker 0 where a stroke started, 1 where it ended.
    std::atomic<double> markTime[2] = {0.0, 0.0};
    double snapRange[2] = {0.0, 0.0};    // the range of the last double click
    std::atomic<std::uint32_t> selecting{0};  // the left button is held after a press
    std::atomic<std::uint32_t> marked{0};     // a stroke ended: the markers are the range
    std::uint32_t draggingMarker = 0;
    std::int32_t draggedMarker = 0;
    std::int32_t clipCounter = 0;        // appended to the next clip name
    char trayName[32] = {};
    std::int32_t beatMode = 0;           // 0 none, 1 even beats, 2 detected beats
    std::int32_t pressX = 0;
    std::int32_t pressY = 0;
    std::uint32_t pressedInside = 0;     // a press inside the marked range is held
    std::uint16_t copyValid = 0;
    SampleBufferRecord copy{};           // data owned here (malloc)
    std::int32_t frames = 0;             // the sample's length in frames
    double duration = 0.0;               // frames / rate, seconds

    // Beat detection.
    std::int32_t candidateEntries = 0;
    std::int32_t evenBeats = 0;
    std::int32_t detectedCount = 0;
    std::int32_t shownBeats = 0;
    BeatEntry candidates[beatSlots] = {};    // filled from slot 63 downwards
    BeatEntry detectedBeats[beatSlots] = {}; // strongest first
    std::uint16_t levels[2][levelEntries] = {};
    double blockTime[levelBlocks] = {};

    char newName[32] = {};
};

// Control indexes in the editor's control block.
enum SampleEditorControl : int {
    controlReverse = 0,
    controlCut = 1,
    controlErase = 2,
    controlNormalize = 3,
    controlCopy = 4,
    controlPaste = 5,
    controlMakeClip = 6,
    controlLabel = 7,
    controlBeatLevel = 8,
    controlBeatReadout = 9,
    controlClearBeats = 10,
    controlBeats = 11,
    controlDetect = 12,
    controlEffectsOn = 13,
    sampleEditorControlCount = 14
};

struct SampleEditorContext {
    EffectRecord* record = nullptr;
    SampleEditorState* state = nullptr;
    ControlRecord* controls = nullptr;  // sampleEditorControlCount records in one block
};

// The registered editor's record, state and controls (all null before init
// and after destroy).
[[nodiscard]] SampleEditorContext& sampleEditorContext();
