/*
 * Translates client points, virtual keys, wheel notches, UTF-8 text and paths into SDL events and
 * queues them for the layer to read. The public calls first check that the layer runs; the mouse
 * button and move calls also need the UI thread, since they read window geometry. They then fill a
 * zeroed SDL_Event and hand it to push, with keys going through sdlKey and positions through
 * windowPixels. Nothing is dispatched here: true means that SDL accepted the events, not that a
 * window has handled them.
 */
#include "platform/window/SyntheticInput.h"

#include "platform/window/LayerState.h"
#include "platform/window/WindowMessages.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace ui {

using namespace detail;

namespace {

struct KeyName {
    std::uint32_t vk;
    SDL_Keycode sym;
    SDL_Scancode scan;
};

// Keys that sdlKey does not compute from a range, searched last. Shift, Ctrl and Alt give the
// left-hand key, since these virtual keys do not tell the sides apart.
constexpr KeyName NAMED_KEYS[] = {
    {VK_BACK, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},  {VK_TAB, SDLK_TAB, SDL_SCANCODE_TAB},
    {VK_RETURN, SDLK_RETURN, SDL_SCANCODE_RETURN},      {VK_SHIFT, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
    {VK_CONTROL, SDLK_LCTRL, SDL_SCANCODE_LCTRL},       {VK_MENU, SDLK_LALT, SDL_SCANCODE_LALT},
    {VK_PAUSE, SDLK_PAUSE, SDL_SCANCODE_PAUSE},         {VK_CAPITAL, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
    {VK_ESCAPE, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},      {VK_SPACE, SDLK_SPACE, SDL_SCANCODE_SPACE},
    {VK_PRIOR, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},       {VK_NEXT, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {VK_END, SDLK_END, SDL_SCANCODE_END},               {VK_HOME, SDLK_HOME, SDL_SCANCODE_HOME},
    {VK_LEFT, SDLK_LEFT, SDL_SCANCODE_LEFT},            {VK_UP, SDLK_UP, SDL_SCANCODE_UP},
    {VK_RIGHT, SDLK_RIGHT, SDL_SCANCODE_RIGHT},         {VK_DOWN, SDLK_DOWN, SDL_SCANCODE_DOWN},
    {VK_INSERT, SDLK_INSERT, SDL_SCANCODE_INSERT},      {VK_DELETE, SDLK_DELETE, SDL_SCANCODE_DELETE},
    {VK_MULTIPLY, SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY}, {VK_ADD, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    {VK_SUBTRACT, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS}, {VK_DECIMAL, SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD},
    {VK_DIVIDE, SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE}, {VK_NUMLOCK, SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR},
    {VK_SCROLL, SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
};

// Indexed by digit. SDL numbers the keypad scancodes 1 to 9 and then 0, so they cannot be computed
// by adding the digit to KP_0.
constexpr SDL_Scancode PAD_DIGITS[] = {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
                                       SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
                                       SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
constexpr SDL_Keycode PAD_SYMS[] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                    SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};

// Fills both outputs and returns true, or leaves them untouched and returns false for an unknown
// key. 'C' is 2 past 'A', so it gives SDLK_c and SDL_SCANCODE_C.
bool sdlKey(std::uint32_t vk, SDL_Keycode* sym, SDL_Scancode* scan) {
    // Uppercase only: a lowercase 'a' (0x61) is VK_NUMPAD1 and gives the keypad's 1.
    if (vk >= 'A' && vk <= 'Z') {
        *sym = SDLK_a + SDL_Keycode(vk - 'A');
        *scan = SDL_Scancode(SDL_SCANCODE_A + int(vk - 'A'));
        return true;
    }
    if (vk >= '0' && vk <= '9') {
        *sym = SDLK_0 + SDL_Keycode(vk - '0');
        // SDL's digit row runs 1 ... 9, 0.
        *scan = vk == '0' ? SDL_SCANCODE_0 : SDL_Scancode(SDL_SCANCODE_1 + int(vk - '1'));
        return true;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        *sym = PAD_SYMS[vk - VK_NUMPAD0];
        *scan = PAD_DIGITS[vk - VK_NUMPAD0];
        return true;
    }
    // SDL numbers F13 and later apart from F1 to F12, so the run ends at 12.
    if (vk >= VK_F1 && vk < VK_F1 + 12) {
        *sym = SDLK_F1 + SDL_Keycode(vk - VK_F1);
        *scan = SDL_Scancode(SDL_SCANCODE_F1 + int(vk - VK_F1));
        return true;
    }
    for (const KeyName& k : NAMED_KEYS)
        if (k.vk == vk) {
            *sym = k.sym;
            *scan = k.scan;
            return true;
        }
    return false;
}

bool running() {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    return s.running;
}

// Main-window client coordinates -> SDL window pixels.
Point windowPixels(Point client) {
    LayerState& s = state();
    Point frame = client;
    if (auto it = s.windows.find(idOf(s.main)); it != s.windows.end())
        frame = {client.x + it->second->rect.left - s.frameOrigin.x, client.y + it->second->rect.top - s.frameOrigin.y};
    // Outside fullscreen a frame pixel is a window pixel. The empty-frame test also keeps the
    // divisions below from dividing by zero.
    if (!s.fullscreen || s.window == nullptr || s.frame.isEmpty()) return frame;
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(s.window, &ww, &wh);
    // Fits the frame into the window with its shape kept, full width first, else full height. A
    // 640x480 frame in a 1920x1080 window would be 1920x1440, which is too tall, so it becomes
    // 1440x1080 with 240 pixels free on each side. Frame x 0 then maps to 240 + 1440 / 1280 = 241.
    const std::int32_t fw = s.frame.width();
    const std::int32_t fh = s.frame.height();
    std::int32_t dw = ww;
    std::int32_t dh = std::int32_t(std::int64_t(ww) * fh / fw);
    if (dh > wh) {
        dh = wh;
        dw = std::int32_t(std::int64_t(wh) * fw / fh);
    }
    // The centre of the frame pixel, so that mapping back lands on it.
    return {(ww - dw) / 2 + std::int32_t((std::int64_t(frame.x) * 2 + 1) * dw / (2 * fw)),
            (wh - dh) / 2 + std::int32_t((std::int64_t(frame.y) * 2 + 1) * dh / (2 * fh))};
}

// SDL_PushEvent copies the event and returns 1 when it is queued, 0 when a filter dropped it and a
// negative number on error.
bool push(SDL_Event& e) { return SDL_PushEvent(&e) == 1; }

}  // namespace

bool pushMouseButton(Point client, std::int32_t button, bool down, std::int32_t clicks) {
    if (!isUiThread()) return false;
    // Slot 0 is a filler: the range check below admits 1 to 3 only.
    static constexpr std::uint8_t BUTTONS[] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT};
    if (button < 1 || button > 3) return false;
    const Point at = windowPixels(client);
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = BUTTONS[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = std::uint8_t(std::max(1, clicks));
    e.button.x = at.x;
    e.button.y = at.y;
    return push(e);
}

bool pushMouseMove(Point client) {
    if (!isUiThread()) return false;
    const Point at = windowPixels(client);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = at.x;
    e.motion.y = at.y;
    return push(e);
}

bool pushMouseWheel(std::int32_t notches) {
    if (!running()) return false;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    // With 0 notches the event gets a horizontal step, so that it still scrolls something.
    e.wheel.x = notches == 0 ? 1 : 0;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return push(e);
}

bool pushKey(std::uint32_t virtualKey, bool down, bool repeat, bool ctrl, bool shift) {
    SDL_Keycode sym = 0;
    SDL_Scancode scan = SDL_SCANCODE_UNKNOWN;
    if (!running() || !sdlKey(virtualKey, &sym, &scan)) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scan;
    // The modifiers travel in this event alone; SDL's own keyboard state does not change.
    e.key.keysym.mod = std::uint16_t((ctrl ? KMOD_LCTRL : 0) | (shift ? KMOD_LSHIFT : 0));
    return push(e);
}

bool pushText(const char* text) {
    if (!running() || text == nullptr) return false;
    // One event holds a few bytes: longer text comes as several events, as
    // from an input method, cut between characters.
    const std::size_t room = sizeof(SDL_TextInputEvent::text) - 1;
    const std::size_t length = std::strlen(text);
    // Empty text queues nothing and counts as success.
    bool ok = true;
    for (std::size_t at = 0; at < length;) {
        // The cut moves back while the next piece would begin with a UTF-8 continuation byte. With
        // room for 31 bytes and a three-byte character starting at byte 30, n drops from 31 to 30
        // and the character opens the next event. The text must be valid UTF-8: the cut then moves
        // at most three bytes and n stays above 0.
        std::size_t n = std::min(room, length - at);
        while (n > 0 && at + n < length && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::memcpy(e.text.text, text + at, n);
        // push stands first so that the later pieces are still queued after one has failed.
        ok = push(e) && ok;
        at += n;
    }
    return ok;
}

bool pushDropFiles(std::span<const std::string> paths) {
    if (!running()) return false;
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    bool ok = push(e);
    for (const std::string& path : paths) {
        SDL_Event f{};
        f.type = SDL_DROPFILE;
        f.drop.file = SDL_strdup(path.c_str());  // the layer frees it when it reads the event
        // A rejected event never reaches the layer, so the copied path still belongs to this
        // function.
        if (!push(f)) {
            SDL_free(f.drop.file);
            ok = false;
        }
    }
    // Sent even after a failure, so that a drop that was begun is also closed. No paths gives just
    // begin and complete.
    SDL_Event c{};
    c.type = SDL_DROPCOMPLETE;
    return push(c) && ok;
}

bool pushQuit() {
    if (!running()) return false;
    SDL_Event e{};
    e.type = SDL_QUIT;
    return push(e);
}

}  // namespace ui
