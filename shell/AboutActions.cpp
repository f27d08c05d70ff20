/*
 * Turns an integer parameter back into a window handle for the about box.
 */
#include "shell/AboutBox.h"
#include "shell/ControlActions.h"

void AboutActions::showAbout(std::uintptr_t window) { showAboutBox(ui::windowFromParam(window)); }
