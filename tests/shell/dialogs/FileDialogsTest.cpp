// The open and save dialogs: the filters each preparation sets, the save
// types with and without an encoder, the extension of a saved name, the
// font fallback chain; and the dialog itself, driven by keys and clicks.
#include "platform/window/WindowTestSupport.h"

#include "platform/window/FileDialog.h"
#include "platform/window/LayerState.h"
#include "platform/window/SyntheticInput.h"
#include "shell/dialogs/FileDialogs.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/SkinUi.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Tests the preparations in FileDialogs and then the dialog that uses them. The plain tests check
// filters, extensions and fonts without opening anything. FileDialogRun builds a folder on disk;
// its script() stores steps in job and posts a message, which the dialog's own loop hands to
// jobProc, one step at a time. The filters are shared static state, so an init call comes before
// each dialog, and tests that set an encoder query reset it. pairs() builds the expected filter
// text, with a zero after each part and one more at the end.
std::string pairs(std::initializer_list<const char*> parts)
{
    std::string out;
    for (const char* p : parts) {
        out += p;
        out += '\0';
    }
    out += '\0';
    return out;
}

// Stand in for the encoder query; the answer decides whether MP3 is offered as the fourth save
// type.
bool withEncoder() { return true; }
bool withoutEncoder() { return false; }

}  // namespace

TEST(FileDialogs, EachPreparationSetsItsFilters)
{
    ASSERT_TRUE(FileDialogs::initAudioOpen(0, 0));
    // Both sides are strings with zeros inside, so the comparison covers every part and the
    // closing zeros, not just the text up to the first zero.
    EXPECT_EQ(FileDialogs::filterText(), pairs({"Audio files and Skins", "*.WAV;*.MP3", "All files", "*.*"}));
    EXPECT_EQ(FileDialogs::flags(), 0x1000u);
    ASSERT_TRUE(FileDialogs::initSongOpen(0, 0));
    EXPECT_EQ(FileDialogs::filterText(),
              pairs({"Marvane files", "*.VKS;*.VKP;*.WAV;*.MP3;*.PNG", "All files", "*.*"}));
    EXPECT_EQ(FileDialogs::flags(), 0x1000u);
    // Set before initSave, which builds the list of types from the answer.
    FileDialogs::setEncoderQuery(&withoutEncoder);
    ASSERT_TRUE(FileDialogs::initSave(0, 0));
    EXPECT_EQ(FileDialogs::typeCount(), 3u) << "no encoder: three types";
    EXPECT_EQ(FileDialogs::filterText(), pairs({"Vesko Song with samples", "*.VKS", "Vesko Project with links", "*.VKP",
                                                "WAV audio", "*.WAV"}));
    EXPECT_EQ(FileDialogs::flags(), 0u);
    FileDialogs::setEncoderQuery(&withEncoder);
    ASSERT_TRUE(FileDialogs::initSave(0, 0));
    EXPECT_EQ(FileDialogs::typeCount(), 4u);
    // The last 17 characters are the MP3 entry: 9 for the label, 5 for the pattern, a zero after
    // each and the closing zero.
    EXPECT_EQ(FileDialogs::filterText().substr(FileDialogs::filterText().size() - 17), pairs({"MP3 audio", "*.MP3"}));
    FileDialogs::setEncoderQuery(nullptr);
    ASSERT_TRUE(FileDialogs::initSave(0, 0));
    EXPECT_EQ(FileDialogs::typeCount(), 3u) << "without a sample pool there is no encoder";
}

TEST(FileDialogs, TheTypeGivesTheExtension)
{
    struct Case {
        std::string name;
        std::int32_t type;
        std::string expected;
    };
    // With its extension this name is 262 characters long and must come back whole.
    const std::string longName(258, 'n');
    // Types count from 1: vks, vkp, wav, mp3. Indexes below that act as 1 and those above as 4, so
    // -5 gives .vks and 9 gives .mp3.
    const Case cases[] = {
        {"/songs/first", 1, "/songs/first.vks"},
        {"/songs/first.abcdef", 2, "/songs/first.abcdef.vkp"},  // six characters are no extension
        {"/songs/first.abcde", 2, "/songs/first.vkp"},          // five are
        {"/songs/mix.wav", 4, "/songs/mix.mp3"},
        {"/songs/mix.WaV", 3, "/songs/mix.WaV"},                // its own extension in any case stays
        {"/songs/mix.VKS", 1, "/songs/mix.VKS"},
        {"/songs/mix.", 3, "/songs/mix.wav"},
        {"/songs/mix", 0, "/songs/mix.vks"},                    // bad indexes are clamped
        {"/songs/mix", -5, "/songs/mix.vks"},
        {"/songs/mix", 9, "/songs/mix.mp3"},
        {"/my.songs/first", 1, "/my.songs/first.vks"},          // a dot in a folder is no extension
        {longName, 3, longName + ".wav"},
        {"", 1, ".vks"},
    };
    for (const Case& c : cases) {
        // The name is changed in place, so each case works on a copy and the original stays for
        // the failure text.
        std::string name = c.name;
        FileDialogs::fixNameExtension(name, c.type);
        EXPECT_EQ(name, c.expected) << c.name.substr(0, 40) << " as type " << c.type;
    }
    // The bare extension is in upper case, while fixNameExtension adds it in lower case.
    EXPECT_STREQ(FileDialogs::typeExtension(2), "VKP");
}

TEST(FontFinder, FallsBackToTheSecondFaceThenArial)
{
    struct Case {
        const char* face1;
        const char* face2;
        const char* face;
        std::int32_t size;
    };
    // Size 12 belongs to the first face and 14 to the second, so the size shows which one was
    // taken; Arial comes with 10 of its own. A null or empty face counts as not found. The name is
    // reported as it was asked for, here "tahoma".
    const Case cases[] = {
        {"Microsoft Sans Serif", "Tahoma", "Microsoft Sans Serif", 12},
        {"No Such Face", "tahoma", "tahoma", 14},  // compared without regard to case
        {"No Such Face", "Nor This", "Arial", 10},
        {nullptr, "", "Arial", 10},
    };
    for (const Case& c : cases) {
        FontFinder finder;
        ASSERT_TRUE(finder.selectFont(c.face1, c.face2, 12, 14)) << c.face;
        ASSERT_NE(finder.font, nullptr);
        EXPECT_STREQ(finder.faceName, c.face);
        EXPECT_EQ(finder.size, c.size);
        EXPECT_EQ(finder.font->pixelSize(), c.size) << "a character height of size pixels";
        // The static find makes the same choice but hands the font to the caller, where selectFont
        // keeps it in the finder.
        std::unique_ptr<ui::Font> own = FontFinder::find(c.face1, c.face2, 12, 14);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->pixelSize(), c.size);
    }
}

// The dialog itself, headless: a temporary folder with files of several kinds.
class FileDialogRun : public LayerFixture {
protected:
    void SetUp() override
    {
        // The base has to be set up first, since the main window is made in its layer.
        LayerFixture::SetUp();
        main = makeMain(&jobProc);
        pump();
        // The process id keeps test runs at the same time apart; removing the folder first clears
        // what an earlier process with the same id may have left.
        folder = fs::temp_directory_path() / ("marvane-filedialog-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        // A folder whose name looks like an audio file: it has to appear among the folders and not
        // among the files.
        fs::create_directories(folder / "loops.wav");
        fs::create_directories(folder / "Beats");
        fs::create_directories(folder / ".hidden");
        // Chosen to try the filters: mixed case, a name starting with a dot, and x.wave, which
        // *.WAV must not match but *.wa* must.
        for (const char* name : {"b.WAV", "a.wav", "c.mp3", "song.vks", "Skin.png", "notes.txt", "x.wave", ".dot.wav"})
            std::ofstream(folder / name) << "x";
    }
    void TearDown() override
    {
        // With an error code remove_all does not throw, so the base is torn down even if the
        // folder cannot be deleted.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        LayerFixture::TearDown();
    }
    // Asks the job again through a new message as long as it returns false, and clears it when it
    // is done. It is a static function, which is why job is static too.
    static ui::MessageResult jobProc(ui::WindowHandle w, std::uint32_t code, ui::MessageParam a, ui::MessageParam b)
    {
        if (code == ui::MSG_APPLICATION + 9) {
            if (job && !job())
                (void)ui::postMessage(w, code, 0, 0);
            else
                job = nullptr;
            return 0;
        }
        return ui::defaultWindowProc(w, code, a, b);
    }
    // Runs step after step from inside the dialog's loop; each waits for the dialog.
    void script(std::vector<std::function<void()>> steps)
    {
        // Shared and on the heap because the lambda cannot change what it captured by value; the
        // count also has to survive copies of the job.
        auto index = std::make_shared<std::size_t>(0);
        job = [steps, index] {
            // No step runs before a modal dialog exists, nor while keys from the step before are
            // still waiting.
            if (ui::detail::state().modal.empty() || inputPending())
                return false;
            // One step per message. After the last one the job returns true and is not posted
            // again.
            if (*index < steps.size())
                steps[(*index)++]();
            return *index >= steps.size();
        };
        (void)ui::postMessage(main, ui::MSG_APPLICATION + 9, 0, 0);
    }
    // Keys are routed when they arrive: a step waits until the last one's input was handled.
    static bool inputPending()
    {
        // Only looks, without taking events out of the queue, so the dialog still gets them.
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            return true;
        // Keys already routed wait as posted window messages, a list guarded by the layer's mutex.
        // Other posted messages are not waited for.
        std::lock_guard lock(ui::detail::state().mutex);
        for (const ui::Message& m : ui::detail::state().posted)
            if (m.code >= ui::WM_KEYDOWN && m.code <= ui::WM_CHAR)
                return true;
        return false;
    }
    // Looks in the dialog opened last, so it may only be called from a step, when the modal list
    // is not empty.
    static ui::WindowHandle item(std::int32_t id) { return ui::dialogItem(ui::detail::state().modal.back(), id); }
    static std::vector<std::string> rows(std::int32_t id)
    {
        std::vector<std::string> out;
        const ui::WindowHandle list = item(id);
        const auto count = ui::sendMessage(list, ui::LB_GETCOUNT, 0, 0);
        for (std::intptr_t i = 0; i < count; ++i) {
            // The list box writes straight into this string, whose address travels as the message
            // parameter.
            std::string text;
            (void)ui::sendMessage(list, ui::LB_GETTEXT, ui::MessageParam(i), reinterpret_cast<ui::MessageParam>(&text));
            out.push_back(text);
        }
        return out;
    }
    static void tap(std::uint32_t vk)
    {
        (void)ui::pushKey(vk, true, false);
        (void)ui::pushKey(vk, false, false);
    }

    static inline std::function<bool()> job;
    ui::WindowHandle main = ui::WindowHandle::none;
    fs::path folder;
};

constexpr std::int32_t ID_FOLDERS = 1103;
constexpr std::int32_t ID_FILES = 1105;
constexpr std::int32_t ID_NAME = 1107;
constexpr std::int32_t ID_TYPE = 1109;

TEST_F(FileDialogRun, TheListsShowTheFolderFilteredAndSorted)
{
    std::vector<std::string> folders, files, allFiles, typed;
    script({[&] {
                folders = rows(ID_FOLDERS);
                files = rows(ID_FILES);
                // The second type lists every file.
                (void)ui::sendMessage(item(ID_TYPE), ui::CB_SETCURSEL, 1, 0);
                (void)ui::sendMessage(ui::detail::state().modal.back(), ui::WM_COMMAND,
                                      ui::MessageParam(ID_TYPE | (ui::CBN_SELCHANGE << 16)), ui::toParam(item(ID_TYPE)));
                // The new type was announced by a CBN_SELCHANGE command, with the control's id in
                // the low 16 bits and the notice above them. It was sent, not posted, so the list
                // is already filled again here.
                allFiles = rows(ID_FILES);
                // A pattern typed in the name field lists what matches it.
                (void)ui::pushText("*.wa*");
                // Enter on a pattern filters the list and leaves the dialog open, so the result is
                // read in the next step, after the keys were handled.
                tap(ui::VK_RETURN);
            },
            [&] {
                typed = rows(ID_FILES);
                tap(ui::VK_ESCAPE);
            }});
    (void)FileDialogs::initSongOpen(0, ui::toParam(main));
    // The folder part of the name decides where the dialog starts; the file itself need not exist.
    std::string name = (folder / "nothing-chosen").string();
    EXPECT_FALSE(FileDialogs::openFile(ui::toParam(main), name, "Open"));
    EXPECT_EQ(name, (folder / "nothing-chosen").string()) << "Esc returns nothing";
    EXPECT_EQ(folders, (std::vector<std::string>{"..", "Beats", "loops.wav"}));
    // Sorting ignores case, which puts Skin.png before song.vks. Names starting with a dot are
    // left out, and notes.txt and x.wave match none of the song patterns.
    EXPECT_EQ(files, (std::vector<std::string>{"a.wav", "b.WAV", "c.mp3", "Skin.png", "song.vks"}));
    EXPECT_EQ(allFiles, (std::vector<std::string>{"a.wav", "b.WAV", "c.mp3", "notes.txt", "Skin.png", "song.vks", "x.wave"}));
    // The typed pattern takes any ending that starts with "wa" in either case, so x.wave joins the
    // two wav files.
    EXPECT_EQ(typed, (std::vector<std::string>{"a.wav", "b.WAV", "x.wave"}));
}

TEST_F(FileDialogRun, ATypedPathAndEnterIsTheAnswer)
{
    const std::string target = (folder / "c.mp3").string();
    script({[&] {
        // The name field has the focus with its text selected: typing replaces it.
        EXPECT_EQ(ui::focusWindow(), item(ID_NAME));
        (void)ui::pushText(target.c_str());
        tap(ui::VK_RETURN);
    }});
    (void)FileDialogs::initAudioOpen(0, ui::toParam(main));
    // A name without a folder; the full path typed in the dialog replaces it entirely.
    std::string name = "old.wav";
    ASSERT_TRUE(FileDialogs::openFile(ui::toParam(main), name, "Open sample"));
    EXPECT_EQ(name, target);
}

TEST_F(FileDialogRun, FoldersAreEnteredAndFilesPickedFromTheList)
{
    std::vector<std::string> inside;
    script({[&] {
                (void)ui::pushText("Beats");
                tap(ui::VK_RETURN);  // a folder typed is entered
            },
            [&] {
                // Beats has no folders inside, so only the way up is listed.
                inside = rows(ID_FOLDERS);
                (void)ui::pushText("..");
                tap(ui::VK_RETURN);
            },
            [&] {
                // A click on a file row puts it in the name field; Enter takes it.
                (void)ui::setFocus(item(ID_FILES));
                // With no row chosen yet, Down selects the first one, a.wav.
                tap(ui::VK_DOWN);
            },
            [&] {
                // Moving the selection has already filled the name field, so Enter returns that
                // file.
                EXPECT_EQ(ui::windowText(item(ID_NAME)), "a.wav");
                tap(ui::VK_RETURN);
            }});
    (void)FileDialogs::initSongOpen(0, ui::toParam(main));
    std::string name = (folder / "x").string();
    // A null title is accepted.
    ASSERT_TRUE(FileDialogs::openFile(ui::toParam(main), name, nullptr));
    EXPECT_EQ(inside, (std::vector<std::string>{".."}));
    EXPECT_EQ(name, (folder / "a.wav").string());
}

TEST_F(FileDialogRun, TheSaveDialogTakesANewNameAndFixesItsExtension)
{
    FileDialogs::setEncoderQuery(&withoutEncoder);
    std::int32_t typeRows = 0;
    script({[&] {
        // Without an encoder the list offers three types. The row then selected, 2, counts from 0
        // and comes back as chosenType 3, which counts from 1.
        typeRows = std::int32_t(ui::sendMessage(item(ID_TYPE), ui::CB_GETCOUNT, 0, 0));
        (void)ui::sendMessage(item(ID_TYPE), ui::CB_SETCURSEL, 2, 0);  // WAV audio
        (void)ui::pushText("mixdown");
        tap(ui::VK_RETURN);
    }});
    (void)FileDialogs::initSave(0, ui::toParam(main));
    std::string name = (folder / "song.vks").string();
    // Runs the save dialog and completes the answer: "mixdown" typed with the WAV type becomes
    // mixdown.wav in the folder of the name passed in.
    ASSERT_TRUE(FileDialogs::fixExtension(ui::toParam(main), name, "Save As"));
    EXPECT_EQ(typeRows, 3);
    EXPECT_EQ(FileDialogs::chosenType(), 3);
    EXPECT_EQ(name, (folder / "mixdown.wav").string());
    FileDialogs::setEncoderQuery(nullptr);
}

TEST_F(FileDialogRun, TheUiLockIsNotHeldWhileTheDialogWaits)
{
    SkinUi skin;
    setSkinUi(&skin);
    // Starts at a value that cannot pass for 0, so the check also fails if the step never ran.
    std::uint32_t levelsInside = 99;
    skin.lock.lock();
    // Locked twice on purpose: the dialog has to give up both levels while it waits and take both
    // again, not just one.
    skin.lock.lock();
    script({[&] {
        levelsInside = skin.lock.heldLevels();
        tap(ui::VK_ESCAPE);
    }});
    (void)FileDialogs::initSongOpen(0, ui::toParam(main));
    std::string name;
    EXPECT_FALSE(FileDialogs::openFile(ui::toParam(main), name, "Open"));
    EXPECT_EQ(levelsInside, 0u);
    EXPECT_EQ(skin.lock.heldLevels(), 2u) << "taken again afterwards";
    skin.lock.unlock();
    skin.lock.unlock();
    // The skin is local to this test, so the shared pointer to it must be cleared before it goes.
    setSkinUi(nullptr);
}
