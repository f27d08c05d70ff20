// The options dialog in the running program: opened by the Config control
// over a disabled main window, nothing applied before Save or Cancel, Cancel
// putting the settings back, Save writing a file that reads back, and the plug-in
// list dialog ordering the effect picker. Also the trackbar's mapping and the
// moves on the display list, and a picture of the open dialog
// (options-dialog.png in the test's working folder) to look at.
#include "shell/ShellTestSupport.h"

#include "engine/Players.h"
#include "engine/SongPlayer.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/LayerState.h"
#include "platform/PngImage.h"
#include "platform/window/SyntheticInput.h"
#include "resources/DialogTemplates.h"
#include "samples/Mp3EncoderSystem.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/OptionsDialog.h"
#include "shell/dialogs/SettingsFile.h"
#include "shell/controls/SkinTables.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/commands/UserCommand.h"

#include <cstring>
#include <span>

namespace {

using ui::WindowHandle;

// Starts the program as the command line would, with one argument standing for its own name, and
// gives back its exit code. It returns when the program has ended, so a test has to hook into the
// run to act inside it, as OptionsDialogTest::run does.
int start(Application& app)
{
    const char* arguments[] = {"marvane"};
    return runApplication(app, std::span<const char* const>(arguments, 1));
}

// A reference to the live settings that the dialog edits, so a test that assigns through it
// changes the program's state at once. Options::instance() is null once the program has ended, so
// this and the two helpers below need a running program.
Settings& current() { return Options::instance()->current(); }
// Looked up anew at each call, so after Save or Cancel the same expression can show that the
// window is gone.
WindowHandle dialog() { return ui::windowFromParam(Options::instance()->dialogWindow); }
WindowHandle control(std::int32_t id) { return ui::dialogItem(dialog(), id); }

// What a person's click, choice or drag makes the control tell the dialog.
void click(WindowHandle owner, std::int32_t id)
{
    (void)ui::sendMessage(owner, ui::WM_COMMAND, std::uint32_t(id) | (ui::BN_CLICKED << 16),
                          ui::toParam(ui::dialogItem(owner, id)));
}
// Flips a check box in two steps, because click() sends the dialog a notification and no mouse
// press to the box: without setting the mark first, the dialog would be told of a click on a box
// that still shows its old state.
void toggle(std::int32_t id)
{
    const bool on = ui::sendMessage(control(id), ui::BM_GETCHECK, 0, 0) != 0;
    (void)ui::sendMessage(control(id), ui::BM_SETCHECK, on ? 0 : 1, 0);
    click(dialog(), id);
}
// Selects a zero-based row and then tells the dialog of the change, since setting the selection by
// message is not a user's choice and brings no notification. A row that does not exist fails the
// assertion, which leaves this helper but not the calling test.
void choose(std::int32_t id, std::int32_t row)
{
    ASSERT_EQ(ui::sendMessage(control(id), ui::CB_SETCURSEL, std::uintptr_t(row), 0), row);
    (void)ui::sendMessage(dialog(), ui::WM_COMMAND, std::uint32_t(id) | (ui::CBN_SELCHANGE << 16),
                          ui::toParam(control(id)));
}
// Moves the thumb and reports it as a finished drag. The position travels in the high word and the
// code in the low one, so slide(5) sends 5 << 16 combined with TB_THUMBPOSITION.
void slide(std::int32_t position)
{
    (void)ui::sendMessage(control(OPTION_MIX_BUFFER), ui::TBM_SETPOS, 0, std::uintptr_t(position));
    (void)ui::sendMessage(dialog(), ui::WM_HSCROLL, ui::TB_THUMBPOSITION | (std::uint32_t(position) << 16),
                          ui::toParam(control(OPTION_MIX_BUFFER)));
}
// Reads a list box from top to bottom. The text message of this window layer fills a std::string
// through the pointer passed, not a character buffer.
std::vector<std::string> rows(WindowHandle list)
{
    std::vector<std::string> out;
    const auto count = ui::sendMessage(list, ui::LB_GETCOUNT, 0, 0);
    // The index is signed like the count, so a negative answer from the list ends the loop at once
    // and gives an empty result.
    for (std::intptr_t i = 0; i < count; ++i) {
        std::string text;
        (void)ui::sendMessage(list, ui::LB_GETTEXT, std::uintptr_t(i), reinterpret_cast<std::uintptr_t>(&text));
        out.push_back(text);
    }
    return out;
}
// Selects the first row whose text equals the name exactly, case included. It sends no
// notification; the tests follow it with a press on a button that acts on the selection. A missing
// name stops this helper only, and the caller goes on.
void pick(WindowHandle list, const std::string& name)
{
    const std::vector<std::string> all = rows(list);
    const auto at = std::find(all.begin(), all.end(), name);
    ASSERT_NE(at, all.end()) << name;
    (void)ui::sendMessage(list, ui::LB_SETCURSEL, std::uintptr_t(at - all.begin()), 0);
}
// The names of the effects in the order the picker offers them, taken from the plug-in system and
// not from a dialog. This makes it the measure of what has really been applied.
std::vector<std::string> pickerNames()
{
    std::vector<std::string> out;
    for (const std::int32_t slot : pluginSystem().visibleEffects()) {
        // Zeroed for every slot, so a name left unwritten would come out empty and not as the
        // previous effect's.
        char name[64]{};
        effectName(slot, name);
        out.emplace_back(name);
    }
    return out;
}

// The main window with a dialog and its controls over it, as the layer
// composes them, written to a PNG in the working folder.
void writePicture(WindowHandle over, std::span<const std::int32_t> ids, const std::string& name)
{
    // Both windows, and then the controls, paint what is still pending before their surfaces are
    // read; otherwise the picture could show stale contents.
    const WindowHandle main = ui::mainWindow();
    for (WindowHandle w : {main, over})
        (void)ui::updateWindow(w);
    for (const std::int32_t id : ids)
        (void)ui::updateWindow(ui::dialogItem(over, id));
    ui::Rect origin;
    ASSERT_TRUE(ui::windowRect(main, &origin));
    const ui::Surface* back = ui::windowSurface(main);
    ASSERT_NE(back, nullptr);
    // The picture has the size of the main window's surface and begins as a copy of it, so
    // whatever is placed later lies over the main window.
    ui::Surface picture(back->width(), back->height());
    picture.blit(0, 0, *back, back->bounds());
    // Copies one window into the picture. Window rectangles are in screen coordinates, so the main
    // window's corner is subtracted: with the main window at x = 100, a control at x = 140 lands
    // at 40. Hidden windows and those without a surface are skipped.
    const auto place = [&](WindowHandle w) {
        ui::Rect r;
        const ui::Surface* surface = ui::windowSurface(w);
        if (surface != nullptr && ui::isWindowVisible(w) && ui::windowRect(w, &r))
            picture.blit(r.left - origin.left, r.top - origin.top, *surface, surface->bounds());
    };
    // The dialog goes in before its controls, because a later copy covers an earlier one.
    place(over);
    ui::Rect frame;
    ASSERT_TRUE(ui::windowRect(over, &frame));
    for (const std::int32_t id : ids) {
        place(ui::dialogItem(over, id));
        ui::Rect r;
        ASSERT_TRUE(ui::windowRect(ui::dialogItem(over, id), &r)) << id;
        // A rectangle cut with the frame stays the same just when it lies wholly inside, so a
        // control sticking out on one side fails here.
        EXPECT_EQ(ui::intersectRect(r, frame), r) << "control " << id << " lies inside its dialog";
    }
    // Full opacity for each pixel, as the PNG writer takes the alpha values as a separate array.
    const std::vector<std::uint8_t> alpha(std::size_t(picture.width() * picture.height()), 255);
    std::vector<std::uint32_t> pixels;
    // Row by row from the top, the order in which the pixel array is handed to the PNG writer.
    for (std::int32_t y = 0; y < picture.height(); ++y)
        for (std::int32_t x = 0; x < picture.width(); ++x)
            pixels.push_back(picture.pixel(x, y));
    EXPECT_EQ(writePngRgba(name, picture.width(), picture.height(), pixels.data(), alpha.data()), PngResult::ok);
}

// Runs `scenario` once the program has started, then closes the program.
class OptionsDialogTest : public ShellFixture {
protected:
    // The scenario runs inside the program's own start, from the trace hook, while start() below
    // is still busy. A fatal assertion in the scenario leaves the scenario alone, so the close is
    // still posted and the program ends.
    void run(const std::function<void()>& scenario)
    {
        bool ran = false;
        // Other steps pass through here too, including those the scenario itself causes, so all
        // but the end of the start are ignored. The close that follows the scenario is posted, not
        // sent: it waits in the queue until the program takes its next message.
        trace.onStep = [scenario, &ran](const std::string& step) {
            if (step != "init done")
                return;
            ran = true;
            scenario();
            (void)ui::postMessage(ui::mainWindow(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
        };
        Application app;
        EXPECT_EQ(start(app), 0);
        // The hook holds a reference to the local `ran`, so it has to go before this function
        // returns.
        trace.onStep = nullptr;
        // Without this check a program that ended before its start was complete would pass with no
        // scenario run.
        EXPECT_TRUE(ran) << "the program did not start";
    }
    // Opens the dialog through the command dispatcher, with no mouse involved. A failed assertion
    // returns from this helper, not from the scenario that called it.
    static void openConfig()
    {
        dispatchCommand(CMD_CONTROL, 0, CONTROL_CONFIG);
        ASSERT_TRUE(ui::isWindow(dialog()));
    }
    std::filesystem::path file() const { return folder / "System" / "Vesko.cfg"; }
};

// The two directions are not exact inverses: a length off the 50 ms grid falls back to position 4,
// so 120 ms becomes 4 and comes back as 200 ms.
TEST(OptionsDialogLogic, TrackbarPositionsAndLengths)
{
    // Multiples of 50 from 50 to 300 give 1 to 6. The last four cases are a length between two
    // steps, zero, one step too long and a negative one, and each gives the default position 4
    // instead of the nearest end.
    const struct {
        std::int32_t ms, position;
    } cases[] = {{50, 1}, {100, 2}, {150, 3}, {200, 4}, {250, 5}, {300, 6}, {120, 4}, {0, 4}, {350, 4}, {-50, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(mixBufferPosition(c.ms), c.position) << c.ms;
    for (std::int32_t position = 1; position <= 6; ++position)
        EXPECT_EQ(mixBufferMsOfPosition(position), position * 50);
    // Just below, just above and negative: positions off the bar give 200 ms, the same default as
    // the other direction.
    for (const std::int32_t position : {0, 7, -1})
        EXPECT_EQ(mixBufferMsOfPosition(position), 200) << position;
}

// Hidden and visible effects share one list and differ by a flag, so a move acts on neighbours in
// that list, whether or not they can be seen. Names are matched without regard to case, as "echo"
// and "GAIN" show.
TEST(OptionsDialogLogic, ShowPutsTheEffectFirstAndUpSwapsWithAHiddenNeighbour)
{
    PluginNameList list;
    (void)list.append("Hidden", PLUGIN_LIST_HIDDEN);
    (void)list.append("Echo", 0);
    (void)list.append("Reverb", 0);
    (void)list.append("Gain", PLUGIN_LIST_HIDDEN);
    // Writes the whole list on one line, with a dash after each hidden name, so that order and
    // flags are compared together.
    const auto names = [&list] {
        std::string out;
        for (int i = 0; i < list.used(); ++i)
            out += std::string(list.entries[std::size_t(i)].name) +
                   ((list.entries[std::size_t(i)].flags & PLUGIN_LIST_HIDDEN) ? "- " : " ");
        return out;
    };
    // Up on the first visible entry swaps it with the hidden one before it.
    EXPECT_TRUE(pluginListMove(list, "echo", -1));
    // The flag travels with its entry: Hidden is now second and still hidden.
    EXPECT_EQ(names(), "Echo Hidden- Reverb Gain- ");
    // A move past either end, or of an unknown name, answers false and leaves the list as it was,
    // which the next comparison of names relies on.
    EXPECT_FALSE(pluginListMove(list, "Echo", -1)) << "the first entry";
    EXPECT_FALSE(pluginListMove(list, "Gain", +1)) << "the last entry";
    EXPECT_FALSE(pluginListMove(list, "Chorus", +1)) << "not in the list";
    EXPECT_TRUE(pluginListShow(list, "GAIN"));
    // Showing Gain clears its flag and takes it from the last place to the first; the others keep
    // their order behind it.
    EXPECT_EQ(names(), "Gain Echo Hidden- Reverb ");
    EXPECT_TRUE(pluginListHide(list, "Echo"));
    // Hiding sets the flag and leaves the entry where it is, so Echo stays second.
    EXPECT_EQ(names(), "Gain Echo- Hidden- Reverb ");
    EXPECT_FALSE(pluginListHide(list, "Chorus"));
}

TEST_F(OptionsDialogTest, OpeningDisablesTheMainWindowAndNothingAppliesBeforeSaveOrCancel)
{
    run([this] {
        const WindowHandle main = ui::mainWindow();
        ASSERT_TRUE(ui::isWindowEnabled(main));
        // A length the trackbar cannot show, set before opening. The bar displays 200 while the
        // setting stays 120, so any early reading of the bar into the settings would be noticed.
        current().mixBufferMs = 120;
        openConfig();
        EXPECT_FALSE(ui::isWindowEnabled(main));
        EXPECT_EQ(ui::focusWindow(), control(OPTION_CANCEL));
        EXPECT_EQ(ui::windowText(control(OPTION_SAVE)), "Save");
        EXPECT_EQ(ui::windowText(control(5)), "Mixbuffer size (milliseconds)");
        EXPECT_EQ(ui::sendMessage(control(OPTION_MIX_BUFFER), ui::TBM_GETPOS, 0, 0), 4) << "120 ms shows 200";
        ui::Rect inner;
        ui::Rect outer;
        ASSERT_TRUE(ui::windowRect(dialog(), &inner));
        ASSERT_TRUE(ui::windowRect(main, &outer));
        EXPECT_EQ(inner.width(), OPTIONS_DIALOG_WIDTH);
        // Centred across the main window. Both halves are divided separately, so the expected
        // value rounds as the integer division does.
        EXPECT_EQ(inner.left - outer.left, outer.width() / 2 - OPTIONS_DIALOG_WIDTH / 2);
        EXPECT_FALSE(Options::openDialog(ui::toParam(main))) << "one dialog at a time";

        // Forgets the applySettings steps of the program's start, so that the counts below begin
        // at zero.
        trace.clear();
        const std::int32_t length = playerBufferMs();
        slide(1);
        slide(6);
        EXPECT_EQ(current().mixBufferMs, 120) << "the trackbar is read at Save";
        EXPECT_EQ(playerBufferMs(), length);

        // Each value is taken before its box is toggled, and again serves as the expected value
        // after Cancel.
        const std::uint8_t follow = current().playFollowOn;
        toggle(OPTION_PLAY_FOLLOW);
        const std::uint8_t faster = current().fasterNavigationOn;
        toggle(OPTION_FASTER_NAVIGATION);
        const std::uint8_t smaller = current().saveSmallerFilesOn;
        toggle(OPTION_SAVE_SMALLER_FILES);
        // The boxes too are read at Save.
        EXPECT_EQ(current().playFollowOn, follow);
        EXPECT_EQ(trackInterface()->playFollow, follow);
        EXPECT_EQ(trackInterface()->fasterNavigation, faster);
        EXPECT_EQ(saveSmallerFiles() != 0, smaller != 0);
        // What the encoder itself has selected, as opposed to the choice held in the settings; the
        // list changes below must leave these three alone.
        const std::int32_t selectedSystem = mp3EncoderSystem()->selectedSystem;
        const std::int32_t selectedCodec = mp3EncoderSystem()->selectedCodec;
        const std::int32_t selectedBitrate = mp3EncoderSystem()->selectedBitrate;

        // The encoder lists: a system change clears codec and bitrate.
        const auto systems = ui::sendMessage(control(OPTION_SYSTEM_LIST), ui::CB_GETCOUNT, 0, 0);
        ASSERT_EQ(systems, mp3EncoderSystemCount());
        for (std::int32_t row = 0; row < systems; ++row) {
            choose(OPTION_SYSTEM_LIST, row);
            // Rows count from 0 and encoder systems from 1, so row 0 stores system 1. Codecs are
            // numbered the same way.
            EXPECT_EQ(current().encoderSystem, row + 1);
            EXPECT_EQ(current().encoderCodec, 0);
            EXPECT_EQ(current().encoderBitrate, 0);
            const auto codecs = ui::sendMessage(control(OPTION_CODEC_LIST), ui::CB_GETCOUNT, 0, 0);
            // A system without codecs still has a row, the placeholder text, so the row count
            // cannot be compared with zero codecs and this case is handled before that comparison.
            if (mp3EncoderCodecCount(row + 1) <= 0) {
                std::string text;
                (void)ui::sendMessage(control(OPTION_CODEC_LIST), ui::CB_GETLBTEXT, 0,
                                      reinterpret_cast<std::uintptr_t>(&text));
                EXPECT_EQ(text, "<no codecs installed>");
                continue;
            }
            EXPECT_EQ(codecs, mp3EncoderCodecCount(row + 1));
            // The last row is chosen: with three codecs that is row 2, stored as codec 3.
            choose(OPTION_CODEC_LIST, std::int32_t(codecs) - 1);
            EXPECT_EQ(current().encoderCodec, codecs);
            const auto bitrates = ui::sendMessage(control(OPTION_BITRATE_LIST), ui::CB_GETCOUNT, 0, 0);
            // The bitrate setting holds the rate itself, not a row number, so the expected value
            // is the codec's first rate.
            const std::int32_t wanted = mp3EncoderBitrate(row + 1, std::int32_t(codecs), 0);
            if (mp3EncoderBitrateCount(row + 1, std::int32_t(codecs)) > 0) {
                ASSERT_GT(bitrates, 0);
                choose(OPTION_BITRATE_LIST, 0);
                EXPECT_EQ(current().encoderBitrate, wanted);
            }
        }
        // The lists set their fields; the encoder is chosen at Save.
        EXPECT_EQ(mp3EncoderSystem()->selectedSystem, selectedSystem);
        EXPECT_EQ(mp3EncoderSystem()->selectedCodec, selectedCodec);
        EXPECT_EQ(mp3EncoderSystem()->selectedBitrate, selectedBitrate);

        const auto devices = ui::sendMessage(control(OPTION_DEVICE_LIST), ui::CB_GETCOUNT, 0, 0);
        // A machine without sound devices may have an empty list, and then there is no row to
        // choose.
        if (devices > 0) {
            choose(OPTION_DEVICE_LIST, std::int32_t(devices) - 1);
            // Unlike the encoder numbers, the device index is the row itself and counts from 0.
            EXPECT_EQ(current().deviceIndex, devices - 1);
        }
        EXPECT_TRUE(trace.only({"applySettings"}).empty()) << "nothing was applied yet";

        // Cancel puts everything back (the skin name too) and gives the main window its input.
        const Settings before = Options::instance()->saved();
        // Written straight into the live settings, as no control was used for it, to show that
        // Cancel restores the whole record and not just the fields its controls have changed.
        std::strcpy(current().skinFileName, "Other.png");
        click(dialog(), OPTION_CANCEL);
        EXPECT_EQ(trace.only({"applySettings"}).size(), 1u) << "Cancel applies the settings of the opening";
        EXPECT_FALSE(ui::isWindow(dialog()));
        EXPECT_TRUE(ui::isWindowEnabled(main));
        EXPECT_EQ(current().mixBufferMs, 120);
        // The player now has 120 although its length was left alone while the dialog was open:
        // Cancel applies the settings of the opening, and those held the 120 written directly
        // before it.
        EXPECT_EQ(playerBufferMs(), 120);
        EXPECT_EQ(trackInterface()->playFollow, follow);
        EXPECT_EQ(trackInterface()->fasterNavigation, faster);
        EXPECT_EQ(saveSmallerFiles() != 0, smaller != 0);
        EXPECT_EQ(current().encoderSystem, before.encoderSystem);
        EXPECT_EQ(current().encoderCodec, before.encoderCodec);
        EXPECT_EQ(current().encoderBitrate, before.encoderBitrate);
        EXPECT_EQ(current().deviceIndex, before.deviceIndex);
        EXPECT_STREQ(current().skinFileName, before.skinFileName);
        EXPECT_FALSE(std::filesystem::exists(file())) << "only Save writes";
    });
}

// Two runs of the program share the test's folder, so the second reads the file the first one
// wrote.
TEST_F(OptionsDialogTest, SaveWritesAFileThatReadsBackAndSurvivesARestart)
{
    run([this] {
        openConfig();
        slide(5);
        // Read before the toggle, as the file is expected to hold its opposite.
        const std::uint8_t follow = current().playFollowOn;
        toggle(OPTION_PLAY_FOLLOW);
        click(dialog(), OPTION_SAVE);
        EXPECT_FALSE(ui::isWindow(dialog()));
        EXPECT_TRUE(ui::isWindowEnabled(ui::mainWindow()));
        ASSERT_TRUE(std::filesystem::exists(file()));
        Settings read;
        // Read into a fresh record, so the values compared come from the file and not from the
        // running program.
        ASSERT_EQ(readSettingsFile(file().string(), read, nullptr), SettingsFileResult::ok);
        EXPECT_EQ(read.mixBufferMs, 250);
        EXPECT_EQ(read.playFollowOn, follow ? 0 : 1);
        EXPECT_EQ(read.encoderSystem, current().encoderSystem);
    });
    // The next start takes the saved length; the player's buffer follows.
    run([] {
        EXPECT_EQ(current().mixBufferMs, 250);
        EXPECT_EQ(playerBufferMs(), 250);
        openConfig();
        EXPECT_EQ(ui::sendMessage(control(OPTION_MIX_BUFFER), ui::TBM_GETPOS, 0, 0), 5);
        // Closing the window is a Cancel.
        slide(2);
        (void)ui::sendMessage(dialog(), ui::WM_CLOSE, 0, 0);
        EXPECT_FALSE(ui::isWindow(dialog()));
        EXPECT_TRUE(ui::isWindowEnabled(ui::mainWindow()));
        // The move to position 2, which is 100 ms, was dropped with the window.
        EXPECT_EQ(playerBufferMs(), 250);
    });
}

// Closes the main window with two dialogs stacked over it. The program has to end with exit code
// 0, which run() checks, release the options and write no settings file.
TEST_F(OptionsDialogTest, TheProgramEndsWithTheDialogStillOpen)
{
    run([] {
        openConfig();
        click(dialog(), OPTION_PLUGINS);
    });
    EXPECT_EQ(Options::instance(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(OptionsDialogTest, ThePluginListMovesEntriesAndThePickerFollows)
{
    run([this] {
        // The steps below name the first three effects, so fewer would leave them without rows to
        // pick.
        ASSERT_GE(effectCount(), 3);
        openConfig();
        click(dialog(), OPTION_PLUGINS);
        const WindowHandle plugins = ui::windowFromParam(Options::instance()->pluginDialog);
        ASSERT_TRUE(ui::isWindow(plugins));
        EXPECT_FALSE(ui::isWindowEnabled(dialog())) << "the options wait for the plug-in list";
        const WindowHandle hidden = ui::dialogItem(plugins, DIALOG_ID_HIDDEN_LIST);
        const WindowHandle visible = ui::dialogItem(plugins, DIALOG_ID_VISIBLE_LIST);
        const std::vector<std::string> start = rows(visible);
        ASSERT_EQ(start, pickerNames());
        EXPECT_TRUE(rows(hidden).empty());

        // The same moves on a list of our own give the expected rows.
        PluginNameList model;
        // Starts from the rows on show, all visible, to match the dialog's own beginning.
        for (const std::string& name : start)
            (void)model.append(name.c_str(), 0);
        // Visible entries keep the list's order, while the hidden ones are sorted, as the dialog's
        // hidden list shows them by name.
        const auto modelRows = [&model](bool hiddenOnes) {
            std::vector<std::string> out;
            for (int i = 0; i < model.used(); ++i)
                if (((model.entries[std::size_t(i)].flags & PLUGIN_LIST_HIDDEN) != 0) == hiddenOnes)
                    out.emplace_back(model.entries[std::size_t(i)].name);
            if (hiddenOnes)
                std::sort(out.begin(), out.end());
            return out;
        };
        // With effects A B C D, hiding B and C and moving D up gives A B- D C-, where a dash marks
        // a hidden one. A down gives B- A D C-, showing C gives C B- A D, and A up gives C A B- D.
        // Several moves just pass a hidden neighbour, so the visible rows do not change.
        const struct {
            bool fromHidden;
            std::string name;
            std::int32_t button;
        } steps[] = {
            {false, start[1], DIALOG_ID_HIDE}, {false, start[2], DIALOG_ID_HIDE}, {false, start.back(), DIALOG_ID_UP},
            {false, start[0], DIALOG_ID_DOWN}, {true, start[2], DIALOG_ID_SHOW},  {false, start[0], DIALOG_ID_UP},
        };
        // Each step is made in the dialog and in the model, and both lists are compared at once,
        // so a failure names the step that caused it.
        for (const auto& step : steps) {
            pick(step.fromHidden ? hidden : visible, step.name);
            click(plugins, step.button);
            if (step.button == DIALOG_ID_HIDE)
                ASSERT_TRUE(pluginListHide(model, step.name.c_str()));
            else if (step.button == DIALOG_ID_SHOW)
                ASSERT_TRUE(pluginListShow(model, step.name.c_str()));
            else
                (void)pluginListMove(model, step.name.c_str(), step.button == DIALOG_ID_UP ? -1 : 1);
            EXPECT_EQ(rows(visible), modelRows(false)) << step.name << " " << step.button;
            EXPECT_EQ(rows(hidden), modelRows(true)) << step.name << " " << step.button;
        }
        EXPECT_EQ(rows(visible).front(), start[2]) << "shown effects come first";
        const std::vector<std::string> chosen = rows(visible);
        const std::vector<std::string> before = pickerNames();
        // OK hands the order to the options dialog, which is enabled again; the picker still has
        // the old order until that dialog is saved.
        click(plugins, ui::IDOK);
        EXPECT_FALSE(ui::isWindow(plugins));
        EXPECT_TRUE(ui::isWindowEnabled(dialog()));
        EXPECT_EQ(pickerNames(), before) << "the picker follows at Save";
        // Two effects were hidden and one was shown again, which leaves start[1].
        EXPECT_EQ(current().hiddenCount, 1);

        // A second visit that is cancelled changes nothing.
        click(dialog(), OPTION_PLUGINS);
        const WindowHandle again = ui::windowFromParam(Options::instance()->pluginDialog);
        pick(ui::dialogItem(again, DIALOG_ID_VISIBLE_LIST), chosen[0]);
        click(again, DIALOG_ID_HIDE);
        click(again, ui::IDCANCEL);
        EXPECT_EQ(current().hiddenCount, 1);

        // Save keeps the order; Cancel of the whole dialog would have restored it.
        click(dialog(), OPTION_SAVE);
        EXPECT_EQ(pickerNames(), chosen);
        // The copy gives the record its other values, and the count is then set to zero, so the
        // number checked at the end has to come from the file.
        Settings read = current();
        read.visibleCount = 0;
        ASSERT_TRUE(Options::buildPluginLists());
        ASSERT_EQ(readSettingsFile(file().string(), read, &Options::installedList()), SettingsFileResult::ok);
        EXPECT_EQ(read.visibleCount, std::int32_t(chosen.size()));
    });
}

// Besides writing the two pictures, this checks through writePicture that the listed controls lie
// inside their dialogs.
TEST_F(OptionsDialogTest, PicturesOfTheOpenDialogs)
{
    run([] {
        openConfig();
        // The option controls are numbered from 0 without gaps, so counting up to
        // OPTION_CONTROL_COUNT reaches each of them.
        std::vector<std::int32_t> ids(OPTION_CONTROL_COUNT);
        for (std::int32_t id = 0; id < OPTION_CONTROL_COUNT; ++id)
            ids[std::size_t(id)] = id;
        writePicture(dialog(), ids, "options-dialog.png");
        click(dialog(), OPTION_PLUGINS);
        const WindowHandle plugins = ui::windowFromParam(Options::instance()->pluginDialog);
        // One effect is hidden first, so that both lists have something to show in the picture.
        pick(ui::dialogItem(plugins, DIALOG_ID_VISIBLE_LIST), rows(ui::dialogItem(plugins, DIALOG_ID_VISIBLE_LIST))[1]);
        click(plugins, DIALOG_ID_HIDE);
        const std::int32_t pluginIds[] = {1004, 1005, 1002, 1003, 1006, 1007, 1015, 1016, ui::IDOK, ui::IDCANCEL};
        writePicture(plugins, pluginIds, "plugin-list-dialog.png");
        // The inner dialog closes first, because the options dialog is disabled while it is open.
        click(plugins, ui::IDCANCEL);
        click(dialog(), OPTION_CANCEL);
    });
}

// The dialog driven as a person would, through the layer's input: clicks on
// the controls, keys in the trackbar and the lists.
class OptionsDialogInputTest : public ShellFixture {
protected:
    // The program is initialised here without entering its message loop, so the test stays in
    // control and has to serve messages itself through settle().
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        settle();
    }
    void TearDown() override
    {
        // Empty when a test ended the program and did not start it again. The program exits and is
        // destroyed before the fixture's own clean-up.
        if (app) {
            app->exit();
            app.reset();
        }
        ShellFixture::TearDown();
    }
    // Gives queued input time to take effect. The condition is always false, so no wait ends early
    // on it, and several rounds let messages that were caused by other messages be handled too.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            (void)ui::waitServingMessages([] { return false; }, 20);
            (void)pump();
        }
    }
    // A left click at the centre of a window, in the main window's client coordinates.
    void clickOn(WindowHandle window)
    {
        ui::Rect r;
        ASSERT_TRUE(ui::windowRect(window, &r));
        // Window rectangles are in screen coordinates and the input functions take those of the
        // main window, hence the conversion. A window from x = 100 with width 40 is pressed at 120
        // on the screen.
        const ui::Point at = ui::screenToClient(app->mainWindow.handle, {r.left + r.width() / 2, r.top + r.height() / 2});
        ASSERT_TRUE(ui::pushMouseButton(at, 1, true));
        ASSERT_TRUE(ui::pushMouseButton(at, 1, false));
        settle();
    }
    static void tap(std::uint32_t vk)
    {
        (void)ui::pushKey(vk, true, false);
        (void)ui::pushKey(vk, false, false);
        // Both the press and the release are handled before the caller looks at the result.
        settle();
    }
    void openConfig()
    {
        // The Config control is found in the skin's table. Its place is already in the main
        // window's coordinates, so unlike clickOn there is nothing to convert.
        const SkinControlDesc* config = findSkinControlDesc(CONTROL_CONFIG);
        ASSERT_NE(config, nullptr);
        const ui::Point at{config->x + config->width / 2, config->y + config->height / 2};
        ASSERT_TRUE(ui::pushMouseButton(at, 1, true));
        ASSERT_TRUE(ui::pushMouseButton(at, 1, false));
        settle();
        ASSERT_TRUE(ui::isWindow(dialog())) << "Config opened the options dialog";
    }
    // Counts the times settings were applied since the last trace.clear(), so a test clears the
    // trace after opening the dialog.
    std::size_t applied() { return trace.only({"applySettings"}).size(); }
    std::filesystem::path file() const { return folder / "System" / "Vesko.cfg"; }

    // Held by pointer so that a test can end the program and start a new one within the same
    // folder.
    std::unique_ptr<Application> app;
};

TEST_F(OptionsDialogInputTest, ClicksAndKeysChangeNothingUntilSaveAppliesThemOnce)
{
    const std::int32_t length = playerBufferMs();
    // If the player already had 300 ms, the check after Save would prove nothing.
    ASSERT_NE(length, 300);
    const std::uint8_t follow = trackInterface()->playFollow;
    // Reduced to 0 or 1, so that it can be compared and flipped below.
    const std::uint8_t smaller = saveSmallerFiles() ? 1 : 0;
    const std::int32_t system = mp3EncoderSystem()->selectedSystem;
    openConfig();
    trace.clear();

    // A click gives the trackbar the focus (and moves it a page); End takes it to 300 ms.
    clickOn(control(OPTION_MIX_BUFFER));
    tap(ui::VK_END);
    EXPECT_EQ(ui::sendMessage(control(OPTION_MIX_BUFFER), ui::TBM_GETPOS, 0, 0), 6);
    clickOn(control(OPTION_PLAY_FOLLOW));
    clickOn(control(OPTION_SAVE_SMALLER_FILES));
    // The box itself has changed, which shows that the click arrived; the unchanged values below
    // are then due to waiting for Save and not to a missed click.
    EXPECT_NE(ui::sendMessage(control(OPTION_PLAY_FOLLOW), ui::BM_GETCHECK, 0, 0) != 0, follow != 0);
    // Another encoder system, chosen with the keys in its list.
    clickOn(control(OPTION_SYSTEM_LIST));
    tap(ui::VK_ESCAPE);  // the click dropped the list down
    // The direction is chosen so that the selection can move: from system 2 it goes up to 1, from
    // system 1 down to 2.
    tap(system == 2 ? ui::VK_UP : ui::VK_DOWN);
    // The list writes its choice to the settings at once, so the expected number is taken from
    // there and later looked for in the file.
    const std::int32_t chosenSystem = current().encoderSystem;

    EXPECT_EQ(applied(), 0u) << "nothing is applied while the dialog is open";
    EXPECT_EQ(playerBufferMs(), length);
    EXPECT_EQ(trackInterface()->playFollow, follow);
    EXPECT_EQ(saveSmallerFiles() ? 1 : 0, smaller);
    EXPECT_EQ(mp3EncoderSystem()->selectedSystem, system);

    clickOn(control(OPTION_SAVE));
    EXPECT_FALSE(ui::isWindow(dialog()));
    EXPECT_EQ(applied(), 1u) << "Save applies once";
    EXPECT_EQ(playerBufferMs(), 300);
    EXPECT_EQ(trackInterface()->playFollow, follow ? 0 : 1);
    EXPECT_EQ(saveSmallerFiles() ? 1 : 0, smaller ? 0 : 1);
    Settings read;
    ASSERT_EQ(readSettingsFile(file().string(), read, nullptr), SettingsFileResult::ok);
    EXPECT_EQ(read.mixBufferMs, 300);
    EXPECT_EQ(read.encoderSystem, chosenSystem);
}

TEST_F(OptionsDialogInputTest, CancelAppliesTheSettingsOfTheOpeningOnce)
{
    // Here the settings are not touched before opening, so Cancel has to bring back the very
    // length the player had.
    const std::int32_t length = playerBufferMs();
    const std::uint8_t faster = trackInterface()->fasterNavigation;
    openConfig();
    trace.clear();
    clickOn(control(OPTION_MIX_BUFFER));
    // Home asks for the first position, 50 ms, which Cancel must then discard.
    tap(ui::VK_HOME);
    clickOn(control(OPTION_FASTER_NAVIGATION));
    EXPECT_EQ(applied(), 0u);
    clickOn(control(OPTION_CANCEL));
    EXPECT_FALSE(ui::isWindow(dialog()));
    EXPECT_EQ(applied(), 1u);
    EXPECT_EQ(playerBufferMs(), length);
    EXPECT_EQ(trackInterface()->fasterNavigation, faster);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// A device unplugged when the program started: the dialog shows the first
// device, and a Save that does not touch the device list keeps the index.
TEST_F(OptionsDialogInputTest, ADeviceMissingNowSurvivesASave)
{
    // The running program ends before the file is written, and a new one starts after it, so the
    // settings are read at a start, as for a user.
    app->exit();
    app.reset();
    Settings stored;
    stored.deviceIndex = 7;
    // The encoder numbers are stored as well, to see that Save passes on what the user did not
    // choose anew.
    stored.encoderSystem = 9;
    stored.encoderCodec = 4;
    // The folder may not exist yet, and the file could not be created without it.
    std::filesystem::create_directories(file().parent_path());
    ASSERT_EQ(writeSettingsFile(file().string(), stored, nullptr), SettingsFileResult::ok);
    app = std::make_unique<Application>();
    ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    settle();
    openConfig();
    // Fewer than eight rows means that index 7 has no row, the case this test is about.
    ASSERT_LT(ui::sendMessage(control(OPTION_DEVICE_LIST), ui::CB_GETCOUNT, 0, 0), 8);
    EXPECT_EQ(ui::sendMessage(control(OPTION_DEVICE_LIST), ui::CB_GETCURSEL, 0, 0), 0) << "the first device shown";
    // Another control is used, so Save has a change to store while the device list stays
    // untouched.
    clickOn(control(OPTION_MIX_BUFFER));
    clickOn(control(OPTION_SAVE));
    Settings read;
    ASSERT_EQ(readSettingsFile(file().string(), read, nullptr), SettingsFileResult::ok);
    // The list showed row 0, so a Save that read the device from it would have written 0 here.
    EXPECT_EQ(read.deviceIndex, 7);
    EXPECT_EQ(read.encoderSystem, 9);
    EXPECT_EQ(read.encoderCodec, 4);
}

// The thumb's left edge on the trackbar's own picture: the light top row of its bevel.
std::int32_t thumbLeftOnScreen(WindowHandle trackbar)
{
    const ui::Surface* surface = ui::windowSurface(trackbar);
    if (surface == nullptr)
        return -1;
    // The row nine pixels above the middle of the bar, where the top of the thumb is drawn.
    const std::int32_t y = surface->height() / 2 - 9;
    // Two white pixels three apart are asked for, so a single bright one does not count as the
    // thumb. The limit keeps the second within the surface, and -1 means that no thumb was found.
    for (std::int32_t x = 0; x + 3 < surface->width(); ++x)
        if (surface->pixel(x, y) == ui::rgb(255, 255, 255) && surface->pixel(x + 3, y) == ui::rgb(255, 255, 255))
            return x;
    return -1;
}

TEST_F(OptionsDialogInputTest, TheTrackbarHasTicksAndATipInMillisecondsAndTheFontIsFoundByFace)
{
    openConfig();
    const WindowHandle trackbar = control(OPTION_MIX_BUFFER);
    (void)ui::updateWindow(trackbar);
    const ui::Surface* surface = ui::windowSurface(trackbar);
    ASSERT_NE(surface, nullptr);
    // A tick above the channel for each of the six positions.
    const std::int32_t tickRow = surface->height() / 2 - 12;
    // Counts dark pixels along one row. A tick is one pixel wide there, so the pixel count is the
    // tick count.
    std::int32_t ticks = 0;
    for (std::int32_t x = 0; x < surface->width(); ++x)
        ticks += surface->pixel(x, tickRow) == ui::rgb(64, 64, 64) ? 1 : 0;
    EXPECT_EQ(ticks, MIX_BUFFER_POSITIONS);

    // Dragging the thumb shows a tip that names the length.
    const std::int32_t left = thumbLeftOnScreen(trackbar);
    // A result of -1 would put the press below at the wrong place.
    ASSERT_GE(left, 0);
    ui::Rect r;
    ASSERT_TRUE(ui::windowRect(trackbar, &r));
    // Five pixels in from the left edge, so the press takes hold of the thumb and not of the
    // channel beside it, which would move it a page.
    const ui::Point press = ui::screenToClient(app->mainWindow.handle, {r.left + left + 5, r.top + r.height() / 2});
    ASSERT_TRUE(ui::pushMouseButton(press, 1, true));
    settle();
    // Reads the tip through the window layer's own record of the trackbar. A missing record or a
    // closed tip gives "none", so the text can be compared in either state.
    const auto tipText = [&] {
        const ui::detail::WindowRecord* w = ui::detail::find(trackbar);
        return w != nullptr && ui::isWindow(w->control->tip) ? ui::windowText(w->control->tip) : std::string("none");
    };
    EXPECT_EQ(tipText(), std::to_string(mixBufferMsOfPosition(
                                 std::int32_t(ui::sendMessage(trackbar, ui::TBM_GETPOS, 0, 0)))) + " ms");
    // A whole bar width to the right is past the end from wherever the thumb began; the position
    // stops at 6 and does not run on. The move to the left below does the same for position 1.
    ASSERT_TRUE(ui::pushMouseMove({press.x + r.width(), press.y}));
    settle();
    EXPECT_EQ(ui::sendMessage(trackbar, ui::TBM_GETPOS, 0, 0), 6);
    EXPECT_EQ(tipText(), "300 ms");
    ASSERT_TRUE(ui::pushMouseMove({press.x - r.width(), press.y}));
    settle();
    EXPECT_EQ(tipText(), "50 ms");
    ASSERT_TRUE(ui::pushMouseButton({press.x - r.width(), press.y}, 1, false));
    settle();
    EXPECT_EQ(tipText(), "none") << "the tip goes with the release";

    // The dialog's font: "Microsoft Sans Serif" at 9 (Liberation Sans here).
    EXPECT_STREQ(Options::instance()->fontFound().faceName, "Microsoft Sans Serif");
    EXPECT_EQ(Options::instance()->fontFound().size, 9);
    // A button, a label and a list, which should share the one font object held by the options and
    // not have equal copies.
    for (const std::int32_t id : {OPTION_SAVE, 5, OPTION_BITRATE_LIST}) {
        const ui::Font* font = ui::detail::dialogFont(control(id));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font, Options::instance()->font().get()) << id;
        EXPECT_EQ(font->pixelSize(), 9) << id;
    }
}

TEST_F(OptionsDialogInputTest, TheBitrateListHasRowsOfFifteenPixelsAndAScrollBar)
{
    openConfig();
    const WindowHandle bitrates = control(OPTION_BITRATE_LIST);
    const auto rowCount = std::int32_t(ui::sendMessage(bitrates, ui::CB_GETCOUNT, 0, 0));
    ASSERT_GT(rowCount, 0);
    clickOn(bitrates);
    // The opened list is a window of its own, which the combo box keeps in its record; it has to
    // be looked up after the click.
    const ui::detail::WindowRecord* combo = ui::detail::find(bitrates);
    ASSERT_NE(combo, nullptr);
    const WindowHandle list = combo->control->dropped;
    ASSERT_TRUE(ui::isWindow(list)) << "the click opened the list";
    ui::Rect listRect;
    ASSERT_TRUE(ui::windowRect(list, &listRect));
    // At most eight rows are shown, plus two pixels for the border: 3 rows give 47 pixels and 20
    // rows give 122.
    EXPECT_EQ(listRect.height(), std::min(rowCount, 8) * 15 + 2);
    (void)ui::updateWindow(list);
    const ui::Surface* surface = ui::windowSurface(list);
    ASSERT_NE(surface, nullptr);
    // The bar's face along the right edge, below its up arrow.
    EXPECT_EQ(surface->pixel(surface->width() - 8, 20), ui::rgb(240, 240, 240)) << "the scroll bar's track";
    if (rowCount > 8) {
        // The last row is reached through the bar: a press at its foot pages down.
        ui::Rect r;
        ASSERT_TRUE(ui::windowRect(list, &r));
        // One press for each row is more than paging down needs, and the presses left over at the
        // end change nothing. They are queued and then handled together by the settle below.
        for (int i = 0; i < rowCount; ++i) {
            // Eight pixels in from the right edge is on the bar, and 22 up from the bottom is just
            // above its down arrow.
            const ui::Point at = ui::screenToClient(app->mainWindow.handle, {r.right - 8, r.bottom - 22});
            ASSERT_TRUE(ui::pushMouseButton(at, 1, true));
            ASSERT_TRUE(ui::pushMouseButton(at, 1, false));
        }
        settle();
        ASSERT_TRUE(ui::isWindow(list)) << "presses on the bar keep the list open";
        // With rows 15 pixels high, eight pixels up from the bottom is the middle of the lowest
        // visible row, and 20 in from the left is clear of the bar.
        const ui::Point last = ui::screenToClient(app->mainWindow.handle, {r.left + 20, r.bottom - 8});
        ASSERT_TRUE(ui::pushMouseMove(last));
        ASSERT_TRUE(ui::pushMouseButton(last, 1, true));
        ASSERT_TRUE(ui::pushMouseButton(last, 1, false));
        settle();
        // The lowest visible row is the last of the list just when the presses really scrolled to
        // the end.
        EXPECT_EQ(ui::sendMessage(bitrates, ui::CB_GETCURSEL, 0, 0), rowCount - 1);
    }
    // With eight rows or fewer nothing was chosen and the list is still open, so it is closed
    // before the test ends.
    tap(ui::VK_ESCAPE);
}

}  // namespace
