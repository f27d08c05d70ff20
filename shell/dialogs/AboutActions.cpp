/*
 * Opens the About box over the window whose handle arrives as a plain integer.
 */
#include "shell/dialogs/AboutBox.h"
#include "shell/commands/ControlActions.h"

void AboutActions::showAbout(std::uintptr_t window) { showAboutBox(ui::windowFromParam(window)); }
