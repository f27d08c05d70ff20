#pragma once
// The dialog template record of the plug-in interface (what comes with
// MSG_CREATE_DIALOG_INDIRECT) turned into the window layer's template.
// The record comes from outside the program: its magic, item count and
// item kinds are checked before anything is read from the items.
//
// Threads: any. The result points into the record (texts) and into
// `controls`, which the caller keeps for as long as it uses the template.

#include "engine/plugins/PluginInterface.h"
#include "platform/window/DialogTemplate.h"

#include <vector>

// False for a null or invalid record (nothing is made).
[[nodiscard]] bool dialogTemplateFromRecord(const PluginDialogTemplate* record, std::vector<ui::DialogControl>& controls,
                                            ui::DialogTemplate& dialogTemplate);
