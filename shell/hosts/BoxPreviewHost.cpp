// The window's side of the box preview: the effect panel's instance switch
// and loop flag, the preview's buttons and envelope panel on the skin, the
// cursor columns in the calling thread's dirty region, and the posted mStop.
#include "engine/BoxPreviewHost.h"

#include "platform/window/WindowLayer.h"
#include "shell/hosts/BoxPreviewShell.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/commands/UserCommand.h"

namespace {

constexpr std::int32_t AREA_ENVELOPE_PANEL = 7;
constexpr std::int32_t CONTROL_PREVIEW_PLAY_ID = 25;

class ShellBoxPreviewHost final : public BoxPreviewHost {
public:
    void activatePanelInstance() override { setCurrentInstanceActive(true); }
    bool previewLoop() override { return effectPreviewLoop(); }
    void setPreviewLoop(bool on) override { setEffectPreviewLoop(on); }
    void repaintEnvelopePanel() override
    {
        if (SkinUi* skin = skinUi())
            skin->invalidateArea(AREA_ENVELOPE_PANEL);
    }
    void previewStopped() override
    {
        SkinUi* skin = skinUi();
        if (skin == nullptr)
            return;
        for (std::int32_t id : {std::int32_t(CONTROL_PREVIEW_STOP), CONTROL_PREVIEW_PLAY_ID}) {
            if (SkinControl* control = skin->findControl(id)) {
                control->state = 0;
                control->currentFrame = 0;
                skin->invalidateControl(*control);
            }
        }
        skin->invalidateArea(AREA_ENVELOPE_PANEL);
    }
    void postPreviewStop() override
    {
        // A post neither waits nor takes the UI lock: the UI thread runs the
        // mStop command as if the button were pressed.
        if (const DirtyRegions* regions = dirtyRegions())
            (void)ui::postMessage(ui::windowFromParam(regions->mainWindow()), CMD_CONTROL, 0, CONTROL_PREVIEW_STOP);
    }
    bool envelopePanelRect(std::int32_t& left, std::int32_t& top, std::int32_t& width, std::int32_t& height) override
    {
        const SkinUi* skin = skinUi();
        ui::Rect rect;
        if (skin == nullptr || !skin->areaRect(AREA_ENVELOPE_PANEL, rect))
            return false;
        left = rect.left;
        top = rect.top;
        width = rect.width();
        height = rect.height();
        return true;
    }
    void invalidateColumn(std::int32_t x, std::int32_t top, std::int32_t height) override
    {
        if (DirtyRegions* regions = dirtyRegions())
            regions->addRect(ui::Rect{x, top, x + 1, top + height});
    }
};

ShellBoxPreviewHost hostImpl;

}  // namespace

void installShellBoxPreviewHost() { installBoxPreviewHost(&hostImpl); }

void removeShellBoxPreviewHost() { installBoxPreviewHost(nullptr); }
