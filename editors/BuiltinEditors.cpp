/*
 * Connects the built-in editors to the shell by handing it their init functions. Two of them
 * become major plug-ins and four become effects in named slots. The time stretcher also receives
 * callbacks that open, advance and close a progress box.
 */
#include "editors/BuiltinEditors.h"

#include "editors/EffectChainEditor.h"
#include "editors/LoopMaker.h"
#include "editors/SampleEditor.h"
#include "editors/SongEditor.h"
#include "editors/TimeControl.h"
#include "editors/TimeStretcher.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/tracks/ProgressBox.h"

namespace {

// The stretch shows the window's progress box, repainted as it goes.
void flushRegions()
{
    // dirtyRegions() may return null; the repaint is then skipped and the stretch goes on without
    // it.
    if (DirtyRegions* regions = dirtyRegions())
        (void)regions->flush();
}
// Begin, fraction and end, in that order. Each callback changes the box first and flushes
// afterwards, so the repaint already includes the change. They ignore their void* argument.
const timestretch::Progress stretchProgress{[](void*) {
                                                showProgress("Stretching", false);
                                                flushRegions();
                                            },
                                            [](void*, float fraction) {
                                                reportProgress(fraction);
                                                flushRegions();
                                            },
                                            [](void*) {
                                                hideProgress();
                                                flushRegions();
                                            },
                                            nullptr};

}  // namespace

void registerBuiltinEditors()
{
    setBuiltinMajorPlugins(SongEditor::init, LoopMaker::init);
    setBuiltinEditorEffect(BuiltinEffectSlot::TimeControl, TimeControl::init);
    setBuiltinEditorEffect(BuiltinEffectSlot::TimeStretcher, TimeStretcher::init);
    setBuiltinEditorEffect(BuiltinEffectSlot::EffectChain, effectchain::init);
    setBuiltinEditorEffect(BuiltinEffectSlot::SampleEditor, &SampleEditor::init);
    TimeStretcher::setProgress(stretchProgress);
}
