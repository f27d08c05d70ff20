#pragma once
// The program in-process on SDL's dummy video driver with the built-in
// editors (the Song Editor current) and the "disk" audio driver, so that the
// real song player renders on its own output thread; helpers that serve the
// window while waiting, make sounds with sox, and press, drag and type
// through the window's own mouse and key path.
#include "AppTestSupport.h"
#include "EffectsEndToEndSupport.h"

#include "core/CriticalSection.h"
#include "editors/BuiltinEditors.h"
#include "platform/window/FileDialog.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/tracks/TrackInterface.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

// Answers a save dialog with name, choosing the file type its extension names.
inline int answerSaveWith(ui::FileDialogRequest& request, const std::string& name)
{
    // The patterns are upper case ("*.VKP"); the name's extension in any case.
    std::string ext = name.substr(name.find_last_of('.') + 1);
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < request.filters.size(); ++i)
        if (request.filters[i].patterns.find("*." + ext) != std::string::npos)
            request.filterIndex = std::int32_t(i + 1);
    request.name = name;
    return 1;
}
class StudioFixture : public AppFixture {
protected:
    void SetUp() override
    {
        recording = (std::filesystem::temp_directory_path() /
                     ("marvane-studio-" + std::to_string(::getpid()) + "-" + std::to_string(currentThreadId()) + ".raw"))
                        .string();
        ASSERT_TRUE(startStudio(recording));
    }
    void TearDown() override
    {
        stopStudio(recording);
    }

    static void idle(int milliseconds) { (void)serve([] { return false; }, milliseconds); }
    static Song* current() { return trackInterface() != nullptr ? trackInterface()->currentSong : nullptr; }

    // A stereo 16-bit sound made by sox from `synth` arguments, opened in the pool.
    Sample* makeSound(const std::string& name, const std::string& synth, bool waitForAnalysis = true)
    {
        const std::string wav = (folder / name).string();
        const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth " + synth + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::int32_t error = -1;
        Sample* sample = SamplePool::instance()->openSample(wav, true, &error, false);
        EXPECT_NE(sample, nullptr) << wav;
        if (waitForAnalysis) {
            EXPECT_TRUE(serve([] { return !analysing(); }, 8000));
        }
        return sample;
    }

    static void move(ui::Point at, int settleMs = 20)
    {
        ASSERT_TRUE(ui::pushMouseMove(at));
        idle(settleMs);
    }
    static void press(ui::Point at, int settleMs = 30)
    {
        ASSERT_TRUE(ui::pushMouseButton(at, 1, true));
        idle(settleMs);
    }
    static void release(ui::Point at, int settleMs = 30)
    {
        ASSERT_TRUE(ui::pushMouseButton(at, 1, false));
        idle(settleMs);
    }
    // Settles 20 ms after the move, where AppFixture::click serves 30.
    static void click(ui::Point at)
    {
        move(at);
        press(at);
        release(at, 60);
    }
    static void tap(std::uint32_t vk, bool ctrl = false)
    {
        if (ctrl)
            (void)ui::pushKey(ui::VK_CONTROL, true, false, true);
        (void)ui::pushKey(vk, true, false, ctrl);
        (void)ui::pushKey(vk, false, false, ctrl);
        if (ctrl)
            (void)ui::pushKey(ui::VK_CONTROL, false, false);
        idle(60);
    }
    static ui::Point areaMiddle(std::int32_t id)
    {
        ui::Rect r;
        if (!skinUi()->areaRect(id, r))
            return {-1, -1};
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The status line as the skin image holds it.
    static std::vector<std::uint32_t> statusPixels()
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Rect r;
        EXPECT_TRUE(skinUi()->areaRect(STATUS_AREA, r));
        std::vector<std::uint32_t> out;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x)
                out.push_back(skinUi()->skin.pixelAt(x, y));
        return out;
    }
    // The status line as it looks with `text` on it (drawn the way the
    // program draws it); the line is left so. Read the line to compare
    // before calling this.
    static std::vector<std::uint32_t> statusWith(const std::string& text)
    {
        drawAreaLabel(text.c_str(), STATUS_AREA);
        return statusPixels();
    }
    // Whether a box with this caption and text was shown.
    [[nodiscard]] bool shown(const std::string& box)
    {
        const std::vector<std::string> boxes = responder.shown();
        return std::find(boxes.begin(), boxes.end(), box) != boxes.end();
    }

    static constexpr std::int32_t STATUS_AREA = 16;

    std::string recording;
};
