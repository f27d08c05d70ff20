/*
 * Passes LoopMaker's requests to the host through thin inline wrappers over the table that
 * services() returns. A wrapper looks its slot up at the time of the call and keeps nothing, so a
 * changed table takes effect at once. Slots already declared with their real type are called
 * directly, while generic ones go through slot<Fn> first. Callers get no sign that a slot was
 * empty other than the fallback result, so pointers that come back must be tested before use.
 */
#pragma once
// The host services LoopMaker calls, typed. The slots that travel as HostFn
// are cast here, in one place, to the argument lists the host fills them
// with; a slot the host left empty does nothing and gives a zero or null
// result.
//
// Threads: as LoopMaker's callbacks (UI lock held).

#include "editors/LoopMaker.h"
#include "engine/plugins/PluginInterface.h"
#include "shell/hosts/DrawingServices.h"
#include "shell/hosts/MajorSkinServices.h"
#include "shell/controls/SkinControl.h"

#include <cstdint>

namespace loopmaker {

// The record's service table (an empty one before init).
[[nodiscard]] const HostServiceTable& services();

// The compiler cannot check this cast: Fn must be exactly the type of the function the host
// stored, since calling through another type is undefined behaviour. A null slot stays null, so
// the test can come before or after the cast.
template <typename Fn>
[[nodiscard]] inline Fn slot(HostFn fn)
{
    return reinterpret_cast<Fn>(fn);
}

// Null means that no control was made, so test the result before handing it to setupControl.
inline SkinControl* createControl()
{
    const HostFn fn = services().createControl;
    return fn != nullptr ? slot<SkinControl* (*)()>(fn)() : nullptr;
}
inline void setupControl(SkinControl* control, const SkinControlDesc& desc)
{
    if (const HostFn fn = services().setupControl)
        slot<void (*)(SkinControl*, const SkinControlDesc*)>(fn)(control, &desc);
}
// Null also stands for an id with no control, which is why setGrid and syncControls test each
// result before writing to it.
inline SkinControl* findControl(int32_t id)
{
    const HostFn fn = services().findControl;
    return fn != nullptr ? slot<SkinControl* (*)(int32_t)>(fn)(id) : nullptr;
}
inline void deleteControl(int32_t id)
{
    if (services().deleteControlById != nullptr)
        services().deleteControlById(id);
}
// An empty slot counts as the mouse not being over the control.
inline bool controlUnderMouse(int32_t id)
{
    return services().hitTestControlAtMouse != nullptr && services().hitTestControlAtMouse(id) != 0;
}
inline SkinArea* createArea()
{
    const HostFn fn = services().createArea;
    return fn != nullptr ? slot<SkinArea* (*)()>(fn)() : nullptr;
}
// The destination comes first here, the reverse of copyEffectList.
inline void copyAreaGeometry(SkinArea* destination, const SkinArea& source)
{
    if (const HostFn fn = services().copyAreaGeometry)
        slot<void (*)(SkinArea*, const SkinArea*)>(fn)(destination, &source);
}
inline SkinArea* findArea(int32_t id)
{
    const HostFn fn = services().findArea;
    return fn != nullptr ? slot<SkinArea* (*)(int32_t)>(fn)(id) : nullptr;
}
inline void drawSkinText(void* dc, const char* text, const PluginRect& clip, int32_t offset)
{
    if (const HostFn fn = services().drawText)
        slot<HostDrawSkinTextFn>(fn)(dc, text, &clip, offset);
}
// The rectangle goes in by address and is not const, so the host can write its result into it.
inline void skinTextRect(const char* text, PluginRect& rect)
{
    if (const HostFn fn = services().textRect)
        slot<HostSkinTextRectFn>(fn)(text, &rect);
}
inline void drawSkinImage(void* dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy)
{
    if (const HostFn fn = services().drawSkinImage)
        slot<HostDrawSkinImageFn>(fn)(dc, x, y, w, h, sx, sy, 0);
}
inline void drawLine(void* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    if (const HostFn fn = services().drawLine)
        slot<HostDrawLineFn>(fn)(dc, x1, y1, x2, y2, colour);
}
// Without the service the knob reads as its minimum, which stays within the range but need not be
// zero: a range of -100 to 100 gives -100.
inline double knobValue(const SkinControl* knob, double minimum, double maximum)
{
    const HostFn fn = services().knobValue;
    return fn != nullptr ? slot<double (*)(const SkinControl*, double, double)>(fn)(knob, minimum, maximum)
                         : minimum;
}
// The value comes last, after its range; all four are doubles or a pointer, so swapped numbers
// would still compile.
inline void setKnobValue(SkinControl* knob, double minimum, double maximum, double value)
{
    if (const HostFn fn = services().setKnobValue)
        (void)slot<int32_t (*)(SkinControl*, double, double, double)>(fn)(knob, minimum, maximum, value);
}
// A missing slot and a box the host could not make both give null, and setCell treats them alike
// by switching the cell off again. The start is untyped here; setCell passes a MusicalTime.
inline SampleBox* addBoxToCurrentSong(void* start, void* sample, int32_t track)
{
    return services().addBoxToCurrentSong != nullptr
               ? static_cast<SampleBox*>(services().addBoxToCurrentSong(start, sample, track))
               : nullptr;
}
// setCell calls this on a new box just before setting its levels and ignores the result.
inline EffectInstance* volumePanningInstance(void* object)
{
    return services().volumePanningInstance != nullptr ? services().volumePanningInstance(object) : nullptr;
}
inline Track* trackRecord(int32_t index)
{
    return services().trackRecord != nullptr ? static_cast<Track*>(services().trackRecord(index)) : nullptr;
}
inline void openVolumePanningFor(void* object, float* volume, float* pan)
{
    if (services().openVolumePanningFor != nullptr)
        (void)services().openVolumePanningFor(object, volume, pan);
}
inline void selectBox(void* box)
{
    if (const HostFn fn = services().selectBox)
        slot<void (*)(void*)>(fn)(box);
}
inline void deselectAll()
{
    if (services().deselectAllInCurrentSong != nullptr)
        (void)services().deselectAllInCurrentSong();
}
// The object is untyped, so the compiler will not notice a wrong kind of pointer; the grid code
// passes a cell's box.
inline void setBoxVolumePan(void* object, float volume, float pan)
{
    if (services().setBoxVolumePan != nullptr)
        services().setBoxVolumePan(object, volume, pan);
}
inline void setBoxSample(void* box, void* sample)
{
    if (services().setBoxSample != nullptr)
        services().setBoxSample(box, sample);
}
// The caller's own pointer is not cleared by this. setCell sets cell.box to null straight
// afterwards, which also lets a later switch-on make a new box.
inline void deleteBoxObject(void* object)
{
    if (services().deleteBoxObject != nullptr)
        services().deleteBoxObject(object);
}
// Without the service a box reads as unpitched.
inline float boxPitch(void* box) { return services().boxPitch != nullptr ? services().boxPitch(box) : 0.0f; }
// Acts on whatever is selected at the time, so the selection must be right beforehand; setBoxPitch
// takes its box directly.
inline void setSelectedBoxesPitch(float semitones)
{
    if (services().setSelectedBoxesPitch != nullptr)
        services().setSelectedBoxesPitch(semitones);
}
inline void setBoxPitch(void* box, float semitones)
{
    if (services().setBoxPitch != nullptr)
        services().setBoxPitch(box, semitones);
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
inline void copySelectionToClipboard()
{
    if (const HostFn fn = services().copySelectionToClipboard)
        (void)slot<int32_t (*)()>(fn)();
}
// Box pointers held elsewhere no longer count after this, so setGrid clears the ones in its cells
// before making new boxes.
inline void clearTrackBoxLists(void* song)
{
    if (const HostFn fn = services().clearTrackBoxLists)
        slot<void (*)(void*)>(fn)(song);
}
// Nothing is returned: the outcome of the edit reaches LoopMaker through the commit function.
inline void editValue(HostEditCommitFn commit, const void* value, int32_t kind, const PluginRect& rect)
{
    if (const HostFn fn = services().editValueOnMainWindow)
        slot<HostEditValueFn>(fn)(commit, value, kind, &rect);
}
// The slots that take nothing and give nothing.
inline void call(HostFn fn)
{
    // Fits only services without arguments; one that expects some must go through slot with its
    // real type.
    if (fn != nullptr)
        fn();
}
inline void invalidateArea(int32_t id)
{
    if (const HostFn fn = services().invalidateArea)
        slot<void (*)(int32_t)>(fn)(id);
}
inline void invalidateRect(const PluginRect& rect)
{
    if (const HostFn fn = services().invalidateRect)
        slot<void (*)(const PluginRect*)>(fn)(&rect);
}
inline void refreshControl(int32_t id)
{
    if (services().refreshControlById != nullptr)
        services().refreshControlById(id);
}
// A null song is skipped as well as an empty slot.
inline void updateSongLength(void* song)
{
    if (services().updateSongLength != nullptr && song != nullptr)
        services().updateSongLength(song);
}
inline uint32_t* uiDrawState(int32_t& width, int32_t& height)
{
    // Cleared first, so that without the service the caller gets a null pointer together with a 0
    // by 0 size, not leftover numbers.
    width = height = 0;
    return services().uiDrawState != nullptr ? services().uiDrawState(&width, &height) : nullptr;
}
inline void* bounceRangeToSample(void* song, const char* name)
{
    const HostFn fn = services().bounceRangeToSample;
    return fn != nullptr ? slot<void* (*)(void*, const char*)>(fn)(song, name) : nullptr;
}
// Takes the address of the list head, not the head itself. It acts on the entire list, so a single
// effect must be unlinked first, as dropVolumePanning does.
inline void destroyEffectList(EffectInstance** list)
{
    if (services().destroyEffectList != nullptr)
        services().destroyEffectList(list);
}
// Source first, destination second, both as addresses of list heads. The source remains its
// owner's, which is why setGrid destroys the saved chain after copying it back.
inline void copyEffectList(EffectInstance** source, EffectInstance** destination)
{
    if (services().copyEffectList != nullptr)
        services().copyEffectList(source, destination);
}
// Each lockUi needs its own unlockUi on every way out, because the lock is recursive and counts
// nested calls.
inline void lockUi() { call(services().lockUi); }
inline void unlockUi() { call(services().unlockUi); }
// Hands the function out instead of calling it, so an empty slot gives a null pointer that the
// caller has to allow for.
inline SkinControlPaintFn bevelPaint() { return slot<SkinControlPaintFn>(services().drawSkinBevel); }

// A skin control's rectangle as the host copies it.
inline PluginRect controlRect(const SkinControl& control)
{
    // A separate copy, so redrawHighlights can widen it without moving the control.
    return PluginRect{control.left, control.top, control.right, control.bottom};
}

}  // namespace loopmaker
