// The "Effect chain" tool on its own record: the host services it uses are
// filled here with the engine's list operations and small recorders, and the
// bound object is a plain sample box whose chain holds instances of a few
// test effects. Drawing goes into a pixel buffer of the list's size.
#include "core/SampleBox.h"
#include "editors/EffectChainEditor.h"
#include "engine/plugins/EffectInstance.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the effect list through its control callbacks and compares the chain's order, the pixels
// and the returned labels. bind points the tool at a sample box, mouse and press call the
// controls, and draw renders the state that results. Marked row, pressed row and clipboard are
// read through functions that take no tool, so they are shared state, which init, open and destroy
// bracket for each test. Rows are 13 pixels high inside a one-pixel edge, and only effects that
// are switched on and process audio get one.
constexpr std::int32_t LIST_WIDTH = 133;
constexpr std::int32_t LIST_HEIGHT = 67;
// One pixel of edge on either side leaves 131 by 65 pixels for the rows.
constexpr std::int32_t INNER_W = LIST_WIDTH - 2;
constexpr std::int32_t INNER_H = LIST_HEIGHT - 2;
// Each colour byte is even and below 0x80, so halving loses no bit and doubling does not spill
// into the next byte: 0x60 gives 0x30 and 0xC0.
constexpr std::uint32_t BACKGROUND = 0x00604020;

struct Recorder {
    std::string selected;
    int redraws = 0;
    int locks = 0;
    int unlocks = 0;
};
// Global because the host services are lambdas without captures; SetUp resets it for each test.
Recorder recorder;

struct Label {
    std::string text;
    std::int32_t left, right, top, bottom;
};

class EffectChainEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder = Recorder{};
        tool.destroyEffectList = destroyEffectList;
        tool.copyEffectList = copyEffectList;
        tool.selectEffectByName = [](const char* name) { recorder.selected = name; };
        tool.redrawEffectControl = [](ControlRecord*) { ++recorder.redraws; };
        tool.lockUi = [] { ++recorder.locks; };
        tool.unlockUi = [] { ++recorder.unlocks; };
        // The host services above are filled in before init and open, so they are in place for
        // whatever those call.
        ASSERT_EQ(effectchain::init(&tool), 1);
        tool.open();
        for (std::size_t i = 0; i < effects.size(); ++i) {
            names[i] = std::string(1, char('A' + i));
            std::strcpy(effects[i].name, names[i].c_str());
            effects[i].realTime = 1;
        }
        // A tool that does not process audio is never listed.
        std::strcpy(effects.back().name, "Tool");
        // This is index 5, so add(box, 5) puts an instance into the chain that is switched on and
        // still gets no row.
        effects.back().realTime = 0;
    }
    void TearDown() override
    {
        destroyEffectList(&box.effectChain);
        destroyEffectList(&other.effectChain);
        tool.destroy();
        // Checked after destroy, so a lock taken there without its unlock is caught too.
        EXPECT_EQ(recorder.locks, recorder.unlocks);
    }
    // Appends an instance of effect `index`, switched on or off.
    EffectInstance* add(SampleBox& item, std::size_t index, bool on = true)
    {
        EffectInstance* instance = createEffectInstance(&effects[index], &item.effectChain);
        instance->active = on ? 1 : 0;
        return instance;
    }
    // Writes the chain as text: "A B- " is A switched on, then B switched off, each followed by a
    // space.
    static std::string chain(const SampleBox& item)
    {
        std::string out;
        for (const EffectInstance* i = item.effectChain; i != nullptr; i = i->next)
            out += std::string(i->effect->name) + (i->active != 0 ? "" : "-") + " ";
        return out;
    }
    // Walks the linked list without an end check, so the index must be one of the tool's four
    // controls, 0 to 3.
    ControlRecord* control(int index)
    {
        ControlRecord* c = tool.controls;
        for (int i = 0; i < index; ++i)
            c = c->next;
        return c;
    }
    void bind(SampleBox* item) { tool.object = static_cast<TimedItem*>(item); }
    // y counts from the top of the list including its edge. Event 1 presses, 2 drags, 3 releases
    // and 4 is the double click that opens an effect.
    void mouse(std::int32_t y, std::int32_t event) { control(effectchain::CONTROL_LIST)->areaMouse(5, y, event); }
    void press(std::int32_t onOff) { control(onOff)->onChange(); }
    std::vector<Label> draw()
    {
        // Refilled for every draw, because the bevels are halved and doubled background; drawing
        // over an earlier picture would shade the shades.
        pixels.assign(std::size_t(LIST_WIDTH) * LIST_HEIGHT, BACKGROUND);
        std::vector<Label> out;
        for (TextLabel* l = control(effectchain::CONTROL_LIST)->drawArea(pixels.data()); l != nullptr;) {
            out.push_back({l->text, l->left, l->right, l->top, l->bottom});
            // The labels belong to the caller and are released with free, so the next pointer is
            // read before its label goes.
            TextLabel* next = l->next;
            std::free(l);
            l = next;
        }
        return out;
    }
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * LIST_WIDTH + x]; }

    EffectRecord tool{};
    std::array<EffectRecord, 6> effects{};
    std::array<std::string, 6> names;
    SampleBox box;
    SampleBox other;
    std::vector<std::uint32_t> pixels;
};

constexpr std::uint32_t LIGHT = 0x00C08040;
constexpr std::uint32_t DARK = 0x00302010;

TEST_F(EffectChainEditorTest, TheRecordAndItsControls)
{
    EXPECT_STREQ(tool.name, "Effect chain");
    EXPECT_EQ(tool.realTime, 0u);
    EXPECT_EQ(tool.noOverviewPreview, 1u);
    EXPECT_EQ(tool.notStored, 1u);
    EXPECT_EQ(tool.process, nullptr);
    struct Row {
        std::uint32_t type;
        const char* name;
        std::int32_t x, y, w, h;
    };
    // The order matters as well as the values: a control's place in the list is its index in
    // control().
    const Row rows[] = {{CONTROL_CUSTOM_AREA, "", 15, 8, 133, 67},
                        {CONTROL_SCROLL_BAR, "", 148, 8, 0, 67},
                        {CONTROL_PUSH_BUTTON, "Copy chain", 168, 8, 70, 16},
                        {CONTROL_PUSH_BUTTON, "Paste chain", 168, 30, 70, 16}};
    const ControlRecord* c = tool.controls;
    for (const Row& row : rows) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type, row.type);
        EXPECT_STREQ(c->name, row.name);
        EXPECT_EQ(c->x, row.x);
        EXPECT_EQ(c->y, row.y);
        EXPECT_EQ(c->width, row.w);
        EXPECT_EQ(c->height, row.h);
        c = c->next;
    }
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(control(1)->minValue, 0.0f);
    EXPECT_EQ(control(1)->maxValue, 1.0f);
}

TEST_F(EffectChainEditorTest, NoObjectAndNoListedEffectsShowATextOnly)
{
    // Nothing is bound yet, and tool was zero-initialised, so its object is null.
    std::vector<Label> labels = draw();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "None selected");
    EXPECT_EQ(labels[0].left, 5);
    EXPECT_EQ(labels[0].right, INNER_W);
    EXPECT_EQ(labels[0].top, 1);
    EXPECT_EQ(labels[0].bottom, INNER_H + 1);
    // The sunken edge: top and left halved, bottom and right doubled.
    EXPECT_EQ(pixel(20, 0), DARK);
    EXPECT_EQ(pixel(0, 20), DARK);
    EXPECT_EQ(pixel(20, LIST_HEIGHT - 1), LIGHT);
    EXPECT_EQ(pixel(LIST_WIDTH - 1, 20), LIGHT);
    EXPECT_EQ(pixel(20, 20), BACKGROUND);

    bind(&box);
    add(box, 0, false);
    add(box, 1, false);
    add(box, 5);  // a tool
    labels = draw();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "Effects unused");
    EXPECT_EQ(pixel(20, 20), BACKGROUND);
    // Without listed rows the mouse does nothing.
    mouse(5, 1);
    // The press at y 5 would have marked row 0 if a row were listed there.
    EXPECT_EQ(effectchain::markedRow(), -1);
}

TEST_F(EffectChainEditorTest, BarsAreRaisedAndThePressedOneSunken)
{
    bind(&box);
    add(box, 0);
    add(box, 1);
    std::vector<Label> labels = draw();
    ASSERT_EQ(labels.size(), 2u);
    // The last row's label comes first.
    EXPECT_EQ(labels[0].text, "B");
    // Row 1's label runs from 13 x 1 to 13 x 2.
    EXPECT_EQ(labels[0].top, 13);
    EXPECT_EQ(labels[0].bottom, 26);
    EXPECT_EQ(labels[1].text, "A");
    EXPECT_EQ(labels[1].left, 2);
    EXPECT_EQ(labels[1].right, INNER_W);
    EXPECT_EQ(labels[1].top, 0);
    // Bar 0 spans rows 1 to 13: light top, dark bottom, light left and dark right columns.
    EXPECT_EQ(pixel(10, 1), LIGHT);
    EXPECT_EQ(pixel(10, 7), BACKGROUND);
    EXPECT_EQ(pixel(10, 13), DARK);
    EXPECT_EQ(pixel(1, 7), LIGHT);
    // INNER_W, 131, is the last column inside the edge; column 132 belongs to the edge itself.
    EXPECT_EQ(pixel(INNER_W, 7), DARK);
    EXPECT_EQ(pixel(INNER_W + 1, 7), LIGHT);  // the edge
    EXPECT_EQ(pixel(10, 14), LIGHT);          // bar 1's top
    EXPECT_EQ(pixel(10, 27), BACKGROUND);     // below the bars

    mouse(5, 1);
    EXPECT_EQ(effectchain::markedRow(), 0);
    // A press only marks the row; the pressed row is set on release.
    EXPECT_EQ(effectchain::pressedRow(), -1);
    (void)draw();
    EXPECT_EQ(pixel(10, 1), DARK);
    EXPECT_EQ(pixel(10, 13), LIGHT);
    EXPECT_EQ(pixel(1, 7), DARK);
    EXPECT_EQ(pixel(10, 14), LIGHT);  // bar 1 stays raised
}

TEST_F(EffectChainEditorTest, DraggingExchangesRowByRowAndKeepsOffEffectsInPlace)
{
    bind(&box);
    add(box, 0);
    add(box, 1, false);
    add(box, 2);
    add(box, 5);  // a tool between listed effects stays too
    add(box, 3);
    ASSERT_EQ(chain(box), "A B- C Tool D ");

    mouse(5, 1);
    mouse(18, 2);  // onto row 1
    // A and C trade places in the chain while B-, which has no row, stays second. Row 1 is
    // therefore C's row, not B's.
    EXPECT_EQ(chain(box), "C B- A Tool D ");
    EXPECT_EQ(effectchain::markedRow(), 1);
    mouse(20, 2);  // still on the marked row: nothing
    EXPECT_EQ(chain(box), "C B- A Tool D ");
    mouse(31, 2);  // onto row 2
    // The marked row follows the dragged effect, so A, now in row 1, trades with D across the
    // tool.
    EXPECT_EQ(chain(box), "C B- D Tool A ");
    EXPECT_EQ(effectchain::markedRow(), 2);
    (void)draw();
    EXPECT_EQ(pixel(10, 27), DARK) << "the dragged bar keeps the pressed look";
    EXPECT_EQ(pixel(10, 1), LIGHT);
    mouse(16, 2);  // back up onto row 1
    EXPECT_EQ(chain(box), "C B- A Tool D ");
    EXPECT_EQ(effectchain::markedRow(), 1);

    mouse(16, 3);
    // Release moves the marked row into the pressed row, which the double click then uses to look
    // up the effect by name.
    EXPECT_EQ(effectchain::pressedRow(), 1);
    EXPECT_EQ(effectchain::markedRow(), -1);
    mouse(16, 4);
    EXPECT_EQ(recorder.selected, "A");
    EXPECT_GT(recorder.redraws, 0);
}

TEST_F(EffectChainEditorTest, SixRowsInTheListScrollByUpToThirteenPixels)
{
    struct Case {
        double value;
        std::int32_t offset;
    };
    // Six rows need 78 pixels and 65 are there, so the full travel is 13. Halfway would be -6.5,
    // and the half pixel is dropped.
    for (const Case c : {Case{0.0, 0}, Case{0.5, -6}, Case{1.0, -13}})
        EXPECT_EQ(effectchain::scrollOffset(INNER_H, 6, c.value), c.offset) << c.value;
    // Five rows are exactly 65 pixels, so nothing scrolls even at the end of the bar.
    EXPECT_EQ(effectchain::scrollOffset(INNER_H, 5, 1.0), 0) << "five rows fit";

    bind(&box);
    for (std::size_t i = 0; i < 5; ++i)
        add(box, i);
    // Index 5 is the tool without a row, so a second instance of A makes the sixth row.
    add(box, 0);
    ControlRecord* bar = control(effectchain::CONTROL_SCROLL);
    bar->value = 1.0f;
    std::vector<Label> labels = draw();
    ASSERT_EQ(labels.size(), 6u);
    // The labels come last row first: back is row 0 at 0 - 13, front is row 5 at 65 - 13 = 52.
    EXPECT_EQ(labels.back().top, -13);
    EXPECT_EQ(labels.front().top, 52);
    EXPECT_EQ(pixel(10, 65), DARK) << "the last bar ends on the last inner row";
    EXPECT_EQ(pixel(10, 1), LIGHT) << "the first bar is scrolled away, the second starts the list";

    // A drag against the bottom edge scrolls by a third of a row's share.
    bar->value = 0.0f;
    mouse(5, 1);
    mouse(LIST_HEIGHT - 1, 2);
    // One of six rows is 1/6 of the bar, and a third of that is 1/18.
    EXPECT_NEAR(bar->value, 1.0 / 18.0, 1e-6);
    // The top edge scrolls back by the same step; the repeat below would go under 0 and is held
    // there.
    mouse(0, 2);
    EXPECT_NEAR(bar->value, 0.0, 1e-6);
    mouse(0, 2);
    EXPECT_EQ(bar->value, 0.0f) << "kept within the scroll bar's range";
    mouse(0, 3);
    tool.open();
    EXPECT_EQ(bar->value, 0.0f);
}

TEST_F(EffectChainEditorTest, PasteReplacesTheChainAndPastingTwiceLeavesOneCopy)
{
    // Nothing to copy from or paste to without an object; nothing to paste at first.
    press(effectchain::CONTROL_COPY);
    EXPECT_EQ(effectchain::clipboard(), nullptr);
    bind(&other);
    add(other, 4);
    press(effectchain::CONTROL_PASTE);
    // Pasting with nothing on the clipboard must leave the existing chain alone rather than empty
    // it.
    EXPECT_EQ(chain(other), "E ");

    bind(&box);
    add(box, 0);
    add(box, 1, false);
    add(box, 2);
    press(effectchain::CONTROL_COPY);
    bind(&other);
    // Points the panel at an instance that the paste destroys; left as it was, the pointer would
    // dangle.
    other.currentInstance = other.effectChain;
    press(effectchain::CONTROL_PASTE);
    EXPECT_EQ(chain(other), "A B- C ");
    EXPECT_EQ(other.currentInstance, nullptr) << "the replaced instance is no longer the panel's";
    press(effectchain::CONTROL_PASTE);
    EXPECT_EQ(chain(other), "A B- C ");
    EXPECT_EQ(chain(box), "A B- C ");
    // Equal text is not enough: the pasted chain must consist of instances of its own, since each
    // box destroys its chain separately.
    EXPECT_NE(other.effectChain, box.effectChain);
    // The clipboard keeps its own copies.
    std::string held;
    for (const EffectInstance* i = effectchain::clipboard(); i != nullptr; i = i->next)
        held += i->effect->name;
    EXPECT_EQ(held, "ABC");
    // A second copy replaces the clipboard.
    press(effectchain::CONTROL_COPY);
    // The bound box now holds the pasted A, B and C, so a clipboard that was added to instead of
    // replaced would read ABCABC.
    held.clear();
    for (const EffectInstance* i = effectchain::clipboard(); i != nullptr; i = i->next)
        held += i->effect->name;
    EXPECT_EQ(held, "ABC");
    EXPECT_GT(recorder.locks, 0);
}

TEST_F(EffectChainEditorTest, AChainOfMoreThanSixtyFourInstances)
{
    bind(&box);
    constexpr int count = 70;
    // Sized once up front: the instances keep pointers to these records, which a growing vector
    // would move.
    std::vector<EffectRecord> many(count);
    for (int i = 0; i < count; ++i) {
        std::snprintf(many[std::size_t(i)].name, PLUGIN_NAME_LENGTH, "Fx %d", i);
        many[std::size_t(i)].realTime = 1;
        createEffectInstance(&many[std::size_t(i)], &box.effectChain)->active = 1;
    }
    control(effectchain::CONTROL_SCROLL)->value = 1.0f;
    const std::int32_t y0 = effectchain::scrollOffset(INNER_H, count, 1.0);
    // 65 - 13 x 70 = -845, the offset at which the last row ends on the last inner pixel row.
    ASSERT_EQ(y0, INNER_H - 13 * count);
    // Press the last row, drag it up over row 68.
    const std::int32_t lastRowY = y0 + 13 * 69 + 6;
    mouse(lastRowY, 1);
    EXPECT_EQ(effectchain::markedRow(), 69);
    mouse(lastRowY - 13, 2);
    EXPECT_EQ(effectchain::markedRow(), 68);
    std::vector<Label> labels = draw();
    ASSERT_EQ(labels.size(), std::size_t(count));
    // The drag exchanged the last two rows, so the bottom one, drawn first in the label list, is
    // now Fx 68.
    EXPECT_EQ(labels[0].text, "Fx 68");
    EXPECT_EQ(labels[1].text, "Fx 69");
    mouse(lastRowY - 13, 3);
    EXPECT_EQ(effectchain::pressedRow(), 68);
    mouse(lastRowY - 13, 4);
    EXPECT_EQ(recorder.selected, "Fx 69");
    // Destroyed here because the instances point into many, which goes out of scope before
    // TearDown runs.
    destroyEffectList(&box.effectChain);
    // A pressed row beyond the chain now opens nothing.
    add(box, 0);
    // Cleared so that the name left by the earlier double click cannot pass for a new selection;
    // the pressed row is still 68 while one row is listed.
    recorder.selected.clear();
    mouse(5, 4);
    EXPECT_EQ(recorder.selected, "");
}

}  // namespace
