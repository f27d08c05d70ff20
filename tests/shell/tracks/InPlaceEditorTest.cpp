// The in-place value editor: the lenient number parser, the value shown,
// and in the running program a double click on the tempo display, typing,
// Enter and Esc, the value typed in the window's text font.
#include "shell/ShellTestSupport.h"

#include "platform/window/Font.h"
#include "platform/window/LayerState.h"
#include "platform/window/SyntheticInput.h"
#include "shell/controls/FontFinder.h"
#include "shell/tracks/InPlaceEditor.h"
#include "shell/tracks/TrackInterface.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <string>

// The rules this table pins down: after the first run of digits, the first other character acts as
// the decimal point, whichever it is, so "bpm 98x25" gives 98.25 and "12 5" gives 12.5. The next
// such character ends the number, so "1.2.3" gives 1.2. A point before any digit is skipped, so
// ".5" gives 5. Of several signs the last one counts: "+--3" is -3 and "+-+5" is 5. No digits at
// all, or a null pointer, gives 0.
TEST(ParseDouble, ReadsLenientNumbers)
{
    struct Case {
        const char* text;
        double value;
    };
    const std::string forty(40, '9');
    const Case cases[] = {
        {"12,5", 12.5},  {"12 5", 12.5},  {"12.5", 12.5},    {"-7", -7.0},      {"+--3", -3.0},
        {"abc", 0.0},    {"", 0.0},       {"120", 120.0},    {"bpm 98x25", 98.25}, {"1.2.3", 1.2},
        {"--+-4", -4.0}, {"+-+5", 5.0},   {".5", 5.0},       {"0.050", 0.05},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(parseDouble(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(parseDouble(nullptr), 0.0);
    // Runs longer than a 64-bit integer holds go on in double (no overflow).
    const double big = parseDouble(forty.c_str());
    // Forty nines are just under 1e40, far beyond the 19 or so digits of a 64-bit integer, so the
    // quotient must come out next to 1.
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(big / 1e40, 1.0, 1e-12);
    const std::string longFraction = "1." + std::string(40, '5');
    EXPECT_NEAR(parseDouble(longFraction.c_str()), 1.5555555555555556, 1e-12);
    // 127 sevens are about 7.8e126, still well inside the range of a double, which ends near
    // 1.8e308.
    const std::string huge(127, '7');
    EXPECT_TRUE(std::isfinite(parseDouble(huge.c_str())));
}

// The kind tells the formatter what type the untyped pointer leads to, so the two must match. An
// unknown kind such as 9 yields an empty string. Written out with three decimals, 1e60 would need
// 65 characters (61 digits, the point, 3 decimals), so it shows the cut at 50.
TEST(ParseDouble, ShowsValuesByKind)
{
    const std::int32_t i = 120;
    const float f = 0.25f;
    const double d = 120.5;
    EXPECT_EQ(formatEditValue(&i, EDIT_VALUE_INT), "120");
    EXPECT_EQ(formatEditValue(&f, EDIT_VALUE_FLOAT), "0.250");
    EXPECT_EQ(formatEditValue(&d, EDIT_VALUE_DOUBLE), "120.500");
    EXPECT_EQ(formatEditValue(&d, 9), "");
    const double large = 1e60;
    EXPECT_EQ(formatEditValue(&large, EDIT_VALUE_DOUBLE).size(), 50u) << "at most 50 characters";
}

// Runs the whole application for each test and drives it by synthetic input. Input is only queued
// by the push calls, so a test has to settle before it looks at the result.
class InPlaceEditorTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        // The program settles first, so that the skin and the tempo area are read from a window
        // that has handled its opening messages.
        settle();
        skin = skinUi();
        ASSERT_NE(skin, nullptr);
        ASSERT_TRUE(skin->areaRect(AREA_ID_TEMPO, tempo));
    }
    void TearDown() override
    {
        // The program is shut down and destroyed before the base fixture goes; skin is a borrowed
        // pointer and must not be used after this.
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    // The condition is never true, so the limit of 20 ends each wait, not the condition. Several
    // rounds are run because handling one message may queue further ones.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            (void)ui::waitServingMessages([] { return false; }, 20);
            (void)pump();
        }
    }
    // Both clicks hit the middle of the tempo area, with the click number, 1 and then 2, sent
    // along with each press and release. A failed ASSERT in here leaves only this helper, so
    // callers check editBox themselves before going on.
    void doubleClickTempo()
    {
        const ui::Point at{(tempo.left + tempo.right) / 2, (tempo.top + tempo.bottom) / 2};
        for (int click = 1; click <= 2; ++click) {
            ASSERT_TRUE(ui::pushMouseButton(at, 1, true, click));
            ASSERT_TRUE(ui::pushMouseButton(at, 1, false, click));
        }
        settle();
    }
    static void tap(std::uint32_t vk)
    {
        (void)ui::pushKey(vk, true, false);
        (void)ui::pushKey(vk, false, false);
        settle();
    }
    // Needs an open box: editBox holds the box's window handle as a plain integer, and 0 means
    // that none is open.
    std::string boxText() const
    {
        return ui::windowText(ui::dialogItem(ui::windowFromParam(skin->editBox), IN_PLACE_EDIT_ID));
    }

    std::unique_ptr<Application> app;
    SkinUi* skin = nullptr;
    // The tempo display's rectangle in client coordinates of the main window, used both to aim the
    // clicks and to check where the box lies.
    ui::Rect tempo;
};

TEST_F(InPlaceEditorTest, TypingATempoAndEnterSetsIt)
{
    const double before = currentBpm();
    ASSERT_GT(before, 0.0);
    doubleClickTempo();
    ASSERT_NE(skin->editBox, 0u) << "a double click on the tempo opens the box";
    const ui::WindowHandle box = ui::windowFromParam(skin->editBox);
    EXPECT_EQ(boxText(), formatEditValue(&before, EDIT_VALUE_DOUBLE));
    EXPECT_EQ(ui::dialogItemId(ui::focusWindow()), IN_PLACE_EDIT_ID) << "the edit has the focus";
    ui::Rect outer;
    // This rectangle is in screen coordinates, so its corner is converted to the main window's
    // client coordinates before it is compared with the tempo area.
    ASSERT_TRUE(ui::windowRect(box, &outer));
    EXPECT_EQ(outer.width(), 2 * tempo.width()) << "twice as wide as the value";
    EXPECT_EQ(outer.height(), tempo.height());
    const ui::Point topLeft = ui::screenToClient(app->mainWindow.handle, {outer.left, outer.top});
    EXPECT_EQ(topLeft, (ui::Point{tempo.left, tempo.top}));
    // The value is typed in the window's text font, as the labels are written.
    const ui::Font* font = ui::detail::dialogFont(ui::dialogItem(box, IN_PLACE_EDIT_ID));
    ASSERT_NE(font, nullptr);
    // Compares pointers: the edit must use the shared font object itself, not another font of
    // equal size.
    EXPECT_EQ(font, interfaceFont().get());
    EXPECT_EQ(font->pixelSize(), 9);
    // The whole text is selected: typing replaces it.
    ASSERT_TRUE(ui::pushText("120"));
    settle();
    EXPECT_EQ(boxText(), "120");
    tap(ui::VK_RETURN);
    // Enter must both clear the handle kept in the skin and destroy the window, hence the two
    // checks. The typed text stays in editText after the box has gone.
    EXPECT_EQ(skin->editBox, 0u);
    EXPECT_FALSE(ui::isWindow(box));
    EXPECT_DOUBLE_EQ(currentBpm(), 120.0);
    EXPECT_STREQ(skin->editText, "120");
}

TEST_F(InPlaceEditorTest, EscAndAPressElsewhereCloseWithoutTakingTheText)
{
    const double before = currentBpm();
    doubleClickTempo();
    ASSERT_NE(skin->editBox, 0u);
    // Typing first gives Esc an edit to discard.
    ASSERT_TRUE(ui::pushText("77"));
    settle();
    tap(ui::VK_ESCAPE);
    EXPECT_EQ(skin->editBox, 0u);
    EXPECT_DOUBLE_EQ(currentBpm(), before);

    doubleClickTempo();
    ASSERT_NE(skin->editBox, 0u);
    const ui::WindowHandle box = ui::windowFromParam(skin->editBox);
    ASSERT_TRUE(ui::pushMouseButton({20, 580}, 1, true));
    ASSERT_TRUE(ui::pushMouseButton({20, 580}, 1, false));
    settle();
    EXPECT_EQ(skin->editBox, 0u);
    EXPECT_FALSE(ui::isWindow(box));
    EXPECT_DOUBLE_EQ(currentBpm(), before);
}

TEST_F(InPlaceEditorTest, OpeningASecondBoxClosesTheFirst)
{
    const double value = 3.5;
    const ui::Rect a{100, 100, 130, 115};
    const ui::Rect b{200, 100, 240, 115};
    // Static, so that the lambdas can write to it without a capture and still convert to a plain
    // function pointer. It outlives the test, hence the separate reset on the next line.
    static double committed = 0.0;
    committed = 0.0;
    editValueInPlace(ui::toParam(app->mainWindow.handle), [](double v) { committed = v; }, &value, EDIT_VALUE_DOUBLE, a);
    const ui::WindowHandle first = ui::windowFromParam(skin->editBox);
    ASSERT_TRUE(ui::isWindow(first));
    ui::Rect outer;
    ASSERT_TRUE(ui::windowRect(first, &outer));
    EXPECT_EQ(outer.width(), 60) << "a 30-pixel value opens a 60-pixel box";
    const std::int32_t count = 7;
    editValueInPlace(ui::toParam(app->mainWindow.handle), [](double v) { committed = v * 2; }, &count, EDIT_VALUE_INT,
                     b);
    settle();
    EXPECT_FALSE(ui::isWindow(first)) << "the old box is not left behind";
    ASSERT_NE(skin->editBox, 0u);
    EXPECT_EQ(boxText(), "7");
    ASSERT_TRUE(ui::pushText("abc"));
    settle();
    // No box stores -1 here, so the 0 below proves that a commit took place: "abc" parses to 0,
    // and doubled it is still 0.
    committed = -1.0;
    tap(ui::VK_RETURN);
    EXPECT_EQ(committed, 0.0) << "letters only commit 0 through the second box's function";
}

TEST_F(InPlaceEditorTest, AWorkerOpensTheBoxOnTheUiThread)
{
    const std::int32_t value = 64;
    static double committed = 0.0;
    committed = 0.0;
    const std::uintptr_t main = ui::toParam(app->mainWindow.handle);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        editValueInPlace(main, [](double v) { committed = v; }, &value, EDIT_VALUE_INT, ui::Rect{300, 300, 340, 316});
        done = true;
    });
    // The UI thread goes on serving messages until the worker reports back. Joining straight away
    // would block the very thread on which the box has to be opened.
    while (!done.load())
        (void)ui::waitServingMessages([&] { return done.load(); }, 20);
    worker.join();
    settle();
    ASSERT_NE(skin->editBox, 0u);
    EXPECT_EQ(boxText(), "64");
    EXPECT_EQ(ui::dialogItemId(ui::focusWindow()), IN_PLACE_EDIT_ID);
    ASSERT_TRUE(ui::pushText("12,5"));
    settle();
    EXPECT_EQ(boxText(), "12,5") << "the text was selected: typing replaced it";
    tap(ui::VK_RETURN);
    EXPECT_DOUBLE_EQ(committed, 12.5);
    EXPECT_EQ(skin->editBox, 0u);
}
