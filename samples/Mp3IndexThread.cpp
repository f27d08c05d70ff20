/*
 * Hands the stream number to the manager's index builder and waits for it on destruction.
 */
#include "samples/Mp3IndexThread.h"

#include "samples/Mp3DecoderManager.h"

Mp3IndexThread::~Mp3IndexThread() { join(true); }

std::uint32_t Mp3IndexThread::run(std::uintptr_t) {
    manager.buildIndex(streamId);
    return 0;
}
