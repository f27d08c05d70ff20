// The About box on a real X display: a click on the "Vesko" engine-name
// button opens it, a screenshot is taken while it is open (kept as a build
// artifact), and Return closes it; the web button is not pressed.
#include "shell/XvfbFixture.h"

#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"

#include <algorithm>

namespace {

constexpr std::int32_t CONTROL_ABOUT = 51;
constexpr std::uint32_t BANNER_AMBER = 0xE8B04A;  // the banner's bottom line, 0x00RRGGBB

bool noUrl(const char*) { return true; }

class AboutBoxXvfbTest : public XvfbFixture {};

std::size_t countPixels(const std::string& rgb, std::uint32_t pixel)
{
    std::size_t n = 0;
    for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
        const std::uint32_t p = (std::uint32_t(std::uint8_t(rgb[at])) << 16) |
                                (std::uint32_t(std::uint8_t(rgb[at + 1])) << 8) | std::uint8_t(rgb[at + 2]);
        n += p == pixel ? 1 : 0;
    }
    return n;
}

TEST_F(AboutBoxXvfbTest, TheEngineButtonShowsTheAboutBox)
{
    ui::setUrlOpener(&noUrl);
    const SkinControl* about = skinUi()->findControl(CONTROL_ABOUT);
    ASSERT_NE(about, nullptr);
    const ui::Rect outer = windowOnScreen();
    const int x = outer.left + (about->left + about->right) / 2;
    const int y = outer.top + (about->top + about->bottom) / 2;
    const std::string shot = artifacts() + "/about-screen.png";
    const std::string crop = windowCrop();
    // The dialog runs inside the click, so one script takes the picture and answers it.
    const std::string script = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                               " click 1 && sleep 1 && import -window root '" + shot + "' && xdotool key Return";
    ASSERT_EQ(runServing(script), 0);
    (void)std::system(("convert '" + shot + "' -crop " + crop + " +repage '" + artifacts() + "/about.png'").c_str());
    const std::string open = commandOutput("convert '" + shot + "' -crop " + crop + " +repage -depth 8 rgb:-");
    ASSERT_FALSE(open.empty());
    EXPECT_GT(countPixels(open, BANNER_AMBER), 1000u) << "the banner was on the screen";
    const std::string closed = windowScreenshot("about-closed-screen.png", "about-closed.png");
    EXPECT_LT(countPixels(closed, BANNER_AMBER), 1000u) << "Return closed it";
    ui::setUrlOpener(nullptr);
}

}  // namespace
