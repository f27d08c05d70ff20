// The effect picker on a real X display (label "xvfb"; skips without one):
// xdotool clicks the PlugPick button, the popup lists the built-in effects
// with the pointer's row in dark blue on the screen, and a click on a row
// closes it again. The screenshot is kept as a build artifact.
#include "shell/XvfbFixture.h"

#include "core/CriticalSection.h"
#include "editors/BuiltinEditors.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/effects/EffectPicker.h"
#include "shell/controls/SkinUi.h"

#include <vector>

namespace {

// The PlugPick button's middle and the list's place (area 20) in the standard skin.
constexpr std::int32_t PLUG_PICK_X = 361;
constexpr std::int32_t PLUG_PICK_Y = 507;
constexpr std::int32_t LIST_LEFT = 224;
constexpr std::int32_t LIST_TOP = 513;

std::vector<std::string> picked;

class EffectPickerXvfbTest : public XvfbFixture {
protected:
    void SetUp() override
    {
        registerBuiltinEditors();
        picked.clear();
        setEffectPickerChoice([](EffectRecord* effect) { picked.emplace_back(effect->name); });
        XvfbFixture::SetUp();
    }
    void TearDown() override
    {
        XvfbFixture::TearDown();
        setEffectPickerChoice(nullptr);
        setBuiltinMajorPlugins(nullptr, nullptr);
        setBuiltinEditorEffect(BuiltinEffectSlot::EffectChain, nullptr);
    }
    std::string at(std::int32_t x, std::int32_t y) const
    {
        const ui::Rect outer = windowOnScreen();
        return std::to_string(outer.left + x) + " " + std::to_string(outer.top + y);
    }
};

TEST_F(EffectPickerXvfbTest, PlugPickShowsTheListAndARowClickClosesIt)
{
    ASSERT_GE(pluginSystem().visibleEffects().size(), 6u);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at(PLUG_PICK_X, PLUG_PICK_Y) +
                         " sleep 0.2 click 1 sleep 0.3 mousemove --sync " + at(LIST_LEFT + 40, LIST_TOP + 1 + 13 * 2 + 6) +
                         " sleep 0.5"),
              0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(skinUi()->pickerOpen, 1u) << "PlugPick opened the picker";
        EXPECT_EQ(skinUi()->pickerHighlight, 2) << "the row under the pointer";
    }
    const std::string rgb = windowScreenshot("picker-open-screen.png", "picker-open.png");
    ASSERT_FALSE(rgb.empty());
    const std::int32_t width = windowOnScreen().width();
    // The pointer's row is dark blue with white letters; the rows above are not.
    const std::int32_t rowTop = LIST_TOP + 1 + 13 * 2;
    int blue = 0;
    int white = 0;
    for (std::int32_t y = rowTop; y < rowTop + 13; ++y)
        for (std::int32_t x = LIST_LEFT + 2; x < LIST_LEFT + 130; ++x) {
            const std::uint32_t p = rgbPixel(rgb, width, x, y);
            blue += p == 0x0000A0 ? 1 : 0;
            white += p == 0xFFFFFF ? 1 : 0;
        }
    EXPECT_GT(blue, 1000);
    EXPECT_GT(white, 10);
    EXPECT_NE(rgbPixel(rgb, width, LIST_LEFT + 100, LIST_TOP + 6), 0x0000A0u);

    ASSERT_EQ(runServing("xdotool click 1 sleep 0.3"), 0);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], pluginSystem().effect(pluginSystem().visibleEffects()[2])->name);
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(skinUi()->pickerOpen, 0u);
    EXPECT_EQ(skinUi()->findArea(AREA_ID_PICKER_LIST), nullptr);
}

}  // namespace
