#pragma once
// The Song Editor: the arrangement view, built in as major plug-in 0. It
// shows the 16 tracks of its own song as rows of sample boxes under a time
// ruler, with an overview of the whole song, and edits the song through the
// song model and the host services of its MajorPluginRecord, exactly as an
// editor loaded from a library would.
//
// The record's callbacks carry no context, so the editor keeps one state for
// the program's lifetime (set up by init, freed by shutdown). The split:
// SongEditor.cpp the record, set-up, commands, status and play position;
// SongEditorLayout.cpp the track rows, drops and the song's stored view
// settings; SongEditorNavigation.cpp the overview, ruler and scroll bars;
// SongEditorMouse.cpp and SongEditorMoves.cpp the editing in the track area;
// SongEditorPaint.cpp the paint callbacks.
//
// Threads: every callback runs with the UI lock held (UI thread, or a song
// file or analysis thread for songChanged and the tempo command); playTime
// comes from the refresh timer's tick under the UI lock. Ownership: the
// record belongs to the plug-in system, its song to the plug-in system too;
// the editor owns its waveform buffer and the rubber band's snapshot.

#include "engine/plugins/PluginInterface.h"

#include <cstddef>
#include <cstdint>

class Song;
class SampleBox;
struct Sample;

// The editor's working state (field order as the rest of the editor reads it).
struct SongEditorState {
    std::uint8_t moveArmed = 0;       // a box body press (or a drop) until the left release
    std::uint8_t bandActive = 0;      // a rubber band is drawn
    std::uint8_t viewDragActive = 0;  // the right button drags the view
    std::uint8_t cursorDragActive = 0;
    SampleBox* edgeBox = nullptr;     // the box whose edge is dragged
    SampleBox** selectionSnapshot = nullptr;  // selection at a Ctrl band's press (malloc)
    std::int32_t snapshotCount = 0;
    std::int32_t edgeMode = 0;        // 1 loop the end, 3 loop the start, 0 stretch the end
    std::int32_t moveStarted = 0;     // the drag threshold was passed
    std::int32_t pressX = 0;          // window pixels
    std::int32_t pressY = 0;
    std::int32_t currentX = 0;
    std::int32_t currentY = 0;
    double pressTime = 0.0;           // song seconds under the press
    double dragTime = 0.0;            // seconds: previous move step, or the dragged edge at the press
    double speedAtPress = 0.0;
    std::int32_t bandPhase = 0;       // 0..7, the band's dotted line
    std::uint32_t* waveformBuffer = nullptr;
    std::int32_t rulerDragActive = 0;
    double playSeconds = 0.0;         // last play position reported
    std::int32_t cursorX = 0;         // play cursor column as last painted
    std::int32_t fastDraw = 0;        // plain boxes while navigating with "Faster navigation"
    std::int32_t fasterNavigationOn = 0;
    std::int32_t playFollowOn = 0;
    std::uint8_t interacting = 0;     // a press is held: play follow leaves the view alone
    std::size_t waveformPixels = 0;   // room in waveformBuffer
};

class SongEditor {
public:
    static constexpr const char* NAME = "Song Editor";
    // Edge zones and handles are this many pixels wide inside a box's edges.
    static constexpr std::int32_t HANDLE_WIDTH = 6;
    // A move starts once the mouse is this far from the press in x or y.
    static constexpr std::int32_t DRAG_THRESHOLD = 4;
    // A song is this many beats longer than its last box.
    static constexpr std::int32_t TAIL_BEATS = 32;
    static constexpr std::int32_t MIN_VISIBLE_TRACKS = 4;

    // Record, set-up and commands.
    [[nodiscard]] static int32_t init(MajorPluginRecord* record);
    static void shutdown();
    static void activate();
    static void deactivate();
    static void onOptionsChanged();
    static void onCommand(int32_t controlId);
    static void onControl(void* control, int32_t event);
    static TooltipRecord* statusText(int32_t areaId, int32_t x, int32_t y);
    static TooltipRecord* trackAreaStatus(int32_t x, int32_t y);
    static void songLength(double lastEnd, void* length);
    static void playTime(double seconds);

    // Track layout and drops.
    static void layoutTrackRows();
    // The record's songChanged: the host replaced the song, reloaded it or
    // exchanged its boxes (undo, redo); ends a box gesture, then lays out.
    static void songChanged();
    static int32_t dropSampleAt(void* sample, int32_t x, int32_t y);
    // Brings the stored view settings of a song (visible range, grid, view
    // values) into what the editor can work with; true when anything changed.
    static bool sanitizeSong(Song& song);

    // Overview, ruler and scroll bars.
    static void onOverviewMouse(int32_t x, int32_t y, int32_t event);
    static void onRulerMouse(int32_t x, int32_t y, int32_t event);
    static void onScrollBar(void* slider, int32_t event);

    // Editing in the track area.
    static void onTrackAreaMouse(int32_t x, int32_t y, int32_t event, uint32_t keyFlags);
    static void onKey(int32_t virtualKey, int32_t ctrl, int32_t shift);
    static void moveSelection(double delta, int32_t mode);
    static double moveBox(SampleBox* box, double delta, int32_t mode, Song* song);
    static void moveSelectionTracks(int32_t delta);
    static void boxRect(SampleBox* box, int32_t track, PluginRect* out);
    [[nodiscard]] static bool hasEdgeHandle(SampleBox* box, int32_t side);
    [[nodiscard]] static bool isInBoxBody(SampleBox* box, int32_t x, int32_t y);
    [[nodiscard]] static int32_t edgeZoneAt(SampleBox* box, int32_t x, int32_t y);
    static void snapshotSelection();
    static void updateRubberBand(int32_t x, int32_t y);
    [[nodiscard]] static bool rectsOverlap(const PluginRect& a, const PluginRect& b);
    static void dragMoveStep(int32_t x, int32_t y);
    static void dragResizeBox(int32_t x, int32_t y);
    // Ends a gesture that holds boxes (a move, an edge drag, a rubber band)
    // as its release would, without acting on what it holds: the song was
    // cleared, or its boxes may have gone. A view or ruler drag holds no box
    // and ends at its own release.
    static void endBoxGesture();

    // Painting. hdc is the ui::Surface painted, dirty the ui::Region of the
    // paint (null: everything); the track area also catches up the song's
    // grid when no song file thread runs.
    static void paintTrackArea(void* hdc, void* dirty);
    static void paintOverview(void* hdc, void* dirty);
    static void paintRuler(void* hdc, void* dirty);
    static void drawTrackLane(void* hdc, int32_t track, void* dirty);
    // One box: x1, x2 its unclamped edges, [clipLeft, clipRight) the columns drawn.
    static void drawSampleBox(void* hdc, SampleBox* box, int32_t track, int32_t x1, int32_t x2, int32_t clipLeft,
                              int32_t clipRight, uint32_t colour);
    static void drawLoopMarkerLines(void* hdc);
    static void drawOverviewBox(void* hdc, SampleBox* box, int32_t track, const PluginRect& overview);
    // The box's pitch line ("+2 [Pitchsteps] -25 [cents]"); an empty text at
    // pitch 0 (or below a cent). Always NUL-terminated within size.
    static void pitchLabel(float pitch, char* out, std::size_t size);
    // The box's name line with its notes, cut to fit size bytes.
    static void nameLabel(Sample* sample, char* out, std::size_t size);

    // The grid snapping uses: the song's grid when it is a power of two
    // MusicalTime accepts, else the default.
    [[nodiscard]] static double snapGrid(const Song& song);
    // The grid the track area shows at the song's zoom. It is stored as the
    // song's grid, which is what the edits snap to and what a save writes,
    // wherever the editor changes the view's width (zoom, scroll bar, a
    // song that becomes the editor's), and by painting while no song file
    // thread runs. (A length that clamps the view leaves it to the paint:
    // the length is snapped to the grid, so the two would chase each other.)
    [[nodiscard]] static double viewGrid(const Song& song);
    static void setGridFromView(Song& song);

    // The editor's record, state and song (null before init / without a song).
    [[nodiscard]] static MajorPluginRecord* record();
    [[nodiscard]] static SongEditorState& state();
    [[nodiscard]] static Song* song();
};

// Control ids the editor reacts to.
enum : int32_t {
    SONG_EDITOR_CONTROL_LOOP = 4,
    SONG_EDITOR_CONTROL_MOVE_ZOOM = 5,
    SONG_EDITOR_CONTROL_TEMPO = 8,
    SONG_EDITOR_CONTROL_NEW = 9,
    SONG_EDITOR_CONTROL_ERASE = 14,
    SONG_EDITOR_CONTROL_PITCH_DOWN = 15,
    SONG_EDITOR_CONTROL_PITCH_UP = 16,
    SONG_EDITOR_CONTROL_COPY = 22,
    SONG_EDITOR_CONTROL_PASTE = 23,
    SONG_EDITOR_CONTROL_PLUS1 = 43,
    SONG_EDITOR_CONTROL_MINUS1 = 44,
    SONG_EDITOR_CONTROL_PLUS2 = 45,
    SONG_EDITOR_CONTROL_MINUS2 = 46,
};

// Skin areas the editor names.
enum : int32_t {
    SONG_EDITOR_AREA_TRACKS = 2,
    SONG_EDITOR_AREA_RULER = 3,
    SONG_EDITOR_AREA_OVERVIEW = 6,
    SONG_EDITOR_AREA_EFFECT_PANEL = 7,
    SONG_EDITOR_AREA_LOOP_LABEL = 16,
    SONG_EDITOR_AREA_TIME_BAR = 70,
    SONG_EDITOR_AREA_TRACK_BAR = 71,
    SONG_EDITOR_AREA_PANEL_STRIP = 72,  // the strip under the effect panel (x 495, y 503)
    SONG_EDITOR_AREA_LOOP_TIME = 85,
};
