#pragma once
// The Sample Editor's edits on the bound box's sample: copying a range into
// the copy buffer, deleting a range, inserting the copy, reversing and
// normalising it. Every change builds a complete new sample and hands it to
// the host's replaceBoxSample, which gives it to the box and reopens the
// editor.
//
// Frames are the sample's own. With "Efx On" the audio is read through the
// box's effects as 44100 Hz 16-bit stereo: the host's renderer counts
// positions at 44100 frames a second, so every frame position is mapped to
// renderFrame(f) = f x 44100 / rate (rounded down) and the new sample gets
// 44100 Hz and the mapped length, keeping the sample's duration.
//
// Threads: the UI thread (the buttons' callbacks, UI lock released).

#include "editors/SampleEditorState.h"

#include <cstdint>

namespace sampleeditor {

struct EditFormat {
    std::int32_t rate = 0;
    std::int32_t bits = 0;
    std::int32_t channels = 0;
    std::int32_t blockAlign = 0;
    bool effects = false;
    std::int32_t sourceRate = 0;  // the sample's own rate
};

inline constexpr std::int32_t effectsRate = 44100;

// The format edits work in now; false without a readable bound sample.
[[nodiscard]] bool editFormat(EditFormat& format);
// A sample frame position in the frames of the edit format.
[[nodiscard]] std::int32_t editFrame(const EditFormat& format, std::int32_t frame);
// True for the formats the value-level operations handle: 16-bit, one or two channels.
[[nodiscard]] bool valuesSupported(std::int32_t bits, std::int32_t channels);

// The operations of the buttons (frames of the sample); false when nothing
// was done. A failed read or allocation aborts the edit.
[[nodiscard]] bool copyRange(std::int32_t from, std::int32_t to);
[[nodiscard]] bool deleteRange(std::int32_t from, std::int32_t to);
[[nodiscard]] bool insertCopy(std::int32_t at);
[[nodiscard]] bool reverseCopy();
[[nodiscard]] bool normalizeCopy();

}  // namespace sampleeditor
