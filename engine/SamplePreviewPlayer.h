#pragma once
// Plays one sample of the tray on its own output at the sample's rate, over
// and over: the sample, then silence up to one beat of the song tempo when
// it is shorter than a beat.
//
// Threads: made, started, stopped and deleted on the UI thread; mix on its
// own output thread, which reads the sample through the secondary handle
// (the song player's output thread owns the primary one) and allocates
// nothing: the block buffer is made with the player.
//
// Ownership: the sample is not owned and outlives the player.

#include "engine/DirectSoundOutput.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Sample;

class SamplePreviewPlayer : public DirectSoundOutput {
public:
    static constexpr std::uint32_t CHUNK_FRAMES = 8820;

    // UI thread. Opens the chosen device at the sample's rate, 2 channels,
    // 16 bits; check isOpen before start.
    explicit SamplePreviewPlayer(Sample* sample);
    ~SamplePreviewPlayer() override;

    [[nodiscard]] Sample* previewed() const { return sample; }
    // Frames at the sample's rate from the start of the current period.
    [[nodiscard]] std::int64_t position() const { return playPosition.load(); }

protected:
    void mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2) override;

private:
    Sample* sample = nullptr;
    std::atomic<std::int64_t> playPosition{0};
    std::vector<std::int16_t> block;  // one chunk of stereo frames
};
