#pragma once
// The Sample Editor's beats: a level-envelope onset detector that fills the
// candidate table, its compaction into the detected beats (strongest first),
// the beat lines over the panel and the snapping of a double click to the
// beat interval around it.
//
// Threads: the UI thread (the editor's open, draw and mouse callbacks).
// Nothing here keeps state of its own; everything lives in the editor state.

#include "editors/SampleEditorState.h"

#include <cstdint>

namespace beats {

// Reads `frames` frames from `start` into `buffer` (the effect host's
// readBoxAudio shape); 0 when the read failed.
using FrameReader = std::uint8_t (*)(std::int32_t start, std::int32_t frames, void* buffer, std::int32_t withEffects);

// The format of the audio the detector reads, as the sample reports it.
struct SourceFormat {
    std::int32_t channels = 0;
    std::int32_t bits = 0;
    std::int32_t blockAlign = 0;
};

enum class DetectResult {
    detected,
    notQualified,  // shorter than 512 frames or longer than 10 seconds: tables kept
    unsupported,   // not 16-bit mono or stereo: tables kept
    readFailed     // the tables were cleared and hold nothing
};

inline constexpr std::int32_t minFrames = 512;
inline constexpr double maxSeconds = 10.0;
inline constexpr std::int32_t chunkFrames = 5120;
inline constexpr int smoothingPasses = 32;
inline constexpr int runLength = 6;
// The strength of the two fixed candidates at the start and the end.
inline constexpr std::int64_t fixedStrength = INT64_MAX;

// Fills candidates and candidateEntries from state.frames and state.duration
// and the audio `read` gives (without effects).
[[nodiscard]] DetectResult detectBeats(SampleEditorState& state, const SourceFormat& format, FrameReader read);

// Adds a candidate (time t, strength w, merge distance d) to a table filled
// from its last slot down; freeSlots is the number of slots still free.
void addCandidate(BeatEntry (&table)[beatSlots], std::int32_t& freeSlots, double t, std::int64_t w, double d);

// Fills detectedBeats and detectedCount from the candidates (nothing when
// there are none).
void compactBeats(SampleEditorState& state);

// The "Beats/Level" field's value v (0..64): shownBeats and evenBeats.
void setBeatLevel(SampleEditorState& state, float v);

// Draws the lines of the current beat mode into the panel image.
void drawBeatLines(const SampleEditorState& state, std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                   double viewStart, double viewEnd);

// After a double click put both markers at the clicked time: chooses the
// range (ctrl: Control held). Leaves markTime ordered and snapRange = markers;
// the caller recomputes the marker x positions.
void snapToBeats(SampleEditorState& state, bool ctrl);

}  // namespace beats
