#pragma once
// The track buttons beside the track rows: a select button (control 1500 + i)
// just above the middle line of each visible row and an on/off button
// (1532 + i) just below it. The builders, frame updates and the operations
// of the on/off switches are declared in TrackInterface.h; this header adds
// what the control commands and the song host need besides, and the seams
// to parts that come later.
//
// Threads: UI thread under the UI lock. Ownership: the buttons are controls
// of the SkinUi list, made and deleted here.

#include <cstdint>

class Song;
class TimedItem;
struct SkinTooltip;

inline constexpr std::int32_t TRACK_SELECT_FIRST_ID = 1500;
inline constexpr std::int32_t TRACK_ONOFF_FIRST_ID = 1532;
inline constexpr std::int32_t TRACK_BUTTON_COUNT = 16;
// The two pictures a track button rests on.
inline constexpr std::int32_t TRACK_BUTTON_UP = 0;
inline constexpr std::int32_t TRACK_BUTTON_DOWN = 2;
// Fewest tracks the song view shows.
inline constexpr std::int32_t MIN_VISIBLE_TRACKS = 4;

// The song's visible tracks [first, last), made safe: a song file may hold
// any range, so the count is kept within 4 to 16 and the first track within
// 0 to 16 - count.
void visibleTrackRange(const Song& song, std::int32_t& first, std::int32_t& last);

// A click on control `id` (CMD_CONTROL) when it is a track button; false for
// any other id. `ctrl`: Ctrl was held (an on/off button then inverts every
// other track).
bool trackButtonClicked(std::int32_t id, bool ctrl);
// Deletes every track button (ids 1500-1515 and 1532-1547), whatever the song.
void deleteTrackButtons();
// Shows select button `index` released and redraws it (the song's deselection).
void releaseTrackSelectButton(std::int32_t index);
// Tooltips of the track buttons: "Select track", "Mute track", null otherwise.
[[nodiscard]] const SkinTooltip* trackButtonTooltip(std::uintptr_t instance, std::int32_t id, std::int32_t x,
                                                    std::int32_t y);

// Seams to parts that come later; a null argument puts the default back.
// Redraws the song views (default: the track area is invalidated).
using MainViewsRedraw = void (*)();
void setMainViewsRedraw(MainViewsRedraw redraw);
void redrawTrackViews();
// Opens the current effect's view on an item when its track's select button asks
// (default: the effect panel's openEffectView; null opens nothing).
using EffectViewOpener = void (*)(TimedItem* item);
void setEffectViewOpener(EffectViewOpener opener);
