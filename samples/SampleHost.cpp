/*
 * Default wait for a thread's end, without time limit and with the result ignored.
 */
#include "samples/SampleHost.h"

#include "core/SyncHandle.h"
#include "core/Thread.h"

void SampleHost::waitForThreadEnd(Thread& thread) { (void)thread.waitForEnd(WAIT_FOREVER); }
