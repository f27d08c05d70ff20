// A box or dialog that opens while the mouse holds a gesture takes the
// mouse, and the gesture ends as its release would end it: the program on
// SDL's dummy driver with the built-in editors, the real boxes and file
// dialogs with their own modal loop (no responder answers them), entered by
// the keys while the button is held, and answered by a key once they are
// open. Ctrl+S's "Overwrite existing file?" answered Yes starts a real save
// thread.
#include "OpenBoxSupport.h"
#include "resources/StringTable.h"
#include "shell/commands/ApplicationServices.h"
#include "StudioFixture.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "editors/LoopMaker.h"
#include "editors/SongEditor.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/LayerState.h"
#include "shell/commands/ControlActions.h"
#include "shell/commands/MouseTracker.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/Slider.h"
#include "shell/controls/UiRefreshTimer.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/tracks/Trays.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace effects_e2e;

// Each table case goes through three stages: prepare builds the scene and fills hold with a press
// point, a button and moves; holdIntoTheBox presses, moves, sends the keys and arms a callback
// that answers the box; the test body then checks that no gesture state is left and, for some
// gestures, that later input behaves as usual. The stages share their data through the fixture's
// fields, so their order is fixed. Two further tests use the same callback scheme for an alert,
// asked for once by a worker thread and once by the handler of the press itself.
constexpr std::int32_t PANEL_KNOB = 1220;  // "Volume" of "Volume / Panning"
constexpr std::int32_t AREA_TIME_SCROLL = 70;
constexpr std::int32_t AREA_BROWSER_SCROLL = 35;
constexpr std::int32_t CONTROL_STOP = 2;
constexpr std::int32_t CONTROL_SWITCH_PLUGIN = 48;

// How the box comes while the button is held, and the key that answers it.
enum class Way { saveOverwriteYes, newCancel, saveAsEscape, openEscape };
// What the mouse holds.
enum class Gesture {
    // The order counts: nameOf uses an enumerator's value as an index into its names, and allCases
    // runs from 0 up to panelScrollArrow. A new gesture needs its name at the same position, and
    // one added at the end also needs a new loop bound.
    stretch,
    move,
    band,
    viewDrag,
    scrollArrow,
    listArrow,
    panelKnob,
    rowDrag,
    button,
    windowDrag,
    panDrag,
    cursorDrag,
    loopCells,
    envelopePoint,
    browserRowDrag,
    panelScrollArrow,
};

// The parameter of one run. Gesture and way are independent, so allCases can cross them.
struct Case {
    Gesture gesture;
    Way way;
};

// Builds the readable end of a test's name from the two enumerators: band with newCancel gives
// "Band_NewCancel". The names must differ from case to case, because the test framework refuses
// duplicates.
std::string nameOf(const ::testing::TestParamInfo<Case>& info)
{
    // One entry per Gesture, in the same order. Entry 3, viewDrag, runs under the name "ZoomDrag";
    // the entry for panning is the separate "PanDrag".
    static const char* const gestures[] = {"Stretch",    "Move",          "Band",          "ZoomDrag",
                                           "ScrollArrow", "ListArrow",    "PanelKnob",     "RowDrag",
                                           "Button",     "WindowDrag",    "PanDrag",       "CursorDrag",
                                           "LoopCells",  "EnvelopePoint", "BrowserRowDrag", "PanelScrollArrow"};
    static const char* const ways[] = {"SaveOverwriteYes", "NewCancel", "SaveAsEscape", "OpenEscape"};
    return std::string(gestures[int(info.param.gesture)]) + "_" + ways[int(info.param.way)];
}

// The fields carry a case from one stage to the next. The helpers that return a value report
// problems with EXPECT, since ASSERT works only in functions returning void; they then hand back a
// fallback that the caller has to notice.
class ModalGesture : public StudioFixture, public ::testing::WithParamInterface<Case> {
protected:
    // The press: where, with which button, the moves that follow it.
    struct Hold {
        // A negative x means that no press point was found; prepare ends by asserting that it is
        // not negative.
        ui::Point at{-1, -1};
        std::int32_t button = 1;
        std::vector<ui::Point> moves;
        // Where the button will come up. The arrows, the button and the window drag have no moves,
        // so for them this is the press point itself.
        ui::Point last() const { return moves.empty() ? at : moves.back(); }
    };

    std::uintptr_t window() const { return std::uintptr_t(ui::toParam(app->mainWindow.handle)); }

    static double endSeconds(const SampleBox* box)
    {
        // The end is read under the UI lock. If the conversion fails, the test is marked as failed
        // but goes on with 0.0.
        CriticalSectionLock guard(skinUi()->lock);
        double s = 0.0;
        EXPECT_TRUE(box->end.seconds(s));
        return s;
    }
    static ui::Rect areaRect(std::int32_t id)
    {
        ui::Rect r;
        EXPECT_TRUE(skinUi()->areaRect(id, r)) << "area " << id;
        return r;
    }
    // The middle of a slider's end arrow.
    static ui::Point endArrowOf(std::int32_t ownerArea)
    {
        // The slider is found through the area that owns it, and part 4 of its parts is the arrow
        // at the far end. A missing slider or arrow gives {-1, -1}, which stops prepare at its
        // last assertion.
        CriticalSectionLock guard(skinUi()->lock);
        const Slider* bar = Slider::findForArea(ownerArea);
        EXPECT_NE(bar, nullptr);
        if (bar == nullptr)
            return {-1, -1};
        const SkinArea* arrow = skinUi()->findArea(bar->parts[4]);
        EXPECT_NE(arrow, nullptr);
        if (arrow == nullptr)
            return {-1, -1};
        // Orientation 0 is a horizontal bar. The arrow lies against the end of the track, so half
        // its width is taken back from there: trackX 100, length 400 and an arrow 12 wide give x =
        // 494. The vertical case below does the same with y and the second length.
        if (bar->orientation == 0)
            return {bar->trackX + bar->trackLength[0] - arrow->rect.width() / 2, bar->trackY + arrow->rect.height() / 2};
        return {bar->trackX + arrow->rect.width() / 2, bar->trackY + bar->trackLength[1] - arrow->rect.height() / 2};
    }
    static std::pair<double, double> thumbs(std::int32_t ownerArea)
    {
        CriticalSectionLock guard(skinUi()->lock);
        const Slider* bar = Slider::findForArea(ownerArea);
        // A missing slider gives two zeros and no failure, so a caller that needs the bar has to
        // check for it separately, as the test body does with findForArea.
        return bar != nullptr ? std::pair{Slider::thumbValue(bar, 0), Slider::thumbValue(bar, 1)} : std::pair{0.0, 0.0};
    }
    // A point of the window background that no other area and no control holds.
    static ui::Point backgroundPoint()
    {
        CriticalSectionLock guard(skinUi()->lock);
        SkinUi& skin = *skinUi();
        // Tries a grid of points 7 pixels apart, from the bottom row upwards and from left to
        // right, starting at (2, 580). The first free point wins.
        for (std::int32_t y = 580; y > 20; y -= 7)
            for (std::int32_t x = 2; x < 798; x += 7) {
                bool free = true;
                // The window's own area is left out of the check, as it would otherwise rule out
                // the very background that is wanted. The loop stops at the first area that covers
                // the point.
                for (const SkinArea* a = skin.areas; a != nullptr && free; a = a->next)
                    free = a->id == AREA_ID_WINDOW || !a->contains(x, y);
                // Controls count by their whole rectangle, whether or not their picture fills it,
                // so the point is clear of them in any case.
                for (const SkinControl* c = skin.controls; c != nullptr && free; c = c->next)
                    free = !c->rect().contains(ui::Point{x, y});
                if (free)
                    return {x, y};
            }
        return {-1, -1};
    }
    static SkinControl* trayRowOf(const Sample* sample)
    {
        // Takes no lock of its own: both callers hold the UI lock while they search and while they
        // use the row. The result is null when the sample has no row in the tray.
        for (SkinControl* c = skinUi()->controls; c != nullptr; c = c->next)
            if (isSampleTrayRowId(c->id) && c->sample == sample)
                return c;
        return nullptr;
    }
    static ui::Point knobPoint(std::int32_t id)
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* c = skinUi()->findControl(id);
        EXPECT_NE(c, nullptr);
        if (c == nullptr)
            return {0, 0};
        // A control's rectangle can contain points that its hit test refuses, so the search asks
        // hitTest itself. It starts at the middle row and goes down to the bottom edge; if nothing
        // is hit, the centre of the rectangle has to do.
        for (std::int32_t y = (c->top + c->bottom) / 2; y < c->bottom; ++y)
            for (std::int32_t x = c->left; x < c->right; ++x)
                if (c->hitTest(skinUi()->skin, x, y))
                    return {x, y};
        return {(c->left + c->right) / 2, (c->top + c->bottom) / 2};
    }

    // Two boxes of a sox tone on tracks 0 and 2.
    void twoBoxes()
    {
        tone = makeSound("tone.wav", "2 sine 330 gain -6");
        ASSERT_NE(tone, nullptr);
        CriticalSectionLock guard(skinUi()->lock);
        first = placeBox(*current(), 0, tone, &firstMiddle);
        ASSERT_NE(first, nullptr);
        // The second box is not part of the held gesture. The test body drags it afterwards to see
        // whether the first box still follows the mouse.
        ASSERT_NE(placeBox(*current(), 2, tone, &secondMiddle), nullptr);
    }
    // An empty place of the track area: the right end of the last visible row.
    static ui::Point emptyTrackPlace()
    {
        const ui::Rect r = areaRect(AREA_ID_TRACKS);
        // The margins keep the press inside the area. The band, zoom and pan drags go left from
        // here, and none of them goes down, so their moves stay clear of the right and bottom
        // edges.
        return {r.right - 60, r.bottom - 8};
    }

    // A tone boxed on the first track, the effect panel on it with `effect`.
    void panelOnABox(const char* effect)
    {
        tone = makeSound("tone.wav", "1 sine 300");
        ASSERT_NE(tone, nullptr);
        idle(300);
        {
            CriticalSectionLock guard(skinUi()->lock);
            MusicalTime at;
            ASSERT_TRUE(at.setTempo(current()->bpm, current()->grid));
            at.setBeat(1, 0, 1);
            SampleBox* box = current()->addBox(at, 0, tone);
            ASSERT_NE(box, nullptr);
            float volume = 0.0f;
            float pan = 0.0f;
            // This opens the panel on the box first; the effect asked for is selected in it
            // afterwards. The volume and pan values that come back are not used.
            ASSERT_NE(SongEditor::record()->host.openVolumePanningFor(box, &volume, &pan), nullptr);
            effectPanelActions().selectEffectByName(effect);
            ASSERT_NE(pluginSystem().currentEffect(), nullptr);
            // Checked by name, so that a failed selection stops here and the press does not land
            // on the controls of another effect.
            ASSERT_STREQ(pluginSystem().currentEffect()->name, effect);
        }
        idle(300);
    }

    // Sets the gesture up; the press to hold.
    void prepare(Gesture gesture)
    {
        // An ASSERT leaves only the function it stands in. Each nested setup is therefore wrapped
        // in ASSERT_NO_FATAL_FAILURE, and so is the call of prepare itself; without that, the case
        // would go on with half a scene.
        switch (gesture) {
        case Gesture::stretch: {
            ASSERT_NO_FATAL_FAILURE(twoBoxes());
            CriticalSectionLock guard(skinUi()->lock);
            PluginRect r{};
            SongEditor::boxRect(first, 0, &r);
            // Just inside the lower right corner of the box. The zone is asserted before the
            // press, because a point outside it would start a different gesture and the case would
            // test the wrong thing.
            hold.at = {r.right - 2, r.bottom - 3};
            ASSERT_EQ(SongEditor::edgeZoneAt(first, hold.at.x, hold.at.y), 2) << "the stretch zone";
            for (int step = 1; step <= 4; ++step)
                hold.moves.push_back({hold.at.x + 10 * step, hold.at.y});
            break;
        }
        case Gesture::move:
            ASSERT_NO_FATAL_FAILURE(twoBoxes());
            hold.at = firstMiddle;
            // Four steps of 9 pixels, 36 in all. The drag has to be long enough to change the
            // box's end, which the test body checks before it trusts the later comparison.
            for (int step = 1; step <= 4; ++step)
                hold.moves.push_back({hold.at.x + 9 * step, hold.at.y});
            break;
        case Gesture::band:
        case Gesture::viewDrag:
            ASSERT_NO_FATAL_FAILURE(twoBoxes());
            hold.at = emptyTrackPlace();
            // Both gestures start from the same empty place and make the same moves; only the
            // button differs. Button 1 is the left one and draws the band, button 3 is the right
            // one and drags the view.
            hold.button = gesture == Gesture::band ? 1 : 3;
            for (int step = 1; step <= 4; ++step)
                hold.moves.push_back({hold.at.x - 12 * step, hold.at.y - 6 * step});
            break;
        case Gesture::scrollArrow: {
            CriticalSectionLock guard(skinUi()->lock);
            Slider* bar = Slider::findForArea(AREA_TIME_SCROLL);
            ASSERT_NE(bar, nullptr);
            // The two thumbs are put at 0 and 0.1, near the start of the bar, so the end arrow has
            // room to scroll. With the bar already at its end, the held arrow would change nothing
            // and the check for scrolling would fail.
            Slider::setThumbValue(bar, 0, 0.0);
            Slider::setThumbValue(bar, 1, 0.1);
            break;
        }
        case Gesture::listArrow: {
            // More files than the browser shows: its scroll bar can scroll.
            for (int i = 0; i < 60; ++i)
                std::ofstream(folder / ("f" + std::to_string(100 + i) + ".wav")) << "x";
            CriticalSectionLock guard(skinUi()->lock);
            scanBrowserFolder(folder.string());
            relayoutTrays();
            break;
        }
        case Gesture::panelKnob:
            ASSERT_NO_FATAL_FAILURE(panelOnABox("Volume / Panning"));
            hold.at = knobPoint(PANEL_KNOB);
            // Straight up from the knob by 10, 20 and 30 pixels, with x unchanged.
            for (int step = 1; step <= 3; ++step)
                hold.moves.push_back({hold.at.x, hold.at.y - 10 * step});
            break;
        case Gesture::envelopePoint: {
            ASSERT_NO_FATAL_FAILURE(panelOnABox("Volume / Panning"));
            // mAdd: the press adds a point and drags it.
            click(controlMiddle(E2E_M_ADD));
            const ui::Rect r = areaRect(AREA_ID_ENVELOPE_PANEL);
            // The middle of the envelope area; the moves then take the new point 15 pixels to the
            // right and 12 up in three steps.
            hold.at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            for (int step = 1; step <= 3; ++step)
                hold.moves.push_back({hold.at.x + 5 * step, hold.at.y - 4 * step});
            break;
        }
        case Gesture::panelScrollArrow: {
            ASSERT_NO_FATAL_FAILURE(panelOnABox("Echo"));
            CriticalSectionLock guard(skinUi()->lock);
            // The area of this bar is not a fixed number here, so it is looked up: the first
            // slider whose owner was in the effect control state. Its id is kept in panelBar,
            // because thumbs and endArrowOf search by the owner's area.
            for (const Slider* s = Slider::first(); s != nullptr && panelBar == 0; s = s->next)
                if (s->savedOwnerState == AREA_STATE_EFFECT_CONTROL && s->owner != nullptr)
                    panelBar = s->owner->id;
            ASSERT_NE(panelBar, 0) << "Echo's panel shows its scroll bar";
            break;
        }
        case Gesture::loopCells: {
            // The click has to come first. The cells belong to LoopMaker, so their positions are
            // asked for only after it is confirmed as the current plug-in.
            click(controlMiddle(CONTROL_SWITCH_PLUGIN));
            ASSERT_STREQ(pluginSystem().currentMajor()->name, "LoopMaker");
            CriticalSectionLock guard(skinUi()->lock);
            hold.at = controlMiddle(LOOP_CELL_BASE);
            const ui::Point next = controlMiddle(LOOP_CELL_BASE + 1);
            ASSERT_GE(next.x, 0);
            // The first move goes halfway and the second to the next cell's middle: cells centred
            // at (100, 200) and (130, 200) give (115, 200) and then (130, 200). The drag thus
            // passes from one cell into its neighbour.
            hold.moves = {{(hold.at.x + next.x) / 2, (hold.at.y + next.y) / 2}, next};
            break;
        }
        case Gesture::browserRowDrag: {
            // A folder of its own keeps the browser's list down to this one sound, so no long list
            // can push its row out of view.
            std::filesystem::create_directories(folder / "Sounds");
            const std::string path = (folder / "Sounds" / "clap.wav").string();
            // The file is real audio, unlike the one-letter files of listArrow. The single quotes
            // keep a path with spaces together in the shell.
            ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth 0.2 noise 2>/dev/null").c_str()), 0);
            CriticalSectionLock guard(skinUi()->lock);
            scanBrowserFolder((folder / "Sounds").string());
            relayoutTrays();
            // If no row bears the file's name, hold.at keeps its negative x and the assertion
            // after the loop reports it.
            for (const SkinControl* c = skinUi()->controls; c != nullptr; c = c->next)
                if (isBrowserRowId(c->id) && std::string(c->name) == "clap.wav")
                    hold.at = {c->left + 40, (c->top + c->bottom) / 2};
            ASSERT_GE(hold.at.x, 0) << "the browser shows the file";
            for (int step = 1; step <= 3; ++step)
                hold.moves.push_back({hold.at.x + 3 * step, hold.at.y - 4 * step});
            break;
        }
        case Gesture::panDrag:
            ASSERT_NO_FATAL_FAILURE(twoBoxes());
            tap(ui::VK_SPACE);  // Move/Zoom: the right button pans
            {
                CriticalSectionLock guard(skinUi()->lock);
                // Frame 0 of the Move/Zoom control shows that the key took effect. Without this
                // check the same right-button press could be the zoom drag that viewDrag already
                // covers.
                ASSERT_EQ(skinUi()->findControl(CONTROL_ID_MOVE_ZOOM)->currentFrame, 0);
            }
            hold.at = emptyTrackPlace();
            hold.button = 3;
            for (int step = 1; step <= 4; ++step)
                hold.moves.push_back({hold.at.x - 12 * step, hold.at.y});
            break;
        case Gesture::cursorDrag: {
            ASSERT_NO_FATAL_FAILURE(twoBoxes());
            idle(100);
            CriticalSectionLock guard(skinUi()->lock);
            const ui::Rect r = areaRect(AREA_ID_TRACKS);
            // The press has to be on the cursor line itself, so x comes from the editor's state.
            // The height is the one emptyTrackPlace uses, away from the two boxes. A cursor to the
            // left of the visible tracks fails the next assertion.
            hold.at = {SongEditor::state().cursorX, r.bottom - 8};
            ASSERT_GE(hold.at.x, r.left);
            for (int step = 1; step <= 3; ++step)
                hold.moves.push_back({hold.at.x + 20 * step, hold.at.y});
            break;
        }
        case Gesture::rowDrag: {
            tone = makeSound("loose.wav", "1 sine 440 gain -6");
            ASSERT_NE(tone, nullptr);
            CriticalSectionLock guard(skinUi()->lock);
            relayoutTrays();
            const SkinControl* row = trayRowOf(tone);
            ASSERT_NE(row, nullptr) << "the sample has a tray row";
            // The middle of the row, well away from its right end: a click there frees the sample,
            // and the test body relies on that later.
            hold.at = {(row->left + row->right) / 2, (row->top + row->bottom) / 2};
            // Within the tray: the copy moves, nothing takes it yet.
            for (int step = 1; step <= 3; ++step)
                hold.moves.push_back({hold.at.x + 3 * step, hold.at.y + 4 * step});
            break;
        }
        case Gesture::button: {
            CriticalSectionLock guard(skinUi()->lock);
            // There are no moves, so the button would come up right over the control. That is the
            // hard case: an ordinary release there would count as a click.
            hold.at = controlMiddle(CONTROL_STOP);
            break;
        }
        case Gesture::windowDrag:
            hold.at = backgroundPoint();
            ASSERT_GE(hold.at.x, 0) << "the window shows its background somewhere";
            break;
        }
        // The arrows are located only now, after the switch has set the thumbs, filled the list or
        // found the panel's bar. An arrow's place read earlier could be out of date.
        if (gesture == Gesture::panelScrollArrow)
            hold.at = endArrowOf(panelBar);
        else if (gesture == Gesture::scrollArrow)
            hold.at = endArrowOf(AREA_TIME_SCROLL);
        else if (gesture == Gesture::listArrow)
            hold.at = endArrowOf(AREA_BROWSER_SCROLL);
        // Catches the {-1, -1} of every helper that found no place to press.
        ASSERT_GE(hold.at.x, 0);
        idle(100);
    }

    // The song has a file that is there: Ctrl+S asks whether to overwrite it.
    void giveTheSongAFile()
    {
        std::ofstream(folder / "held.vks") << "old";
        CriticalSectionLock guard(skinUi()->lock);
        // Folder and title together must name the file just written, so the folder needs its
        // closing slash: "/tmp/t" becomes "/tmp/t/", followed by "held.vks". Without an existing
        // file under that name, Ctrl+S would have nothing to ask about.
        current()->folder = folder.string() + "/";
        current()->title = "held.vks";
        current()->hasFileName = true;
    }

    // Holds the press, opens the box by the way's keys, and answers it from
    // inside its modal loop after letting the button go there. False when
    // the box did not open or its answer never came.
    void holdIntoTheBox(Way way)
    {
        if (way == Way::saveOverwriteYes)
            giveTheSongAFile();
        responder.push(0);  // the real box: no responder answers it
        // The number under which the trace reports the command: Ctrl+S is "control 11", Ctrl+N
        // "control 9", Ctrl+Shift+S "control 12" and Ctrl+O "control 10". It has to fit the keys
        // sent further down.
        const std::int32_t command = way == Way::saveOverwriteYes ? 11
                                     : way == Way::newCancel      ? 9
                                     : way == Way::saveAsEscape   ? 12
                                                                  : 10;
        // Return accepts the overwrite question, and Escape leaves the other three. Only the first
        // way therefore goes on to do the work of its command.
        const std::uint32_t answer = way == Way::saveOverwriteYes ? ui::VK_RETURN : ui::VK_ESCAPE;
        const ui::Point letGo = hold.last();
        const std::int32_t button = hold.button;
        OpenBoxHand hand;
        bool answered = false;
        // The answer has to be arranged before the box opens, since the code below does not get on
        // while the box runs its own loop. The command's trace step is the signal for it, and the
        // hand then waits for the window itself.
        trace.onStep = [&](const std::string& step) {
            if (step != "control " + std::to_string(command))
                return;
            trace.onStep = nullptr;
            hand.whenOpen([&, letGo, button, answer](ui::WindowHandle box) {
                ASSERT_NE(box, ui::WindowHandle::none) << "the box is open";
                // The box stays up a while: a held arrow would go on meanwhile.
                if (arrowArea() != 0) {
                    // Read as soon as the box is up, then again by the test body after it has
                    // closed. If the arrow went on repeating during the pause, the two readings
                    // would differ.
                    thumbsInBox = thumbs(arrowArea());
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                }
                // The button comes up over the box's owner, then the answer.
                ASSERT_TRUE(ui::pushMouseButton(letGo, button, false));
                ASSERT_TRUE(ui::pushKey(answer, true, false));
                ASSERT_TRUE(ui::pushKey(answer, false, false));
                // Reached only if all three events were accepted, because a failed ASSERT returns
                // from the callback before this line.
                answered = true;
            });
        };
        move(hold.at);
        ASSERT_TRUE(ui::pushMouseButton(hold.at, hold.button, true));
        // Gives the press time to be handled before the moves arrive, so that they already belong
        // to the gesture.
        idle(40);
        for (const ui::Point p : hold.moves)
            move(p);
        if (gesture() == Gesture::scrollArrow || gesture() == Gesture::listArrow ||
            gesture() == Gesture::panelScrollArrow)
            idle(100);  // the arrow repeats meanwhile
        // Drops the steps recorded so far. The count of cancelled gestures below then covers only
        // what happens from the key press on.
        trace.clear();
        ModalGuard guard;
        // Save and Save As share the letter S, and only Shift tells them apart.
        const std::uint32_t vk = way == Way::saveOverwriteYes || way == Way::saveAsEscape ? 'S'
                                 : way == Way::newCancel                                ? 'N'
                                                                                        : 'O';
        const bool shift = way == Way::saveAsEscape;
        (void)ui::pushKey(ui::VK_CONTROL, true, false, true, shift);
        (void)ui::pushKey(vk, true, false, true, shift);
        (void)ui::pushKey(vk, false, false, true, shift);
        (void)ui::pushKey(ui::VK_CONTROL, false, false, false, shift);
        // The box has to open, be answered and close within this wait; the assertions that follow
        // take all of that as done.
        idle(150);
        const bool ended = guard.stop();
        // The callback refers to local variables of this method. If its step never came it would
        // still be set, and a later step would call it after those variables are gone.
        trace.onStep = nullptr;
        ASSERT_TRUE(hand.ran() && answered) << "the box opened";
        ASSERT_FALSE(ended) << "the key answered the box";
        // Exactly one: none would mean that the box left the gesture running, and two that it was
        // cancelled over again.
        ASSERT_EQ(trace.only({"mouse gesture cancelled"}).size(), 1u) << "the box took the mouse from the window";
        ASSERT_TRUE(ui::detail::state().modal.empty());
        if (way == Way::saveOverwriteYes) {
            // Only this way starts a save. The thread is waited for and joined here, so that it no
            // longer works on the song while the test body goes on.
            ASSERT_TRUE(serve([] { return isSongFileThreadIdle(); }, 60000)) << "the save ends";
            songFileThreads().joinFinished();
        }
        idle(50);
    }

    Gesture gesture() const { return GetParam().gesture; }
    // The owner area of the slider whose arrow is held, or 0.
    std::int32_t arrowArea() const
    {
        switch (gesture()) {
        case Gesture::scrollArrow: return AREA_TIME_SCROLL;
        case Gesture::listArrow: return AREA_BROWSER_SCROLL;
        case Gesture::panelScrollArrow: return panelBar;
        default: return 0;
        }
    }

    // Filled by prepare and read by holdIntoTheBox, which does not change it.
    Hold hold;
    std::int32_t panelBar = 0;  // the owner area of the panel's scroll bar
    // Set from inside the box, and only for the three arrow gestures.
    std::pair<double, double> thumbsInBox{-1.0, -1.0};
    Sample* tone = nullptr;
    // Stays null for the gestures that do not call twoBoxes, and the test body tests for that. The
    // box made by panelOnABox is not kept here.
    SampleBox* first = nullptr;
    ui::Point firstMiddle;
    ui::Point secondMiddle;
};

TEST_P(ModalGesture, TheBoxEndsTheHeldGesture)
{
    ASSERT_NO_FATAL_FAILURE(prepare(gesture()));
    // Both readings come after the setup and before the press, so that a later difference can only
    // stem from the gesture.
    const double endBefore = first != nullptr ? endSeconds(first) : 0.0;
    const auto timeThumbs = thumbs(AREA_TIME_SCROLL);
    ASSERT_NO_FATAL_FAILURE(holdIntoTheBox(GetParam().way));

    const SongEditorState& editor = SongEditor::state();
    // These checks run for every gesture, not just the one that was held: a box that ended one
    // gesture by leaving another half begun would be caught here as well.
    EXPECT_EQ(editor.edgeBox, nullptr);
    EXPECT_EQ(editor.moveArmed, 0);
    EXPECT_EQ(editor.bandActive, 0);
    EXPECT_EQ(editor.viewDragActive, 0);
    EXPECT_EQ(editor.cursorDragActive, 0);
    EXPECT_EQ(editor.interacting, 0) << "no press is held in the track area";
    EXPECT_EQ(uiRefreshTimer().repeatSliderArea.load(), 0) << "nothing repeats";
    EXPECT_FALSE(effectPanelState().knobDrag);
    EXPECT_FALSE(pointDragActive());
    EXPECT_EQ(envelopeState().rubberBand, 0);
    // LoopMaker has no state to look at in cases where it has not been set up, hence the null
    // check.
    if (LoopMaker::state() != nullptr) {
        EXPECT_EQ(LoopMaker::state()->leftPaint, 0) << "no cell paints on";
    }
    EXPECT_EQ(skinUi()->findControl(CONTROL_ID_DRAG_COPY), nullptr) << "no dragged row is left";
    EXPECT_EQ(skinUi()->dragActive, 0u) << "the window does not follow the mouse";
    EXPECT_FALSE(skinUi()->holdsGesture());
    EXPECT_EQ(ui::captureWindow(), ui::WindowHandle::none);

    switch (gesture()) {
    case Gesture::stretch:
    case Gesture::move: {
        // The drag ended at the box: the first box stays as it was then
        // while the second one is dragged.
        const double held = endSeconds(first);
        // Without this check the comparison below could pass for a drag that never started.
        EXPECT_NE(held, endBefore) << "the drag changed the box";
        // A whole new drag on the second box, 60 pixels to the right. Were the first drag still
        // alive, these moves would pull the first box along and change its end. The ends are
        // compared exactly, since nothing should have written to the first one.
        move(secondMiddle);
        press(secondMiddle);
        for (int step = 1; step <= 4; ++step)
            move({secondMiddle.x + 15 * step, secondMiddle.y});
        release({secondMiddle.x + 60, secondMiddle.y});
        EXPECT_EQ(endSeconds(first), held) << "the other box's drag leaves the first one alone";
        break;
    }
    case Gesture::scrollArrow:
    case Gesture::listArrow:
    case Gesture::panelScrollArrow: {
        const std::int32_t area = arrowArea();
        const auto atEnd = thumbs(area);
        // (Open and Save As lay the lists out again: their thumbs are
        // computed anew, to the last bits.)
        EXPECT_NEAR(atEnd.first, thumbsInBox.first, 1e-6) << "nothing repeated while the box was up";
        EXPECT_NEAR(atEnd.second, thumbsInBox.second, 1e-6);
        if (gesture() == Gesture::scrollArrow) {
            // Only the time bar was read before the press, so only here can the scrolling be
            // proved.
            EXPECT_NE(atEnd, timeThumbs) << "the held arrow scrolled";
        }
        // A second and longer wait with the box gone. No layout happens in between, so here the
        // thumbs must match exactly, without the tolerance used above.
        idle(300);
        EXPECT_EQ(thumbs(area), atEnd) << "the arrow repeats no more";
        CriticalSectionLock guard(skinUi()->lock);
        const Slider* bar = Slider::findForArea(area);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->active, 0u);
        EXPECT_EQ(bar->repeating, 0u);
        break;
    }
    case Gesture::rowDrag: {
        // Nothing holds the sample now: its free zone frees it.
        ui::Point freeZone;
        {
            CriticalSectionLock guard(skinUi()->lock);
            // The row is searched for again, as prepare kept no pointer to it. The lock ends with
            // this block, before the click is sent.
            const SkinControl* row = trayRowOf(tone);
            ASSERT_NE(row, nullptr);
            freeZone = {row->right - 3, (row->top + row->bottom) / 2};
        }
        click(freeZone);
        // The sample is expected to be gone by now, so tone serves only as an address to look for
        // and is not read through.
        EXPECT_FALSE(SamplePool::instance()->contains(tone)) << "the sample was freed";
        break;
    }
    case Gesture::button: {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* stop = skinUi()->findControl(CONTROL_STOP);
        ASSERT_NE(stop, nullptr);
        // A pressed button shows the frame one above its state: with state 0 that would be frame
        // 1.
        EXPECT_NE(stop->currentFrame, stop->state + 1) << "the button no longer shows its press";
        EXPECT_EQ(stop->clicked, 0) << "its click never comes";
        break;
    }
    default: break;
    }
}

// Sixteen gestures with four ways each make 64 pairs; one is left out, so 63 cases run.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int g = 0; g <= int(Gesture::panelScrollArrow); ++g)
        for (const Way w : {Way::saveOverwriteYes, Way::newCancel, Way::saveAsEscape, Way::openEscape}) {
            const auto gesture = Gesture(g);
            // LoopMaker asks for no open dialog.
            if (gesture == Gesture::loopCells && w == Way::openEscape)
                continue;
            cases.push_back({gesture, w});
        }
    return cases;
}

// The names come out as, for instance, Table/ModalGesture.TheBoxEndsTheHeldGesture/Band_NewCancel,
// which is what a test filter has to match.
INSTANTIATE_TEST_SUITE_P(Table, ModalGesture, ::testing::ValuesIn(allCases()), nameOf);

// Shared by the tests below, which take no parameters and open an alert from code instead of by
// keys.
class ModalBoxOpened : public StudioFixture {};

// A box that a worker asks for while it holds the UI lock (the box lets go
// of its levels): the UI thread shows it, and the edge drag the mouse holds
// ends there as well.
TEST_F(ModalBoxOpened, ABoxAWorkerAsksForEndsTheHeldDrag)
{
    Sample* tone = makeSound("tone.wav", "2 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    SampleBox* first = nullptr;
    ui::Point firstMiddle;
    ui::Point secondMiddle;
    ui::Point edge;
    {
        CriticalSectionLock guard(skinUi()->lock);
        first = placeBox(*current(), 0, tone, &firstMiddle);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(placeBox(*current(), 2, tone, &secondMiddle), nullptr);
        PluginRect r{};
        SongEditor::boxRect(first, 0, &r);
        edge = {r.right - 2, r.bottom - 3};
        ASSERT_EQ(SongEditor::edgeZoneAt(first, edge.x, edge.y), 2) << "the stretch zone";
    }
    idle(100);
    move(edge);
    press(edge);
    for (int step = 1; step <= 4; ++step)
        move({edge.x + 10 * step, edge.y});
    // Makes sure the drag is running before the box appears. Otherwise the null check at the end
    // would hold for no reason.
    ASSERT_NE(SongEditor::state().edgeBox, nullptr) << "the edge is held";

    responder.push(0);  // the real box
    OpenBoxHand hand;
    // Atomic, like done below, because more than one thread is at work while the box is up.
    std::atomic<bool> answered{false};
    const ui::Point letGo{edge.x + 40, edge.y};
    trace.onStep = [&](const std::string& step) {
        // The text must equal the caption and message that the worker passes to showAlert. If
        // either string changes, the hand is never armed and the test fails with the box
        // unanswered.
        if (step != "alert: Marvane Alert: Error opening file")
            return;
        hand.whenOpen([&, letGo](ui::WindowHandle box) {
            ASSERT_NE(box, ui::WindowHandle::none) << "the box is open";
            ASSERT_TRUE(ui::pushMouseButton(letGo, 1, false));
            ASSERT_TRUE(ui::pushKey(ui::VK_RETURN, true, false));
            ASSERT_TRUE(ui::pushKey(ui::VK_RETURN, false, false));
            answered = true;
        });
    };
    ModalGuard guard;
    std::atomic<bool> done{false};
    // The worker takes the lock and then stays inside showAlert until the box is answered, so done
    // becomes true only after that.
    std::thread worker([&] {
        CriticalSectionLock held(skinUi()->lock);
        (void)showAlert(STR_ALERT_CAPTION, STR_ERROR_OPENING_FILE, ui::MB_OK);
        done = true;
    });
    // This thread has to keep handling events here, since it is the one that shows the box.
    // Joining the worker first would leave each waiting for the other.
    const bool returned = serve([&] { return done.load(); }, 20000);
    worker.join();
    const bool ended = guard.stop();
    trace.onStep = nullptr;
    ASSERT_TRUE(returned && answered.load()) << "the box opened and was answered";
    ASSERT_FALSE(ended);
    EXPECT_EQ(trace.only({"mouse gesture cancelled"}).size(), 1u);
    idle(50);
    EXPECT_EQ(SongEditor::state().edgeBox, nullptr) << "the drag ended at the box";
    EXPECT_EQ(SongEditor::state().interacting, 0);
    // Read in a small scope of its own, so that the lock is released again before the second box
    // is dragged.
    const double held = [&] {
        CriticalSectionLock guard(skinUi()->lock);
        double s = 0.0;
        EXPECT_TRUE(first->end.seconds(s));
        return s;
    }();
    move(secondMiddle);
    press(secondMiddle);
    for (int step = 1; step <= 4; ++step)
        move({secondMiddle.x + 15 * step, secondMiddle.y});
    release({secondMiddle.x + 60, secondMiddle.y});
    CriticalSectionLock locked(skinUi()->lock);
    double after = 0.0;
    EXPECT_TRUE(first->end.seconds(after));
    EXPECT_EQ(after, held) << "the other box's drag leaves the first one alone";
}

// The track area's mouse as the Song Editor takes it, with a box opened by
// the press's own handler, as a plug-in may do through the host's alert.
struct PressThatAsks {
    // The editor takes a plain function pointer, which can carry no object along. That is why the
    // handler it replaces and all the records are static.
    static inline void (*original)(std::int32_t, std::int32_t, std::int32_t, std::uint32_t) = nullptr;
    // True only while the alert raised by the press is up. An event heard in that time has come in
    // from inside the box.
    static inline bool inPress = false;
    // Limits the alert to the first press; a later one would otherwise open another box.
    static inline bool asked = false;
    // One entry per call, in order of arrival: "1" for the press, "3" for the release, with "
    // inside the press" added when inPress is set.
    static inline std::vector<std::string> heard;
    static void mouse(std::int32_t x, std::int32_t y, std::int32_t event, std::uint32_t keys)
    {
        heard.push_back(std::to_string(event) + (inPress ? " inside the press" : ""));
        // The real handler runs before the box opens, so the edge drag has begun and the box has
        // something to end.
        original(x, y, event, keys);
        if (event != 1 || asked)
            return;
        asked = true;
        inPress = true;
        (void)showAlert(STR_ALERT_CAPTION, STR_ERROR_OPENING_FILE, ui::MB_OK);
        inPress = false;
    }
};

// The release of a press whose handler opened the box reaches the handler's
// area once that handler is done, not from inside the box while it runs.
TEST_F(ModalBoxOpened, APressWhoseHandlerOpensABoxHearsItsReleaseAfterTheHandler)
{
    Sample* tone = makeSound("tone.wav", "2 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    ui::Point edge;
    MajorPluginRecord* editor = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Point middle;
        SampleBox* box = placeBox(*current(), 0, tone, &middle);
        ASSERT_NE(box, nullptr);
        PluginRect r{};
        SongEditor::boxRect(box, 0, &r);
        edge = {r.right - 2, r.bottom - 3};
        editor = pluginSystem().currentMajor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->mouseMain, nullptr);
        // The old handler is stored before the new one is put in, since the new one calls it
        // straight away. The records are cleared too, because static members outlive a single
        // test.
        PressThatAsks::original = editor->mouseMain;
        PressThatAsks::heard.clear();
        PressThatAsks::asked = false;
        editor->mouseMain = &PressThatAsks::mouse;
    }
    idle(100);
    responder.push(0);  // the real box
    OpenBoxHand hand;
    trace.onStep = [&](const std::string& step) {
        if (step != "alert: Marvane Alert: Error opening file")
            return;
        hand.whenOpen([&](ui::WindowHandle box) {
            ASSERT_NE(box, ui::WindowHandle::none) << "the box is open";
            // The release is sent while the press's handler is still waiting in showAlert, which
            // is just the situation the test is about.
            ASSERT_TRUE(ui::pushMouseButton(edge, 1, false));
            ASSERT_TRUE(ui::pushKey(ui::VK_RETURN, true, false));
            ASSERT_TRUE(ui::pushKey(ui::VK_RETURN, false, false));
        });
    };
    ModalGuard guard;
    move(edge);
    // The press, the box and the delayed release must all be over when this returns, for nothing
    // waits again before the checks.
    press(edge, 150);
    const bool ended = guard.stop();
    trace.onStep = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        // Put back before the first assertion that could leave the test, so that the editor is not
        // left with the test's handler.
        editor->mouseMain = PressThatAsks::original;
    }
    ASSERT_TRUE(hand.ran()) << "the press opened the box";
    ASSERT_FALSE(ended) << "the box was answered";
    const std::vector<std::string>& heard = PressThatAsks::heard;
    ASSERT_FALSE(heard.empty());
    // The press must be the first thing heard: the move to the edge just before it does not reach
    // the handler.
    EXPECT_EQ(heard.front(), "1");
    // Only entries equal to "3" are counted, so a release heard inside the box would not pass for
    // the one expected here.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "3"), 1) << "the release came once, after the press's handler";
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "3 inside the press"), 0);
    EXPECT_EQ(SongEditor::state().edgeBox, nullptr) << "the edge drag ended";
    EXPECT_EQ(SongEditor::state().interacting, 0);
}

}  // namespace
