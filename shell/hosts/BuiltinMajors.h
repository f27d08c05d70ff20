#pragma once
// The built-in major plug-ins' init functions ("Song Editor" in slot 0, then
// "LoopMaker"). The editors sit above the shell, so the program's entry hands
// them down before the main window is made; the plug-in system registers
// them first when it is set up. Unset entries are skipped.
//
// Threads: the UI thread, before start-up and in tests.

#include "engine/effects/BuiltinEffects.h"
#include "engine/plugins/PluginInterface.h"

#include <array>

void setBuiltinMajorPlugins(MajorInitFn songEditor, MajorInitFn loopMaker);
// The tools of the effect panel that live with the editors (Sample Editor,
// TimeControl, TimeStretcher, Effect chain) go into their effect slots the
// same way; the engine's own effects fill the others.
void setBuiltinEditorEffect(BuiltinEffectSlot slot, EffectInitFn init);
// The engine's built-in effects with the editors' tools set above.
[[nodiscard]] BuiltinEffectList builtinEffectList();
[[nodiscard]] std::array<MajorInitFn, 2> builtinMajorPlugins();
