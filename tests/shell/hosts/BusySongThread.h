#pragma once
// A song file thread that works until released (or a minute passes), so a
// test can see what waits while a song file thread runs. Started through
// songFileThreads(); the test thread releases it, and the destructor releases
// and joins it.
#include "core/Event.h"
#include "core/Thread.h"
#include "shell/dialogs/SongFileThreads.h"

#include <cstdint>

class BusySongThread final : public Thread {
public:
    ~BusySongThread() override
    {
        release.signal();
        (void)join(true);
    }
    std::uint32_t run(std::uintptr_t) override
    {
        (void)release.wait(60000);
        songFileThreads().finished();
        return 0;
    }
    Event release;
};
