#pragma once

#include "core/Thread.h"

#include <cstdint>

class Mp3DecoderManager;

// The thread that plays one MP3 stream's preview. Started and joined by the
// Mp3DecoderManager (owner), which keeps the object alive until joined.
class Mp3PreviewThread : public Thread {
public:
    Mp3PreviewThread(Mp3DecoderManager& manager, std::int32_t streamId)
        : manager(manager), streamId(streamId) {}
    ~Mp3PreviewThread() override;

protected:
    std::uint32_t run(std::uintptr_t param) override;

private:
    Mp3DecoderManager& manager;
    std::int32_t streamId;
};
