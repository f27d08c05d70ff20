// The control commands, keys and opened paths of the program started
// in-process on the dummy drivers: the key table with its modifiers, the
// auto-repeat rule and the arrows' focus rule; the extension table of opened
// paths; what still runs while a song file thread works; New's question;
// Open leaving the current song's file name alone; Save As; the tooltips and
// the knob mapping.
#include "ShellTestSupport.h"

#include "core/Event.h"
#include "core/Song.h"
#include "engine/Players.h"
#include "resources/StringTable.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/ControlActions.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/commands/UserCommand.h"
#include "PoolAnalysis.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Modifier state as the tests see it: key() raises these flags for a single dispatch and lowers
// them again, and SetUp clears them. A test that sends CMD_CONTROL instead of CMD_KEY has to set
// and reset them by hand.
bool ctrlHeld = false;
bool shiftHeld = false;
// Stands in for the keyboard once SetUp hands it to setModifierState. 17 is Ctrl and 16 is Shift;
// any other key reads as released, so the keyboard of the machine running the tests has no
// influence through it.
bool testModifiers(std::uint32_t key) { return key == 17 ? ctrlHeld : key == 16 ? shiftHeld : false; }

// Takes the arrow keys in place of an editor plug-in and packs each into one number: the virtual
// key times 100, plus 10 for Ctrl and 1 for Shift. Right (39) with Ctrl becomes 3910, Up (38) with
// both becomes 3811. The repeat flag is not part of the number.
class RecordingMajor final : public MajorPluginActions {
public:
    bool hasMajorPlugin() override { return false; }
    bool majorKey(std::int32_t virtualKey, bool ctrl, bool shift) override
    {
        keys.push_back(virtualKey * 100 + (ctrl ? 10 : 0) + (shift ? 1 : 0));
        return true;
    }
    std::vector<std::int32_t> keys;
};

// Plays the file dialogs without a window. `answer` is both the chosen path and the verdict: when
// it is empty, openFile and fixExtension return false, which is how a test cancels. Both overwrite
// `name` even then.
class ScriptedDialogs final : public FileDialogActions {
public:
    bool openFile(std::uintptr_t, std::string& name, const std::string& title) override
    {
        ++opens;
        lastTitle = title;
        name = answer;
        return !answer.empty();
    }
    // Accepts every time and just counts, so whether a save dialog was confirmed or cancelled is
    // decided in fixExtension.
    bool initSave(std::uintptr_t, std::uintptr_t) override
    {
        ++saves;
        return true;
    }
    bool fixExtension(std::uintptr_t, std::string& name, const std::string&) override
    {
        // Kept before `name` is overwritten, since this is the one record of the name the program
        // proposed.
        offered = name;
        name = answer;
        return !answer.empty();
    }
    std::string answer;
    std::string offered;
    std::string lastTitle;
    int opens = 0;
    int saves = 0;
};

// Notes which songs were to be saved and reports success without writing a file, so tests can use
// paths such as /elsewhere/ that need not exist. The recorded pointers are not owned.
class RecordingSave final : public SongSaveActions {
public:
    bool startSongSave(std::uintptr_t, std::uintptr_t, Song* song) override
    {
        saved.push_back(song);
        return true;
    }
    // A recorded save counts as started, so Save As leaves the name it gave.
    bool keepNameUnlessSaved(Song* song, const std::string&, const std::string&, bool) override
    {
        // The empty test must come first, because back() on an empty vector is undefined.
        return !saved.empty() && saved.back() == song;
    }
    std::vector<Song*> saved;
};

// A song file thread that works until the test lets it end.
class BlockingSongThread final : public Thread {
public:
    explicit BlockingSongThread(Event& go) : go(go) {}
    // Waits here and not in the base class, because run() still uses `go` and belongs to this
    // class: it must have returned before this part of the object is gone. The wait has no time
    // limit, so `go` has to be signalled before the thread object is destroyed.
    ~BlockingSongThread() override { (void)waitForEnd(WAIT_FOREVER); }

protected:
    std::uint32_t run(std::uintptr_t) override
    {
        (void)go.wait(WAIT_FOREVER);
        // Reported from the worker itself, just before run() returns. Until then the song file
        // threads count as busy, which is the state the test needs.
        songFileThreads().finished();
        return 0;
    }

private:
    // Borrowed from the test, so the event must outlive the thread.
    Event& go;
};

class SkinCommandsTest : public ShellFixture {
protected:
    // The base fixture goes first, so that the program folder, the recorder and the message box
    // responder are in place when the application starts. Clearing the trace last keeps the steps
    // of the start out of what the tests count.
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        settle();
        setModifierState(&testModifiers);
        ctrlHeld = shiftHeld = false;
        trace.clear();
    }
    void TearDown() override
    {
        // The action objects are locals of the test body and are already destroyed when TearDown
        // runs. Their pointers are withdrawn before messages are pumped again, or a late command
        // could call into a dead object.
        setModifierState(nullptr);
        setMajorPluginActions(nullptr);
        setFileDialogActions(nullptr);
        setSongSaveActions(nullptr);
        // The analysis threads of opened sounds send to the window: served
        // until they are done, so that the exit does not wait on them.
        for (int i = 0; i < 2000 && analysing(); ++i) {
            (void)pump();
            // With 2000 rounds of 2 ms the wait gives up after roughly four seconds of sleeping,
            // so a stuck analysis cannot hold this loop forever.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The application ends before the base fixture removes the recorder, the responder and the
        // settings folder, which it may use up to its exit.
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    static bool analysing() { return poolAnalysing(); }
    // Pumps five times with short pauses, so that messages arriving shortly after the first pass
    // are handled too. It is a fixed number of passes and does not prove that the queue stays
    // empty.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The control ids the commands ran, in order.
    std::vector<std::int32_t> controls()
    {
        std::vector<std::int32_t> ids;
        // The prefix "control " is eight characters long, so substr(8) leaves the id: "control 11"
        // gives 11. A step with this prefix but no number after it would make std::stoi throw.
        for (const std::string& step : trace.startingWith("control "))
            ids.push_back(std::stoi(step.substr(8)));
        return ids;
    }
    // Sends the key command straight to the dispatcher, without a window message. The modifiers
    // are down just while the dispatch runs; `repeat` sets the flag that marks a key held down.
    void key(std::uint32_t virtualKey, bool ctrl, bool shift, bool repeat = false)
    {
        ctrlHeld = ctrl;
        shiftHeld = shift;
        dispatchCommand(CMD_KEY, virtualKey, repeat ? ui::KEY_DATA_REPEAT : 0);
        ctrlHeld = shiftHeld = false;
    }
    // Needs sox on the path. A failure is noted but does not stop the test, so the path is
    // returned even if no file was made. The name goes into a single-quoted shell argument and
    // must not contain a quote itself.
    std::string makeWav(const std::string& name)
    {
        const std::string path = (folder / name).string();
        const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + path + "' synth 0.3 sine 440 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "sox makes " << name;
        return path;
    }
    // Looked up at each call instead of being kept, because commands such as New or a load can
    // make another song current.
    Song* song() { return trackInterface()->currentSong; }

    std::unique_ptr<Application> app;
};

TEST_F(SkinCommandsTest, KeysRunTheirControlsWithTheirModifiers)
{
    // Save and Save As go to the recording seams, so no dialog comes up.
    RecordingSave saves;
    setSongSaveActions(&saves);
    ScriptedDialogs dialogs;
    setFileDialogActions(&dialogs);
    // An empty `ids` means the key must run no control. Ctrl+S lists 11 and 12 because Save on a
    // song without a file name goes on to Save As. With Shift as well the key goes to 12 directly,
    // and as an auto-repeat it does nothing.
    const struct {
        std::uint32_t key;
        bool ctrl;
        bool shift;
        bool repeat;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {13, false, false, false, {1}},   {13, false, false, true, {}},     {32, false, false, false, {5}},
        {33, false, false, false, {16}},  {33, false, false, true, {}},     {34, false, false, false, {15}},
        {34, false, false, true, {}},     {46, false, false, false, {14}},  {96, false, false, false, {2}},
        {96, false, false, true, {}},     {'C', true, false, false, {22}},  {'C', false, false, false, {}},
        {'N', false, false, false, {}},   {'O', true, false, false, {10}},  {'Q', false, false, false, {}},
        {'S', true, false, false, {11, 12}}, {'S', true, true, false, {12}}, {'S', false, true, false, {}},
        {'S', false, false, false, {}},   {'S', true, true, true, {}},      {'V', true, false, false, {23}},
        {'Y', true, false, false, {53}},  {'Z', true, false, false, {52}},  {'Z', false, false, false, {}},
        {'X', true, false, false, {}},    {112, false, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " ctrl " << c.ctrl << " shift " << c.shift
                                          << " repeat " << c.repeat);
        // Cleared for each row, so that controls() holds the ids of this key alone.
        trace.clear();
        key(c.key, c.ctrl, c.shift, c.repeat);
        EXPECT_EQ(controls(), c.ids);
    }
    // `answer` stays empty, so each name request is cancelled. The song therefore still has no
    // file name when the Ctrl+Shift+S row follows, and two rows reach initSave.
    EXPECT_EQ(dialogs.saves, 2) << "Ctrl+S on a song never saved and Ctrl+Shift+S ask for a name";
    EXPECT_TRUE(saves.saved.empty()) << "no name was chosen";
}

TEST_F(SkinCommandsTest, ArrowsReachTheEditorOnlyWithTheFocusAndAlsoWhenRepeated)
{
    RecordingMajor major;
    setMajorPluginActions(&major);
    // The arrows are passed on when keyFocus is 1, the track area. With 0 the same key must leave
    // no record.
    skinUi()->keyFocus = 0;
    key(37, false, false);
    EXPECT_TRUE(major.keys.empty()) << "no focus on the track area";
    skinUi()->keyFocus = 1;
    key(37, false, false);
    key(39, true, false, true);
    key(40, false, true, true);
    key(38, true, true);
    // The second and third keys were sent as auto-repeats. Their presence here shows that arrows
    // are exempt from the rule that drops repeats of keys such as Enter.
    EXPECT_EQ(major.keys, (std::vector<std::int32_t>{3700, 3910, 4001, 3811}));
    EXPECT_TRUE(controls().empty()) << "arrows run no control";
}

TEST_F(SkinCommandsTest, NumericPadDigitsStoreAndRecallCues)
{
    Song* current = song();
    ASSERT_NE(current, nullptr);
    // The position counts frames, so 44100 is one second at 44.1 kHz.
    setPlayPosition(current, 44100);
    key(96 + 3, false, true);  // store at 1 s
    // Moved away between storing and recalling; otherwise the final check would pass even if the
    // recall did nothing.
    setPlayPosition(current, 0);
    key(96 + 3, false, false);  // recall
    EXPECT_EQ(current->playPosition, 44100);
    // Numeric-pad 0 runs control 2, while digit 3 is handled without any control.
    EXPECT_TRUE(controls().empty());
}

TEST_F(SkinCommandsTest, OpenedPathsGoWhereTheirExtensionSays)
{
    // The odd capitals here and in the names below check that extensions are compared without
    // regard to case.
    const std::string wav = makeWav("Tone.WaV");
    const std::filesystem::path loops = folder / "loops.wav";
    // A folder named like a sound: it must be recognised as a folder before its extension is
    // looked at.
    std::filesystem::create_directories(loops);
    std::filesystem::copy_file(MARVANE_DEFAULT_SKIN, folder / "Other.pNg");
    for (const char* name : {"noextension", "notes.txt", "song.VkS", "project.vkp"})
        std::ofstream(folder / name) << "x";
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    FileBrowserList* browser = fileBrowserList();
    ASSERT_NE(browser, nullptr);
    const std::string home = browser->folder;

    // The rows depend on their order. Opening the loops folder moves the browser there, so the
    // rows after it expect that folder and no longer `home`.
    const struct {
        std::string path;
        const char* step;  // the step it must reach, or null
        bool toPool;
        std::string browserAfter;
    } cases[] = {
        {wav, nullptr, true, home},
        {(folder / "Other.pNg").string(), "SkinUi::loadSkin", false, home},
        {(folder / "song.VkS").string(), "startSongLoad", false, home},
        {(folder / "project.vkp").string(), "startSongLoad", false, home},
        {(folder / "noextension").string(), nullptr, false, home},
        {(folder / "notes.txt").string(), nullptr, false, home},
        {loops.string(), nullptr, false, loops.string()},
        {(folder / "missing.wav").string(), nullptr, false, loops.string()},
        {std::string(), nullptr, false, loops.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        trace.clear();
        // Both lambdas count steps since the last clear, so they must be called after the path was
        // opened.
        const auto scans = [&] { return trace.startingWith("scanBrowserFolder").size(); };
        const auto layouts = [&] { return trace.startingWith("relayoutTrays").size(); };
        const std::int32_t samples = pool->count();
        {
            // The inner scope gives the UI lock back before waitForEnd(). Held any longer, it
            // could block a load thread that needs the lock while this thread waits for its end.
            CriticalSectionLock guard(skinUi()->lock);
            skinUi()->openPath(0, commandTarget().mainWindow, c.path);
        }
        // A song load now really runs: let it end before the next path.
        songFileThreads().waitForEnd();
        // Checks both directions: the step named in the row must have run, and the other one must
        // not. A row with a null step allows neither.
        for (const char* step : {"SkinUi::loadSkin", "startSongLoad"})
            EXPECT_EQ(trace.has(step), c.step != nullptr && std::string(c.step) == step) << step;
        EXPECT_EQ(pool->count(), samples + (c.toPool ? 1 : 0));
        EXPECT_EQ(browser->folder, c.browserAfter);
        // True for the loops folder and for missing.wav: a path that does not exist has the
        // browser read again although its folder stays the same. The empty path is excluded and
        // must cause no scan.
        const bool folderLike = !c.path.empty() && (c.browserAfter != home || c.path.find("missing") != std::string::npos);
        // The pool itself may have the browser read again for a new sound.
        if (folderLike) {
            EXPECT_GT(scans(), 0u);
        } else if (!c.toPool) {
            EXPECT_EQ(scans(), 0u);
        }
        // A song load's end lays the trays out again whether the file read or not.
        const bool songLoad = c.step != nullptr && std::string(c.step) == "startSongLoad";
        // For the other rows the layout must happen exactly when the browser was read for a folder
        // or a sound joined the pool. Loading a skin or an unknown extension must not cause one.
        if (!songLoad) {
            EXPECT_EQ(layouts() > 0, folderLike || c.toPool) << "the trays are laid out";
        }
    }
    EXPECT_NE(pool->findByName("Tone.WaV"), nullptr);
    EXPECT_EQ(pool->findByName("loops.wav"), nullptr) << "a folder is no sound";
}

TEST_F(SkinCommandsTest, WhileASongFileThreadWorksPlaySpringsBackAndWindowCommandsStillRun)
{
    Event go;
    // Occupies the song file threads without a real file, so the busy state lasts exactly until
    // `go` is signalled.
    ASSERT_TRUE(songFileThreads().start(std::make_unique<BlockingSongThread>(go)));
    ASSERT_FALSE(isSongFileThreadIdle());
    ScriptedDialogs dialogs;
    setFileDialogActions(&dialogs);
    SkinUi& skin = *skinUi();
    SkinControl* play = skin.findControl(1);
    SkinControl* moveZoom = skin.findControl(5);
    ASSERT_NE(play, nullptr);
    ASSERT_NE(moveZoom, nullptr);
    // Sets the picture a mouse press would leave, frame 1 for state 0. Without it the frame could
    // already be 0 and the spring-back below would prove nothing.
    play->currentFrame = play->state + 1;  // pressed
    const std::int32_t zoomState = moveZoom->state;

    key(13, false, false);
    EXPECT_EQ(play->currentFrame, 0) << "the pressed picture springs back";
    EXPECT_EQ(play->state, 0);
    EXPECT_FALSE(isPlaying()) << "nothing plays";
    key(32, false, false);
    // The switch has the states 0 and 2, so 2 minus the old state is the other one: 0 becomes 2
    // and 2 becomes 0.
    EXPECT_EQ(moveZoom->state, 2 - zoomState) << "Move/Zoom still switches";
    EXPECT_EQ(moveZoom->currentFrame, moveZoom->state);
    trace.clear();
    dispatchCommand(CMD_CONTROL, 0, 21);
    EXPECT_TRUE(trace.has("SkinUi::enterFullscreen")) << "Fullscreen still runs";
    dispatchCommand(CMD_CONTROL, 0, 21);
    key('O', true, false);
    EXPECT_EQ(dialogs.opens, 0) << "Open waits for the thread";
    {
        CriticalSectionLock guard(skin.lock);
        skin.openPath(0, commandTarget().mainWindow, makeWav("late.wav"));
    }
    EXPECT_EQ(SamplePool::instance()->findByName("late.wav"), nullptr) << "nothing is opened meanwhile";

    (void)go.signal();
    // Messages are handled while waiting, for up to about 2.5 seconds of sleeping. The condition
    // is that the thread object has been let go, which goes further than the thread reporting that
    // it finished.
    for (int i = 0; i < 500 && songFileThreads().holdsThread(); ++i) {
        (void)pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(isSongFileThreadIdle());
    key(13, false, false);
    // Whether playback starts is left open here; what must hold is that the button's state agrees
    // with the player. The Stop that follows keeps a running player out of the teardown.
    EXPECT_EQ(play->state, isPlaying() ? 2 : 0) << "Play acts again";
    dispatchCommand(CMD_CONTROL, 0, CONTROL_STOP);
}

TEST_F(SkinCommandsTest, NewAsksItsQuestionAndOnlyOkClearsTheSong)
{
    ASSERT_NE(song(), nullptr);
    song()->title = "Mine";
    // Queued before the key, because the box is answered during the dispatch. Cancel has to be
    // scripted, since an empty script answers OK.
    responder.push(ui::IDCANCEL);
    key('N', true, false);
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0], "New song: Are you sure you want to clear the song?");
    EXPECT_EQ(song()->title, "Mine") << "Cancel keeps the song";
    // The path through Cancel must also release the UI lock completely.
    EXPECT_EQ(skinUi()->lock.heldLevels(), 0u);
    responder.push(ui::IDOK);
    dispatchCommand(CMD_CONTROL, 0, 9);
    EXPECT_EQ(responder.shown().size(), 2u);
    EXPECT_NE(song()->title, "Mine") << "OK gives a new song";
}

TEST_F(SkinCommandsTest, OpenLeavesTheCurrentSongsFileNameToTheLoad)
{
    ScriptedDialogs dialogs;
    setFileDialogActions(&dialogs);
    // Choosing a sound instead of a song shows that Open passes the file on by its extension, and
    // that the current song stays current and unnamed.
    dialogs.answer = makeWav("opened.wav");
    Song* current = song();
    ASSERT_NE(current, nullptr);
    ASSERT_FALSE(current->hasFileName);
    dispatchCommand(CMD_CONTROL, 0, 10);
    EXPECT_EQ(dialogs.opens, 1);
    EXPECT_EQ(dialogs.lastTitle, std::string(loadString(STR_SONG_DIALOG_TITLE)));
    EXPECT_NE(SamplePool::instance()->findByName("opened.wav"), nullptr) << "the chosen file was opened";
    EXPECT_EQ(song(), current);
    EXPECT_FALSE(current->hasFileName) << "a later Save must not overwrite a file with this song";
    dialogs.answer.clear();
    dispatchCommand(CMD_CONTROL, 0, 10);
    EXPECT_EQ(dialogs.opens, 2) << "Cancel opens nothing";
}

TEST_F(SkinCommandsTest, SaveAsOffersTheTitleWithoutExtensionAndSavesUnderTheChosenName)
{
    ScriptedDialogs dialogs;
    setFileDialogActions(&dialogs);
    RecordingSave saves;
    setSongSaveActions(&saves);
    Song* current = song();
    current->folder = "/music/";
    // The proposal is cut at the first dot, not the last: "demo.song.vks" gives "demo", and with
    // the folder in front "/music/demo".
    current->title = "demo.song.vks";
    dialogs.answer = "/elsewhere/new name.vkp";
    dispatchCommand(CMD_CONTROL, 0, 12);
    EXPECT_EQ(dialogs.offered, "/music/demo");
    EXPECT_TRUE(current->hasFileName);
    // The chosen path is split after its last slash, so the folder keeps the slash and the title
    // keeps the extension.
    EXPECT_EQ(current->folder, "/elsewhere/");
    EXPECT_EQ(current->title, "new name.vkp");
    EXPECT_EQ(saves.saved, (std::vector<Song*>{current})) << "Save runs nested";
    // Saved once: Save goes straight to the save.
    dispatchCommand(CMD_CONTROL, 0, 11);
    EXPECT_EQ(saves.saved.size(), 2u);
    // Still one, because the song now has a file name and the second save asked for none.
    EXPECT_EQ(dialogs.saves, 1);
    // A cancelled dialog keeps the shortened title and saves nothing.
    current->hasFileName = false;
    current->title = "Untitled";
    dialogs.answer.clear();
    dispatchCommand(CMD_CONTROL, 0, 12);
    // The folder from the earlier Save As is still set, which is why the proposal starts with
    // /elsewhere/.
    EXPECT_EQ(dialogs.offered, "/elsewhere/Untitled");
    EXPECT_FALSE(current->hasFileName);
    EXPECT_EQ(saves.saved.size(), 2u);
}

TEST_F(SkinCommandsTest, TableControlsShowTheirTooltips)
{
    // Kind 2 goes with the controls that alter a value or the tray sizes, kind 0 with the buttons.
    // Ids 24 and 3 have an empty text, yet the tooltip returned must still not be null.
    const struct {
        std::int32_t id;
        const char* text;
        std::int32_t cursor;
    } cases[] = {
        {1, "Play [Enter]", 0},
        {2, "Stop [Numpad-0]", 0},
        {7, "Alter wave volume", 2},
        {8, "Alter beats per minute pace", 2},
        {12, "Save the song to disk in a new name [Ctrl-Shift-S]", 0},
        {45, "Zoom in", 0},
        {46, "Zoom out", 0},
        {47, "Alter amplifier gain", 2},
        {100, "Move this up and down to adjust the sizes of the trays", 2},
        {24, "", 0},
        {3, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const SkinTooltip* tip = SkinUi::controlTooltip(0, c.id, 0, 0);
        ASSERT_NE(tip, nullptr);
        EXPECT_STREQ(tip->text, c.text);
        EXPECT_EQ(tip->cursorKind, c.cursor);
    }
    const SkinControl* play = skinUi()->findControl(1);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->tooltip, &SkinUi::controlTooltip) << "every table control has it";
}

TEST_F(SkinCommandsTest, LoopAndMoveZoomAlternateAndDisabledIdsDoNothing)
{
    SkinControl* loop = skinUi()->findControl(4);
    ASSERT_NE(loop, nullptr);
    dispatchCommand(CMD_CONTROL, 0, 4);
    EXPECT_TRUE(song()->loopOn);
    EXPECT_EQ(loop->currentFrame, 2);
    dispatchCommand(CMD_CONTROL, 0, 4);
    EXPECT_FALSE(song()->loopOn);
    EXPECT_EQ(loop->currentFrame, 0);
    trace.clear();
    // No control in these tests has this id. The dispatch is still traced, but it must have no
    // effect such as going fullscreen.
    dispatchCommand(CMD_CONTROL, 0, 777);
    EXPECT_TRUE(controls() == std::vector<std::int32_t>{777});
    EXPECT_FALSE(trace.has("SkinUi::enterFullscreen"));
}

TEST_F(SkinCommandsTest, TrackButtonsSwitchAndSelectTheirTracksAndCtrlInvertsTheOthers)
{
    Song* current = song();
    ASSERT_NE(skinUi()->findControl(1533), nullptr) << "the track buttons are there";
    // The on/off ids start at 1532, so 1533 is the track with index 1. The select ids start at
    // 1500, so 1502 below is index 2.
    dispatchCommand(CMD_CONTROL, 0, 1533);
    EXPECT_FALSE(current->tracks[1].on);
    EXPECT_TRUE(current->tracks[0].on);
    // Set by hand, as key() would send a key command. Before the click, track 0 is on, 1 off and 2
    // on; inverting all but the clicked track 0 gives on, on, off.
    ctrlHeld = true;
    dispatchCommand(CMD_CONTROL, 0, 1532);
    ctrlHeld = false;
    EXPECT_TRUE(current->tracks[0].on) << "the clicked track stays as it was";
    EXPECT_TRUE(current->tracks[1].on);
    EXPECT_FALSE(current->tracks[2].on);
    dispatchCommand(CMD_CONTROL, 0, 1502);
    EXPECT_TRUE(current->tracks[2].selected);
    // Selecting a track also moves the key focus to the track area, which the arrow keys depend
    // on.
    EXPECT_EQ(skinUi()->keyFocus, 1u);
    dispatchCommand(CMD_CONTROL, 0, 1503);
    EXPECT_FALSE(current->tracks[2].selected) << "one track at a time";
    EXPECT_TRUE(current->tracks[3].selected);
}

// A plain test without the fixture, since a SkinControl can be used without a running application.
// With 60 frames the state runs from 0 to 480, eight steps to a picture. Over 50 to 200, the value
// 125 is halfway: state 240, picture 30. 124.99 gives 239.97, cut to 239, and picture 29. Values
// outside the range stop at its ends.
TEST(SkinControlKnob, ValuesMapOntoTheStripBothWays)
{
    SkinControl knob;
    knob.initialFrame = 0;
    knob.frames = 60;
    const struct {
        double value;
        std::int32_t state;
        std::int32_t picture;
    } cases[] = {{50.0, 0, 0}, {125.0, 240, 30}, {200.0, 480, 60}, {124.99, 239, 29}, {300.0, 480, 60},
                 {-5.0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(knob.setKnobValue(50.0, 200.0, c.value), c.picture);
        EXPECT_EQ(knob.state, c.state);
        EXPECT_EQ(knob.currentFrame, c.picture);
    }
    // The way back: 240 of 480 is half of the 150 between the limits, so 50 + 75 = 125.
    knob.state = 240;
    EXPECT_DOUBLE_EQ(knob.knobValue(50.0, 200.0), 125.0);
    // Equal limits would mean dividing by zero when the value is scaled.
    EXPECT_EQ(knob.setKnobValue(1.0, 1.0, 1.0), 0) << "an empty range stays defined";
    // Not-a-number compares false with both limits, so clamping by comparisons alone would let it
    // through.
    EXPECT_EQ(knob.setKnobValue(0.0, 1.0, std::nan("")), 0);
    // Without frames there is no state range to divide by, and the lower limit is returned.
    knob.frames = 0;
    EXPECT_DOUBLE_EQ(knob.knobValue(10.0, 20.0), 10.0) << "a knob without range";
    // Each range is tested at its first and last id and just outside both: sixteen select ids,
    // sixteen on/off ids, and mouse events 1 to 4 for the left button and 5 to 8 for the right.
    EXPECT_TRUE(isTrackSelectId(1500) && isTrackSelectId(1515) && !isTrackSelectId(1516) && !isTrackSelectId(1499));
    EXPECT_TRUE(isTrackOnoffId(1532) && isTrackOnoffId(1547) && !isTrackOnoffId(1548) && !isTrackOnoffId(1531));
    EXPECT_TRUE(isLeftButtonEvent(1) && isLeftButtonEvent(4) && !isLeftButtonEvent(5) && !isLeftButtonEvent(0));
    EXPECT_TRUE(isRightButtonEvent(5) && isRightButtonEvent(8) && !isRightButtonEvent(9) && !isRightButtonEvent(4));
}

}  // namespace
