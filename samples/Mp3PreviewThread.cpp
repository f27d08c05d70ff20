/*
 * Runs the manager's preview loop for one stream and joins on destruction.
 */
#include "samples/Mp3PreviewThread.h"

#include "samples/Mp3DecoderManager.h"

Mp3PreviewThread::~Mp3PreviewThread() { join(true); }

std::uint32_t Mp3PreviewThread::run(std::uintptr_t) {
    manager.runPreview(streamId);
    return 0;
}
