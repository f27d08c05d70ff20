// The Sample Editor in the real window on an X display (run under xvfb-run,
// label "xvfb"; skips without a display): a box of the Song Editor's song is
// selected with the pointer, the Sample Editor shows its sample, a range is
// marked by dragging over the envelope panel with xdotool, and Reverse makes
// the box's sample sox's reversal of that range. Screenshots are kept
// (artifacts/sample-editor-marked.png, sample-editor-reversed.png), and one
// of the name dialog the name field opens (sample-editor-name-dialog-screen.png).
#include "XvfbFixture.h"

#include "core/CriticalSection.h"
#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "editors/SampleEditorState.h"
#include "editors/SongEditor.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The single test makes a two-second sweep with sox, places it as a box on track 0 and then works
// the window through xdotool, each step relying on the one before, so fatal assertions end it
// early. UI state is touched in scopes that hold the skinUi lock, and plain coordinates and frame
// numbers carry results out of them to the pointer commands. The expected audio comes from cutting
// the same tone file at the frames the editor marked, and is compared with the box's sample byte
// for byte.
constexpr std::int32_t TRACK = 0;
constexpr std::int32_t AREA_ENVELOPE_PANEL = 7;

class SampleEditorPanelXvfbTest : public XvfbEditorsFixture {
protected:
    static Song* current() { return trackInterface() != nullptr ? trackInterface()->currentSong : nullptr; }
    // Quotes a path for the shell, so spaces are harmless, but s must not contain a single quote
    // itself.
    static std::string q(const std::string& s) { return "'" + s + "'"; }
    // Decodes a file to headerless signed 16-bit data in the machine's byte order, the same form
    // sampleRaw returns. Error text is discarded, so a failed decode shows up only as a mismatch.
    std::string raw(const std::string& path) const
    {
        return commandOutput("sox " + q(path) + " -t raw -e signed -b 16 - 2>/dev/null");
    }
    static std::string sampleRaw(Sample* s)
    {
        const std::vector<std::int16_t> values = sampleValues(s);
        return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 2);
    }
};

TEST_F(SampleEditorPanelXvfbTest, AMarkedRangeIsReversedInTheBoxSample)
{
    ASSERT_NE(SongEditor::record(), nullptr);
    const std::string tone = (folder / "sweep.wav").string();
    // A rising sweep differs from its own reversal, so an edit that did nothing would be noticed.
    // The -R option keeps sox's output repeatable between runs.
    ASSERT_EQ(std::system(("sox -R -r 44100 -c 1 -n -r 44100 -c 1 -b 16 " + q(tone) +
                           " synth 2 sine 200:1200 gain -6 2>/dev/null")
                              .c_str()),
              0);
    Sample* sample = openAnalysed(tone);
    ASSERT_NE(sample, nullptr);

    std::int32_t boxX = 0;
    std::int32_t boxY = 0;
    SampleBox* box = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = current();
        ASSERT_NE(song, nullptr);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        at.setBeat(1, 0, 1);
        box = song->addBox(at, TRACK, sample);
        ASSERT_NE(box, nullptr);
        // Length and row layout are brought up to date before boxRect is asked, because the click
        // is aimed at the rectangle it returns.
        song->updateLength(SongEditor::record()->songLength);
        SongEditor::layoutTrackRows();
        PluginRect r{};
        SongEditor::boxRect(box, TRACK, &r);
        boxX = r.left + (r.right - r.left) / 2;
        boxY = r.top + (r.bottom - r.top) / 2;
        selectEffectByName("Sample Editor");
        ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        skinUi()->invalidateRect(ui::Rect{0, 0, 800, 600});
    }
    settle(300);

    const ui::Rect outer = windowOnScreen();
    // Turns window coordinates into the screen coordinates xdotool takes: with the window at left
    // 10, x 40 becomes 50. The origin is read once, so the window must stay where it is.
    const auto screen = [&](std::int32_t x, std::int32_t y) {
        return std::to_string(outer.left + x) + " " + std::to_string(outer.top + y);
    };
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(boxX, boxY) + " sleep 0.2 click 1"), 0);
    settle(300);
    ui::Rect panel;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(panelObject(), box);
        ASSERT_TRUE(skinUi()->areaRect(AREA_ENVELOPE_PANEL, panel));
        ASSERT_STREQ(sampleEditorContext().state->trayName, "sweep.wav");
    }
    // A stroke over the panel from a quarter to a half of its width.
    const std::int32_t y = panel.top + panel.height() / 2;
    const std::int32_t x1 = panel.left + panel.width() / 4;
    const std::int32_t x2 = panel.left + panel.width() / 2;
    // The stop halfway gives the drag a motion between press and release. For a panel at left 100
    // and 400 wide, the pointer goes 200, 250, 300.
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(x1, y) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                         screen((x1 + x2) / 2, y) + " sleep 0.2 mousemove " + screen(x2, y) +
                         " sleep 0.2 mouseup 1"),
              0);
    settle(300);
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    ui::Rect reverse;
    {
        CriticalSectionLock guard(skinUi()->lock);
        SampleEditorState& s = *sampleEditorContext().state;
        ASSERT_EQ(s.marked.load(), 1u);
        // The two marks are sorted here, so the test does not depend on which end is stored first.
        const double a = std::min(s.markTime[0].load(), s.markTime[1].load());
        const double b = std::max(s.markTime[0].load(), s.markTime[1].load());
        // Seconds become frames by truncation, so 0.5 s gives 22050. These numbers must match the
        // editor's own cut points exactly, as one frame of difference fails the comparison.
        lo = std::int32_t(44100.0 * a);
        hi = std::int32_t(44100.0 * b);
        // Rules out an empty or tiny range, for which reversing would prove little.
        ASSERT_GT(hi - lo, 1000) << a << " " << b;
        const auto* button = static_cast<const SkinControl*>(sampleEditorContext().controls[controlReverse].uiObject);
        ASSERT_NE(button, nullptr);
        reverse = button->rect();
    }
    (void)windowScreenshot("sample-editor-marked-screen.png", "sample-editor-marked.png");
    ASSERT_EQ(runServing("xdotool mousemove --sync " +
                         screen(reverse.left + reverse.width() / 2, reverse.top + reverse.height() / 2) +
                         " sleep 0.2 click 1"),
              0);
    settle(500);

    const std::string p1 = (folder / "p1.wav").string(), p2 = (folder / "p2.wav").string(),
                      p3 = (folder / "p3.wav").string(), expected = (folder / "expected.wav").string();
    const std::string sox = "sox -R " + q(tone) + " ";
    ASSERT_EQ(std::system((sox + q(p1) + " trim 0s " + std::to_string(lo) + "s").c_str()), 0);
    // The middle piece starts at lo and holds hi - lo frames, so hi itself belongs to the third
    // piece. With lo 22050 and hi 44100, the pieces are 22050, 22050 and 44100 frames, together
    // the tone's 88200.
    ASSERT_EQ(std::system((sox + q(p2) + " trim " + std::to_string(lo) + "s " + std::to_string(hi - lo) +
                           "s reverse")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((sox + q(p3) + " trim " + std::to_string(hi) + "s").c_str()), 0);
    ASSERT_EQ(std::system(("sox " + q(p1) + " " + q(p2) + " " + q(p3) + " " + q(expected)).c_str()), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(box->sample, sample) << "the box plays a new sample";
        // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, each about
        // 176400 bytes long.
        EXPECT_TRUE(sampleRaw(box->sample) == raw(expected)) << "the box's sample is sox's reversal of the range";
        skinUi()->invalidateRect(ui::Rect{0, 0, 800, 600});
    }
    settle(300);
    (void)windowScreenshot("sample-editor-reversed-screen.png", "sample-editor-reversed.png");

    // A click on the name field opens the name dialog: kept as a picture
    // while it is open, then Esc closes it and nothing is renamed.
    ui::Rect field;
    std::string name;
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinArea* label = skinUi()->findArea(150);
        ASSERT_NE(label, nullptr);
        field = label->rect;
        // Copied after the reversal, so the later check compares against the new sample's name.
        name = box->sample->name;
    }
    const std::string dialogShot = artifacts() + "/sample-editor-name-dialog-screen.png";
    // The commands are chained so that the picture is taken between the click and Escape, and a
    // failing step makes the whole result nonzero. Capturing the root window includes a dialog
    // that has its own window.
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(field.left + 20, field.top + field.height() / 2) +
                         " sleep 0.2 click 1 && sleep 1.5 && import -window root " + q(dialogShot) +
                         " && xdotool key Escape"),
              0);
    settle(300);
    EXPECT_TRUE(std::filesystem::exists(dialogShot));
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(box->sample->name, name) << "Esc renames nothing";
}

}  // namespace
