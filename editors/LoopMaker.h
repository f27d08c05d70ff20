#pragma once
// LoopMaker: the beat-grid loop editor, built in as major plug-in 1. Sixteen
// rows of pads, one sample per row and beats x hits-per-beat cells (at most
// 36); every cell that is on is a sample box of LoopMaker's own song, which
// the ordinary song player plays, and "Make Loop" bounces that song between
// its loop markers into a new pool sample ("looper00", "looper01", ...).
// It reaches the host only through its MajorPluginRecord's service table.
//
// The split: LoopMaker.cpp the record, set-up, commands and control events;
// LoopMakerGrid.cpp the cell, row, grid and selection operations;
// LoopMakerLayout.cpp the controls, value fields, grid layout, Make Loop and
// the play cursor; LoopMakerPaint.cpp the painting of area 2.
//
// Threads: every callback runs with the UI lock held on the UI thread;
// playTime comes from the refresh timer's tick and takes the (recursive) UI
// lock itself; the value fields' edit confirmations run on the UI thread
// without the lock and take it. Ownership: the state is LoopMaker's (init
// to destroy), including the saved chains of its cells; the record, the own
// song and its boxes, tracks and chains belong to the host.

#include "engine/plugins/PluginInterface.h"

#include <cstdint>

class Song;
class SampleBox;
class Track;
class Sample;

struct LoopHighlight {
    std::int32_t kind;  // 0 none, 1 a row tag, 2 a cell
    std::int32_t row;
    std::int32_t cellId;
};

struct LoopRow {
    float volume;  // 0..100
    float pan;     // -100..100
    Track* track;  // the own song's track of this row
    Sample* sample;
    char label[128];  // the row tag's caption, "---" when empty
};

struct LoopCell {
    std::uint16_t on;
    std::uint16_t busy;  // re-entry guard while the box is made or deleted
    float volume;
    float pan;
    std::int32_t pitch;  // semitones
    SampleBox* box;
    EffectInstance* savedChain;  // the box's extra effects kept across a grid change
};

inline constexpr std::int32_t LOOP_ROWS = 16;
inline constexpr std::int32_t LOOP_MAX_CELLS = 36;

// Zero-filled on allocation: plain data only.
struct LoopMakerState {
    std::int32_t rowCount;
    std::int32_t beats;
    std::int32_t hitsPerBeat;
    std::uint32_t textColour;   // 0x00BBGGRR
    std::uint32_t labelColour;
    std::uint16_t leftPaint;
    std::uint16_t rightPaint;
    LoopRow rows[LOOP_ROWS];
    LoopCell cells[LOOP_ROWS][LOOP_MAX_CELLS];
    LoopHighlight highlight;
    LoopHighlight previousHighlight;
    std::int32_t loopCounter;
    char loopName[32];
    std::int32_t playStep;
    std::int32_t playCursorX;
    std::int32_t selectedColumn;
    std::int32_t selectedRow;
    float* volumeTarget;
    float* panTarget;
};

class LoopMaker {
public:
    static constexpr const char* NAME = "LoopMaker";

    // Record and callbacks.
    [[nodiscard]] static int32_t init(MajorPluginRecord* record);
    static void activate();
    static void deactivate();
    static void destroy();
    static void onCommand(int32_t controlId);
    static void onKey(int32_t virtualKey, int32_t ctrl, int32_t shift);
    static void onControlEvent(void* control, int32_t event);
    static void onAreaEvent(void* area, int32_t event);
    static TooltipRecord* tooltip(int32_t id, int32_t x, int32_t y);
    static int32_t usesSample(void* sample);
    static void onDropSample(void* sample, int32_t x, int32_t y);
    static void songLength(double lastEnd, void* length);
    static void layoutTracks();
    static void onSampleNameChanged(void* sample);
    static void onSampleReplaced(void* box, void* oldSample, void* newSample);
    static void onSkinLoaded();
    static void onPlayTime(double seconds);
    static void resetRows();

    // Grid operations.
    [[nodiscard]] static int32_t setCell(int32_t id, bool on);
    static void clearRow(int32_t row, bool redraw);
    static void setGrid(int32_t beats, int32_t hitsPerBeat);
    static void selectItem(int32_t id, int32_t kind);
    static void moveSelection(int32_t direction);
    static void stepPitch(int32_t step);
    static void setSelectionVolume(double value);
    static void setSelectionPan(double value);
    static void setSelectionPitch(int32_t semitones);
    static void editValueField(int32_t areaId);
    static void syncControls();
    static void refreshKnobs();
    static void redrawHighlights();
    static void invalidateStrip();
    // Decodes a cell id into selectedRow and selectedColumn.
    static void decodeCell(int32_t id);
    [[nodiscard]] static int32_t perRow();

    // Layout, Make Loop and the play cursor.
    static void createTemplatedControls();
    static void layoutPads();
    static void createValueFields();
    static void makeLoop();
    static void paintRuler(void* hdc, void* dirty);

    // Painting.
    static void paintGrid(void* hdc, void* dirty);
    static void pickTextColour();

    // The name rule of a row label: at most 126 characters of the name.
    static void setLabel(LoopRow& row, const char* name);

    // The record, the state (null outside init..destroy) and the own song.
    [[nodiscard]] static MajorPluginRecord* record();
    [[nodiscard]] static LoopMakerState* state();
    [[nodiscard]] static Song* song();
};

// Control ids.
enum : int32_t {
    LOOP_CONTROL_MAKE_LOOP = 2000,
    LOOP_CONTROL_VOLUME = 2001,
    LOOP_CONTROL_PANNING = 2002,
    LOOP_CONTROL_RESET_PAN = 2003,
    LOOP_CONTROL_RESET_PITCH = 2004,
    LOOP_CONTROL_RESET_VOL = 2005,
    LOOP_ROW_TAG_BASE = 2032,
    LOOP_CELL_BASE = 2064,
};

// Value fields (skin areas of state 6) and the skin areas the layout reads.
enum : int32_t {
    LOOP_AREA_VOL = 200,
    LOOP_AREA_PAN = 201,
    LOOP_AREA_BEATS = 202,
    LOOP_AREA_HITS = 203,
    LOOP_SKIN_KNOB = 11,
    LOOP_SKIN_FIELD = 12,
    LOOP_SKIN_CELL = 13,
    LOOP_SKIN_BUTTON = 19,
    LOOP_SKIN_ROW_TAG = 31,
};
