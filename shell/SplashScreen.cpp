/*
 * Puts the splash picture on screen in a window of its own and takes it down again. show loads the
 * picture to learn its size and centre the window, while splashProc loads it again at each paint,
 * so no pixels are kept between the two. The one piece of shared state is splashWindow, which show
 * sets and hide clears.
 */
#include "shell/SplashScreen.h"

#include "platform/window/Font.h"
#include "resources/ProgramPictures.h"
#include "shell/commands/ShellTrace.h"

#include <memory>

namespace {

constexpr std::uint32_t SPLASH_NAME_COLOUR = ui::rgb(0xE8, 0xB0, 0x4A);

ui::MessageResult splashProc(ui::WindowHandle window, std::uint32_t message, ui::MessageParam first,
                             ui::MessageParam second)
{
    if (message != ui::WM_PAINT)
        return ui::defaultWindowProc(window, message, first, second);
    ui::PaintInfo paint;
    // When the paint cannot begin there is nothing to end, so this path leaves without endPaint.
    if (!ui::beginPaint(window, &paint))
        return 0;
    ProgramPicture picture;
    if (paint.surface != nullptr && loadProgramPicture(RES_SPLASH, picture)) {
        // The picture's words carry an opaque alpha byte: the surface takes 0x00RRGGBB.
        for (std::uint32_t& pixel : picture.pixels)
            pixel &= 0x00FFFFFFu;
        ui::Surface view = ui::Surface::view(picture.pixels.data(), picture.width, picture.height, picture.width);
        paint.surface->blit(0, 0, view, view.bounds());
        // The name lies in a band 50 pixels high (24 to 74) across the picture, so it is drawn
        // after the blit. If no font can be made, the picture appears without it.
        if (auto font = ui::Font::create("Arial", -36))
            font->draw(*paint.surface, "Marvane", ui::Rect{0, 24, picture.width, 74}, SPLASH_NAME_COLOUR,
                       ui::TEXT_CENTRE | ui::TEXT_SINGLELINE);
    }
    ui::endPaint(window, paint);
    return 0;
}

}  // namespace

bool SplashScreen::show(ui::WindowHandle mainWindow)
{
    traceStep("SplashScreen::show");
    if (splashWindow != ui::WindowHandle::none) {
        if (ui::isWindow(splashWindow))
            return true;
        // Gone with its parent window: a new one is made.
        splashWindow = ui::WindowHandle::none;
    }
    ProgramPicture picture;
    if (!loadProgramPicture(RES_SPLASH, picture))
        return false;
    ui::WindowSpec spec;
    spec.title = "Marvane";
    spec.proc = &splashProc;
    if (mainWindow != ui::WindowHandle::none && ui::isWindow(mainWindow)) {
        ui::Rect client;
        (void)ui::clientRect(mainWindow, &client);
        // A 400 by 300 picture in an 800 by 600 client area lands at (200, 150); a picture larger
        // than the area gets negative coordinates.
        const std::int32_t x = (client.width() - picture.width) / 2;
        const std::int32_t y = (client.height() - picture.height) / 2;
        spec.style = ui::WS_CHILD | ui::WS_VISIBLE;
        spec.parent = mainWindow;
        spec.rect = ui::Rect{x, y, x + picture.width, y + picture.height};
    } else {
        const ui::Size desktop = ui::desktopSize();
        const std::int32_t x = desktop.width / 2 - picture.width / 2;
        const std::int32_t y = desktop.height / 2 - picture.height / 2;
        spec.style = ui::WS_POPUP | ui::WS_TOPMOST | ui::WS_VISIBLE;
        spec.rect = ui::Rect{x, y, x + picture.width, y + picture.height};
    }
    splashWindow = ui::createWindow(spec);
    return splashWindow != ui::WindowHandle::none;
}

void SplashScreen::hide()
{
    if (splashWindow == ui::WindowHandle::none)
        return;
    traceStep("SplashScreen::hide");
    (void)ui::destroyWindow(splashWindow);
    // Cleared whatever destroyWindow answers, so a window already gone with its parent also ends
    // as not shown.
    splashWindow = ui::WindowHandle::none;
}
