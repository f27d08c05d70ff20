#include "shell/hosts/ShellHosts.h"

#include "core/Song.h"
#include "core/SongFileReport.h"
#include "core/SongHost.h"
#include "core/SongUndo.h"
#include "core/SyncHandle.h"
#include "core/Thread.h"
#include "core/TimerListener.h"
#include "engine/BoxPreview.h"
#include "engine/PlaybackStream.h"
#include "engine/PlayerHost.h"
#include "engine/RenderLock.h"
#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/window/WindowLayer.h"
#include "resources/StringTable.h"
#include "samples/Sample.h"
#include "samples/SampleAnalysisHost.h"
#include "samples/SampleHost.h"
#include "shell/commands/ApplicationServices.h"
#include "shell/hosts/BoxPreviewShell.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/hosts/DrawingServices.h"
#include "shell/hosts/EffectHostServices.h"
#include "shell/effects/EffectPanel.h"
#include "shell/hosts/MajorHostServices.h"
#include "shell/hosts/MajorSkinServices.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/Trays.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TrackButtons.h"
#include "shell/tracks/TrackSource.h"
#include "shell/tracks/TransportDisplay.h"
#include "shell/controls/UiRefreshTimer.h"
#include "shell/tracks/UndoClipboard.h"
#include "shell/commands/UserCommand.h"

#include <string>

namespace {

constexpr std::int32_t AREA_ID_STATUS = 16;  // the status label

constexpr std::int32_t AREA_ID_ENVELOPE_PANEL = 7;
constexpr std::int32_t CONTROL_ID_PLAY = 1;
constexpr std::int32_t CONTROL_ID_STOP = 2;
constexpr std::int32_t CONTROL_ID_LOOP = 4;
// The Loop button's picture while looping.
constexpr std::int32_t LOOP_ON_FRAME = 2;

// Any thread: the main window as DirtyRegions holds it (none before it exists).
ui::WindowHandle mainWindowHandle()
{
    const DirtyRegions* regions = dirtyRegions();
    return ui::windowFromParam(regions != nullptr ? regions->mainWindow() : 0);
}

// UI thread: a transport button shows `frame` (and rests there) and is redrawn.
void showButtonFrame(SkinUi& skin, std::int32_t id, std::int32_t frame)
{
    if (SkinControl* control = skin.findControl(id)) {
        control->state = frame;
        control->currentFrame = frame;
        skin.invalidateControl(*control);
    }
}

class ShellSongHost final : public SongHost {
public:
    Sample* createTrackSource(Track& track, std::int32_t index) override { return ::createTrackSource(track, index); }
    void refreshTrackSource(Track& track, std::int32_t index) override { initTrackSource(track, index); }
    void destroyTrackSource(Sample* source) override { delete source; }
    void itemSelectionChanged(TimedItem&) override
    {
        if (SkinUi* skin = skinUi())
            skin->keyFocus = 1;
    }
    void releaseTrackButton(std::int32_t index) override { releaseTrackSelectButton(index); }
    void setPlayPosition(Song& song, std::int64_t frames) override
    {
        if (songPlayer() != nullptr && RenderLock::heldByThisThread())
            ::placePlayPosition(&song, frames);
        else if (songPlayer() != nullptr)
            ::setPlayPosition(&song, frames);
        else
            song.playPosition = frames;
    }
    void trackAreaColumns(std::int32_t& left, std::int32_t& right) const override
    {
        ui::Rect area{0, 0, 1, 0};
        if (const SkinUi* skin = skinUi())
            (void)skin->areaRect(AREA_ID_TRACKS, area);
        left = area.left;
        right = area.right;
    }
    std::string programFolder() const override { return ::programFolder(); }
};

// Open groups of output openings, and whether the group's device failure was shown.
std::int32_t deviceAlertGroups = 0;
bool deviceAlertShown = false;

class ShellPlayerHost final : public PlayerHost {
public:
    void showAlert(std::uint32_t textId) override
    {
        if (textId == STR_AUDIO_DEVICE_FAILED && deviceAlertGroups > 0) {
            // Every output of the step tries the same device: one box says it.
            if (deviceAlertShown)
                return;
            deviceAlertShown = true;
        }
        (void)::showAlert(STR_ALERT_CAPTION, textId, ui::MB_OK);
    }
    void addRefreshListener(TimerListener* listener) override { uiRefreshTimer().addListener(listener); }
    void removeRefreshListener(TimerListener* listener) override { uiRefreshTimer().removeListener(listener); }
    void setStatusText(std::string_view text) override { drawAreaLabel(std::string(text).c_str(), AREA_ID_STATUS); }
    // No UI lock here (the timer's listener lock may be held): the text goes
    // to the display's own record, the area to this thread's dirty region.
    void showPlayTime(std::string_view text) override { transportDisplay().setPlayTime(text); }
    void songPlaybackStopped() override
    {
        SkinUi* skin = skinUi();
        if (skin == nullptr)
            return;
        CriticalSectionLock guard(skin->lock);
        // The ruler and the overview show the play position too.
        redrawMainViews();
        showButtonFrame(*skin, CONTROL_ID_STOP, 0);
        showButtonFrame(*skin, CONTROL_ID_PLAY, 0);
        skin->resetLevelMeter();
    }
    void showLoopButton(bool on) override
    {
        SkinUi* skin = skinUi();
        if (skin == nullptr)
            return;
        CriticalSectionLock guard(skin->lock);
        showButtonFrame(*skin, CONTROL_ID_LOOP, on ? LOOP_ON_FRAME : 0);
    }
    double songTempo() override
    {
        const TrackInterface* ti = trackInterface();
        return ti != nullptr ? ti->tempoCopy.load() : Song::DEFAULT_BPM;
    }
};

class ShellSampleHost final : public SampleHost {
public:
    void waitForThreadEnd(Thread& thread) override
    {
        // The UI thread keeps serving: the thread may be waiting for it.
        if (ui::isUiThread())
            (void)ui::waitServingMessages([&thread] { return !thread.isRunning(); });
        (void)thread.waitForEnd(WAIT_FOREVER);
    }
    // A plug-in, a box of a song, the preview, the clipboard or the undo level holds it.
    bool isSampleUsed(const Sample& sample) override
    {
        return isSampleUsedByPlugins(const_cast<Sample*>(&sample)) != 0;
    }
    void dropUndo() override { setUndoAvailable(0); }
    std::int32_t playerBufferFrames() override { return std::int32_t(::playerBufferFrames()); }
    void flushDirtyRegion() override
    {
        DirtyRegions* regions = dirtyRegions();
        if (regions == nullptr)
            return;
        // From the analysis thread only the invalidation; the UI thread paints
        // it on its next turn. Waiting for the UI thread here (or taking the
        // UI lock again) closes a circle with a release of the sample on a
        // song thread, which holds the UI lock while it joins this thread.
        if (!ui::isUiThread()) {
            (void)regions->flush();
            return;
        }
        (void)regions->flushAndUpdate();
    }
    void browseFolder(const std::string& folder) override { requestBrowserFolder(folder); }
    std::int32_t overviewWidth() override
    {
        ui::Rect rect{0, 0, 347, 73};
        if (const SkinUi* skin = skinUi())
            (void)skin->areaRect(AREA_ID_ENVELOPE_PANEL, rect);
        return rect.width();
    }
    void postToMainWindow(std::uint32_t message, std::int32_t param) override
    {
        (void)ui::postMessage(mainWindowHandle(), message, 0,
                              ui::MessageParam(std::intptr_t(param)));
    }
};

class ShellAnalysisHost final : public SampleAnalysisHost {
public:
    double currentBpm() override { return ::currentBpm(); }
    void setSongBpm(double bpm) override
    {
        // A tempo found while a song file thread reads or replaces the song is not taken.
        if (bpm >= Song::MIN_BPM && bpm <= Song::MAX_BPM && isSongFileThreadIdle())
            (void)setBpm(bpm);
    }
    void selectEffectByName(const char* name) override
    {
        ::selectEffectByName(name);
    }
    bool tryLockUi() override
    {
        SkinUi* skin = skinUi();
        return skin != nullptr && skin->lock.try_lock();
    }
    void unlockUi() override
    {
        if (SkinUi* skin = skinUi())
            skin->lock.unlock();
    }
    // The analysis thread: the song is read under the UI lock only; when the
    // lock is busy the whole track area is redrawn instead, its rectangle
    // taken from the track interface (set once at start-up), not from the
    // area list that others change under the lock.
    void invalidateBoxesOfSample(Sample& sample) override
    {
        SkinUi* skin = skinUi();
        if (skin != nullptr && skin->lock.try_lock()) {
            ::invalidateBoxesOfSample(sample);
            skin->lock.unlock();
            // Outside the lock, and only the invalidation: waiting for the UI
            // thread could meet a song thread that joins this one under the lock.
            if (DirtyRegions* regions = dirtyRegions())
                (void)regions->flush();
            return;
        }
        const TrackInterface* ti = trackInterface();
        DirtyRegions* regions = dirtyRegions();
        if (ti != nullptr && regions != nullptr)
            regions->addRect(ui::Rect{ti->trackAreaLeft, ti->trackAreaTop, ti->trackAreaRight, ti->trackAreaBottom});
    }
    void discardDirtyRegion() override
    {
        if (DirtyRegions* regions = dirtyRegions())
            regions->discard(0);
    }
    void postSampleAnalysed(Sample& sample) override
    {
        (void)ui::postMessage(mainWindowHandle(), CMD_SAMPLE_ANALYSED,
                              ui::MessageParam(sample.serial), reinterpret_cast<ui::MessageParam>(&sample));
    }
};

class ShellPluginHooks final : public PluginHostHooks {
public:
    void fillEffectHostFields(EffectRecord& record) override { fillEffectHostServices(record); }
    void fillMajorHostFields(MajorPluginRecord& record) override
    {
        fillHostServiceTable(&record);
        fillDrawingHostServices(record.host);
    }
    void stopSongPlayer() override { stopPlayback(); }
    void leavingMajorPlugin(MajorPluginRecord&) override
    {
        // Closed before and after: removing the plug-in's items may rebind the panel.
        closeCurrentEffect();
        removeMajorPluginItems();
        closeCurrentEffect();
    }
    void enteringMajorPlugin(MajorPluginRecord* old, MajorPluginRecord& current) override
    {
        // An empty song takes the tempo of the arrangement the user comes from.
        const auto* from = old != nullptr ? static_cast<const Song*>(old->song) : nullptr;
        auto* to = static_cast<Song*>(current.song);
        if (from != nullptr && to != nullptr && from != to && from->boxCount() > 0 && to->boxCount() == 0)
            (void)to->setBpm(from->bpm);
        adoptMajorPluginSong(current);
    }
    void closingCurrentEffect(EffectRecord& current) override { effectPanelClosing(current); }
    void mixBufferChanged(int frames) override { setBoxPreviewBufferFrames(std::uint32_t(frames)); }
    void majorPluginActivated(MajorPluginRecord& current) override
    {
        showSongOnMainControls();
        showUndoState();
        showMajorPluginOpen(current);
        if (DirtyRegions* regions = dirtyRegions())
            regions->addRect(ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT});
    }
};

class ShellSongFileReport final : public SongFileReport {
public:
    void alert(std::uint32_t captionId, std::uint32_t textId, std::string_view prefix) override
    {
        (void)showAlertWithText(captionId, textId, ui::MB_OK, std::string(prefix));
    }
    void status(std::uint32_t textId, std::string_view prefix) override
    {
        drawAreaLabel((std::string(prefix) + std::string(loadString(textId))).c_str(), AREA_ID_STATUS);
    }
    bool progress(float fraction) override { return setProgress(fraction); }
    void showProgress(std::string_view title, bool withCancel) override { ::showProgress(title, withCancel); }
    void hideProgress() override { ::hideProgress(); }
};

ShellSongHost songHostImpl;
ShellPlayerHost playerHostImpl;
ShellSampleHost sampleHostImpl;
ShellAnalysisHost analysisHostImpl;
ShellPluginHooks pluginHooksImpl;
ShellSongFileReport songFileReportImpl;

}  // namespace

DeviceAlertGroup::DeviceAlertGroup()
{
    // A step that opens the outputs is the user's new try of the device.
    if (deviceAlertGroups++ == 0) {
        deviceAlertShown = false;
        PlaybackStream::forgetReportedFailure();
    }
}

DeviceAlertGroup::~DeviceAlertGroup() { --deviceAlertGroups; }

void installShellHosts()
{
    installSongHost(&songHostImpl);
    installSongUndo(&shellSongUndo());
    installPlayerHost(&playerHostImpl);
    installSampleAnalysisHost(&analysisHostImpl);
    installShellBoxPreviewHost();
}

void removeShellHosts()
{
    removeShellBoxPreviewHost();
    installSampleAnalysisHost(nullptr);
    installPlayerHost(nullptr);
    installSongUndo(nullptr);
    installSongHost(nullptr);
}

PluginHostHooks& shellPluginHooks() { return pluginHooksImpl; }
SampleHost& shellSampleHost() { return sampleHostImpl; }
SongFileReport& shellSongFileReport() { return songFileReportImpl; }
