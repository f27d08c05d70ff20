/*
 * Adapts the shell's drawing functions to the untyped pointers of the plug-in interface and puts
 * them into the host service table. A plug-in's call enters one of the small adapters, which casts
 * the device context and any skin area or timeline view back to its real type and passes the other
 * values on. No state is kept here.
 */
#include "shell/hosts/DrawingServices.h"

#include "core/TimelineView.h"
#include "platform/window/Surface.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/controls/SkinControl.h"

namespace {

ui::Surface* surfaceOf(void* dc) { return static_cast<ui::Surface*>(dc); }

void hostDrawLedNumber(void* dc, void* target, uint32_t value)
{
    drawLedNumber(surfaceOf(dc), static_cast<const SkinArea*>(target), value);
}

void hostDrawLine(void* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    drawLine(surfaceOf(dc), x1, y1, x2, y2, colour);
}

void hostFillRectColor(void* dc, const PluginRect* rect, uint32_t colour)
{
    if (rect != nullptr)
        fillRectColor(surfaceOf(dc), ui::Rect{rect->left, rect->top, rect->right, rect->bottom}, colour);
}

void hostDrawDottedRect(void* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                                   int32_t right, int8_t phase)
{
    drawDottedRect(surfaceOf(dc), x1, y1, x2, y2, left, right, phase);
}

void hostDrawTempoGrid(void* dc, void* view, int32_t top, int32_t bottom, double grid)
{
    drawTempoGrid(surfaceOf(dc), static_cast<const TimelineView*>(view), top, bottom, grid);
}

// Only the pointer's type changes; it has to be cast back to the exact signature before it is
// called.
template <typename Fn> HostFn asHostFn(Fn fn) { return reinterpret_cast<HostFn>(fn); }

}  // namespace

void fillDrawingHostServices(HostServiceTable& table)
{
    // The inner cast ties each adapter to its published signature, so a changed parameter list
    // fails to compile instead of breaking plug-ins at run time.
    table.drawLedNumber = asHostFn(static_cast<HostDrawLedNumberFn>(&hostDrawLedNumber));
    table.drawLine = asHostFn(static_cast<HostDrawLineFn>(&hostDrawLine));
    table.fillRectColor = asHostFn(static_cast<HostFillRectColorFn>(&hostFillRectColor));
    table.drawDottedRect = asHostFn(static_cast<HostDrawDottedRectFn>(&hostDrawDottedRect));
    table.drawTempoGrid = asHostFn(static_cast<HostDrawTempoGridFn>(&hostDrawTempoGrid));
}
