#pragma once
// Installs the window's side of the box preview (engine/BoxPreviewHost.h)
// and removes it again. Start-up and shut-down, UI thread.

void installShellBoxPreviewHost();
void removeShellBoxPreviewHost();
