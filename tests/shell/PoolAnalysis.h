#pragma once
// Whether any sample of the pool is still being analysed: the window tests
// wait for it before they end, so that the exit does not wait on them.

#include "samples/Sample.h"
#include "samples/SamplePool.h"

inline bool poolAnalysing()
{
    const SamplePool* pool = SamplePool::instance();
    for (Sample* s = pool != nullptr ? pool->firstSample() : nullptr; s != nullptr; s = s->next)
        if (s->analysisThread && s->analysisThread->isRunning())
            return true;
    return false;
}
