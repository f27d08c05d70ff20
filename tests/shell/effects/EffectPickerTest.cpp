// The effect picker on the generated default skin with fifteen registered
// test effects: where the list starts and what is highlighted, which row a
// click chooses, how the popup keeps inside the track view, what the mouse
// dispatch and the repaint do with it.
#include "shell/SkinUiFixture.h"

#include "engine/plugins/PluginSystem.h"
#include "platform/window/Surface.h"
#include "shell/commands/ControlActions.h"
#include "shell/effects/EffectPicker.h"
#include "shell/hosts/MajorHostServices.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/TrackInterface.h"

#include <array>
#include <cstdio>
#include <numeric>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t EFFECTS = 15;
// The standard skin: the list is 132 x 80 at area 20's place (224, 513), the bar 11 wide.
constexpr std::int32_t LIST_LEFT = 224;
constexpr std::int32_t LIST_TOP = 513;
constexpr std::int32_t LIST_WIDTH = 132;
constexpr std::int32_t LIST_HEIGHT = 80;
constexpr std::int32_t BAR_WIDTH = 11;

template <int N>
std::int32_t initTestEffect(EffectRecord* record)
{
    std::snprintf(record->name, PLUGIN_NAME_LENGTH, "Effect %d", N + 1);
    record->realTime = 1;
    return 1;
}

template <std::size_t... I>
BuiltinEffectList testEffects(std::index_sequence<I...>)
{
    return BuiltinEffectList{initTestEffect<int(I)>...};
}

std::vector<EffectRecord*> chosen;

class EffectPickerTest : public SkinUiFixture {
protected:
    void SetUp() override
    {
        SkinUiFixture::SetUp();
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        setup.effects = testEffects(std::make_index_sequence<EFFECTS>());
        ASSERT_TRUE(pluginSystem().setUp(setup));
        ASSERT_EQ(pluginSystem().effectCount(), EFFECTS);
        chosen.clear();
        setEffectPickerChoice([](EffectRecord* effect) { chosen.push_back(effect); });
        tracks.trackAreaLeft = 148;
        tracks.trackAreaTop = 80;
        tracks.trackAreaRight = 781;
        tracks.trackAreaBottom = 480;
        setTrackInterface(&tracks);
    }
    void TearDown() override
    {
        closeEffectPicker();
        setTrackInterface(nullptr);
        setEffectPickerChoice(nullptr);
        pluginSystem().shutDown();
        SkinUiFixture::TearDown();
    }
    void showFirst(int count)
    {
        std::vector<std::int32_t> slots(static_cast<std::size_t>(count));
        std::iota(slots.begin(), slots.end(), 0);
        pluginSystem().setVisibleEffects(count, slots.data());
    }
    void makeCurrent(int slot) { pluginSystem().setCurrentEffect(pluginSystem().effect(slot)); }
    [[nodiscard]] bool areasExist() const
    {
        return ui.findArea(AREA_ID_PICKER_LIST) != nullptr || ui.findArea(AREA_ID_PICKER_SCROLL) != nullptr ||
               Slider::findForArea(AREA_ID_PICKER_SCROLL) != nullptr;
    }
    // The middle of row `row` counted from the list's first row shown.
    static std::int32_t rowY(std::int32_t row) { return LIST_TOP + 13 * row + 6; }

    TrackInterface tracks;
};

TEST_F(EffectPickerTest, TheFirstRowShownAndTheHighlight)
{
    EXPECT_EQ(effectPickerRowsThatFit(LIST_HEIGHT), 6);
    struct Case {
        std::int32_t highlighted, count, rows, first;
    };
    for (const Case c : {Case{13, 15, 6, 9}, Case{0, 3, 6, 0}, Case{2, 3, 6, 0}, Case{5, 15, 6, 5},
                         Case{14, 15, 6, 9}, Case{9, 15, 6, 9}, Case{0, 0, 6, 0}})
        EXPECT_EQ(effectPickerFirstRowFor(c.highlighted, c.count, c.rows), c.first)
            << c.highlighted << " of " << c.count;

    struct Opening {
        int visible;
        int current;  // slot; -1 none
        std::int32_t highlight, first;
    };
    // The 14th current of 15 starts at the 10th row; 3 visible start at 0;
    // a current effect that is not listed highlights the first row.
    for (const Opening o : {Opening{15, 13, 13, 9}, Opening{3, 1, 1, 0}, Opening{3, 7, 0, 0},
                            Opening{15, -1, 0, 0}, Opening{15, 4, 4, 4}}) {
        showFirst(o.visible);
        pluginSystem().setCurrentEffect(o.current >= 0 ? pluginSystem().effect(o.current) : nullptr);
        openEffectPicker(LIST_LEFT, LIST_TOP);
        EXPECT_EQ(ui.pickerOpen, 1u);
        EXPECT_EQ(ui.pickerHighlight, o.highlight) << o.visible << " visible, current " << o.current;
        EXPECT_EQ(effectPickerFirstRow(), o.first) << o.visible << " visible, current " << o.current;
        closeEffectPicker();
        EXPECT_EQ(ui.pickerOpen, 0u);
        EXPECT_FALSE(areasExist());
    }
}

TEST_F(EffectPickerTest, ThePopupsAreasAndScrollBar)
{
    makeCurrent(13);
    openEffectPicker(LIST_LEFT, LIST_TOP);
    const SkinArea* list = ui.findArea(AREA_ID_PICKER_LIST);
    const SkinArea* bar = ui.findArea(AREA_ID_PICKER_SCROLL);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(list->rect, (ui::Rect{LIST_LEFT, LIST_TOP, LIST_LEFT + LIST_WIDTH, LIST_TOP + LIST_HEIGHT}));
    EXPECT_EQ(bar->rect,
              (ui::Rect{LIST_LEFT + LIST_WIDTH, LIST_TOP, LIST_LEFT + LIST_WIDTH + BAR_WIDTH, LIST_TOP + LIST_HEIGHT}));
    EXPECT_EQ(list->state, 1);
    const Slider* slider = Slider::findForArea(AREA_ID_PICKER_SCROLL);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->orientation, SLIDER_VERTICAL);
    EXPECT_EQ(slider->kind, SLIDER_SCROLL_BAR);
    EXPECT_EQ(slider->parts[0], 52);
    EXPECT_EQ(slider->parts[2], 59);
    EXPECT_EQ(slider->parts[4], 53);
    EXPECT_EQ(slider->effectiveMaximum(), 15.0);
    EXPECT_EQ(Slider::thumbValue(slider, 0), 9.0);
    EXPECT_EQ(Slider::thumbValue(slider, 1), 15.0);
    // Opening again replaces the popup.
    openEffectPicker(LIST_LEFT, LIST_TOP);
    int lists = 0;
    for (const SkinArea* a = ui.areas; a != nullptr; a = a->next)
        lists += a->id == AREA_ID_PICKER_LIST ? 1 : 0;
    EXPECT_EQ(lists, 1);
}

TEST_F(EffectPickerTest, AClickChoosesTheRowUnderIt)
{
    makeCurrent(13);
    openEffectPicker(LIST_LEFT, LIST_TOP);
    effectPickerClick(LIST_LEFT + 20, rowY(2));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_STREQ(chosen[0]->name, "Effect 12") << "first row 9, third row shown";
    EXPECT_EQ(ui.pickerOpen, 0u);
    EXPECT_FALSE(areasExist());

    // Bands count from the list's top: its first pixel row belongs to row 0.
    showFirst(3);
    makeCurrent(0);
    openEffectPicker(LIST_LEFT, LIST_TOP);
    effectPickerClick(LIST_LEFT + 20, LIST_TOP);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_STREQ(chosen[1]->name, "Effect 1");

    // Below the last of three rows the picker stays open.
    openEffectPicker(LIST_LEFT, LIST_TOP);
    effectPickerClick(LIST_LEFT + 20, rowY(4));
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_EQ(ui.pickerOpen, 1u);
    effectPickerClick(LIST_LEFT + 20, LIST_TOP + 13 * 3);
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_EQ(ui.pickerOpen, 1u);

    // With nothing listed a click closes it.
    pluginSystem().setVisibleEffects(0, nullptr);
    effectPickerClick(LIST_LEFT + 20, rowY(0));
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_EQ(ui.pickerOpen, 0u);
    EXPECT_FALSE(areasExist());
}

TEST_F(EffectPickerTest, HoveringHighlightsTheRowFromTheScrollPosition)
{
    makeCurrent(13);
    openEffectPicker(LIST_LEFT, LIST_TOP);
    effectPickerHover(AREA_ID_PICKER_LIST, LIST_LEFT + 5, LIST_TOP + 1 + 13 * 4);
    EXPECT_EQ(ui.pickerHighlight, 13);
    effectPickerHover(AREA_ID_PICKER_LIST, LIST_LEFT + 5, LIST_TOP + 1);
    EXPECT_EQ(ui.pickerHighlight, 9);
    // The list's last column and its top pixel row belong to no row.
    effectPickerHover(AREA_ID_PICKER_LIST, LIST_LEFT + LIST_WIDTH - 1, rowY(3));
    EXPECT_EQ(ui.pickerHighlight, 9);
    effectPickerHover(AREA_ID_PICKER_LIST, LIST_LEFT + 5, LIST_TOP);
    EXPECT_EQ(ui.pickerHighlight, 9);
    // The move reaches it through the area's callback.
    mouse(0, LIST_LEFT + 30, rowY(1));
    EXPECT_EQ(ui.pickerHighlight, 10);
}

TEST_F(EffectPickerTest, OpeningNearTheTrackViewsEdgesMovesThePopupIntoIt)
{
    struct Case {
        ui::Point at;
        ui::Point placed;
    };
    const std::int32_t popupWidth = LIST_WIDTH + BAR_WIDTH;
    for (const Case c : {Case{{700, 200}, {781 - popupWidth, 200}}, Case{{300, 450}, {300, 480 - LIST_HEIGHT}},
                         Case{{770, 470}, {781 - popupWidth, 480 - LIST_HEIGHT}}, Case{{300, 200}, {300, 200}},
                         // Outside the track area (the PlugPick place) it stays where asked.
                         Case{{LIST_LEFT, LIST_TOP}, {LIST_LEFT, LIST_TOP}}}) {
        openEffectPicker(c.at.x, c.at.y);
        const SkinArea* list = ui.findArea(AREA_ID_PICKER_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->rect.left, c.placed.x) << c.at.x << "," << c.at.y;
        EXPECT_EQ(list->rect.top, c.placed.y) << c.at.x << "," << c.at.y;
        EXPECT_LE(ui.findArea(AREA_ID_PICKER_SCROLL)->rect.right, std::max(781, LIST_LEFT + popupWidth));
        closeEffectPicker();
    }
}

TEST_F(EffectPickerTest, TheMouseDispatchOpensChoosesScrollsAndCloses)
{
    // The effect title (area 84) opens it at area 20's place and closes it again.
    mouse(1, 260, 507);
    mouse(3, 260, 507);
    ASSERT_EQ(ui.pickerOpen, 1u);
    EXPECT_EQ(ui.findArea(AREA_ID_PICKER_LIST)->rect.left, LIST_LEFT);
    mouse(1, 260, 507);
    mouse(3, 260, 507);
    EXPECT_EQ(ui.pickerOpen, 0u);
    EXPECT_FALSE(areasExist());

    // A left click on a row chooses it.
    openEffectPicker(LIST_LEFT, LIST_TOP);
    mouse(1, LIST_LEFT + 40, rowY(3));
    EXPECT_TRUE(chosen.empty()) << "the release chooses";
    mouse(3, LIST_LEFT + 40, rowY(3));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_STREQ(chosen[0]->name, "Effect 4");
    EXPECT_EQ(ui.pickerOpen, 0u);

    // The wheel scrolls the list wherever the pointer is.
    openEffectPicker(LIST_LEFT, LIST_TOP);
    mouse(14, 500, 300);
    EXPECT_EQ(effectPickerFirstRow(), 1);
    mouse(14, 500, 300);
    mouse(13, 500, 300);
    EXPECT_EQ(effectPickerFirstRow(), 1);
    EXPECT_EQ(ui.pickerOpen, 1u);

    // A press elsewhere closes it.
    mouse(1, 600, 300);
    mouse(3, 600, 300);
    EXPECT_EQ(ui.pickerOpen, 0u);
    EXPECT_FALSE(areasExist());
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(EffectPickerTest, PaintingShowsTheRowsWithTheHighlightInDarkBlue)
{
    showFirst(3);
    makeCurrent(1);
    openEffectPicker(LIST_LEFT, LIST_TOP);
    ui::Surface buffer{800, 600};
    const ui::Rect all{0, 0, 800, 600};
    ui.paint(buffer, ui::Region(all), all);
    // Row 1 (the current effect) is filled dark blue, with white text in it.
    const std::int32_t top = LIST_TOP + 1 + 13;
    int blue = 0;
    int white = 0;
    for (std::int32_t y = top; y < top + 13; ++y)
        for (std::int32_t x = LIST_LEFT + 2; x < LIST_LEFT + LIST_WIDTH - 2; ++x) {
            blue += buffer.pixel(x, y) == 0x0000A0 ? 1 : 0;
            white += buffer.pixel(x, y) == 0xFFFFFF ? 1 : 0;
        }
    EXPECT_GT(blue, 1000);
    EXPECT_GT(white, 10);
    EXPECT_NE(buffer.pixel(LIST_LEFT + 1, top + 6), 0x0000A0u) << "inset by 2";
    // Row 0 has black text on the list's background; below row 2 nothing is drawn.
    int black = 0;
    for (std::int32_t y = LIST_TOP + 1; y < LIST_TOP + 14; ++y)
        for (std::int32_t x = LIST_LEFT + 2; x < LIST_LEFT + 60; ++x)
            black += buffer.pixel(x, y) == 0x000000 ? 1 : 0;
    EXPECT_GT(black, 10);
    const SkinArea* background = ui.findArea(22);
    ASSERT_NE(background, nullptr);
    const SkinPicture skin = ui.skin.picture();
    for (std::int32_t i = 0; i < LIST_WIDTH; ++i)
        EXPECT_EQ(buffer.pixel(LIST_LEFT + i, LIST_TOP + 60),
                  skin.colour[std::size_t(background->rect.top + 60) * std::size_t(skin.width) +
                              std::size_t(background->rect.left + i)]);

    // Closed, the place shows the window again.
    closeEffectPicker();
    ui::Surface after{800, 600};
    ui.paint(after, ui::Region(all), all);
    EXPECT_NE(after.pixel(LIST_LEFT + 20, top + 6), 0x0000A0u);
}

// The rows are written into the window's picture with the window's one
// text font, as everything else drawn there.
TEST_F(EffectPickerTest, RowsAreInTheWindowsTextFont)
{
    const ui::Font* face = interfaceFont().get();
    ASSERT_NE(face, nullptr);
    showFirst(3);
    makeCurrent(2);
    openEffectPicker(LIST_LEFT, LIST_TOP);
    ui::Surface buffer{800, 600};
    const ui::Rect all{0, 0, 800, 600};
    ui.paint(buffer, ui::Region(all), all);
    const SkinArea* background = ui.findArea(22);
    ASSERT_NE(background, nullptr);
    const SkinPicture skin = ui.skin.picture();
    // Row 0, not highlighted: the list's background with "Effect 1" in black.
    const ui::Rect row{LIST_LEFT + 2, LIST_TOP + 1, LIST_LEFT + LIST_WIDTH - 2, LIST_TOP + 1 + 13};
    ui::Surface wanted(row.width(), row.height());
    for (std::int32_t j = 0; j < row.height(); ++j)
        for (std::int32_t i = 0; i < row.width(); ++i)
            wanted.setPixelValue(i, j, skin.colour[std::size_t(background->rect.top + row.top - LIST_TOP + j) *
                                                  std::size_t(skin.width) +
                                              std::size_t(background->rect.left + row.left - LIST_LEFT + i)]);
    (void)face->draw(wanted, "Effect 1", ui::Rect{0, 0, row.width(), row.height()}, 0x000000,
                     ui::TEXT_SINGLELINE | ui::TEXT_VCENTRE | ui::TEXT_LEFT);
    int differing = 0;
    for (std::int32_t j = 0; j < row.height(); ++j)
        for (std::int32_t i = 0; i < row.width(); ++i)
            differing += buffer.pixel(row.left + i, row.top + j) != wanted.pixel(i, j) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST_F(EffectPickerTest, ShuttingTheInterfaceDownRemovesAnOpenPopup)
{
    openEffectPicker(LIST_LEFT, LIST_TOP);
    ASSERT_NE(Slider::findForArea(AREA_ID_PICKER_SCROLL), nullptr);
    ui.shutdown();
    EXPECT_EQ(ui.pickerOpen, 0u);
    EXPECT_EQ(Slider::findForArea(AREA_ID_PICKER_SCROLL), nullptr);
}

TEST_F(EffectPickerTest, PlugPickAndHostServiceSixOpenIt)
{
    // PlugPick (42) opens it at area 20's place and closes it when it is open.
    const SkinControl* pick = ui.findControl(42);
    ASSERT_NE(pick, nullptr);
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(findPixel(ui, *pick, true, x, y));
    mouse(1, x, y);
    mouse(3, x, y);
    ASSERT_EQ(ui.pickerOpen, 1u);
    EXPECT_EQ(ui.findArea(AREA_ID_PICKER_LIST)->rect.left, LIST_LEFT);
    EXPECT_EQ(ui.findArea(AREA_ID_PICKER_LIST)->rect.top, LIST_TOP);
    mouse(1, x, y);
    EXPECT_EQ(ui.pickerOpen, 1u) << "a press on PlugPick itself does not close it";
    mouse(3, x, y);
    EXPECT_EQ(ui.pickerOpen, 0u);
    EXPECT_FALSE(areasExist());

    // A major plug-in opens it through its host service at the mouse.
    MajorPluginRecord record{};
    fillHostServiceTable(&record);
    ASSERT_NE(record.host.openEffectPicker, nullptr);
    reinterpret_cast<void (*)(std::int32_t, std::int32_t)>(record.host.openEffectPicker)(300, 200);
    ASSERT_EQ(ui.pickerOpen, 1u);
    EXPECT_EQ(ui.findArea(AREA_ID_PICKER_LIST)->rect.left, 300);
    EXPECT_EQ(ui.findArea(AREA_ID_PICKER_LIST)->rect.top, 200);
}

}  // namespace
