/*
 * Defines the shared lock and each thread's own hold count.
 */
#include "engine/RenderLock.h"

thread_local int RenderLock::depth = 0;

RenderLock& RenderLock::instance() {
    static RenderLock lock;
    return lock;
}
