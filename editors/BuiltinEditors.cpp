#include "editors/BuiltinEditors.h"

#include "editors/LoopMaker.h"
#include "editors/SongEditor.h"
#include "shell/BuiltinMajors.h"

void registerBuiltinEditors() { setBuiltinMajorPlugins(SongEditor::init, LoopMaker::init); }
