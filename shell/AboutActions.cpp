#include "shell/ControlActions.h"

void AboutActions::showAbout(std::uintptr_t window) { (void)window; }
