/*
 * Holds the installed host in an atomic pointer, without owning it.
 */
#include "engine/PlayerHost.h"

#include <atomic>

namespace {
std::atomic<PlayerHost*> installed{nullptr};
}

void installPlayerHost(PlayerHost* host)
{
    installed.store(host);
}

PlayerHost* playerHost()
{
    return installed.load();
}
