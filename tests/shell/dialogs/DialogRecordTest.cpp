// The dialog template record of the plug-in interface: a valid record gives
// the layer's template item by item; a record with a wrong magic, a bad
// count or an unknown kind gives nothing.
#include "shell/dialogs/DialogRecord.h"

#include <gtest/gtest.h>

namespace {

// Converts plug-in dialog records with dialogTemplateFromRecord and looks at the result. valid()
// builds a good record around these shared items, and each invalid case spoils one thing in a
// fresh copy, so a refusal can only come from that change. The control list and the template are
// both supplied by the caller.
const PluginDialogItem ITEMS[] = {
    {PLUGIN_DIALOG_STATIC, 10, "Name", {7, 7, 117, 17}, 0},
    {PLUGIN_DIALOG_EDIT, 1000, "", {7, 19, 117, 31}, PLUGIN_ITEM_AUTOSCROLL},
    {PLUGIN_DIALOG_BUTTON, 1, "OK", {7, 37, 57, 51}, PLUGIN_ITEM_DEFAULT_BUTTON},
    {PLUGIN_DIALOG_TRACKBAR, 40, nullptr, {7, 60, 117, 80}, PLUGIN_ITEM_TOOLTIP},
};

// The braces zero every field not set here; the font height thus stays 0, for which the conversion
// gives -11. itemCount has to match the length of ITEMS.
PluginDialogTemplate valid()
{
    PluginDialogTemplate t{};
    t.magic = PLUGIN_DIALOG_MAGIC;
    t.style = PLUGIN_DIALOG_CAPTION | PLUGIN_DIALOG_BORDER;
    t.rect = {10, 20, 210, 140};
    t.caption = "Rename";
    t.itemCount = 4;
    t.items = ITEMS;
    return t;
}

}  // namespace

TEST(DialogRecord, AValidRecordGivesTheTemplate)
{
    const PluginDialogTemplate record = valid();
    std::vector<ui::DialogControl> controls;
    ui::DialogTemplate t;
    ASSERT_TRUE(dialogTemplateFromRecord(&record, controls, t));
    // Items keep their order, so index 1 is the edit field and index 3 the trackbar. The
    // trackbar's null text does not make the record invalid.
    ASSERT_EQ(t.controls.size(), 4u);
    EXPECT_STREQ(t.caption, "Rename");
    EXPECT_EQ(t.rect, (ui::Rect{10, 20, 210, 140}));
    // The record's own flags are translated into the layer's, for the dialog here and for the
    // items below.
    EXPECT_EQ(t.style, ui::DS_CAPTION | ui::DS_BORDER);
    EXPECT_EQ(t.fontHeight, -11) << "0 asks for the usual height";
    EXPECT_EQ(t.controls[1].kind, ui::ControlKind::edit);
    EXPECT_EQ(t.controls[1].style, ui::CS_AUTOSCROLL);
    EXPECT_EQ(t.controls[2].kind, ui::ControlKind::pushButton);
    EXPECT_EQ(t.controls[2].style, ui::CS_DEFAULT_BUTTON);
    EXPECT_EQ(t.controls[3].kind, ui::ControlKind::trackbar);
    EXPECT_EQ(t.controls[3].rect, (ui::Rect{7, 60, 117, 80}));
}

TEST(DialogRecord, InvalidRecordsGiveNothing)
{
    struct Case {
        const char* what;
        void (*spoil)(PluginDialogTemplate&);
    };
    // Static, because the table stores plain function pointers: only lambdas without captures
    // convert to those, and they can still name static variables.
    static PluginDialogItem badKind[] = {{9, 1, "x", {0, 0, 1, 1}, 0}};
    // A test against the highest kind alone would let -1 through, so negative kinds get their own
    // case.
    static PluginDialogItem negativeKind[] = {{-1, 1, "x", {0, 0, 1, 1}, 0}};
    // The oversized count has to be refused before the items are read, since ITEMS holds only
    // four.
    const Case cases[] = {
        {"wrong magic", [](PluginDialogTemplate& t) { t.magic = 0x12345678; }},
        {"negative count", [](PluginDialogTemplate& t) { t.itemCount = -1; }},
        {"too many items", [](PluginDialogTemplate& t) { t.itemCount = PLUGIN_DIALOG_MAX_ITEMS + 1; }},
        {"items missing", [](PluginDialogTemplate& t) { t.items = nullptr; }},
        {"unknown kind", [](PluginDialogTemplate& t) { t.items = badKind; t.itemCount = 1; }},
        {"negative kind", [](PluginDialogTemplate& t) { t.items = negativeKind; t.itemCount = 1; }},
    };
    for (const Case& c : cases) {
        PluginDialogTemplate record = valid();
        c.spoil(record);
        std::vector<ui::DialogControl> controls;
        ui::DialogTemplate t;
        EXPECT_FALSE(dialogTemplateFromRecord(&record, controls, t)) << c.what;
    }
    std::vector<ui::DialogControl> controls;
    ui::DialogTemplate t;
    EXPECT_FALSE(dialogTemplateFromRecord(nullptr, controls, t));
    // Null items are refused with a count of 4, as in the table above, but accepted with a count
    // of 0, where nothing is read from them.
    PluginDialogTemplate empty = valid();
    empty.itemCount = 0;
    empty.items = nullptr;
    EXPECT_TRUE(dialogTemplateFromRecord(&empty, controls, t)) << "a dialog without items is fine";
}
