// The dialog resources: the controls each dialog must have, with their ids
// and texts, inside the dialog.
#include "resources/DialogTemplates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the first control with the id, or null if there is none. The id -1, used for the label
// in the tray dialog, is looked up like the others.
const ui::DialogControl* control(const ui::DialogTemplate& dialog, std::int32_t id)
{
    for (const ui::DialogControl& c : dialog.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// A missing control and one without text both give the empty string, so a comparison with the
// expected text fails in the normal way.
std::string text(const ui::DialogControl* c) { return c != nullptr && c->text != nullptr ? c->text : ""; }

TEST(DialogTemplates, TheFourDialogsHaveTheirControls)
{
    const ui::DialogTemplate* tray = dialogTemplateResource(DIALOG_TRAY_NAME);
    ASSERT_NE(tray, nullptr);
    // A centred pop-up without a caption strip, 124 x 58 dialog units.
    EXPECT_EQ(tray->rect.width(), 124 * 3 / 2);
    EXPECT_EQ(tray->rect.height(), 58 * 13 / 8);
    EXPECT_EQ(tray->style & ui::DS_CAPTION, 0u);
    EXPECT_NE(tray->style & ui::DS_CENTRE, 0u);
    EXPECT_NE(tray->style & ui::DS_BORDER, 0u);
    // Converts the edges, not the size, so rounding follows the position. The edit field at y 19,
    // 12 units high, gets top 247 / 8 = 30 and bottom 31 * 13 / 8 = 50, a height of 20, where 12 *
    // 13 / 8 alone would give 19.
    const auto units = [](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        return ui::Rect{x * 3 / 2, y * 13 / 8, (x + w) * 3 / 2, (y + h) * 13 / 8};
    };
    EXPECT_EQ(control(*tray, -1)->rect, units(7, 7, 110, 10));
    EXPECT_EQ(control(*tray, DIALOG_ID_TRAY_NAME_EDIT)->rect, units(7, 19, 110, 12));
    EXPECT_NE(control(*tray, DIALOG_ID_TRAY_NAME_EDIT)->style & ui::CS_AUTOSCROLL, 0u);
    EXPECT_EQ(control(*tray, ui::IDOK)->rect, units(7, 37, 50, 14));
    EXPECT_NE(control(*tray, ui::IDOK)->style & ui::CS_DEFAULT_BUTTON, 0u);
    // Ends at unit 67 + 50 = 117 like the edit field above it, so both have their right edge at
    // pixel 175.
    EXPECT_EQ(control(*tray, ui::IDCANCEL)->rect, units(67, 37, 50, 14));
    EXPECT_EQ(text(control(*tray, ui::IDOK)), "OK");
    EXPECT_EQ(text(control(*tray, ui::IDCANCEL)), "Cancel");
    ASSERT_NE(control(*tray, DIALOG_ID_TRAY_NAME_EDIT), nullptr);
    EXPECT_EQ(control(*tray, DIALOG_ID_TRAY_NAME_EDIT)->kind, ui::ControlKind::edit);
    EXPECT_EQ(text(control(*tray, -1)), "Enter tray name for sample");
    EXPECT_EQ(std::string(tray->fontFace), "MS Sans Serif");

    const ui::DialogTemplate* options = dialogTemplateResource(DIALOG_OPTIONS);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->controls.empty()) << "its controls are made at run time";
    // An odd number of units loses its half pixel: 681 / 2 = 340.
    EXPECT_EQ(options->rect.width(), 227 * 3 / 2);

    const ui::DialogTemplate* about = dialogTemplateResource(DIALOG_ABOUT);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(text(control(*about, 1)), "Close");
    EXPECT_NE(control(*about, 1)->style & ui::CS_DEFAULT_BUTTON, 0u);
    EXPECT_NE(control(*about, DIALOG_ID_ABOUT_WEB), nullptr);
    // These pictures are looked up by bare number, and the message names the one that is missing.
    for (std::int32_t picture : {156, 128, 158})
        EXPECT_NE(control(*about, picture), nullptr) << picture;
    EXPECT_FALSE(aboutTexts().empty());

    const ui::DialogTemplate* plugins = dialogTemplateResource(DIALOG_PLUGIN_VISIBILITY);
    ASSERT_NE(plugins, nullptr);
    const struct {
        std::int32_t id;
        const char* text;
    } labelled[] = {{1004, "Hidden Plugins"}, {1005, "Visible Plugins"}, {1006, "Show -->"}, {1007, "<-- Hide"},
                    {1015, "Up"},             {1016, "Dn"},              {ui::IDOK, "OK"},  {ui::IDCANCEL, "Cancel"}};
    // The label is checked against the id, so two buttons with exchanged ids would fail even
    // though both texts are present.
    for (const auto& l : labelled)
        EXPECT_EQ(text(control(*plugins, l.id)), l.text) << l.id;
    EXPECT_EQ(control(*plugins, DIALOG_ID_HIDDEN_LIST)->kind, ui::ControlKind::listBox);
    EXPECT_EQ(control(*plugins, DIALOG_ID_VISIBLE_LIST)->kind, ui::ControlKind::listBox);

    // An id without a dialog gives null; it does not fall back to another template.
    EXPECT_EQ(dialogTemplateResource(104), nullptr);
}

TEST(DialogTemplates, EveryControlLiesInsideItsDialog)
{
    // Goes through the templates themselves, so a control added to one of these dialogs is checked
    // without a change here. The options dialog has no controls and passes with its size unused.
    for (std::uint32_t id : {DIALOG_TRAY_NAME, DIALOG_OPTIONS, DIALOG_ABOUT, DIALOG_PLUGIN_VISIBILITY}) {
        const ui::DialogTemplate* dialog = dialogTemplateResource(id);
        ASSERT_NE(dialog, nullptr);
        // The layer draws the caption strip inside the dialog (a line of the dialog font + 8 pixels).
        const std::int32_t captionStrip = (dialog->style & ui::DS_CAPTION) != 0 ? 24 : 0;
        // Only the height shrinks by the strip: control positions count from below the caption, so
        // a control reaching to the full dialog height would be pushed out at the bottom.
        const ui::Rect inside{0, 0, dialog->rect.width(), dialog->rect.height() - captionStrip};
        for (const ui::DialogControl& c : dialog->controls) {
            // Checked apart from the position, since a control without size could lie inside the
            // dialog and still not be seen.
            EXPECT_FALSE(c.rect.isEmpty()) << id << " control " << c.id;
            // Cutting a rectangle to the dialog leaves it unchanged only if it was inside on all
            // four sides.
            EXPECT_EQ(ui::intersectRect(c.rect, inside), c.rect) << id << " control " << c.id;
        }
    }
}

}  // namespace
