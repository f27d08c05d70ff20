/*
 * Stores two start-up functions for later readers; both are null until set.
 */
#include "shell/BuiltinMajors.h"

namespace {

std::array<MajorInitFn, 2> majors{};

}  // namespace

void setBuiltinMajorPlugins(MajorInitFn songEditor, MajorInitFn loopMaker) { majors = {songEditor, loopMaker}; }

std::array<MajorInitFn, 2> builtinMajorPlugins() { return majors; }
