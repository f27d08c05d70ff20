#pragma once
// The record behind the whole window: the skin picture set, the window size
// taken from skin area 1, the window areas, fullscreen, the in-place edit
// box, the keyboard focus flag and the UI lock; and the entry points the
// command dispatcher calls (keys, control commands, mouse events, opened
// paths, fullscreen, painting).
//
// One instance, carved from the start-up block; reached through skinUi().
//
// Threads: every operation runs with the UI lock (`lock`) held by its
// caller, on the thread that dispatched the command (the UI thread, the
// refresh timer, a song file thread). The lock is recursive (nested
// commands take it again) and is wholly released around anything that waits
// for the UI thread or the display (message boxes, display changes, window
// moves, cursor changes), so that no level is left behind while waiting.
//
// Still to come with the skinned interface: the skin controls and their
// mouse handling, tooltips and hover fades, the PNG skin files, the skin
// font and information line, the dialog font. Until then a skin file cannot
// be read and the interface shows its own plain picture, which counts as the
// default skin; the areas exist; commands act on the controls' ids.

#include "core/CriticalSection.h"
#include "platform/Region.h"
#include "platform/Surface.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::int32_t SKIN_WINDOW_WIDTH = 800;
inline constexpr std::int32_t SKIN_WINDOW_HEIGHT = 600;
inline constexpr std::int32_t SKIN_IMAGE_HEIGHT = 1600;

inline constexpr std::int32_t AREA_ID_WINDOW = 1;
inline constexpr std::int32_t AREA_ID_TRACKS = 2;
inline constexpr std::int32_t AREA_ID_LEVEL_METER = 82;
inline constexpr std::int32_t AREA_ID_SONG_TITLE = 86;

// The name a skin file has when the built-in plain picture stands for the default skin.
inline constexpr const char* PLAIN_SKIN_NAME = "";

// The skin picture set: colour pixels (0x00RRGGBB) and alpha mask of the
// 800 x 1600 picture; the top 800 x 600 is the window's background.
struct SkinBitmapSet {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> colourPixels;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint32_t> workPixels;
    char fileName[260]{};
    std::uint8_t ready = 0;
};

// A window area: id and rectangle (right and bottom exclusive).
struct SkinArea {
    std::int32_t id = 0;
    ui::Rect rect;
    std::int32_t state = 0;
    std::int32_t kind = 0;
    std::int32_t flag = 0;
};

// A skin control as far as the dispatcher needs it (the control table comes
// with the skinned interface).
struct SkinControl {
    std::int32_t id = 0;
    ui::Rect rect;
};

class SkinUi {
public:
    // Clears the record, finds the fullscreen mode, builds the areas. No skin yet.
    [[nodiscard]] bool init();
    void shutdown();

    // A skin is loaded: until then mouse commands are dropped and nothing is painted.
    [[nodiscard]] bool isReady() const { return skin.ready != 0; }
    void getSkinFileName(char* buffer, std::size_t size) const;
    // Loads the named skin, falling back to the default; with showSplash the
    // splash shows meanwhile. 0 only for a null name.
    std::int32_t loadSkin(std::uintptr_t window, const char* name, bool showSplash);
    [[nodiscard]] bool applySkinImage(std::uintptr_t window, SkinBitmapSet& set, const char* name);
    // Draws the skin's window picture into the back buffer inside `region`.
    void paint(ui::Surface& backBuffer, const ui::Region& region, const ui::Rect& paintRect);

    void onKey(std::uint32_t virtualKey, std::uint32_t keyData);
    void onCommand(std::uintptr_t window, std::uintptr_t instance, std::int32_t controlId);
    // Nonzero when a control or area handled the event.
    [[nodiscard]] std::int32_t onMouse(std::uintptr_t window, std::uintptr_t instance, std::int32_t x, std::int32_t y,
                                       std::int32_t event);
    // Runs the controls whose click completed (nested CMD_CONTROL).
    void fireClickedControls();
    [[nodiscard]] const SkinControl* findControl(std::int32_t id) const;
    void openPath(std::uintptr_t instance, std::uintptr_t window, const std::string& path);

    void findFullscreenMode();
    void enterFullscreen(std::uintptr_t window);
    void leaveFullscreen(std::uintptr_t window);
    void setDialogFonts(std::uintptr_t window);
    void setCursorKind(std::uintptr_t instance, std::uintptr_t window, std::int32_t kind);

    [[nodiscard]] const SkinArea* findArea(std::int32_t id) const;
    [[nodiscard]] bool areaRect(std::int32_t id, ui::Rect& rect) const;
    void invalidateRect(const ui::Rect& rect);
    void invalidateArea(std::int32_t id);

    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    std::uint32_t fullscreen = 0;
    std::int32_t cursorKind = 0;
    std::uint16_t fullscreenAvailable = 0;
    std::int32_t dragPressX = 0;
    std::int32_t dragPressY = 0;
    std::int32_t dragWindowX = 0;
    std::int32_t dragWindowY = 0;
    std::uint32_t dragActive = 0;
    std::uint32_t keyFocus = 0;
    std::uint16_t meterUpdate = 0;
    // The UI lock.
    CriticalSection lock;
    std::uintptr_t editBox = 0;
    char editText[128]{};
    std::uint16_t editActive = 0;
    // What an confirmed edit hands its value to (set by whoever opened the box).
    void (*editCommit)(double value) = nullptr;

    SkinBitmapSet skin;
    std::vector<SkinArea> areas;
    std::vector<SkinControl> controls;

private:
    void onAreaMouse(const SkinArea& area, std::int32_t event, std::int32_t x, std::int32_t y, std::uintptr_t window);
    void makePlainSkin(SkinBitmapSet& set) const;
};

// The record, null outside start-up to exit.
[[nodiscard]] SkinUi* skinUi();
void setSkinUi(SkinUi* record);

// The Ctrl and Shift state the keyboard commands read (the layer's key
// state on the UI thread); tests replace it.
using ModifierState = bool (*)(std::uint32_t virtualKey);
void setModifierState(ModifierState state);
