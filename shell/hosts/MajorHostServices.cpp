/*
 * Builds the function table through which a major plug-in calls the host, and carries events the
 * other way, from controls and areas to the plug-in's callbacks. The small functions in the
 * unnamed namespace adapt host calls to the table: they look up shared objects such as the skin,
 * the mouse tracker and the sample pool on each call, since these may be absent, and answer with
 * null, zero or no effect when they are. The option setters store a value in the track interface
 * and then notify the plug-in, which can read it back through its table.
 */
#include "shell/hosts/MajorHostServices.h"

#include "core/Song.h"
#include "core/SongUndo.h"
#include "engine/FrameTime.h"
#include "engine/BoxPreview.h"
#include "engine/Players.h"
#include "engine/SongBounce.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/WindowLayer.h"
#include "samples/Sample.h"
#include "shell/effects/EffectPanel.h"
#include "samples/SampleFormatHeader.h"
#include "samples/SamplePool.h"
#include "shell/commands/ApplicationServices.h"
#include "shell/commands/ControlActions.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/hosts/MajorBoxServices.h"
#include "shell/hosts/MajorSkinServices.h"
#include "shell/commands/MouseTracker.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TrackScrollBars.h"
#include "shell/tracks/TransportDisplay.h"
#include "shell/tracks/Trays.h"
#include "shell/tracks/UndoClipboard.h"
#include "shell/commands/UserCommand.h"

#include <climits>
#include <cmath>

namespace {

constexpr std::int32_t MAJOR_PLUGIN_GROUP = 6;

// Erases the function's type, so the compiler no longer checks it against the slot. The plug-in
// must call the slot with the function's real signature; a change to one of these functions has to
// be matched there by hand. Slots assigned without this cast are still checked.
template <typename Fn>
HostFn asHostFn(Fn fn)
{
    return reinterpret_cast<HostFn>(fn);
}

// Slots whose part of the window is not there yet (skin
// text and pictures on a plug-in's context, the in-place editor, the track
// interface's scroll bars and buttons, the panel bevel): a null or zero
// result and no effect.
void* notAvailable() { return nullptr; }

// 21, 22: a knob's state (eighths of a picture) against a value range.
double knobValue(const SkinControl* control, double minimum, double maximum)
{
    if (control == nullptr)
        return minimum;
    // The state runs from 8 x initialFrame to 8 x frames. With initialFrame 2 and frames 10 that
    // is 16 to 80, so state 48 lies halfway and reads as 50 on a range of 0 to 100.
    const double low = 8.0 * control->initialFrame;
    const double high = 8.0 * control->frames;
    // A control without a span of pictures would divide by zero below, so it reads as the minimum.
    if (!(high > low))
        return minimum;
    return (control->state - low) / (high - low) * (maximum - minimum) + minimum;
}
int32_t setKnobValue(SkinControl* control, double minimum, double maximum, double value)
{
    if (control == nullptr)
        return 0;
    const double low = 8.0 * control->initialFrame;
    const double high = 8.0 * control->frames;
    // The inverse of knobValue: 50 on a range of 0 to 100 gives 0.5, and with low 16 and high 80
    // the state is 48. Equal limits give the low end.
    const double f = maximum != minimum ? (value - minimum) / (maximum - minimum) : 0.0;
    const double state = std::isfinite(f) ? f * (high - low) + low : low;
    // Converting a double that does not fit in an int32_t is undefined, so the state is held at
    // the integer limits first. A fraction that is not finite has already become the low end.
    control->state = state >= double(INT32_MAX) ? INT32_MAX : state <= double(INT32_MIN) ? INT32_MIN : int32_t(state);
    // Whole pictures only: states 48 to 55 all show picture 6. The picture number is also the
    // result, while a missing control returns 0.
    control->currentFrame = control->state / 8;
    return control->currentFrame;
}

// 0 to 5, 7 to 11: the skin registry.
SkinControl* createControl() { return skinUi() != nullptr ? skinUi()->createControl() : nullptr; }
void setupControl(SkinControl* control, const SkinControlDesc* desc)
{
    if (control != nullptr && desc != nullptr)
        control->setup(*desc);
}
SkinControl* findControl(int32_t id) { return skinUi() != nullptr ? skinUi()->findControl(id) : nullptr; }
// The id is looked up on each call, so an unknown or already deleted id does nothing.
void deleteControlById(int32_t id)
{
    if (SkinUi* skin = skinUi())
        if (SkinControl* control = skin->findControl(id))
            skin->deleteControl(control);
}
uint8_t hitTestControlAtMouse(int32_t id)
{
    SkinUi* skin = skinUi();
    const MouseTracker* tracker = mouseTracker();
    SkinControl* control = skin != nullptr ? skin->findControl(id) : nullptr;
    if (control == nullptr || tracker == nullptr)
        return 0;
    const ui::Point at = tracker->lastPosition();
    // Tests the tracker's last known mouse position, so the plug-in supplies only an id. The skin
    // cannot be null here, because the control was found through it.
    return control->hitTest(skin->skin, at.x, at.y) ? 1 : 0;
}
void copyControlRect(void* control, PluginRect* out)
{
    if (control == nullptr || out == nullptr)
        return;
    const auto* c = static_cast<const SkinControl*>(control);
    *out = PluginRect{c->left, c->top, c->right, c->bottom};
}
SkinArea* createArea() { return skinUi() != nullptr ? skinUi()->createArea() : nullptr; }
void copyAreaGeometry(SkinArea* destination, const SkinArea* source)
{
    // Both pointers are checked because the host function takes references.
    if (destination != nullptr && source != nullptr)
        SkinUi::copyAreaGeometry(*destination, *source);
}
SkinArea* findArea(int32_t id) { return skinUi() != nullptr ? skinUi()->findArea(id) : nullptr; }
void deleteArea(SkinArea* area)
{
    if (SkinUi* skin = skinUi(); skin != nullptr && area != nullptr)
        skin->deleteArea(area);
}
void areaToRect(const SkinArea* area, PluginRect* out)
{
    if (area != nullptr && out != nullptr)
        *out = PluginRect{area->rect.left, area->rect.top, area->rect.right, area->rect.bottom};
}

// 44 to 47: the undo level and the clipboard.
int32_t copySelectionService() { return copySelectionToClipboard(); }
void pasteService() { pasteClipboard(); }
void clearTrackBoxListsService(void* song)
{
    if (song != nullptr)
        clearTrackBoxLists(*static_cast<Song*>(song));
}
void saveUndoStateService(void* song, int32_t kind)
{
    if (song != nullptr)
        saveUndoState(*static_cast<Song*>(song), UndoKind(kind));
}

// 55 to 58: repaints.
void invalidateAreaService(int32_t id)
{
    if (SkinUi* skin = skinUi())
        skin->invalidateArea(id);
}
void invalidateRectService(const PluginRect* rect)
{
    if (SkinUi* skin = skinUi(); skin != nullptr && rect != nullptr)
        skin->invalidateRect(ui::Rect{rect->left, rect->top, rect->right, rect->bottom});
}
void refreshControlById(int32_t id)
{
    if (SkinUi* skin = skinUi())
        if (SkinControl* control = skin->findControl(id))
            skin->invalidateControl(*control);
}

// 59 to 66: players, samples, the drawing state.
uint8_t isSongPlaying() { return isPlaying() ? 1 : 0; }
uint8_t isSampleIndexing(void* sample)
{
    auto* s = static_cast<Sample*>(sample);
    // Answers 1 only for an MP3 sample that is not readable yet; null and every other kind give 0.
    return s != nullptr && s->kind == SAMPLE_KIND_MP3 && !Sample::isReadable(s) ? 1 : 0;
}
// Gives the plug-in direct access to the pixels of the main window's back buffer, which stays the
// host's. Without a buffer the result is null and both sizes are 0. Either size pointer may be
// null.
uint32_t* uiDrawState(int32_t* width, int32_t* height)
{
    ui::Surface* buffer = mainWindowBackBuffer();
    if (width != nullptr)
        *width = buffer != nullptr ? buffer->width() : 0;
    if (height != nullptr)
        *height = buffer != nullptr ? buffer->height() : 0;
    return buffer != nullptr ? buffer->pixels() : nullptr;
}
// 23: a plug-in hands its data in memory; a stream object of the host is
// nothing a plug-in can give, so one passed is refused.
void* createSampleFromDataService(const char* name, const SampleFormatHeader* header, const void* data,
                                  void* stream, uint32_t bytes, int32_t addToPool, int32_t async,
                                  int32_t firstSoundFrame, int32_t alignFlag)
{
    SamplePool* pool = SamplePool::instance();
    if (pool == nullptr || name == nullptr || header == nullptr || data == nullptr || stream != nullptr)
        return nullptr;
    return pool->createSampleFromData(name, *header, data, nullptr, bytes, addToPool != 0, async != 0,
                                      firstSoundFrame, alignFlag);
}
void* bounceService(void* song, const char* name)
{
    SamplePool* pool = SamplePool::instance();
    if (pool == nullptr || song == nullptr || name == nullptr)
        return nullptr;
    // The trays are laid out again only when a sample was really made; a failed bounce leaves them
    // alone and returns null.
    Sample* made = bounceRangeToSample(*pool, *static_cast<Song*>(song), name);
    if (made != nullptr)
        relayoutTrays();
    return made;
}
void formatPlayTimeService(double seconds, char* out)
{
    if (out != nullptr)
        formatPlayTime(seconds, out);
}
int32_t playerBufferFramesService() { return int32_t(playerBufferFrames()); }

// 69 to 77: options, time, transport, the UI lock.
uint8_t fasterNavigationService()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->fasterNavigation : 0;
}
uint8_t playFollowService()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->playFollow : 0;
}
double framesToSecondsService(int32_t frames) { return framesToSeconds(frames); }
int32_t secondsToFramesService(double seconds)
{
    const std::int64_t frames = secondsToFrames(seconds);
    // The host counts frames in 64 bits but the slot returns 32, so longer times stop at the
    // integer limits instead of wrapping to the wrong sign.
    return frames > INT32_MAX ? INT32_MAX : frames < INT32_MIN ? INT32_MIN : int32_t(frames);
}
void setPlayPositionService(void* song, std::int64_t frames)
{
    if (song != nullptr)
        setPlayPosition(static_cast<Song*>(song), frames);
}
// A plug-in's playTime on the refresh timer thread may ask to stop at the
// song's end: the stop is posted to the main window, since stopping removes
// the stream from the timer and reports to the window on the UI thread.
void stopPlaybackService()
{
    if (ui::isUiThread()) {
        stopPlayback();
        return;
    }
    // On another thread the function returns with the stop merely queued, so playback may still be
    // running when the caller continues. Without a DirtyRegions object there is no window to post
    // to, and nothing happens.
    if (const DirtyRegions* regions = dirtyRegions())
        (void)ui::postMessage(ui::windowFromParam(regions->mainWindow()), CMD_CONTROL, 0, CONTROL_STOP);
}
void stopAllPlayback()
{
    stopPlayback();
    stopBoxPreview();
}
// Takes the skin's lock and leaves it held on return, so the plug-in must pair each call with
// unlockUi on the same thread.
void lockUi()
{
    if (SkinUi* skin = skinUi())
        skin->lock.lock();
}
void unlockUi()
{
    if (SkinUi* skin = skinUi())
        skin->lock.unlock();
}

// Writes the rectangle and both sizes in every case; without a skin they are all 0, so the record
// never keeps old values.
void fillRect(std::int32_t areaId, PluginRect& rect, int32_t& width, int32_t& height)
{
    ui::Rect r{0, 0, 0, 0};
    if (const SkinUi* skin = skinUi())
        (void)skin->areaRect(areaId, r);
    rect = PluginRect{r.left, r.top, r.right, r.bottom};
    width = r.width();
    height = r.height();
}

void tellOptionsChanged()
{
    if (MajorPluginRecord* major = pluginSystem().currentMajor(); major != nullptr && major->optionsChanged)
        major->optionsChanged();
}

}  // namespace

void fillHostServiceTable(MajorPluginRecord* record)
{
    if (record == nullptr)
        return;
    HostServiceTable& h = record->host;
    namespace hs = hostservices;
    h.createControl = asHostFn(&createControl);
    h.setupControl = asHostFn(&setupControl);
    h.findControl = asHostFn(&findControl);
    h.deleteControlById = deleteControlById;
    h.hitTestControlAtMouse = hitTestControlAtMouse;
    h.copyControlRect = copyControlRect;
    // The unary plus turns the lambda into a plain function pointer, which the cast in asHostFn
    // needs; a lambda object could not be cast.
    h.openEffectPicker =
        asHostFn(+[](std::int32_t x, std::int32_t y) { effectPanelActions().openEffectPicker(x, y); });
    h.createArea = asHostFn(&createArea);
    h.copyAreaGeometry = asHostFn(&copyAreaGeometry);
    h.findArea = asHostFn(&findArea);
    h.deleteArea = asHostFn(&deleteArea);
    h.areaToRect = asHostFn(&areaToRect);
    h.drawText = asHostFn(&notAvailable);
    h.textRect = asHostFn(&notAvailable);
    h.drawTextOnBlack = [](const char* text, PluginRect* rect) {
        if (rect == nullptr)
            return;
        drawTextOnBlack(text, ui::Rect{rect->left, rect->top, rect->right, rect->bottom});
        // The play-time display is painted from its own text: what is drawn
        // over it replaces that text until the next play time.
        const SkinRect display = TransportDisplay::playTimeRect();
        // All four edges must match: text drawn in a rectangle that differs by one pixel is drawn
        // but does not become the display's overlay.
        if (rect->left == display.left && rect->top == display.top && rect->right == display.right &&
            rect->bottom == display.bottom)
            transportDisplay().setOverlay(text != nullptr ? text : "");
    };
    h.drawSkinImage = asHostFn(&notAvailable);
    h.knobValue = asHostFn(&knobValue);
    h.setKnobValue = asHostFn(&setKnobValue);
    h.createSampleFromData = asHostFn(&createSampleFromDataService);
    h.addBoxToCurrentSong = hs::addBoxToCurrentSong;
    h.volumePanningInstance = hs::volumePanningInstance;
    h.trackRecord = hs::trackRecord;
    h.openVolumePanningFor = hs::openVolumePanningFor;
    h.openEffectChainFor = hs::openEffectChainFor;
    // These two slots point at global functions, not at members of hostservices like their
    // neighbours.
    h.selectBox = asHostFn(&::selectBox);
    h.deselectBox = asHostFn(&::deselectBox);
    h.deselectObject = hs::deselectObject;
    h.deselectAllInCurrentSong = hs::deselectAllInCurrentSong;
    h.setBoxVolumePan = hs::setBoxVolumePan;
    h.setBoxSample = hs::setBoxSample;
    h.deleteBoxObject = hs::deleteBoxObject;
    h.trackIndexOfBox = asHostFn(&hs::trackIndexOfBox);
    h.trackRowAtY = hs::trackRowAtY;
    h.boxPitch = hs::boxPitch;
    h.setSelectedBoxesPitch = hs::setSelectedBoxesPitch;
    h.setBoxPitch = hs::setBoxPitch;
    h.pitchSelectedBoxesUp = hs::pitchSelectedBoxesUp;
    h.pitchSelectedBoxesDown = hs::pitchSelectedBoxesDown;
    h.boxStretchSemitones = hs::boxStretchSemitones;
    h.copySelectionToClipboard = asHostFn(&copySelectionService);
    h.pasteClipboard = asHostFn(&pasteService);
    h.clearTrackBoxLists = asHostFn(&clearTrackBoxListsService);
    h.saveUndoState = asHostFn(&saveUndoStateService);
    h.editValueOnMainWindow = asHostFn(&notAvailable);
    h.createSongScrollBars = asHostFn(&createSongScrollBars);
    h.buildTrackOnoffButtons = asHostFn(&buildTrackOnoffButtons);
    h.buildTrackSelectButtons = asHostFn(&buildTrackSelectButtons);
    h.removeSongScrollBars = asHostFn(&removeSongScrollBars);
    h.removeTrackOnoffButtons = asHostFn(&removeTrackOnoffButtons);
    h.removeTrackSelectButtons = asHostFn(&removeTrackSelectButtons);
    h.invalidateArea = asHostFn(&invalidateAreaService);
    h.invalidateRect = asHostFn(&invalidateRectService);
    h.refreshControlById = refreshControlById;
    h.relayoutTrays = asHostFn(&relayoutTrays);
    h.isSongPlaying = isSongPlaying;
    h.isSampleIndexing = isSampleIndexing;
    h.updateSongScrollBars = hs::updateSongScrollBars;
    h.updateSongLength = hs::updateSongLength;
    h.formatPlayTime = asHostFn(&formatPlayTimeService);
    h.uiDrawState = uiDrawState;
    h.bounceRangeToSample = asHostFn(&bounceService);
    h.playerBufferFrames = playerBufferFramesService;
    h.fasterNavigation = fasterNavigationService;
    h.playFollow = playFollowService;
    h.framesToSeconds = framesToSecondsService;
    h.secondsToFrames = secondsToFramesService;
    h.setPlayPosition = asHostFn(&setPlayPositionService);
    h.stopPlayback = asHostFn(&stopPlaybackService);
    h.stopAllPlayback = stopAllPlayback;
    h.lockUi = lockUi;
    h.unlockUi = unlockUi;
    // Comes after the assignments above, so any slot it fills replaces what was put there,
    // including notAvailable.
    fillSkinHostServices(h);
    // A plug-in hands it to its buttons as their paint, so it has their form.
    h.drawSkinBevel = asHostFn(static_cast<SkinControlPaintFn>(&drawSkinBevel));
    // destroyEffectList, copyEffectList and runEffectInstance are the
    // engine's, written by the plug-in system before this.
    fillRect(AREA_TRACKS, record->mainRect, record->mainWidth, record->mainHeight);
    // The rectangles are copied as they stand at this call, so the skin's areas must already be in
    // place.
    fillRect(AREA_ID_OVERVIEW, record->overviewRect, record->overviewWidth, record->overviewHeight);
    fillRect(AREA_ID_RULER, record->rulerRect, record->rulerWidth, record->rulerHeight);
}

// Control and area are handled independently: a call that carries both can run two callbacks, the
// control's first.
void notifyMajorPlugin(SkinControl* control, std::uint32_t, SkinArea* area, std::uint32_t, std::uint32_t,
                       std::int32_t event)
{
    MajorPluginRecord* major = pluginSystem().currentMajor();
    if (major == nullptr || !isSongFileThreadIdle())
        return;
    if (control != nullptr) {
        // The group alone decides the route. A group 6 control whose plug-in has no onControl is
        // dropped and does not fall back to onCommand.
        if (control->group == MAJOR_PLUGIN_GROUP) {
            if (major->onControl)
                major->onControl(control, event);
        } else if (major->onCommand) {
            // Only the id is passed on; the event code is lost on this path.
            major->onCommand(control->id);
        }
    }
    if (area != nullptr && major->onArea)
        major->onArea(area, event);
}

void setFasterNavigation(std::uint8_t on)
{
    if (TrackInterface* ti = trackInterface())
        ti->fasterNavigation = on;
    // Told after the store, so a plug-in that reads the option inside optionsChanged gets the new
    // value. The call is made even when there was no track interface to store into.
    tellOptionsChanged();
}

void setPlayFollow(std::uint8_t on)
{
    if (TrackInterface* ti = trackInterface())
        ti->playFollow = on;
    tellOptionsChanged();
}

// Compares song pointers, not contents, and returns the first match in registration index order.
// The result need not be the current major plug-in, and empty entries are skipped.
MajorPluginRecord* majorPluginOfSong(const Song* song)
{
    if (song == nullptr)
        return nullptr;
    PluginSystem& plugins = pluginSystem();
    for (int i = 0; i < plugins.majorCount(); ++i)
        if (MajorPluginRecord* major = plugins.major(i); major != nullptr && major->song == song)
            return major;
    return nullptr;
}
