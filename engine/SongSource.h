#pragma once
// The song as an AudioSource: a PlayerMixer on the song attached, whose loop
// wraps become position markers of the stream that plays it at the exact
// stream frame of each wrap.
//
// Threads: render and pushMarker on the stream's output thread; the rest on
// the UI thread (seek also from the host services). Position changes go
// under the RenderLock, as rendering does.
//
// Ownership: the song is not owned; the mixer (and its preview boxes) is.

#include "engine/AudioSource.h"
#include "engine/PlayerMixer.h"

#include <cstdint>

class PlaybackStream;
class Song;

class SongSource : public AudioSource {
public:
    explicit SongSource(std::uint32_t frames);
    ~SongSource() override = default;

    void render(std::uint32_t frames) override;
    void pushMarker(std::uint32_t written, std::int64_t songPos) override;
    void setPosition(std::int64_t frames) override;
    void stop() override;
    // The song's play position; 0 without a song.
    [[nodiscard]] std::int64_t position() override;
    // Moves the song's play position (effect state is kept), queues a marker
    // on the stream and shows the new time.
    void seek(std::int64_t frames) override;
    [[nodiscard]] std::int64_t markerSamples(std::int32_t i) override;
    [[nodiscard]] bool setMarkerSamples(std::int32_t i, std::int64_t frames) override;
    void resize(std::uint32_t frames) override;
    void setLoop(bool on) override;
    [[nodiscard]] bool isLoop() override;
    [[nodiscard]] AudioBuffer* buffer() override;

    // UI thread, not while the stream renders a block of another song.
    void attach(Song* song);
    [[nodiscard]] Song* song() const { return mixer.attachedSong(); }
    // UI thread: the stream whose markers this source feeds (null: none).
    void setStream(PlaybackStream* newStream) { stream = newStream; }
    [[nodiscard]] PlayerMixer& playerMixer() { return mixer; }

private:
    class Mixer : public PlayerMixer {
    public:
        Mixer(std::uint32_t frames, SongSource& owner) : PlayerMixer(frames, nullptr), owner(owner) {}
        void onLoopWrap(std::uint32_t written, std::int64_t loopStart) override
        {
            owner.pushMarker(written, loopStart);
        }

    private:
        SongSource& owner;
    };

    Mixer mixer;
    PlaybackStream* stream = nullptr;
};
