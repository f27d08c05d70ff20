// Random input against the running program on the dummy video driver: a
// seeded stream of mouse and key events, typed text and drops of good and
// broken sound, picture and song files, song saves (some compressing a long
// sound, so that the save thread stays open while the input goes on) and
// clicks on the tray rows' free zones, with message boxes and file dialogs
// answered at random: most by an answerer before they show, a share of them
// open for real, in their own modal loop, and answered there by Return,
// Escape or a click on a button, as a person answers them (now and then a
// box opens while a button is held: a shortcut typed in the middle of a
// drag). The program must not crash, hang or upset the sanitizers, must
// leave nothing armed after every event that leaves no button held (no
// editor gesture, knob or point drag, repeating slider or control, dragged
// copy, window drag, relative drag or capture), and must still quit through
// its own close question.
//
// The events are pushed from a driver thread through a hidden window of the
// test's own: the UI thread serves sent messages in every loop it runs
// (the main loop, modal dialogs, waits), so input keeps arriving whatever
// the program is doing, one event at a time once the last one was taken.
//
// The checks run on the UI thread, in the loop that takes the next event,
// only where no message of the main window is being handled and no box is
// open; the first armed state found ends the run with its name, the seed and
// the index of the event after which it was found.
//
// MARVANE_RANDOM_SEED and MARVANE_RANDOM_EVENTS run one seed at any length
// (scripts/random-input.sh); otherwise every seed of the list runs shortened.
// MARVANE_RANDOM_STEPS prints how often each traced step ran (what the run reached).
#include "RandomInputSupport.h"
#include "ShellTestSupport.h"

#include "core/MusicalTime.h"
#include "core/Song.h"
#include "core/SongWriter.h"
#include "editors/BuiltinEditors.h"
#include "editors/SongEditor.h"
#include "engine/plugins/EffectSongRecords.h"
#include "platform/window/LayerState.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "shell/commands/MouseTracker.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/Slider.h"
#include "shell/controls/UiRefreshTimer.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/tracks/Trays.h"

#include <unistd.h>

// The death callback lives in the sanitizer runtime, which only a sanitizer
// build links (the header is installed either way).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MARVANE_HAS_DEATH_CALLBACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MARVANE_HAS_DEATH_CALLBACK 1
#endif
#endif
#ifdef MARVANE_HAS_DEATH_CALLBACK
#include <sanitizer/common_interface_defs.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Seeds that once failed stay here; each runs kEventsPerSeed events in CI.
//  3: a browser sound heard as preview boxes of the playing song was freed under them
// 21, 40: a pressed browser row's sound was left behind when the rows were built again;
//     21 also: the Open dialog, opened by Ctrl+O in the middle of a band
//     select in the track area, left the band armed after the release
//     (event 108 of 3500)
// 22: the UI thread stopped taking input (seen once; not seen again); with
//     the song saves, a tray sample freed while a compressed save read it
// 32: removing unused samples freed the sound of a dragged row
// 61: a song load freeing a sample joined its analysis thread under the UI lock
//     while that thread waited for the UI thread to paint
// 80, 81: a pressed browser row held the pool's own sample of its file, which
//     a song load then freed
constexpr std::uint64_t kSeeds[] = {3, 21, 22, 32, 40, 61, 80};
constexpr std::size_t kEventsPerSeed = 3500;
constexpr std::uint32_t kPushEvent = 0x9101;
constexpr int kHangSeconds = 60;
// The share of boxes and file dialogs that open for real, in percent.
constexpr int kRealBoxPercent = 40;
// Answers a real box gets before the run counts it as one that never closes.
constexpr int kBoxAnswers = 12;
// Events an unplanned dialog (one the program opens itself, such as the
// Options) gets from the run before it is answered.
constexpr int kUnplannedEvents = 30;

std::atomic<InputEvent*> pushedEvent{nullptr};

// What a gesture left armed, by name; empty when nothing is. UI lock held.
std::string armedStates()
{
    std::string out;
    auto note = [&](bool armed, const std::string& what) {
        if (armed)
            out += (out.empty() ? "" : ", ") + what;
    };
    const SongEditorState& st = SongEditor::state();
    note(st.edgeBox != nullptr, "Song Editor edge drag (edgeBox)");
    note(st.moveArmed != 0, "Song Editor move (moveArmed)");
    note(st.moveStarted != 0, "Song Editor move (moveStarted)");
    note(st.bandActive != 0, "Song Editor band select (bandActive)");
    note(st.selectionSnapshot != nullptr, "Song Editor band select (selectionSnapshot)");
    note(st.cursorDragActive != 0, "Song Editor play cursor drag (cursorDragActive)");
    note(st.viewDragActive != 0, "Song Editor right-button move/zoom (viewDragActive)");
    note(st.rulerDragActive != 0, "Song Editor loop marker drag (rulerDragActive)");
    note(st.fastDraw != 0, "Song Editor navigation (fastDraw)");
    note(st.interacting != 0, "Song Editor press (interacting)");
    note(effectPanelState().knobDrag, "panel knob drag (knobDrag)");
    note(pointDragActive(), "envelope point drag");
    UiRefreshTimer& timer = uiRefreshTimer();
    const std::int32_t sliderArea = timer.repeatSliderArea.load();
    note(sliderArea != 0, "slider repeat (repeatSliderArea " + std::to_string(sliderArea) + ")");
    const std::int32_t control = timer.repeatControl.load();
    note(control != 0, "control repeat (repeatControl " + std::to_string(control) + ")");
    for (const Slider* slider = Slider::first(); slider != nullptr; slider = slider->next) {
        const std::string owner = std::to_string(slider->owner != nullptr ? slider->owner->id : 0);
        note(slider->active != 0, "slider of area " + owner + " active");
        note(slider->repeating != 0, "slider of area " + owner + " repeating");
    }
    if (SkinUi* skin = skinUi()) {
        for (const SkinControl* c = skin->controls; c != nullptr; c = c->next)
            note(c->repeating != 0, "control " + std::to_string(c->id) + " repeating");
        note(skin->findControl(CONTROL_ID_DRAG_COPY) != nullptr, "drag copy (control 9999)");
        note(skin->dragActive != 0, "window drag (dragActive)");
    }
    if (const MouseTracker* tracker = mouseTracker())
        note(tracker->relativeDragActive(), "knob relative drag");
    // The main window's capture belongs to a press; an open drop list of a
    // dialog's combo box holds one of its own with no button down.
    note(ui::captureWindow() == ui::mainWindow() && ui::mainWindow() != ui::WindowHandle::none,
         "mouse capture (the main window)");
    return out;
}

// The watch over one seed's run: the real boxes' answers and the armed
// checks. UI thread, but for the flags the driver reads.
struct RunWatch {
    RealBoxPlans plans;
    // The event about to be pushed.
    std::atomic<std::size_t> eventIndex{0};
    std::atomic<bool> faulted{false};
    std::string fault;
    std::function<std::string()> report;
    std::size_t checks = 0;
    std::size_t realBoxesOpened = 0;
    // Per open box: its plan (when it has one) and the answers given so far.
    struct Turn {
        bool planned = false;
        RealBoxPlan plan;
        int answers = 0;
        int passed = 0;
    };
    std::map<ui::WindowHandle, Turn> turns;
};
RunWatch* watch = nullptr;

// Depth of the main window's procedure (UI thread): above 0, the UI thread
// is inside one of its messages (a nested wait serves the injector there).
int mainDepth = 0;
std::size_t cancelModes = 0;
ui::WindowProc mainProc = nullptr;
ui::MessageResult countingMainProc(ui::WindowHandle window, std::uint32_t code, ui::MessageParam first,
                                   ui::MessageParam second)
{
    if (code == ui::WM_CANCELMODE)
        ++cancelModes;
    ++mainDepth;
    const ui::MessageResult result = mainProc(window, code, first, second);
    --mainDepth;
    return result;
}

// What a sanitizer's report prints after its own: the run's last events.
std::function<void()> reportLastEvents;
#ifdef MARVANE_HAS_DEATH_CALLBACK
void onSanitizerDeath()
{
    if (reportLastEvents)
        reportLastEvents();
}
#endif

// A point inside the aimed control or area, read under the UI lock when it
// is free at once (a worker holding it may be waiting for this thread).
void resolveAim(InputEvent& e)
{
    SkinUi* skin = skinUi();
    if (e.aim == 0 || skin == nullptr || !skin->lock.try_lock())
        return;
    std::vector<ui::Rect> rects;
    if (e.aim == 3) {
        // The free zone: the rightmost pixels of a sample tray row.
        for (const SkinControl* c = skin->controls; c != nullptr; c = c->next)
            if (c->id >= 200 && c->id <= 999 && c->right - c->left > 9 && c->bottom > c->top)
                rects.push_back({c->right - 3, c->top, c->right - 2, c->bottom});
    } else if (e.aim == 1) {
        for (const SkinControl* c = skin->controls; c != nullptr; c = c->next)
            if (c->right > c->left && c->bottom > c->top)
                rects.push_back({c->left, c->top, c->right, c->bottom});
    } else {
        for (const SkinArea* a = skin->areas; a != nullptr; a = a->next)
            if (a->rect.right > a->rect.left && a->rect.bottom > a->rect.top)
                rects.push_back(a->rect);
    }
    skin->lock.unlock();
    if (rects.empty())
        return;
    const ui::Rect& r = rects[e.aimPick % rects.size()];
    const std::uint32_t spread = e.aimPick / std::uint32_t(rects.size());
    e.at = {r.left + std::int32_t(spread % std::uint32_t(r.right - r.left)),
            r.top + std::int32_t((spread >> 12) % std::uint32_t(r.bottom - r.top))};
}

// Input in the queue that no loop has taken yet (without serving sent
// messages: a box sent from another thread would open its loop in here).
bool inputWaiting()
{
    ui::detail::pumpEvents();
    ui::detail::LayerState& s = ui::detail::state();
    std::lock_guard guard(s.mutex);
    for (const ui::Message& m : s.posted)
        if ((m.code >= ui::WM_KEYDOWN && m.code <= 0x0109u) || (m.code >= ui::WM_MOUSEMOVE && m.code <= 0x020Eu) ||
            m.code == ui::WM_DROPFILES)
            return true;
    return false;
}

// A click on a box's button, in the main window's client coordinates.
bool clickBoxButton(ui::WindowHandle box, std::int32_t id)
{
    const ui::WindowHandle button = ui::dialogItem(box, id);
    ui::Rect r;
    ui::Rect main;
    if (button == ui::WindowHandle::none || !ui::windowRect(button, &r) || !ui::windowRect(ui::mainWindow(), &main))
        return false;
    const ui::Point at{(r.left + r.right) / 2 - main.left, (r.top + r.bottom) / 2 - main.top};
    return ui::pushMouseMove(at) && ui::pushMouseButton(at, 1, true) && ui::pushMouseButton(at, 1, false);
}

void pressKey(std::uint32_t key)
{
    (void)ui::pushKey(key, true, false);
    (void)ui::pushKey(key, false, false);
}

// The open box's turn (UI thread): true when it was given an answer (or
// waits for one), false when the run's event goes to it. A held button is
// let go first, as a person would; a planned box gets its answer, then
// Cancel or Escape by turns; another dialog gets some events first.
bool answerBox(RunWatch& w, ui::WindowHandle box)
{
    const auto [it, added] = w.turns.try_emplace(box);
    RunWatch::Turn& turn = it->second;
    if (added) {
        turn.planned = w.plans.take(ui::windowText(box), turn.plan);
        if (turn.planned)
            ++w.realBoxesOpened;
    }
    if (ui::detail::state().buttons != 0)
        return false;
    if (!turn.planned && turn.passed < kUnplannedEvents) {
        ++turn.passed;
        return false;
    }
    if (turn.answers >= kBoxAnswers) {
        if (turn.answers++ == kBoxAnswers)
            std::fprintf(stderr, "random input: the box \"%s\" stays open after %d answers\n",
                         ui::windowText(box).c_str(), kBoxAnswers);
        return true;  // the hang report follows
    }
    const int n = turn.answers++;
    if (n == 0 && turn.planned) {
        if (turn.plan.key != 0)
            pressKey(turn.plan.key);
        else if (!clickBoxButton(box, turn.plan.answer))
            pressKey(ui::VK_ESCAPE);
        return true;
    }
    if (n % 2 == 1 && (clickBoxButton(box, ui::IDCANCEL) || clickBoxButton(box, ui::IDNO) ||
                       clickBoxButton(box, ui::IDOK)))
        return true;
    pressKey(ui::VK_ESCAPE);
    return true;
}

// Pushes the event handed over by the driver; 2 (try again) while the
// program has not yet taken what came before.
ui::MessageResult injectorProc(ui::WindowHandle window, std::uint32_t code, ui::MessageParam first,
                               ui::MessageParam second)
{
    if (code != kPushEvent)
        return ui::defaultWindowProc(window, code, first, second);
    // Input still queued: the program has not taken the last event yet.
    // Paints and posted commands do not count (a playing song repaints
    // all the time).
    if (inputWaiting())
        return 2;
    InputEvent* e = pushedEvent.load();
    if (e == nullptr)
        return 1;
    if (watch != nullptr) {
        const ui::detail::LayerState& s = ui::detail::state();
        if (!s.modal.empty()) {
            // The box's turn: its answer first, the event once it is closed.
            if (answerBox(*watch, s.modal.back()))
                return 2;
        } else {
            watch->turns.clear();
            if (mainDepth == 0 && s.buttons == 0 && !watch->faulted.load()) {
                SkinUi* skin = skinUi();
                if (skin != nullptr && skin->lock.heldLevels() == 0) {
                    if (!skin->lock.try_lock())
                        return 2;
                    const std::string armed = armedStates();
                    skin->lock.unlock();
                    ++watch->checks;
                    if (!armed.empty()) {
                        const std::size_t index = watch->eventIndex.load();
                        watch->fault = "left armed with no button held, found before event #" +
                                       std::to_string(index) + " (after #" +
                                       std::to_string(index == 0 ? 0 : index - 1) + "): " + armed +
                                       "\nlast events:\n" + (watch->report ? watch->report() : std::string());
                        watch->faulted.store(true);
                        return 1;
                    }
                }
            }
        }
    }
    resolveAim(*e);
    switch (e->kind) {
    case InputEvent::Kind::move: (void)ui::pushMouseMove(e->at); break;
    case InputEvent::Kind::button: (void)ui::pushMouseButton(e->at, e->button, e->down, e->clicks); break;
    case InputEvent::Kind::wheel: (void)ui::pushMouseWheel(e->notches); break;
    case InputEvent::Kind::key: (void)ui::pushKey(e->key, e->down, e->repeat, e->ctrl, e->shift); break;
    case InputEvent::Kind::text: (void)ui::pushText(e->text.c_str()); break;
    case InputEvent::Kind::drop:
        (void)ui::pushMouseMove(e->at);
        (void)ui::pushDropFiles(e->files);
        break;
    }
    return 1;
}

std::uint64_t envNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

class RandomInput : public ShellFixture {
protected:
    void SetUp() override
    {
        // The program as its entry makes it: with the built-in editors (the
        // Song Editor current, LoopMaker, the panel's tools).
        registerBuiltinEditors();
        ShellFixture::SetUp();
        media = folder / "media";
        std::filesystem::create_directories(media / "out");
        ui::setUrlOpener(+[](const char*) { return true; });
        // The file browser starts in the current directory: ours, with the run's files.
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(media);
    }
    void TearDown() override
    {
        ui::setFileDialogResponder(nullptr);
        ui::setUrlOpener(nullptr);
        std::error_code ignored;
        std::filesystem::current_path(previousDirectory, ignored);
        ShellFixture::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }

    std::string run(const std::string& command)
    {
        const int rc = std::system((command + " >/dev/null 2>&1").c_str());
        EXPECT_EQ(rc, 0) << command;
        return command;
    }
    static std::vector<std::uint8_t> readAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4 && at + std::size_t(i) < b.size(); ++i)
            b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
    // Truncated and byte-flipped copies at seeded offsets, kept beside the good file.
    void corrupt(const std::filesystem::path& good, std::mt19937_64& rng, std::vector<std::string>& out)
    {
        const std::vector<std::uint8_t> bytes = readAll(good);
        if (bytes.empty())
            return;
        const std::string stem = good.stem().string();
        const std::string ext = good.extension().string();
        std::uniform_int_distribution<std::size_t> offset(0, bytes.size() - 1);
        for (int i = 0; i < 3; ++i) {
            const std::size_t cut = i == 0 ? std::min<std::size_t>(bytes.size(), 40) : offset(rng);
            const auto path = media / (stem + "-cut" + std::to_string(i) + ext);
            writeAll(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
            out.push_back(path.string());
        }
        for (int i = 0; i < 4; ++i) {
            std::vector<std::uint8_t> copy = bytes;
            // The first copies hit the header, the others anywhere.
            std::uniform_int_distribution<std::size_t> where(0, i < 2 ? std::min<std::size_t>(bytes.size(), 64) - 1
                                                                   : bytes.size() - 1);
            for (int k = 0; k < 8; ++k)
                copy[where(rng)] ^= std::uint8_t(1u + rng() % 255u);
            const auto path = media / (stem + "-flip" + std::to_string(i) + ext);
            writeAll(path, copy);
            out.push_back(path.string());
        }
    }

    // The run's files: sox, lame and ImageMagick make the good ones, the
    // program's own writer a song of them; broken copies of each.
    std::vector<std::string> makeFiles(std::uint64_t seed)
    {
        std::vector<std::string> files;
        const std::string m = media.string();
        run("sox -n -r 44100 -b 16 -c 2 '" + m + "/tone.wav' synth 0.4 sine 330 gain -6");
        run("sox -n -r 22050 -b 8 -c 1 '" + m + "/mono8.wav' synth 0.3 square 200 gain -9");
        run("sox -n -r 44100 -b 16 -c 2 '" + m + "/loop.aiff' synth 0.5 pinknoise gain -12");
        run("sox -n -r 44100 -b 16 -c 2 '" + m + "/long.wav' synth 20 sine 220 gain -9");
        run("lame --quiet -b 128 '" + m + "/tone.wav' '" + m + "/tone.mp3'");
        run("convert -size 64x32 gradient:red-blue '" + m + "/picture.png'");
        for (const char* name : {"tone.wav", "mono8.wav", "loop.aiff", "tone.mp3", "picture.png", "long.wav"})
            files.push_back(m + "/" + name);

        std::mt19937_64 rng(seed * 7919u + 17u);
        for (const char* name : {"tone.wav", "mono8.wav", "tone.mp3", "picture.png"})
            corrupt(media / name, rng, files);

        // Headers that lie about their sizes and formats.
        std::vector<std::uint8_t> wav = readAll(media / "tone.wav");
        if (wav.size() > 44) {
            const struct {
                const char* name;
                std::size_t at;
                std::uint32_t value;
            } lies[] = {{"huge-data.wav", 40, 0x7FFFFFF0u}, {"huge-riff.wav", 4, 0xFFFFFFFFu},
                        {"huge-fmt.wav", 16, 0x7FFFFFF0u},  {"zero-channels.wav", 22, 0x00100000u},
                        {"zero-rate.wav", 24, 0},           {"odd-bits.wav", 34, 0x00610007u}};
            for (const auto& lie : lies) {
                std::vector<std::uint8_t> copy = wav;
                if (lie.at == 22)
                    copy[22] = copy[23] = 0;
                else if (lie.at == 34)
                    copy[34] = 7, copy[35] = 0;
                else
                    put32(copy, lie.at, lie.value);
                writeAll(media / lie.name, copy);
                files.push_back((media / lie.name).string());
            }
        }
        writeAll(media / "empty.wav", {});
        writeAll(media / "text.vks", {'h', 'e', 'l', 'l', 'o'});
        std::vector<std::uint8_t> noise(4096);
        for (auto& b : noise)
            b = std::uint8_t(rng());
        writeAll(media / "noise.mp3", noise);
        std::error_code copied;
        std::filesystem::copy_file(media / "picture.png", media / "picture.wav", copied);
        for (const char* name : {"empty.wav", "text.vks", "noise.mp3", "picture.wav"})
            files.push_back((media / name).string());
        files.push_back(m);  // a folder
        return files;
    }

    // A song of two boxes written by the program's own song writer, and
    // broken copies of it (the program runs: its pool holds the sample).
    void makeSongs(std::uint64_t seed, std::vector<std::string>& files)
    {
        const std::string path = (media / "song.vks").string();
        SamplePool& pool = *SamplePool::instance();
        std::int32_t error = -1;
        Sample* sample = pool.openSample((media / "tone.wav").string(), true, &error, false);
        EXPECT_NE(sample, nullptr);
        if (sample == nullptr)
            return;
        // A long sound no song uses, in the pool from the start: a save that
        // compresses its samples keeps its thread open for a while.
        Sample* longSound = pool.openSample((media / "long.wav").string(), true, &error, false);
        EXPECT_NE(longSound, nullptr);
        Sample* loose = pool.openSample((media / "mono8.wav").string(), true, &error, false);
        EXPECT_NE(loose, nullptr);
        for (Sample* s = pool.firstSample(); s != nullptr; s = s->next)
            for (int i = 0; i < 2000 && s->analysisThread && s->analysisThread->isRunning(); ++i) {
                (void)pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        Song song;
        for (int track = 0; track < 2; ++track) {
            MusicalTime at;
            EXPECT_TRUE(at.setTempo(song.bpm, song.grid));
            EXPECT_TRUE(at.setSeconds(0.25 * track));
            EXPECT_NE(song.addBox(at, track, sample), nullptr);
        }
        std::vector<Sample*> list{sample};
        SampleSongRecords samples(pool, shellSongFileReport());
        EffectSongRecords effects;
        SongWriter writer(song, list, media.string(), samples, effects, &shellSongFileReport());
        std::vector<std::uint8_t> image(writer.totalSize());
        image.resize(writer.write(image));
        EXPECT_FALSE(image.empty());
        writeAll(path, image);
        song.clear();
        files.push_back(path);
        std::mt19937_64 rng(seed * 104729u + 3u);
        corrupt(path, rng, files);
        if (longSound == nullptr || loose == nullptr)
            return;
        // A song that brings the long sound back, with a sound it does not use.
        Song longSong;
        for (int track = 0; track < 2; ++track) {
            MusicalTime at;
            EXPECT_TRUE(at.setTempo(longSong.bpm, longSong.grid));
            EXPECT_NE(longSong.addBox(at, track, track == 0 ? longSound : sample), nullptr);
        }
        std::vector<Sample*> longList{longSound, sample, loose};
        SongWriter longWriter(longSong, longList, media.string(), samples, effects, &shellSongFileReport());
        std::vector<std::uint8_t> longImage(longWriter.totalSize());
        longImage.resize(longWriter.write(longImage));
        EXPECT_FALSE(longImage.empty());
        writeAll(media / "long.vks", longImage);
        longSong.clear();
        files.push_back((media / "long.vks").string());
    }

    void runSeed(std::uint64_t seed, std::size_t count);

    std::filesystem::path media;
    std::filesystem::path previousDirectory;
};

void RandomInput::runSeed(std::uint64_t seed, std::size_t count)
{
    std::vector<std::string> files = makeFiles(seed);
    auto app = std::make_unique<Application>();
    ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    makeSongs(seed, files);

    RunWatch runWatch;
    RandomBoxResponder boxes(seed ^ 0xB0C5u, &runWatch.plans, kRealBoxPercent);
    RandomFileDialogResponder dialogs(seed ^ 0xF11Eu, files, (media / "out").string(), &runWatch.plans,
                                      kRealBoxPercent);
    RecentSteps steps;
    ui::setMessageBoxResponder(&boxes);
    ui::setFileDialogResponder(&dialogs);
    installShellTrace(&steps);
    ui::WindowSpec spec;
    spec.title = "random input";
    spec.style = ui::WS_POPUP;
    spec.parent = ui::mainWindow();
    spec.proc = &injectorProc;
    const ui::WindowHandle injector = ui::createWindow(spec);
    ASSERT_NE(injector, ui::WindowHandle::none);
    mainDepth = 0;
    cancelModes = 0;
    mainProc = ui::setWindowProc(ui::mainWindow(), &countingMainProc);
    ASSERT_NE(mainProc, nullptr);

    // The last events, for the report of a hang.
    std::mutex recentMutex;
    std::array<std::string, 40> recent;
    std::atomic<std::size_t> done{0};
    std::atomic<bool> runReturned{false};
    std::atomic<bool> driverDone{false};
    std::atomic<bool> stopWatchdog{false};
    auto lastEvents = [&] {
        std::lock_guard guard(recentMutex);
        std::string out;
        const std::size_t n = done.load() + 1;
        for (std::size_t i = n > recent.size() ? n - recent.size() : 0; i < n; ++i)
            out += "  #" + std::to_string(i) + " " + recent[i % recent.size()] + "\n";
        return out;
    };

    reportLastEvents = [&] {
        std::fprintf(stderr, "random input: seed %llu, last events:\n%slast steps:\n%s",
                     static_cast<unsigned long long>(seed), lastEvents().c_str(), steps.dump().c_str());
    };
    runWatch.report = [&] { return lastEvents() + "last steps:\n" + steps.dump() + "last box: " + boxes.last(); };
    watch = &runWatch;
#ifdef MARVANE_HAS_DEATH_CALLBACK
    __sanitizer_set_death_callback(&onSanitizerDeath);
#endif

    std::thread watchdog([&] {
        std::size_t seen = done.load();
        auto since = std::chrono::steady_clock::now();
        while (!stopWatchdog.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::size_t now = done.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(kHangSeconds)) {
                std::fprintf(stderr,
                             "random input: seed %llu hangs: no event taken for %d s after %zu events\n"
                             "last events:\n%slast steps:\n%slast box: %s\n",
                             static_cast<unsigned long long>(seed), kHangSeconds, now, lastEvents().c_str(),
                             steps.dump().c_str(), boxes.last().c_str());
                std::fflush(stderr);
                // Every thread's stack, when a debugger is at hand.
                const std::string command = "command -v gdb >/dev/null && gdb -p " + std::to_string(::getpid()) +
                                            " -batch -nx -ex 'thread apply all bt 30' 1>&2 2>/dev/null";
                (void)std::system(command.c_str());
                std::_Exit(3);
            }
        }
    });

    std::thread driver([&] {
        const std::string out = (media / "out").string();
        const std::string longSong = (media / "long.vks").string();
        RandomInputMaker maker(seed, files,
                               {(media / "song.vks").string(), longSong, longSong, out + "/song.vks", out + "/out.vks",
                                out + "/out.vkp"});
        // Past the count only to let go of what is held, as a person would.
        for (std::size_t i = 0; (i < count || !maker.settled()) && !runReturned.load() && !runWatch.faulted.load();
             ++i) {
            InputEvent e = maker.next();
            runWatch.eventIndex.store(i);
            {
                std::lock_guard guard(recentMutex);
                recent[i % recent.size()] = e.describe() + " (being pushed)";
            }
            pushedEvent.store(&e);
            while (!runReturned.load() && ui::sendMessage(injector, kPushEvent, 0, 0) == 2)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            pushedEvent.store(nullptr);
            if (e.aim != 0)
                maker.landedAt(e.at);
            {
                std::lock_guard guard(recentMutex);
                recent[i % recent.size()] = e.describe();
            }
            done.fetch_add(1);
        }
        // The end: close what is open, then the window; the close question is now accepted.
        boxes.end();
        for (int tries = 0; tries < 400 && !runReturned.load(); ++tries) {
            (void)ui::pushKey(ui::VK_ESCAPE, true, false);
            (void)ui::pushKey(ui::VK_ESCAPE, false, false);
            if (tries % 4 == 3)
                (void)ui::pushQuit();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done.fetch_add(1);
        }
        driverDone.store(true);
    });

    const int exitCode = app->run();
    const std::size_t taken = done.load();
    runReturned.store(true);
    // The driver may be waiting for the last send to be served.
    (void)ui::waitServingMessages([&] { return driverDone.load(); }, 30000);
    driver.join();
    watch = nullptr;
    const bool faulted = runWatch.faulted.load();
    EXPECT_FALSE(faulted) << "seed " << seed << ": " << runWatch.fault << "\nreproduce: scripts/random-input.sh "
                          << seed << " " << count;
    if (!faulted) {
        EXPECT_GE(taken, count) << "the program quit before the run ended; last events:\n"
                                << lastEvents() << "last box: " << boxes.last();
        // The checks ran, and real boxes opened in their own loops.
        EXPECT_GT(runWatch.checks, count / 4);
        EXPECT_GT(runWatch.realBoxesOpened, 0u);
    }
    EXPECT_EQ(exitCode, 0);
    app->exit();
    app.reset();
    stopWatchdog.store(true);
    watchdog.join();
    reportLastEvents = nullptr;
    installShellTrace(&trace);
    ui::setFileDialogResponder(nullptr);
    ui::setMessageBoxResponder(&responder);
    std::printf("seed %llu: %zu events, %zu file dialogs, %s; %zu real boxes and dialogs (%zu opened), "
                "%zu gesture cancels, %zu armed checks\n",
                static_cast<unsigned long long>(seed), count, dialogs.shown(), boxes.last().c_str(),
                runWatch.plans.made(), runWatch.realBoxesOpened, cancelModes, runWatch.checks);
    if (std::getenv("MARVANE_RANDOM_STEPS") != nullptr)
        std::printf("%s", steps.summary().c_str());
}

// The run's check names each state a gesture arms, and nothing in a
// program at rest: set one at a time, as a press would leave it.
TEST_F(RandomInput, TheArmedCheckNamesEachStateAGestureLeaves)
{
    auto app = std::make_unique<Application>();
    ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    SkinUi* skin = skinUi();
    ASSERT_NE(skin, nullptr);
    (void)ui::waitServingMessages([] { return false; }, 100);
    skin->lock.lock();
    EXPECT_EQ(armedStates(), "") << "nothing is armed at rest";
    SongEditorState& st = SongEditor::state();
    UiRefreshTimer& timer = uiRefreshTimer();
    Slider* slider = Slider::first();
    if (slider == nullptr) {
        skin->lock.unlock();
        app->exit();
        FAIL() << "the program has its scroll bars";
    }
    SampleBox* anyBox = reinterpret_cast<SampleBox*>(&st);  // only compared with null
    const struct {
        const char* name;
        std::function<void(bool)> arm;
    } cases[] = {
        {"edgeBox", [&](bool on) { st.edgeBox = on ? anyBox : nullptr; }},
        {"moveArmed", [&](bool on) { st.moveArmed = on; }},
        {"bandActive", [&](bool on) { st.bandActive = on; }},
        {"cursorDragActive", [&](bool on) { st.cursorDragActive = on; }},
        {"viewDragActive", [&](bool on) { st.viewDragActive = on; }},
        {"rulerDragActive", [&](bool on) { st.rulerDragActive = on; }},
        {"interacting", [&](bool on) { st.interacting = on; }},
        {"knobDrag", [&](bool on) { effectPanelState().knobDrag = on; }},
        {"repeatSliderArea", [&](bool on) { timer.repeatSliderArea.store(on ? 33 : 0); }},
        {"repeatControl", [&](bool on) { timer.repeatControl.store(on ? 43 : 0); }},
        {"active", [&](bool on) { slider->active = on; }},
        {"repeating", [&](bool on) { slider->repeating = on; }},
        {"control 9999",
         [&](bool on) {
             if (on) {
                 SkinControl* copy = skin->createControl();
                 ASSERT_NE(copy, nullptr);
                 copy->id = CONTROL_ID_DRAG_COPY;
             } else {
                 skin->deleteControl(skin->findControl(CONTROL_ID_DRAG_COPY));
             }
         }},
        {"dragActive", [&](bool on) { skin->dragActive = on ? 1u : 0u; }},
        {"mouse capture",
         [&](bool on) { on ? (void)ui::setCapture(ui::mainWindow()) : (void)ui::releaseCapture(); }},
    };
    for (const auto& c : cases) {
        c.arm(true);
        const std::string armed = armedStates();
        c.arm(false);
        EXPECT_NE(armed.find(c.name), std::string::npos) << c.name << ": " << armed;
        EXPECT_EQ(armedStates(), "") << c.name;
    }
    skin->lock.unlock();
    app->exit();
}

TEST_F(RandomInput, SeededEventsNeitherCrashNorHangAndTheProgramStillQuits)
{
    const std::uint64_t oneSeed = envNumber("MARVANE_RANDOM_SEED", 0);
    const std::size_t events = std::size_t(envNumber("MARVANE_RANDOM_EVENTS", kEventsPerSeed));
    if (oneSeed != 0) {
        runSeed(oneSeed, events);
        return;
    }
    for (const std::uint64_t seed : kSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        runSeed(seed, events);
        if (HasFatalFailure() || HasFailure())
            return;
    }
}

}  // namespace
