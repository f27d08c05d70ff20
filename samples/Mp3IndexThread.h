#pragma once

#include "core/Thread.h"

#include <cstdint>

class Mp3DecoderManager;

// The thread that builds one MP3 stream's frame index. Started and joined by
// the Mp3DecoderManager (owner), which keeps the object alive until joined.
class Mp3IndexThread : public Thread {
public:
    Mp3IndexThread(Mp3DecoderManager& manager, std::int32_t streamId)
        : manager(manager), streamId(streamId) {}
    ~Mp3IndexThread() override;

protected:
    std::uint32_t run(std::uintptr_t param) override;

private:
    Mp3DecoderManager& manager;
    std::int32_t streamId;
};
