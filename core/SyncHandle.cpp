/*
 * Stateless defaults: waiting fails at once, releasing succeeds and leaves previous untouched.
 */
#include "core/SyncHandle.h"

bool SyncHandle::wait(std::uint32_t)
{
    return false;
}

bool SyncHandle::release(std::int32_t, std::int32_t*)
{
    return true;
}
