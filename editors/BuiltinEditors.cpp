#include "editors/BuiltinEditors.h"

#include "editors/EffectChainEditor.h"
#include "editors/SongEditor.h"
#include "shell/BuiltinMajors.h"

void registerBuiltinEditors()
{
    setBuiltinMajorPlugins(SongEditor::init, nullptr);
    setBuiltinEditorEffect(BuiltinEffectSlot::EffectChain, effectchain::init);
}
