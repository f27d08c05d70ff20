/*
 * Holds two tables of init functions that the setters fill and the getters return by value, so a
 * later set does not change a list already handed out.
 */
#include "shell/hosts/BuiltinMajors.h"

namespace {

std::array<MajorInitFn, 2> majors{};
BuiltinEffectList editorEffects{};

}  // namespace

void setBuiltinMajorPlugins(MajorInitFn songEditor, MajorInitFn loopMaker) { majors = {songEditor, loopMaker}; }

std::array<MajorInitFn, 2> builtinMajorPlugins() { return majors; }

void setBuiltinEditorEffect(BuiltinEffectSlot slot, EffectInitFn init)
{
    const auto index = static_cast<std::size_t>(slot);
    if (index < editorEffects.size())
        editorEffects[index] = init;
}

BuiltinEffectList builtinEffectList()
{
    BuiltinEffectList list = builtinEffects();
    // A null entry keeps the engine's own effect in that slot.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (editorEffects[i] != nullptr)
            list[i] = editorEffects[i];
    return list;
}
