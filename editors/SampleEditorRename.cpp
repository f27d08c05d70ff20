// The label's callback: the modal "Enter tray name for sample" dialog, and
// the renaming of the bound sample through the host.
#include "editors/SampleEditor.h"
#include "editors/SampleEditorState.h"
#include "engine/effects/EffectKit.h"
#include "platform/window/WindowLayer.h"
#include "resources/DialogTemplates.h"
#include "shell/commands/UserCommand.h"

#include <cstdio>
#include <string>

namespace {

// Runs while onRename waits in dialogBox. The text travels back through the state's newName, and
// the result code tells the outcome: 1 for OK, 2 for Cancel. Returning 0 marks a message as not
// handled here.
ui::MessageResult nameDialogProc(ui::WindowHandle dialog, std::uint32_t message, ui::MessageParam first,
                                 ui::MessageParam second) {
    (void)second;
    if (message == ui::WM_INITDIALOG) {
        const ui::WindowHandle edit = ui::dialogItem(dialog, DIALOG_ID_TRAY_NAME_EDIT);
        (void)ui::sendMessage(ui::mainWindow(), MSG_SET_FOCUS, ui::toParam(edit), 0);
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    // The low 16 bits carry the control's id; the high ones hold the notification code and are
    // dropped.
    const auto id = static_cast<std::int32_t>(first & 0xFFFF);
    if (id == ui::IDOK) {
        SampleEditorState* s = sampleEditorContext().state;
        if (s != nullptr) {
            const std::string text = ui::windowText(ui::dialogItem(dialog, DIALOG_ID_TRAY_NAME_EDIT));
            // Cut to 25 characters, which with the terminator fits the 32-byte field.
            std::snprintf(s->newName, sizeof s->newName, "%.*s", newNameMax, text.c_str());
        }
        (void)ui::endDialog(dialog, 1);
        return 1;
    }
    if (id == ui::IDCANCEL) {
        (void)ui::endDialog(dialog, 2);
        return 1;
    }
    return 0;
}

}  // namespace

// Blocks until the dialog closes, then applies the name in up to three places: the sample, through
// the host, the prefix for clip names, and the label. The last two change even when no sample can
// be renamed, provided an object is bound.
void SampleEditor::onRename() {
    SampleEditorContext& context = sampleEditorContext();
    if (context.state == nullptr || context.record == nullptr) return;
    const ui::DialogTemplate* nameDialog = dialogTemplateResource(DIALOG_TRAY_NAME);
    if (nameDialog == nullptr) return;
    const ui::WindowHandle main = ui::mainWindow();
    const std::intptr_t answer = ui::dialogBox(*nameDialog, main, &nameDialogProc, 0);
    (void)ui::sendMessage(main, MSG_SET_CURSOR, 0,
                          static_cast<ui::MessageParam>(ui::systemCursor(ui::SystemCursor::arrow)));
    // Any result but OK leaves every name as it was.
    if (answer != 1) return;
    SampleEditorState& s = *context.state;
    EffectRecord& r = *context.record;
    if (r.object == nullptr) return;
    if (Sample* sample = sampleeditor::objectSample(); sample != nullptr && r.renameSample != nullptr)
        r.renameSample(sample, s.newName);
    std::snprintf(s.trayName, sizeof s.trayName, "%s", s.newName);
    ControlRecord* label = effectkit::controlAt(context.controls, controlLabel);
    if (label != nullptr) {
        effectkit::copyName(label->name, s.newName);
        if (r.redrawEffectControl != nullptr) r.redrawEffectControl(label);
    }
    // Numbering starts again under the new prefix: after renaming to "snare" the next clip is
    // "snare000".
    s.clipCounter = 0;
}
