#pragma once
// Shared by the drawing primitives' tests: the skinned interface with the
// generated default skin, dirty regions to look at, and a track interface
// whose current song each test sets.
#include "shell/SkinUiFixture.h"

#include "platform/window/Surface.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/tracks/TrackInterface.h"

inline constexpr std::uint32_t WHITE = 0xFFFFFF;

class DrawingFixture : public SkinUiFixture {
protected:
    void SetUp() override
    {
        SkinUiFixture::SetUp();
        createDirtyRegions();
        setTrackInterface(&tracks);
    }
    void TearDown() override
    {
        tracks.currentSong = nullptr;
        setTrackInterface(nullptr);
        deleteDirtyRegions();
        SkinUiFixture::TearDown();
    }
    // Pixels that are not black.
    static int litPixels(const ui::Surface& s)
    {
        int count = 0;
        for (std::int32_t y = 0; y < s.height(); ++y)
            for (std::int32_t x = 0; x < s.width(); ++x)
                count += s.pixel(x, y) != 0;
        return count;
    }
    TrackInterface tracks;
};
