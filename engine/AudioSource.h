#pragma once
// What a PlaybackStream plays: something that renders 32-bit stereo blocks
// at 44100 Hz into its own buffer and keeps a position in frames. The song
// player plays a SongSource; the box preview its own source.
//
// Threads: render and pushMarker run on the stream's output thread; the
// rest on the UI thread (position also on the refresh timer thread while the
// stream is stopped). A source outlives the playing state of its stream.

#include <cstdint>

class AudioBuffer;

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Renders `frames` frames into buffer(); its frame count tells how many came.
    virtual void render(std::uint32_t frames) = 0;
    // The position jumps to songPos after `written` frames of the block being rendered.
    virtual void pushMarker(std::uint32_t written, std::int64_t songPos) = 0;
    // Sets the position before streaming starts (clears effect state).
    virtual void setPosition(std::int64_t frames) = 0;
    // Streaming ended.
    virtual void stop() = 0;
    [[nodiscard]] virtual std::int64_t position() = 0;
    // Moves the position (a user action).
    virtual void seek(std::int64_t frames) = 0;
    // Marker i (0 left, 1 right) in frames.
    [[nodiscard]] virtual std::int64_t markerSamples(std::int32_t i) = 0;
    [[nodiscard]] virtual bool setMarkerSamples(std::int32_t i, std::int64_t frames) = 0;
    // The largest block to be rendered changes (not while streaming).
    virtual void resize(std::uint32_t frames) = 0;
    virtual void setLoop(bool on) = 0;
    [[nodiscard]] virtual bool isLoop() = 0;
    // The block render fills (32-bit stereo, 44100 Hz).
    [[nodiscard]] virtual AudioBuffer* buffer() = 0;
};
