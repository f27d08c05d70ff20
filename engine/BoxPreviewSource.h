#pragma once
// What the box preview player streams: block by block, the effect panel's
// object (the sample box or track the plug-in system's current effect is
// bound to) between two markers, looping or stopping at the end marker.
// A real-time effect is heard alone on the object's sound with every knob
// held where the panel shows it, after a second of silence; a tool (an
// effect with transportAlways) names its own range, on the sample's axis or
// the object's, raw or through the object's chain. The buffer part is the
// block render fills: 2 channels of 32 bits at 44100 Hz.
//
// Threads: render and renderBox on the player's output thread, under the
// render lock the stream holds for the block (the object, its chain and the
// knob arrays are read there); the rest on the UI thread, which takes the
// render lock where it moves the position or markers of a playing preview.
// position, markers and loop are atomics, since the refresh timer and the
// output thread read them too. Rendering allocates nothing.
//
// Ownership: the stream is not owned; it outlives the source's use of it.

#include "core/AudioBuffer.h"
#include "engine/AudioSource.h"

#include <atomic>
#include <cstdint>

class PlaybackStream;
class TimedItem;
struct EffectRecord;

class BoxPreviewSource : public AudioSource, public AudioBuffer {
public:
    // UI thread. A source whose block holds `frames` frames.
    explicit BoxPreviewSource(std::uint32_t frames);
    ~BoxPreviewSource() override = default;

    // Output thread. Renders `frames` frames (at most the block's capacity).
    void render(std::uint32_t frames) override;
    // Queues a position jump on the stream after `written` frames of the block.
    void pushMarker(std::uint32_t written, std::int64_t songPos) override;
    // The same as seek: no effect state is cleared here.
    void setPosition(std::int64_t frames) override;
    void stop() override {}
    [[nodiscard]] std::int64_t position() override { return positionFrames.load(); }
    // Moves the position, queues its marker on the stream and shows it.
    void seek(std::int64_t frames) override;
    [[nodiscard]] std::int64_t markerSamples(std::int32_t i) override;
    // Keeps the low 32 bits of frames as marker 0 or 1; true for those two.
    [[nodiscard]] bool setMarkerSamples(std::int32_t i, std::int64_t frames) override;
    // UI thread, not while streaming.
    void resize(std::uint32_t frames) override;
    void setLoop(bool on) override { loop.store(on ? 1 : 0); }
    [[nodiscard]] bool isLoop() override { return loop.load() != 0; }
    [[nodiscard]] AudioBuffer* buffer() override { return this; }

    // Output thread. `frames` frames of the object from position `pos` (on
    // the axis of the range) into `out` as it is heard with `record`.
    void renderBox(std::int32_t* out, std::int32_t pos, std::int32_t frames, EffectRecord* record,
                   TimedItem* object);

    // UI thread, before streaming: the stream the markers go to (null: none).
    void setStream(PlaybackStream* newStream) { stream.store(newStream); }
    // Calls the range function in use and takes its range and effects
    // switch; an empty range (start = end) keeps the markers.
    void readRange();
    [[nodiscard]] std::uint32_t capacity() const { return capacityFrames; }

private:
    // The object's sound through the one instance of a real-time effect.
    void renderRealTime(std::int32_t* out, std::int32_t start, std::int32_t end, std::int32_t frames,
                        EffectRecord* record, TimedItem* object);
    // Past the end without loop: true once the stream has played the frame
    // at which the end was written (`written` frames into this block), or
    // at once without a stream.
    [[nodiscard]] bool endHeard(std::int64_t written);
    // The active real-time instances of the object's chain over the block.
    void runChain(std::int32_t* out, std::int32_t frames, double fromSeconds, double toSeconds, TimedItem* object);

    std::atomic<std::uint8_t> loop{0};
    std::atomic<std::int32_t> rangeStart{0};
    std::atomic<std::int32_t> rangeEnd{0};
    std::atomic<std::int64_t> positionFrames{0};
    std::atomic<PlaybackStream*> stream{nullptr};
    // The stream frame at which the end of the range was written; -1 until
    // the end is reached, and again after every jump of the position.
    std::atomic<std::int64_t> endStreamFrame{-1};
    std::uint32_t capacityFrames = 0;
};
