#pragma once
// A song with one box per sample, on tracks 0, 1, ...: box i starts at i
// seconds, lasts half a second and plays at half speed. The song-record
// tests write such songs and read them back.
#include "core/SampleBox.h"
#include "core/Song.h"
#include "samples/Sample.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

inline void placeOneBoxPerSample(Song& song, const std::vector<Sample*>& samples)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto box = std::make_unique<SampleBox>();
        EXPECT_TRUE(box->start.setTempo(song.bpm, song.grid));
        EXPECT_TRUE(box->end.setTempo(song.bpm, song.grid));
        EXPECT_TRUE(box->start.setSeconds(double(i)));
        EXPECT_TRUE(box->end.setSeconds(double(i) + 0.5));
        box->speed = 0.5;
        box->sample = samples[i];
        EXPECT_TRUE(song.tracks[i].insert(box.release()));
    }
}
