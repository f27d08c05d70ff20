// SDL keys, buttons and wheels as the layer's message values.
#include "platform/window/InputTranslation.h"

#include <gtest/gtest.h>

using namespace ui;
using namespace ui::detail;

namespace {

// Value-initialising clears the fields the tests don't set, so a translation can't depend on stray
// data.
SDL_Keysym keysym(SDL_Keycode sym, SDL_Scancode scan, std::uint16_t mod = 0) {
    SDL_Keysym k{};
    k.sym = sym;
    k.scancode = scan;
    k.mod = mod;
    return k;
}

}  // namespace

TEST(InputTranslation, VirtualKeys) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scan;
        std::uint32_t vk;
    };
    // Letters and digits expect their upper-case ASCII codes, so SDLK_a (97) becomes 65. Left and
    // right Shift or Ctrl share one code. Pad digits are 96 plus the digit, so pad 5 is 101, and
    // function keys are 111 plus their number, so F12 is 123. The later rows fix the precedence
    // between symbol and scancode: the scancode decides for the pad, the symbol wins for letters,
    // and a letter's scancode is the fallback. A key that fits none of these gives 0.
    const Case cases[] = {
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 33},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34},
        {SDLK_END, SDL_SCANCODE_END, 35},
        {SDLK_HOME, SDL_SCANCODE_HOME, 36},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
        {SDLK_UP, SDL_SCANCODE_UP, 38},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
        {SDLK_TAB, SDL_SCANCODE_TAB, 9},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
        {SDLK_a, SDL_SCANCODE_A, 65},
        {SDLK_m, SDL_SCANCODE_M, 77},
        {SDLK_z, SDL_SCANCODE_Z, 90},
        {SDLK_0, SDL_SCANCODE_0, 48},
        {SDLK_9, SDL_SCANCODE_9, 57},
        {SDLK_F1, SDL_SCANCODE_F1, 112},
        {SDLK_F12, SDL_SCANCODE_F12, 123},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, 101},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
        // Num Lock off: the pad's keys report navigation symbols, still the pad digits.
        {SDLK_END, SDL_SCANCODE_KP_1, 97},
        {SDLK_HOME, SDL_SCANCODE_KP_7, 103},
        {SDLK_INSERT, SDL_SCANCODE_KP_0, 96},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        // A layout where the key at Q's place gives another letter: the layout's letter.
        {SDLK_a, SDL_SCANCODE_Q, 65},
        // A key with a non-letter symbol at a letter's place: that place.
        {SDLK_SEMICOLON, SDL_SCANCODE_M, 77},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualKeyFromSdl(keysym(c.sym, c.scan)), c.vk) << SDL_GetKeyName(c.sym) << " at scancode " << c.scan;
}

TEST(InputTranslation, KeyDataCarriesTheRepeatBit) {
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.state = SDL_PRESSED;
    e.keysym = keysym(SDLK_LEFT, SDL_SCANCODE_LEFT);
    // The low 16 bits hold the count and the next eight the SDL scancode: Left is scancode 80, so
    // shifting down by 16 and masking must give 80 back.
    const MessageParam first = keyDataFromSdl(e);
    EXPECT_EQ(first & 0xFFFF, 1u) << "repeat count";
    EXPECT_EQ(first & KEY_DATA_REPEAT, 0u);
    EXPECT_EQ((first >> 16) & 0xFF, MessageParam(SDL_SCANCODE_LEFT));
    e.repeat = 1;
    EXPECT_NE(keyDataFromSdl(e) & KEY_DATA_REPEAT, 0u);
    // Clearing the event's repeat field first proves that the repeat bit on a release comes from
    // the release itself and not from SDL's flag.
    e.repeat = 0;
    e.type = SDL_KEYUP;
    e.state = SDL_RELEASED;
    const MessageParam up = keyDataFromSdl(e);
    EXPECT_NE(up & KEY_DATA_RELEASE, 0u);
    EXPECT_NE(up & KEY_DATA_REPEAT, 0u) << "a released key was down before";
}

TEST(InputTranslation, MouseButtonsAndFlags) {
    struct Case {
        std::uint8_t button;
        bool down;
        std::uint32_t message;
        std::uint32_t flag;
    };
    // A release expects the same flag as its press, since the flag names the button and not its
    // state. An extra button such as X1 yields 0 for both message and flag.
    const Case cases[] = {
        {SDL_BUTTON_LEFT, true, WM_LBUTTONDOWN, MK_LBUTTON},   {SDL_BUTTON_LEFT, false, WM_LBUTTONUP, MK_LBUTTON},
        {SDL_BUTTON_RIGHT, true, WM_RBUTTONDOWN, MK_RBUTTON},  {SDL_BUTTON_RIGHT, false, WM_RBUTTONUP, MK_RBUTTON},
        {SDL_BUTTON_MIDDLE, true, WM_MBUTTONDOWN, MK_MBUTTON}, {SDL_BUTTON_MIDDLE, false, WM_MBUTTONUP, MK_MBUTTON},
        {SDL_BUTTON_X1, true, 0, 0},
    };
    for (const Case& c : cases) {
        SDL_MouseButtonEvent e{};
        e.button = c.button;
        // The event's type is left at zero, so press or release has to be read from state; a
        // translation that switched to type would fail here.
        e.state = c.down ? SDL_PRESSED : SDL_RELEASED;
        EXPECT_EQ(mouseButtonMessage(e), c.message) << int(c.button) << c.down;
        EXPECT_EQ(mouseButtonFlag(c.button), c.flag);
    }
    // Either side's modifier key sets the same flag, and combined modifiers are joined by OR. Alt
    // has no flag here and must add nothing.
    EXPECT_EQ(modifierFlags(KMOD_LSHIFT), MK_SHIFT);
    EXPECT_EQ(modifierFlags(KMOD_RCTRL | KMOD_LSHIFT), MK_SHIFT | MK_CONTROL);
    EXPECT_EQ(modifierFlags(KMOD_ALT), 0u);
}

TEST(InputTranslation, WheelDeltas) {
    struct Case {
        std::int32_t y;
        std::uint32_t direction;
        std::int32_t delta;
    };
    // Each notch is worth 120, so y = 3 gives 360. A flipped direction negates the result, turning
    // y = 1 into -120.
    const Case cases[] = {
        {1, SDL_MOUSEWHEEL_NORMAL, 120},
        {-1, SDL_MOUSEWHEEL_NORMAL, -120},
        {3, SDL_MOUSEWHEEL_NORMAL, 360},
        {1, SDL_MOUSEWHEEL_FLIPPED, -120},
        {0, SDL_MOUSEWHEEL_NORMAL, 0},  // a sideways scroll: no message
    };
    for (const Case& c : cases) {
        SDL_MouseWheelEvent e{};
        e.y = c.y;
        // The zero row gets x = 2, making it a real sideways scroll rather than an empty event;
        // the horizontal amount must not leak into the vertical delta.
        e.x = c.y == 0 ? 2 : 0;
        e.direction = c.direction;
        EXPECT_EQ(wheelDelta(e), c.delta) << c.y;
    }
}
