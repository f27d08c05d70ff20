#include "engine/BoxPreview.h"

// Placeholders until the preview is built: it never plays.
bool boxPreviewPlaying() { return false; }
double boxPreviewPosition() { return 0.0; }
void stopBoxPreviewPlayer() {}
