/*
 * Moves the preview's cursor: each tick turns the play time into a pixel column and has the old
 * and new columns repainted through the host. Rectangle and columns come from the shared state's
 * atomics, so no lock is taken here.
 */
#include "engine/BoxPreviewPlayer.h"

#include "engine/BoxPreviewHost.h"
#include "engine/BoxPreviewSource.h"
#include "engine/BoxPreviewState.h"
#include "engine/plugins/PluginSystem.h"

BoxPreviewPlayer::BoxPreviewPlayer(std::uint32_t chunkFrames, BoxPreviewSource* source)
    : PlaybackStream(chunkFrames, source)
{
}

BoxPreviewPlayer::~BoxPreviewPlayer()
{
    // onTick and mix are this class's: end the timer ticks and the output
    // thread while it exists.
    endThreads();
}

void BoxPreviewPlayer::onStop() { boxPreviewHost().previewStopped(); }

void BoxPreviewPlayer::onTick() { moveCursor(playTime()); }

void BoxPreviewPlayer::moveCursor(double seconds)
{
    BoxPreviewState& state = boxPreviewState();
    state.previewPosition.store(seconds);
    const std::int32_t left = state.panelLeft.load();
    const std::int32_t top = state.panelTop.load();
    const std::int32_t width = state.panelWidth.load();
    const std::int32_t height = state.panelHeight.load();
    if (width <= 0 || height <= 0)
        return;
    BoxPreviewHost& host = boxPreviewHost();
    // Taking the column and clearing it in one step means each drawn cursor is erased once.
    if (const std::int32_t drawn = state.drawnCursorColumn.exchange(0); drawn != 0)
        host.invalidateColumn(drawn, top, height);
    const std::int32_t x = pluginSystem().ruler().timeToPixel(seconds);
    // The right edge is excluded: left 100 and width 50 accept columns 100 to 149.
    if (x >= left && x < left + width) {
        state.cursorColumn.store(x);
        host.invalidateColumn(x, top, height);
    }
}
