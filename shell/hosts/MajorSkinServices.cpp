/*
 * Adapts plug-in calls to the skin: fillSkinHostServices stores the adapters in the host table,
 * and each adapter looks up the shared SkinUi or DirtyRegions when called, checks its pointers and
 * converts the plug-in's rectangle to the type the callee takes. A call made before those objects
 * exist, or with a null argument, returns without effect. The last two functions serve a change of
 * major plug-in: one takes tagged items off the skin's linked lists, the other sets the Open
 * control.
 */
#include "shell/hosts/MajorSkinServices.h"

#include "platform/window/Surface.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/tracks/InPlaceEditor.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinUi.h"

namespace {

PixelView viewOf(void* dc)
{
    // The cast is unchecked, so dc must really point to a ui::Surface; callers rule out null
    // first.
    auto* surface = static_cast<ui::Surface*>(dc);
    return {surface->pixels(), surface->width(), surface->height(), surface->pitch()};
}

void drawSkinText(void* dc, const char* text, const PluginRect* clip, int32_t offset)
{
    SkinUi* skin = skinUi();
    if (skin == nullptr || dc == nullptr || text == nullptr || clip == nullptr || !skin->skin.ready())
        return;
    skin->font.drawText(viewOf(dc), skin->skin.picture(), text,
                        SkinRect{clip->left, clip->top, clip->right, clip->bottom}, offset);
}

void skinTextRect(const char* text, PluginRect* rect)
{
    const SkinUi* skin = skinUi();
    if (skin == nullptr || text == nullptr || rect == nullptr)
        return;
    // The font measures into a copy in its own rectangle type, and all four edges are written
    // back.
    SkinRect r{rect->left, rect->top, rect->right, rect->bottom};
    skin->font.textRect(text, r);
    *rect = PluginRect{r.left, r.top, r.right, r.bottom};
}

void drawSkinImage(void* dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                   int32_t blend)
{
    SkinUi* skin = skinUi();
    if (skin == nullptr || dc == nullptr || width <= 0 || height <= 0 || !skin->skin.ready())
        return;
    PixelView dest = viewOf(dc);
    skin->blitMasked(dest, sourceX, sourceY, x, y, width, height, blend != 0);
}

void editValue(HostEditCommitFn commit, const void* value, int32_t kind, const PluginRect* rect)
{
    const DirtyRegions* regions = dirtyRegions();
    if (commit == nullptr || value == nullptr || rect == nullptr || regions == nullptr)
        return;
    editValueInPlace(regions->mainWindow(), commit, value, kind, ui::Rect{rect->left, rect->top, rect->right, rect->bottom});
}

template <typename Fn>
HostFn asHostFn(Fn fn)
{
    // The cast erases the signature, so a slot must be cast back to its exact original type before
    // it is called.
    return reinterpret_cast<HostFn>(fn);
}

}  // namespace

void fillSkinHostServices(HostServiceTable& table)
{
    // The static_cast lets the compiler check each function against the published signature, which
    // the reinterpret_cast inside asHostFn would not.
    table.drawText = asHostFn(static_cast<HostDrawSkinTextFn>(&drawSkinText));
    table.textRect = asHostFn(static_cast<HostSkinTextRectFn>(&skinTextRect));
    table.drawSkinImage = asHostFn(static_cast<HostDrawSkinImageFn>(&drawSkinImage));
    table.editValueOnMainWindow = asHostFn(static_cast<HostEditValueFn>(&editValue));
}

void removeMajorPluginItems()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    constexpr std::int32_t MAJOR_ITEMS = 6;
    for (SkinControl* c = skin->controls; c != nullptr;) {
        // The link is read first because the node may be gone after deleteControl; the
        // invalidation also needs the control still alive.
        SkinControl* next = c->next;
        if (c->group == MAJOR_ITEMS) {
            skin->invalidateControl(*c);
            skin->deleteControl(c);
        }
        c = next;
    }
    for (SkinArea* a = skin->areas; a != nullptr;) {
        SkinArea* next = a->next;
        if (a->state == MAJOR_ITEMS)
            skin->deleteArea(a);
        a = next;
    }
}

void showMajorPluginOpen(const MajorPluginRecord& current)
{
    constexpr std::int32_t CONTROL_OPEN = 10;
    SkinUi* skin = skinUi();
    // A missing skin also leaves open null, so the single test below guards both pointers.
    SkinControl* open = skin != nullptr ? skin->findControl(CONTROL_OPEN) : nullptr;
    if (open == nullptr)
        return;
    open->enabled = current.openUsesDialog != 0 ? 1 : 0;
    skin->invalidateControl(*open);
}
