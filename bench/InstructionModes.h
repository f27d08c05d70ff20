#pragma once
// The instruction-set modes a benchmark can measure on this processor: the
// one the loops choose at run time first, then the slower ones, forced by
// disallowing the faster forms.
#include "core/BlockLoops.h"

#include <vector>

struct InstructionMode {
    const char* suffix;  // "_avx512", "_avx2" or "_scalar"
    bool avx512;
    bool avx2;
};

inline std::vector<InstructionMode> runnableModes()
{
    std::vector<InstructionMode> modes;
    blockloops::allowAvx2(true);
    blockloops::allowAvx512(true);
    if (blockloops::usesAvx512())
        modes.push_back({"_avx512", true, true});
    if (blockloops::usesAvx2())
        modes.push_back({"_avx2", false, true});
    modes.push_back({"_scalar", false, false});
    return modes;
}

// Runs its scope in one mode; the run-time choice comes back after it.
class InMode {
public:
    explicit InMode(const InstructionMode& mode)
    {
        blockloops::allowAvx512(mode.avx512);
        blockloops::allowAvx2(mode.avx2);
    }
    ~InMode()
    {
        blockloops::allowAvx2(true);
        blockloops::allowAvx512(true);
    }
    InMode(const InMode&) = delete;
    InMode& operator=(const InMode&) = delete;
};
