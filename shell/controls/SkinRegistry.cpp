// The SkinUi's control and area registry: create, find, move, delete, the
// dirty rectangles they make, completed clicks and the hover fade glue.
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/UiRefreshTimer.h"
#include "shell/commands/UserCommand.h"

#include <algorithm>

SkinControl* SkinUi::lastControl() const
{
    SkinControl* last = controls;
    while (last != nullptr && last->next != nullptr)
        last = last->next;
    return last;
}

// Compares addresses and never reads through control, so fireClickedControls can ask about a
// control that a command may have deleted.
bool SkinUi::isListed(const SkinControl* control) const
{
    for (const SkinControl* c = controls; c != nullptr; c = c->next)
        if (c == control)
            return true;
    return false;
}

// Appends at the tail, so list walks meet controls in creation order. The control belongs to the
// registry until deleteControl.
SkinControl* SkinUi::createControl()
{
    auto* control = new SkinControl;
    SkinControl* last = lastControl();
    control->prev = last;
    if (last != nullptr)
        last->next = control;
    else
        controls = control;
    return control;
}

SkinControl* SkinUi::findControl(std::int32_t id) const
{
    for (SkinControl* c = controls; c != nullptr; c = c->next)
        if (c->id == id)
            return c;
    return nullptr;
}

void SkinUi::deleteControl(SkinControl* control)
{
    if (control == nullptr)
        return;
    // A control that is not in the list skips the unlinking, because its prev and next must not
    // change the list.
    if (isListed(control)) {
        if (control->prev != nullptr)
            control->prev->next = control->next;
        else
            controls = control->next;
        if (control->next != nullptr)
            control->next->prev = control->prev;
    }
    // Table controls live in the array and go with it.
    const bool inArray = controlArray != nullptr && control >= controlArray && control < controlArray + controlCount;
    if (!inArray)
        delete control;
}

// Returns the control, or null for an unknown id. With limits 6 to 100, a left of 120 becomes 100;
// if the limits cross, the minimum wins. No redraw is requested here.
SkinControl* SkinUi::clampControlPosition(std::int32_t id)
{
    SkinControl* control = findControl(id);
    if (control == nullptr)
        return nullptr;
    // The upper bound first, then the lower one.
    control->left = std::max(std::min(control->left, control->maximumX), control->minimumX);
    control->top = std::max(std::min(control->top, control->maximumY), control->minimumY);
    // The far edges are derived again from the size, so clamping moves the control and never
    // stretches it.
    control->right = control->left + control->width;
    control->bottom = control->top + control->height;
    return control;
}

void SkinUi::invalidateControl(const SkinControl& control)
{
    // These kinds are redrawn at their current rectangle only; their previous position is not
    // read.
    if (control.type == SKIN_CONTROL_BUTTON || control.type == SKIN_CONTROL_KNOB) {
        invalidateRect(control.rect());
        return;
    }
    // Controls that move: from the earlier start to the end of the later one, plus a pixel.
    auto span = [](std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1) {
        const std::int32_t first = std::min(a0, b0);
        // A move from 10..20 to 14..24 gives 10..25, and so does the move back. This covers both
        // places as long as the size stays the same.
        const std::int32_t last = (a0 > b0 ? a1 : b1) + 1;
        return std::pair{first, last};
    };
    const auto [x0, x1] = span(control.previousLeft, control.previousRight, control.left, control.right);
    const auto [y0, y1] = span(control.previousTop, control.previousBottom, control.top, control.bottom);
    invalidateRect(ui::Rect{x0, y0, x1, y1});
}

void SkinUi::fireClickedControls()
{
    traceStep("SkinUi::fireClickedControls");
    for (SkinControl* c = controls; c != nullptr;) {
        SkinControl* next = c->next;
        if (c->clicked != 0) {
            // Cleared before the command runs, so a walk that restarts at the head does not fire
            // the same click twice.
            c->clicked = 0;
            // The command may delete controls; the walk restarts from what is still listed.
            const std::int32_t id = c->id;
            // The control may be gone after this call, so c is not read again; id and next were
            // taken beforehand.
            postCommand(id);
            if (next != nullptr && !isListed(next))
                next = controls;
        }
        c = next;
    }
}

void SkinUi::postCommand(std::int32_t id) { dispatchCommand(CMD_CONTROL, 0, std::uintptr_t(id)); }

void SkinUi::setControlEnabled(std::int32_t id, bool enabled)
{
    if (SkinControl* control = findControl(id)) {
        control->enabled = enabled ? 1 : 0;
        invalidateControl(*control);
    }
}

// The timer gets the id and rectangle, not the control's address; hoverFadeFinished looks the
// control up again by id.
void SkinUi::startHoverFade(SkinControl& control)
{
    uiRefreshTimer().startHoverFade(control.id, control.rect(), control.hoverDirection);
}

void SkinUi::endHoverFade(std::int32_t controlId) { uiRefreshTimer().endHoverFade(controlId); }

void SkinUi::hoverFadeFinished(std::int32_t controlId, bool outwards)
{
    SkinControl* control = findControl(controlId);
    // The control may have been deleted while its fade ran.
    if (control == nullptr)
        return;
    control->hoverDirection = 0;
    control->hoverStep = 0;
    // Only a fade outwards clears hoverShown; after a fade inwards it keeps its value.
    if (outwards)
        control->hoverShown = 0;
    invalidateControl(*control);
}

// Pushes at the head, so of two areas with the same id findArea returns the one created later.
SkinArea* SkinUi::createArea()
{
    auto* area = new SkinArea;
    area->next = areas;
    areas = area;
    ++areaCount;
    return area;
}

SkinArea* SkinUi::findArea(std::int32_t id) const
{
    for (SkinArea* area = areas; area != nullptr; area = area->next)
        if (area->id == id)
            return area;
    return nullptr;
}

// Leaves next alone, so the destination keeps its own place in the list.
void SkinUi::copyAreaGeometry(SkinArea& destination, const SkinArea& source)
{
    destination.id = source.id;
    destination.rect = source.rect;
    destination.state = source.state;
    destination.kind = source.kind;
    destination.flag = source.flag;
}

void SkinUi::deleteArea(SkinArea* area)
{
    if (area == nullptr)
        return;
    // link addresses the pointer that leads to the current area, either the head or a next field,
    // so removing the first area needs no special case.
    for (SkinArea** link = &areas; *link != nullptr;) {
        if (*link == area)
            *link = area->next;
        else
            link = &(*link)->next;
    }
    // Must come before the delete, since it reads the area's rectangle.
    invalidateRect(area->rect);
    delete area;
}

// On an unknown id rect is left as the caller set it.
bool SkinUi::areaRect(std::int32_t id, ui::Rect& rect) const
{
    const SkinArea* area = findArea(id);
    if (area == nullptr)
        return false;
    rect = area->rect;
    return true;
}

void SkinUi::invalidateRect(const ui::Rect& rect)
{
    // Without a DirtyRegions object the request is dropped.
    if (DirtyRegions* regions = dirtyRegions())
        regions->addRect(rect);
}

void SkinUi::invalidateArea(std::int32_t id)
{
    ui::Rect rect;
    if (areaRect(id, rect))
        invalidateRect(rect);
}
