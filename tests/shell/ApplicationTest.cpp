// The program started in-process: the start-up order, each failure of the
// main window's creation with its text, the close question, the shut-down
// order and the exit codes.
#include "ShellTestSupport.h"

#include "engine/plugins/PluginSystem.h"
#include "resources/StringTable.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/commands/MouseTracker.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/commands/UserCommand.h"

#include <bit>
#include <span>

namespace {

// Step names as the trace records them, in the order expected. The list serves both as the
// expectation and, through allSteps, as the filter, so a step that runs twice stands here once and
// the test adds its repeat.
const std::vector<std::string> STARTUP_STEPS = {
    "parseCommandLine", "singletons", "DirtyRegions::create", "SplashScreen::show", "SamplePool::init",
    "Options::init", "Options::load", "resources", "createMainWindow", "MainWindow::onCreate", "SkinUi::init",
    "createPlayers", "initTrays", "setupPluginSystem", "initTrackInterface", "SkinUi::setDialogFonts",
    "startUiRefreshTimer", "Options::broadcast", "applySettings", "SkinUi::loadSkin", "init done",
};

const std::vector<std::string> SHUTDOWN_STEPS = {
    "Application::exit", "stopUiRefreshTimer", "Options::free", "shutdownTrackInterface", "shutdownPluginSystem",
    "deletePlayers", "SamplePool::shutdown", "shutdownTrays", "SkinUi::shutdown", "DirtyRegions::delete",
};

// The names handed to trace.only, which drops the other steps from the comparison. A listed step
// that runs too often, or at the wrong moment, still breaks the equality.
std::vector<std::string> allSteps()
{
    std::vector<std::string> steps = STARTUP_STEPS;
    steps.insert(steps.end(), SHUTDOWN_STEPS.begin(), SHUTDOWN_STEPS.end());
    steps.push_back("close question");
    steps.push_back("close answered Cancel");
    steps.push_back("close answered OK");
    return steps;
}

// Runs the program to its end and returns its exit code, so whatever a test wants done while it
// runs must be arranged beforehand, through trace.onStep and the responder. The first argument is
// the program name.
int start(Application& app, std::vector<const char*> arguments = {"marvane"})
{
    return runApplication(app, std::span<const char* const>(arguments.data(), arguments.size()));
}

// Builds the "caption: text" form in which the responder lists the boxes it was shown.
std::string box(std::uint32_t caption, std::uint32_t text)
{
    return std::string(loadString(caption)) + ": " + std::string(loadString(text));
}

using ApplicationTest = ShellFixture;

TEST_F(ApplicationTest, StartsInOrderAsksBeforeClosingAndShutsDownInOrder)
{
    // Once running: a close answered Cancel, a command that still runs, then a close answered OK.
    trace.onStep = [](const std::string& step) {
        // The main window exists by this step. The messages are posted, not sent, so they wait in
        // the queue and are handled in this order once the program gets to its messages.
        if (step != "init done")
            return;
        const ui::WindowHandle main = ui::mainWindow();
        (void)ui::postMessage(main, ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
        (void)ui::postMessage(main, CMD_REDRAW_ALL, 0, 0);
        (void)ui::postMessage(main, ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
    };
    // Answers are used in the order pushed: Cancel for the first close, OK for the second.
    responder.push(ui::IDCANCEL);
    responder.push(ui::IDOK);
    Application app;
    EXPECT_EQ(start(app), 0);
    trace.onStep = nullptr;

    // Position 17 is Options::broadcast, so the repeated load lands right after
    // startUiRefreshTimer. Adding or removing an earlier start-up step shifts this index.
    std::vector<std::string> expected = STARTUP_STEPS;
    // Options::load runs at Options::init and again after the plug-ins are loaded.
    expected.insert(expected.begin() + 17, "Options::load");
    for (const char* step : {"close question", "close answered Cancel", "close question", "close answered OK"})
        expected.push_back(step);
    expected.insert(expected.end(), SHUTDOWN_STEPS.begin(), SHUTDOWN_STEPS.end());
    EXPECT_EQ(trace.only(allSteps()), expected);

    const std::vector<std::string> boxes = responder.shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], box(STR_QUIT_CAPTION, STR_QUIT_QUESTION));
    // The literal pins the wording itself; the check before it would pass with any text, as both
    // sides come from the string table.
    EXPECT_EQ(boxes[0], "Close Marvane: Are you sure you want to quit?");
    EXPECT_EQ(boxes[1], boxes[0]);

    // After Cancel the program went on: the redraw ran between the two questions.
    const std::vector<std::string> order = trace.only({"close answered Cancel", "DirtyRegions::flush", "close answered OK"});
    const auto cancel = std::find(order.begin(), order.end(), "close answered Cancel");
    ASSERT_NE(cancel, order.end());
    // Guards the dereference below: without a later step, cancel + 1 would be the end of the list.
    ASSERT_NE(cancel + 1, order.end());
    EXPECT_EQ(*(cancel + 1), "DirtyRegions::flush");
    // The Application object is still in scope here, so it is the run itself, not the destructor,
    // that must have removed them.
    EXPECT_EQ(skinUi(), nullptr) << "the singletons are gone";
    EXPECT_EQ(dirtyRegions(), nullptr);
}

// The six long-lived records lie in one block, in the order they were asked
// for, each piece a power of two long; the plug-in system among them.
TEST_F(ApplicationTest, TheSixSingletonsLieInOneBlockInTheirOrder)
{
    // Addresses are kept as integers because the objects are gone by the time they are compared.
    std::vector<std::uintptr_t> pieces;
    trace.onStep = [&pieces](const std::string& step) {
        if (step != "init done")
            return;
        const auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
        // Listed in the order the records are asked for; the sizes below must keep the same order,
        // as both are matched by index.
        pieces = {at(mouseTracker()), at(skinUi()),       at(trackInterface()), at(&pluginSystem()),
                  at(SamplePool::instance()), at(fileBrowserList())};
        (void)ui::postMessage(ui::mainWindow(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
    };
    responder.push(ui::IDOK);
    Application app;
    EXPECT_EQ(start(app), 0);
    trace.onStep = nullptr;
    const std::size_t sizes[] = {sizeof(MouseTracker), sizeof(SkinUi),     sizeof(TrackInterface),
                                 sizeof(PluginSystem), sizeof(SamplePool), sizeof(FileBrowserList)};
    ASSERT_EQ(pieces.size(), 6u);
    // Each piece must start where the previous one, rounded up to a power of two, ends: a record
    // of 72 bytes would push the next one 128 bytes on. Six pieces give five distances, so the
    // last record's size is not used.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_EQ(pieces[i + 1], pieces[i] + std::bit_ceil(sizes[i])) << "piece " << i + 1;
    // The old address is only compared, never read through, since that object no longer exists.
    EXPECT_NE(&pluginSystem(), reinterpret_cast<PluginSystem*>(pieces[3])) << "taken back at exit";
}

TEST_F(ApplicationTest, EachFailedStepOfTheWindowShowsItsTextRunsNoLaterStepAndExitsNonZero)
{
    // The texts run from the innermost failure outwards, as each level that gives up adds its own
    // box. Options::init fails before the window is created, so it has a single text and skips
    // createMainWindow itself.
    const struct {
        const char* step;
        std::vector<std::uint32_t> texts;
        const char* firstSkipped;
    } cases[] = {
        {"SkinUi::init", {STR_INIT_USER_INTERFACE_FAILED, STR_INIT_MAIN_WINDOW_FAILED}, "createPlayers"},
        {"createPlayers", {STR_AUDIO_DEVICE_FAILED, STR_INIT_PLAYER_ENGINE_FAILED, STR_INIT_MAIN_WINDOW_FAILED},
         "initTrays"},
        {"setupPluginSystem", {STR_INIT_PLUGIN_SYSTEM_FAILED, STR_INIT_MAIN_WINDOW_FAILED}, "initTrackInterface"},
        {"initTrackInterface", {STR_INIT_TRACK_INTERFACE_FAILED, STR_INIT_MAIN_WINDOW_FAILED},
         "SkinUi::setDialogFonts"},
        {"Options::init", {STR_INIT_SETTINGS_FAILED}, "createMainWindow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        trace.clear();
        ScriptedResponder answers;
        // A fresh responder per case keeps boxes of earlier cases out of the comparison.
        ui::setMessageBoxResponder(&answers);
        TraceRecorder failing;
        failing.fail(c.step);
        installShellTrace(&failing);
        {
            // The inner scope destroys the program while the failing recorder is still installed,
            // so steps taken during destruction are recorded there as well.
            Application app;
            EXPECT_EQ(start(app), 1);
        }
        installShellTrace(&trace);
        std::vector<std::string> expected;
        for (std::uint32_t text : c.texts)
            expected.push_back(box(STR_ALERT_CAPTION, text));
        EXPECT_EQ(answers.shown(), expected);
        // Shows that the run really reached the step meant to fail, and did not stop earlier for
        // another reason.
        EXPECT_TRUE(failing.has(c.step));
        EXPECT_FALSE(failing.has(c.firstSkipped));
        EXPECT_FALSE(failing.has("applySettings"));
        EXPECT_FALSE(failing.has("close question"));
        EXPECT_TRUE(failing.has("DirtyRegions::delete")) << "what was set up is taken down";
        // Must come before answers goes out of scope, or a dangling responder would stay
        // installed. The checks above are EXPECTs, so a failed one does not skip this line.
        ui::setMessageBoxResponder(&responder);
    }
}

TEST_F(ApplicationTest, TheStartupFileIsOpenedOnceAfterTheSettings)
{
    // A folder with blanks in its name: opening it points the file browser there.
    const std::filesystem::path songs = folder / "My Songs";
    std::filesystem::create_directories(songs);
    const std::string path = songs.string();
    std::string browsed;
    trace.onStep = [&browsed](const std::string& step) {
        if (step != "init done")
            return;
        // Read while the program runs, because the list is gone after exit. A missing list gives
        // an empty string, which then fails the comparison with path.
        browsed = fileBrowserList() != nullptr ? fileBrowserList()->folder : std::string();
        // Start-up has already taken the file by now, so a second call must come back empty.
        EXPECT_EQ(takeStartupFile(), "") << "taken once";
        (void)ui::postMessage(ui::mainWindow(), MSG_CLOSE_NOW, 0, 0);
    };
    Application app;
    EXPECT_EQ(start(app, {"marvane", path.c_str()}), 0);
    trace.onStep = nullptr;
    EXPECT_EQ(browsed, path);
    // The filter keeps repeats, so opening the path a second time would lengthen the list and
    // fail.
    EXPECT_EQ(trace.only({"applySettings", "takeStartupFile", "SkinUi::openPath", "init done"}),
              (std::vector<std::string>{"applySettings", "takeStartupFile", "SkinUi::openPath", "init done"}));
    EXPECT_TRUE(responder.shown().empty()) << "closing now asks nothing";
}

TEST_F(ApplicationTest, TwoSoundsOnTheCommandLineOpenTheFirst)
{
    // `marvane a.wav b.wav`: the first argument as the shell split it, not both joined into one name.
    const std::filesystem::path sounds = folder / "sounds";
    std::filesystem::create_directories(sounds);
    const std::string first = (sounds / "a.wav").string();
    const std::string second = (sounds / "b.wav").string();
    // The sounds are real files of 0.05 s, short enough for the analysis to end quickly.
    for (const std::string& path : {first, second})
        ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth 0.05 sine 440 2>/dev/null").c_str()), 0);
    std::vector<std::string> pooled;
    // Two ways lead to the close, so the run ends whether or not a sound was opened: the analysis
    // report when the pool holds one, init done when it is empty.
    trace.onStep = [&pooled](const std::string& step) {
        // Closed once the sound's analysis has reported (or at once when none was opened).
        if (step == "sampleAnalysed") {
            (void)ui::postMessage(ui::mainWindow(), MSG_CLOSE_NOW, 0, 0);
            return;
        }
        if (step != "init done")
            return;
        // The paths are copied now, since the pool and its samples do not outlive the run.
        if (SamplePool* pool = SamplePool::instance())
            for (Sample* s = pool->firstSample(); s != nullptr; s = s->next)
                pooled.push_back(s->path());
        if (pooled.empty())
            (void)ui::postMessage(ui::mainWindow(), MSG_CLOSE_NOW, 0, 0);
    };
    Application app;
    EXPECT_EQ(start(app, {"marvane", first.c_str(), second.c_str()}), 0);
    trace.onStep = nullptr;
    // Comparing the whole list also proves that the second sound was not opened beside the first.
    EXPECT_EQ(pooled, std::vector<std::string>{first});
}

// As every failed start: its text in a box and status 1; the reason also on
// the standard error stream, where no window can show a box.
TEST_F(ApplicationTest, WithoutAnySkinTheProgramEndsRightAfterStartUpAsAFailedStart)
{
    // Takes away the skin image in the fixture's folder before the program looks for it.
    std::filesystem::remove(folder / "Kivo.png");
    Application app;
    testing::internal::CaptureStderr();
    const int status = start(app);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find(std::string("marvane: ").append(loadString(STR_INIT_USER_INTERFACE_FAILED))), std::string::npos)
        << said;
    EXPECT_NE(said.find((folder / "Kivo.png").string()), std::string::npos) << said;
    const std::vector<std::string> boxes = responder.shown();
    // Counted rather than searched for, so that showing the same failure twice is caught.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), box(STR_ALERT_CAPTION, STR_INIT_USER_INTERFACE_FAILED)), 1);
    // Start-up is expected to get as far as both of these steps without a skin; the failure is
    // reported after them.
    EXPECT_TRUE(trace.has("SkinUi::loadSkin no skin"));
    EXPECT_TRUE(trace.has("applySettings no skin"));
    EXPECT_FALSE(trace.has("close question"));
    EXPECT_TRUE(trace.has("DirtyRegions::delete"));
}

}  // namespace
