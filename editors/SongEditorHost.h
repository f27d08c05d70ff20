#pragma once
// The host services the Song Editor calls, typed. The slots that travel as
// HostFn are cast here, in one place, to the argument lists the host fills
// them with; a slot the host left empty does nothing and gives a zero or null
// result, so the editor runs in tests with only the services a test provides.
//
// Also the guard every edit of the editor's song takes: the song may be
// rendered by the players, so the edit holds the UI lock, then the engine's
// render lock (the documented order; both are recursive).
//
// Threads: as the editor's callbacks (UI lock held).

#include "editors/SongEditor.h"
#include "engine/plugins/PluginInterface.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/SongEditGuard.h"

#include <cstdint>

struct SkinArea;
struct SkinControl;

namespace songeditor {

// The record's service table (an empty one before init).
[[nodiscard]] const HostServiceTable& services();

template <typename Fn>
[[nodiscard]] inline Fn slot(HostFn fn)
{
    return reinterpret_cast<Fn>(fn);
}

inline SkinControl* findControl(int32_t id)
{
    const HostFn fn = services().findControl;
    return fn != nullptr ? slot<SkinControl* (*)(int32_t)>(fn)(id) : nullptr;
}
inline SkinArea* findArea(int32_t id)
{
    const HostFn fn = services().findArea;
    return fn != nullptr ? slot<SkinArea* (*)(int32_t)>(fn)(id) : nullptr;
}
// False (out untouched) without the area or the service.
inline bool areaRect(int32_t id, PluginRect& out)
{
    SkinArea* area = findArea(id);
    const HostFn fn = services().areaToRect;
    if (area == nullptr || fn == nullptr)
        return false;
    slot<void (*)(const SkinArea*, PluginRect*)>(fn)(area, &out);
    return true;
}
inline void drawTextOnBlack(const char* text, PluginRect& rect)
{
    if (services().drawTextOnBlack != nullptr)
        services().drawTextOnBlack(text, &rect);
}
inline void invalidateArea(int32_t id)
{
    const HostFn fn = services().invalidateArea;
    if (fn != nullptr)
        slot<void (*)(int32_t)>(fn)(id);
}
inline void invalidateRect(const PluginRect& rect)
{
    const HostFn fn = services().invalidateRect;
    if (fn != nullptr)
        slot<void (*)(const PluginRect*)>(fn)(&rect);
}
inline void fillRectColor(void* hdc, const PluginRect& rect, uint32_t colour)
{
    const HostFn fn = services().fillRectColor;
    if (fn != nullptr)
        slot<void (*)(void*, const PluginRect*, uint32_t)>(fn)(hdc, &rect, colour);
}
// "HH:MM:SS:CC" into out (12 bytes); "00:00:00:00" without the service.
void formatPlayTime(double seconds, char* out);
inline void selectBox(void* item)
{
    const HostFn fn = services().selectBox;
    if (fn != nullptr)
        slot<void (*)(void*)>(fn)(item);
}
// -1 without the service.
inline int32_t trackIndexOfBox(void* box, void* song)
{
    const HostFn fn = services().trackIndexOfBox;
    return fn != nullptr ? slot<int32_t (*)(void*, void*)>(fn)(box, song) : -1;
}
inline int32_t trackRowAtY(int32_t y, void* song)
{
    return services().trackRowAtY != nullptr ? services().trackRowAtY(y, song) : -1;
}
inline void openEffectPicker(int32_t x, int32_t y)
{
    const HostFn fn = services().openEffectPicker;
    if (fn != nullptr)
        slot<void (*)(int32_t, int32_t)>(fn)(x, y);
}
inline void copySelectionToClipboard()
{
    const HostFn fn = services().copySelectionToClipboard;
    if (fn != nullptr)
        (void)slot<int32_t (*)()>(fn)();
}
inline void saveUndoState(void* song, int32_t kind)
{
    const HostFn fn = services().saveUndoState;
    if (fn != nullptr)
        slot<void (*)(void*, int32_t)>(fn)(song, kind);
}
inline void setPlayPosition(void* song, int64_t frames)
{
    const HostFn fn = services().setPlayPosition;
    if (fn != nullptr)
        slot<void (*)(void*, int64_t)>(fn)(song, frames);
}
// The slots that take nothing and give nothing.
inline void call(HostFn fn)
{
    if (fn != nullptr)
        fn();
}
inline void* addBoxToCurrentSong(void* start, void* sample, int32_t track)
{
    return services().addBoxToCurrentSong != nullptr ? services().addBoxToCurrentSong(start, sample, track)
                                                     : nullptr;
}
inline void openEffectChainFor(void* object)
{
    if (services().openEffectChainFor != nullptr)
        services().openEffectChainFor(object);
}
inline void deselectObject(void* object)
{
    if (services().deselectObject != nullptr)
        services().deselectObject(object);
}
inline void deselectAllInCurrentSong()
{
    if (services().deselectAllInCurrentSong != nullptr)
        (void)services().deselectAllInCurrentSong();
}
inline void pitchSelectedBoxesUp()
{
    if (services().pitchSelectedBoxesUp != nullptr)
        services().pitchSelectedBoxesUp();
}
inline void pitchSelectedBoxesDown()
{
    if (services().pitchSelectedBoxesDown != nullptr)
        services().pitchSelectedBoxesDown();
}
inline double boxStretchSemitones(void* box)
{
    return services().boxStretchSemitones != nullptr ? services().boxStretchSemitones(box) : 0.0;
}
inline bool isSongPlaying() { return services().isSongPlaying != nullptr && services().isSongPlaying() != 0; }
inline void updateSongScrollBars(void* song)
{
    if (services().updateSongScrollBars != nullptr)
        services().updateSongScrollBars(song);
}
inline void updateSongLength(void* song)
{
    if (services().updateSongLength != nullptr)
        services().updateSongLength(song);
}
inline uint8_t fasterNavigation()
{
    return services().fasterNavigation != nullptr ? services().fasterNavigation() : 0;
}
inline uint8_t playFollow() { return services().playFollow != nullptr ? services().playFollow() : 0; }
inline int64_t secondsToFrames(double seconds)
{
    return services().secondsToFrames != nullptr ? services().secondsToFrames(seconds) : 0;
}
inline void stopAllPlayback()
{
    if (services().stopAllPlayback != nullptr)
        services().stopAllPlayback();
}

// Redraws: the three views (track area, overview, ruler) or the track views.
void redrawAllViews();
void redrawTrackViews();

// Edits of a song the player may be rendering: the UI lock, then the render lock.
using EditGuard = SongEditGuard;

}  // namespace songeditor
