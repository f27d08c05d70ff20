#pragma once
// What the sample subsystem needs from the layers above it (players, user
// interface, editors). The shell implements it and hands it to the
// SamplePool; without one no sample counts as used, there is no undo to drop,
// no player buffer and nothing to repaint.

#include <cstdint>
#include <string>

class Sample;
class Thread;

class SampleHost {
public:
    virtual ~SampleHost() = default;
    // UI thread: a box of any major plug-in's song, or a plug-in, still uses the sample.
    [[nodiscard]] virtual bool isSampleUsed(const Sample& sample) = 0;
    // UI thread: drops the single undo level (it may refer to a released sample).
    virtual void dropUndo() = 0;
    // Any thread: the song player's buffer length in frames, 0 without a player.
    [[nodiscard]] virtual std::int32_t playerBufferFrames() = 0;
    // Calling thread: repaints what this thread changed (progress boxes).
    virtual void flushDirtyRegion() = 0;
    // UI or song load thread: a file was opened from `folder` (absolute); the
    // file browser shows that folder from now on.
    virtual void browseFolder(const std::string& folder) = 0;
    // Width in pixels of the envelope panel's area: overviews have ten points
    // per pixel and second, at least one per pixel.
    [[nodiscard]] virtual std::int32_t overviewWidth() = 0;
    // Index thread: posts `message` with `param` to the main window.
    virtual void postToMainWindow(std::uint32_t message, std::int32_t param) = 0;
    // Owner's thread: waits for a thread of the sample layer to end. A host
    // with a window serves messages sent to the UI thread meanwhile: the
    // thread may be in the middle of one (repainting its progress).
    virtual void waitForThreadEnd(Thread& thread);
};
