#include "editors/BuiltinEditors.h"

#include "editors/SampleEditor.h"
#include "editors/SongEditor.h"
#include "shell/BuiltinMajors.h"

void registerBuiltinEditors() {
    setBuiltinMajorPlugins(SongEditor::init, nullptr);
    setBuiltinEditorEffect(BuiltinEffectSlot::SampleEditor, &SampleEditor::init);
}
