/*
 * Maps SDL key, button, modifier and wheel values to the layer's message values, with each
 * function working from its argument alone. Keys are resolved in stages, from keypad position to
 * layout character to letter position, and the first match wins. Where a key or button has no
 * counterpart the result is 0, which callers must take as "none".
 */
#include "platform/window/InputTranslation.h"

namespace ui::detail {

namespace {

constexpr std::int32_t WHEEL_NOTCH = 120;

// Goes by scan code, so the result does not depend on Num Lock. 0 means the key is not one handled
// here, and virtualKeyFromSdl goes on to the key code.
std::uint32_t keypadKey(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
        case SDL_SCANCODE_KP_1: return VK_NUMPAD0 + 1;
        case SDL_SCANCODE_KP_2: return VK_NUMPAD0 + 2;
        case SDL_SCANCODE_KP_3: return VK_NUMPAD0 + 3;
        case SDL_SCANCODE_KP_4: return VK_NUMPAD0 + 4;
        case SDL_SCANCODE_KP_5: return VK_NUMPAD0 + 5;
        case SDL_SCANCODE_KP_6: return VK_NUMPAD0 + 6;
        case SDL_SCANCODE_KP_7: return VK_NUMPAD0 + 7;
        case SDL_SCANCODE_KP_8: return VK_NUMPAD0 + 8;
        case SDL_SCANCODE_KP_9: return VK_NUMPAD0 + 9;
        case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
        case SDL_SCANCODE_KP_PLUS: return VK_ADD;
        case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
        case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
        case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
        case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
        default: return 0;
    }
}

}  // namespace

std::uint32_t virtualKeyFromSdl(const SDL_Keysym& key) {
    if (std::uint32_t pad = keypadKey(key.scancode); pad != 0) return pad;
    const SDL_Keycode k = key.sym;
    // SDL's letter codes are lowercase ASCII while the virtual keys are the uppercase ones, so 'q'
    // becomes 'Q' whether or not Shift is held.
    if (k >= SDLK_a && k <= SDLK_z) return std::uint32_t('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return std::uint32_t('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + std::uint32_t(k - SDLK_F1);
    switch (k) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: return VK_RETURN;
        // Left and right modifier keys give the same virtual key, so the side is lost here.
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        default: break;
    }
    // A layout whose letter keys give other characters: the key's position.
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        return std::uint32_t('A' + (key.scancode - SDL_SCANCODE_A));
    return 0;
}

MessageParam keyDataFromSdl(const SDL_KeyboardEvent& key) {
    // Only the low 8 bits of the scan code are kept, in bits 16 to 23. It is SDL's own scan code:
    // SDL_SCANCODE_A is 4, so a first press of A gives 0x40001.
    MessageParam data = 1 | ((MessageParam(key.keysym.scancode) & 0xFF) << 16);
    if (key.repeat != 0 || key.state == SDL_RELEASED) data |= KEY_DATA_REPEAT;
    if (key.state == SDL_RELEASED) data |= KEY_DATA_RELEASE;
    return data;
}

std::uint32_t mouseButtonMessage(const SDL_MouseButtonEvent& button) {
    // The same SDL structure serves press and release; state tells which message of the pair is
    // meant.
    const bool down = button.state == SDL_PRESSED;
    switch (button.button) {
        case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        default: return 0;
    }
}

std::uint32_t mouseButtonFlag(std::uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return MK_LBUTTON;
        case SDL_BUTTON_RIGHT: return MK_RBUTTON;
        case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
        default: return 0;
    }
}

// The SDL masks cover the left and right keys, so either one sets the flag.
std::uint32_t modifierFlags(std::uint16_t mods) {
    std::uint32_t flags = 0;
    if (mods & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mods & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

std::int32_t wheelDelta(const SDL_MouseWheelEvent& wheel) {
    std::int32_t y = wheel.y;
    // A flipped wheel reports the opposite sign; negating it keeps positive as away from the user.
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
    // SDL counts whole notches here, so two notches away give 240.
    return y * WHEEL_NOTCH;
}

}  // namespace ui::detail
