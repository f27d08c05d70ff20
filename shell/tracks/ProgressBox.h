#pragma once
// The progress box: a small panel over the track area (area 81) with a
// title, a red bar and, when asked for, a Cancel button (control 54), shown
// while a long job runs (saving, loading, mixing down, reading samples).
//
// Threads: showProgress, setProgress and hideProgress may be called from any
// thread; they take the UI lock themselves (it is recursive, so callers that
// hold it may call them). The fraction and the cancel flag live in the
// TrackInterface as atomics and are written and read outside the lock;
// drawProgressBox runs in the repaint under the lock. One box at a time:
// every showProgress is paired with one hideProgress.
//
// Ownership: area 81 and control 54 belong to the box from showProgress to
// hideProgress.

#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinControl.h"

#include <cstdint>
#include <string_view>

inline constexpr std::int32_t AREA_ID_PROGRESS = 81;
inline constexpr std::int32_t CONTROL_ID_PROGRESS_CANCEL = 54;
// Where the box lies against the track area's top-left corner, and its size.
inline constexpr std::int32_t PROGRESS_OFFSET_X = 100;
inline constexpr std::int32_t PROGRESS_OFFSET_Y = 60;
inline constexpr std::int32_t PROGRESS_WIDTH = 120;
inline constexpr std::int32_t PROGRESS_HEIGHT = 50;
inline constexpr std::int32_t PROGRESS_HEIGHT_WITH_CANCEL = 75;
// Characters of the title that are kept.
inline constexpr std::size_t PROGRESS_TITLE_LIMIT = 101;

// Shows the box with the title (cut to 101 characters) at 0, with or without
// its Cancel button, and clears the cancel flag. Nothing without a skin
// interface or a track interface.
void showProgress(std::string_view title, bool withCancel);
// Stores the part done, clamped to [0, 1] (NaN counts as 0), redraws the box
// when it is shown; true when its Cancel was pressed since it was shown.
[[nodiscard]] bool setProgress(float fraction);
// The same as a sample read's progress callback (its result is not wanted).
void reportProgress(float fraction);
// The Cancel button's command: the job notices it at its next setProgress.
void requestProgressCancel();
// Takes the box and its button away and redraws the views under it.
void hideProgress();
// The box is shown.
[[nodiscard]] bool progressShown();

// The repaint's part, under the UI lock: the box as it stands into dest.
void drawProgressBox(PixelView& dest);

// The Cancel button's face: the skin column of area 19 stretched over the
// control with a two-pixel bevel. A paint function of the skinned controls.
void drawProgressButton(PixelView& dest, SkinControl* control, std::int32_t pictureX, std::int32_t pictureY,
                        SkinImage& skin);
// What paints the Cancel button (drawProgressButton unless replaced).
void setProgressButtonPaint(SkinControlPaintFn paint);
