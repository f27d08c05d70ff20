#pragma once
// The record behind the whole window: the skin picture set, the control and
// area lists (the sliders keep their own list), the window size taken from
// skin area 1, fullscreen, the in-place edit box, the keyboard focus flag and
// the UI lock; and the entry points the command dispatcher calls (keys,
// control commands, mouse events, opened paths, fullscreen, painting). Its
// registry is SkinRegistry.cpp beside this header; the entry points reach
// every part, so they live at the top of shell/: SkinUi.cpp, SkinMouse.cpp,
// SkinPainter.cpp, SkinCommands.cpp (keys, opened paths), SkinTooltips.cpp.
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
// Ownership: the control array of the table controls, every area, the
// skin font and the information line belong to the record.

#include "core/CriticalSection.h"
#include "platform/window/Region.h"
#include "platform/window/Surface.h"
#include "shell/controls/InfoTicker.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinFont.h"
#include "shell/controls/SkinImage.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr std::int32_t AREA_ID_WINDOW = 1;
inline constexpr std::int32_t AREA_ID_TRACKS = 2;
inline constexpr std::int32_t AREA_ID_LEVEL_METER = 82;
inline constexpr std::int32_t AREA_ID_SONG_TITLE = 86;

inline constexpr std::int32_t AREA_ID_TEMPO = 5;
inline constexpr std::int32_t AREA_ID_INFO_LINE = 36;
inline constexpr std::int32_t AREA_ID_METER_STRIP = 83;
inline constexpr std::int32_t CONTROL_ID_MOVE_ZOOM = 5;
inline constexpr std::int32_t CONTROL_ID_VOLUME = 7;
inline constexpr std::int32_t CONTROL_ID_TEMPO = 8;
inline constexpr std::int32_t CONTROL_ID_GAIN = 47;
inline constexpr std::int32_t CONTROL_ID_TRAY_DIVIDER = 100;
// Mask values above this make a skin pixel hit-testable.
inline constexpr std::uint8_t SKIN_MASK_HIT = SKIN_HIT_ALPHA;

class SkinUi {
public:
    SkinUi() = default;
    ~SkinUi();
    SkinUi(const SkinUi&) = delete;
    SkinUi& operator=(const SkinUi&) = delete;

    // Builds the table controls and areas, the skin font and the information
    // line; finds the fullscreen mode. No skin yet.
    [[nodiscard]] bool init();
    void shutdown();

    // A skin is loaded: until then mouse commands are dropped and nothing is painted.
    [[nodiscard]] bool isReady() const { return skin.ready(); }
    void getSkinFileName(char* buffer, std::size_t size) const;
    // Loads the named skin, falling back to the default; with showSplash the
    // splash shows meanwhile. 0 only for a null name.
    std::int32_t loadSkin(std::uintptr_t window, const char* name, bool showSplash);
    // One file into the set, or the set stays as it was.
    [[nodiscard]] bool applySkinImage(std::uintptr_t window, SkinImage& set, const char* name);

    // The whole repaint into the back buffer inside `region`.
    void paint(ui::Surface& backBuffer, const ui::Region& region, const ui::Rect& paintRect);
    // One control with picture n (from 1); nothing for a control no longer listed.
    void drawControl(PixelView& dest, SkinControl& control, std::int32_t picture);
    void blitMasked(PixelView& dest, std::int32_t px, std::int32_t py, std::int32_t wx, std::int32_t wy,
                    std::int32_t w, std::int32_t h, bool blend);
    void drawDisabledChecker(PixelView& dest, std::int32_t px, std::int32_t py, std::int32_t wx, std::int32_t wy,
                             std::int32_t w, std::int32_t h);
    void drawLevelMeter(PixelView& dest, bool update);
    // The peak levels the meter shows (0 to 255 each); the song player's by default.
    using LevelSource = void (*)(std::uint8_t* left, std::uint8_t* right);
    void setLevelSource(LevelSource source) { levelSource = source; }

    void onKey(std::uint32_t virtualKey, std::uint32_t keyData);
    void onCommand(std::uintptr_t window, std::uintptr_t instance, std::int32_t controlId);
    // Nonzero when a control or area handled the event.
    [[nodiscard]] std::int32_t onMouse(std::uintptr_t window, std::uintptr_t instance, std::int32_t x, std::int32_t y,
                                       std::int32_t event);
    void onAreaMouse(SkinArea& area, std::int32_t event, std::int32_t x, std::int32_t y, std::uintptr_t window);
    // A song file thread is about to start (UI thread, lock held): the
    // gesture the mouse holds is ended now, as its release would end it but
    // without a click, a freed sample or a drop, and whatever repeats stops;
    // the press's control or area takes no more events, and the mouse and an
    // open edit box are let go.
    void endGesturesForSongThread(std::uintptr_t window);
    // A modal box or dialog takes the mouse (UI thread, lock held): every
    // gesture the mouse holds ends as for a song file thread, with no
    // exemption: held buttons spring back without their click, the lists'
    // scroll bars and the window drag let go too. Asked while a mouse event
    // is being handled (its handler opened the box), the end waits until
    // that handler is done. The mouse tracker is the caller's to reset.
    void endGesturesForModalBox();
    // Something of the shell is still armed by a press: a repeat of the
    // refresh timer, a held slider, a dragged row's copy, the window drag,
    // a panel knob's drag, an envelope point's drag or band, a knob's
    // relative drag, or an end still waiting for its handler. The editors'
    // own gestures are theirs to tell.
    [[nodiscard]] bool holdsGesture() const;
    void openPath(std::uintptr_t instance, std::uintptr_t window, const std::string& path);

    // The control registry (list order = drawing order; later ones lie on top).
    [[nodiscard]] SkinControl* createControl();
    [[nodiscard]] SkinControl* findControl(std::int32_t id) const;
    void deleteControl(SkinControl* control);
    SkinControl* clampControlPosition(std::int32_t id);
    void invalidateControl(const SkinControl& control);
    // Runs the controls whose click completed (nested CMD_CONTROL).
    void fireClickedControls();
    void postCommand(std::int32_t id);
    void setControlEnabled(std::int32_t id, bool enabled);
    // The level meter shows its resting picture (the song player stopped).
    void resetLevelMeter();
    // The tooltip of a table control (an empty text for other ids); one
    // static record, valid until the next call.
    static const SkinTooltip* controlTooltip(std::uintptr_t instance, std::int32_t id, std::int32_t x, std::int32_t y);
    // The hover fade list of the refresh timer.
    void startHoverFade(SkinControl& control);
    void endHoverFade(std::int32_t controlId);
    // A fade that ended (called by the refresh tick under the UI lock).
    void hoverFadeFinished(std::int32_t controlId, bool outwards);

    // The area registry (newest first; area 1 is the last).
    [[nodiscard]] SkinArea* createArea();
    [[nodiscard]] SkinArea* findArea(std::int32_t id) const;
    static void copyAreaGeometry(SkinArea& destination, const SkinArea& source);
    void deleteArea(SkinArea* area);
    [[nodiscard]] bool areaRect(std::int32_t id, ui::Rect& rect) const;
    void invalidateRect(const ui::Rect& rect);
    void invalidateArea(std::int32_t id);
    void invalidateSongTitle() { invalidateArea(AREA_ID_SONG_TITLE); }

    void findFullscreenMode();
    void enterFullscreen(std::uintptr_t window);
    void leaveFullscreen(std::uintptr_t window);
    void setDialogFonts(std::uintptr_t window);
    void setCursorKind(std::uintptr_t instance, std::uintptr_t window, std::int32_t kind);

    std::int32_t controlCount = 0;
    std::int32_t areaCount = 0;
    SkinControl* controls = nullptr;
    SkinControl* controlArray = nullptr;
    SkinArea* areas = nullptr;
    SkinImage skin;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    std::int32_t windowKind = 0;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    std::int32_t windowFlag = 0;
    std::uint32_t fullscreen = 0;
    std::uint32_t pickerOpen = 0;
    std::int32_t pickerHighlight = 0;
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

    SkinFont font;
    InfoTicker* ticker = nullptr;

private:
    // The steps of onCommand; true when the id was theirs.
    bool windowCommand(std::uintptr_t window, SkinControl& control);
    void songCommand(std::uintptr_t window, std::uintptr_t instance, SkinControl& control);
    void openCommand(std::uintptr_t window, std::uintptr_t instance);
    void saveAsCommand(std::uintptr_t window, std::uintptr_t instance);
    [[nodiscard]] bool isListed(const SkinControl* control) const;
    [[nodiscard]] SkinControl* lastControl() const;
    void freeLists();
    // Mouse handling by control kind; true when the control is to be redrawn.
    bool buttonMouse(SkinControl& control, std::int32_t event, std::int32_t x, std::int32_t y);
    bool knobMouse(SkinControl& control, std::int32_t event, std::int32_t y);
    bool dividerMouse(SkinControl& control, std::int32_t event, std::int32_t x, std::int32_t y);
    bool smallControlMouse(SkinControl& control, std::int32_t event, std::int32_t x, std::int32_t y);
    void hover(std::int32_t x, std::int32_t y, SkinControl*& hovered);
    [[nodiscard]] std::int32_t dispatchMouse(std::uintptr_t window, std::uintptr_t instance, std::int32_t x,
                                             std::int32_t y, std::int32_t event);
    // What the mouse held when a gesture was ended from outside.
    struct HeldGesture {
        bool left = false;
        bool right = false;
        ui::Point at{};
        std::int32_t hotControl = 0;
        std::int32_t hotArea = 0;
    };
    enum class GestureEnd { songThread, modalBox };
    [[nodiscard]] static HeldGesture heldGesture();
    // Stops the refresh timer's repeats; for a song file thread the lists'
    // scroll bars go on.
    void stopRepeats(GestureEnd why);
    // Ends what `held` names; which of its control and area were ended.
    std::pair<bool, bool> endHeldGesture(const HeldGesture& held, GestureEnd why);
    void showTooltip(std::uintptr_t instance, std::uintptr_t window, const SkinTooltip* tip);

    LevelSource levelSource = nullptr;
    // Mouse events being handled (a box opened by a handler leaves it above 0).
    std::int32_t mouseDepth = 0;
    bool modalEndPending = false;
    HeldGesture pendingGesture;
};

// A number in the skin's LED digit pictures (area `digits`), right-aligned in
// target: leading zeros blank, digits beyond the target's width not shown.
void drawLedNumber(PixelView& dest, const SkinPicture& skin, const SkinArea& digits, const ui::Rect& target,
                   std::uint32_t value);

// The record, null outside start-up to exit.
[[nodiscard]] SkinUi* skinUi();
void setSkinUi(SkinUi* record);

// The Ctrl and Shift state the keyboard commands read (the layer's key
// state on the UI thread); tests replace it.
using ModifierState = bool (*)(std::uint32_t virtualKey);
void setModifierState(ModifierState state);
