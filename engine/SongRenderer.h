#pragma once
// Renders a Song into interleaved 32-bit stereo blocks at 44100 Hz: every
// box of every switched-on track is read through its sample's function
// table at the box's playback ratio, run through the box's effect chain,
// written into a per-track scratch block, run through the track's chain,
// added into the output block, and the sum is scaled by the song's gain.
//
// The buffer part (AudioBuffer) is the output block. Used directly by the
// mixdowns, the bounce into a sample, the effect panel's reads and the box
// preview; PlayerMixer adds the song player's transport on top.
//
// Threads: whichever thread renders (an output thread, a job thread, the UI
// thread for panel reads). Every render entry point holds the engine-wide
// RenderLock for its block, so a block sees one consistent song while edits
// (which take the same lock) wait at most one block; the caller may hold it
// around several calls. Rendering allocates nothing; the constructors and
// resize allocate and are not for the audio thread.
//
// Ownership: the song is not owned and may be replaced by the owner between
// render calls; the output block, `scratch` and the further track blocks
// (several tracks are summed into the output in one pass) are owned.

#include "core/AudioBuffer.h"
#include "core/AudioSpan.h"

#include <cstdint>

class Song;
class TimeList;
class TimedItem;
class Track;

class SongRenderer : public AudioBuffer {
public:
    // Owning renderer for blocks of up to `frames` frames (none for 0).
    SongRenderer(std::uint32_t frames, Song* song);
    // A renderer writing into borrowed memory described by `span`; it has no
    // scratch, so only renderTrack and renderBox with an explicit destination
    // are used on it.
    SongRenderer(std::int32_t* data, const AudioSpan& span, Song* song);
    ~SongRenderer() override;

    // Owner's thread, not while rendering. Reallocates the output block and
    // the scratch for `frames` (none for 0); the song stays attached. False
    // when an allocation failed (the renderer then holds 0 frames).
    [[nodiscard]] bool resize(std::uint32_t frames);

    // The thread that positions the renderer. Sets the song's play position
    // and clears the effect history of every instance of the song.
    virtual void setPosition(std::int64_t frames);
    // The thread that stops the renderer. Ends effect tails of the attached
    // song (the effects' stop callbacks or their filter state cleared).
    virtual void stop();

    // Marker i (0 left, 1 right) in frames; 0 without a song.
    [[nodiscard]] std::int64_t markerSamples(std::int32_t i) const;
    // Sets marker i to frames / 44100 seconds; false without a song or for
    // another index.
    [[nodiscard]] bool setMarkerSamples(std::int32_t i, std::int64_t frames);

    // Renders song frames [pos, pos + frames) into the output block from
    // frame `offset` on; the output's frame count becomes offset + frames.
    // Without a song the block is left untouched. offset + frames is cut to
    // the block's capacity.
    void mixTracks(std::int64_t pos, std::uint32_t offset, std::int32_t frames, std::int32_t mode);
    // One track's boxes and its chain into `out` (null: the output block);
    // no gain. Returns whether the chain ran.
    std::int32_t renderTrack(Track* track, std::int64_t pos, std::int32_t frames, std::int32_t mode,
                             std::int32_t* out);
    // The boxes of one list into `out` (null: the output block), cleared
    // first; boxes overwrite their own frames, gaps stay silent.
    void renderTrackBoxes(const TimeList* boxes, std::int64_t pos, std::int32_t frames, std::int32_t mode,
                          std::int32_t* out);
    // Frames [from, to) of one item (a box, or a track placed as an item),
    // counted from its start, through its effect chain, as stereo into `out`
    // (null: the output block). An item that cannot be played (no sample, a
    // sample of no frames, a speed that is not a positive finite number, a
    // negative offset) writes silence.
    void renderBox(TimedItem* box, std::int32_t from, std::int32_t to, std::int32_t mode, std::int32_t* out);

    [[nodiscard]] Song* attachedSong() const { return song; }
    // Owner's thread, between render calls.
    void attach(Song* newSong) { song = newSong; }
    [[nodiscard]] std::uint32_t capacity() const { return scratchFrames; }

protected:
    // Adds `frames` stereo frames of `source` into `destination` (wrapping sums).
    static void addFrames(std::int32_t* destination, const std::int32_t* source, std::uint32_t frames);

    std::int32_t* scratch = nullptr;
    Song* song = nullptr;
    std::uint32_t scratchFrames = 0;

private:
    // Tracks rendered before their sums are added into the output together.
    static constexpr int TRACKS_PER_SUM = 4;
    // Owned: TRACKS_PER_SUM - 1 more blocks like `scratch` (null when they
    // could not be had: one track per sum then).
    std::int32_t* moreScratch = nullptr;

    // renderBox; with clearUnwritten the frames the sample read leaves alone
    // come out as zeros (renderTrackBoxes clears only what no box writes).
    void renderBoxFrames(TimedItem* box, std::int32_t from, std::int32_t to, std::int32_t mode, std::int32_t* out,
                         bool clearUnwritten);
    [[nodiscard]] bool allocateBlocks(std::uint32_t frames);
    void freeBlocks();
};
