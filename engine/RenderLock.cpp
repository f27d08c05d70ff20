#include "engine/RenderLock.h"

RenderLock& RenderLock::instance() {
    static RenderLock lock;
    return lock;
}
