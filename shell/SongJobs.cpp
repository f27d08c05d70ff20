#include "shell/SongJobs.h"

#include "core/FileReplace.h"
#include "core/Song.h"
#include "core/SongFileReader.h"
#include "core/SongFileReport.h"
#include "core/SongWriter.h"
#include "core/StringUtils.h"
#include "core/Thread.h"
#include "engine/BoxPreview.h"
#include "engine/Players.h"
#include "engine/SongMixdown.h"
#include "engine/plugins/EffectSongRecords.h"
#include "platform/window/WindowLayer.h"
#include "resources/StringTable.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "shell/Application.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/dialogs/FileDialogs.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/tracks/UndoClipboard.h"
#include "shell/commands/UserCommand.h"

#include <filesystem>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr std::int32_t CONTROL_ID_SAVE_AS = 12;
constexpr int FIRST_READABLE_VERSION = 104;
constexpr int NEWEST_READABLE_VERSION = 106;

SongJobHooks hooks;

// The name a song had before Save As named it after the file its running
// save job writes; guarded by the UI lock.
struct NameBefore {
    Song* song = nullptr;
    std::string folder;
    std::string title;
    bool hasFileName = false;
};
NameBefore nameBefore;
// The song the running save job writes, or null; guarded by the UI lock.
const Song* savingSong = nullptr;

// What a job thread works on; owned by the thread.
struct SongFileJob {
    std::string path;
    std::uint32_t flags = 0;
    Song* song = nullptr;
    SamplePool* pool = nullptr;
    std::uintptr_t window = 0;
    std::uintptr_t instance = 0;
};

void flushThisThread()
{
    if (DirtyRegions* regions = dirtyRegions())
        (void)regions->flush();
}

void discardThisThread()
{
    if (DirtyRegions* regions = dirtyRegions())
        regions->discard(0);
}

std::vector<Sample*> poolList(const SamplePool& pool)
{
    std::vector<Sample*> list;
    for (Sample* s = pool.firstSample(); s != nullptr; s = s->next)
        list.push_back(s);
    return list;
}

// The folder of an absolute path, without its last '/'.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The audio open dialog under the Open command's title, run on the UI thread
// while the load thread waits.
std::optional<std::string> askForMissing(const std::string& missingPath)
{
    if (hooks.askForMissingSample != nullptr)
        return hooks.askForMissingSample(missingPath);
    std::string name = missingPath;
    const std::string title(loadString(STR_SONG_DIALOG_TITLE));
    if (FileDialogs::openSoundFile(ui::toParam(ui::mainWindow()), name, title.c_str()))
        return name;
    return std::nullopt;
}

bool usedByPlugins(const Sample& sample)
{
    return hooks.sampleUsedByPlugins != nullptr ? hooks.sampleUsedByPlugins(sample)
                                                : isSampleUsedByPlugins(const_cast<Sample*>(&sample)) != 0;
}

// Song and project saves: the image in memory, then a file that replaces the
// old one only when complete. True when the file was written.
bool writeSongFile(SongFileJob& job)
{
    SongFileReport& report = shellSongFileReport();
    const std::string title(loadString(STR_PROGRESS_SAVING_SONG));
    // Shown at once (the writer shows it again for its samples), so that a
    // Cancel left over from an earlier box counts for nothing here.
    showProgress(title, true);
    SampleSongRecords samples(*job.pool, report, &askForMissing);
    EffectSongRecords effects;
    const std::vector<Sample*> list = poolList(*job.pool);
    bool written = false;
    bool cancelled = false;
    {
        ProgressSongWriter writer(*job.song, list, folderOf(job.path), samples, effects, report, title);
        writer.setCompressSamples((job.flags & SONG_JOB_COMPRESS_SAMPLES) != 0);
        writer.setEmbedSamples((job.flags & SONG_JOB_EMBED_SAMPLES) != 0);
        const std::size_t size = writer.totalSize();
        std::vector<std::uint8_t> image;
        if (size != 0) {
            image.resize(size);
            image.resize(writer.write(image));
        }
        cancelled = setProgress(1.0f);
        // Nothing written (no image, a sample that failed) never replaces the old file.
        if (!cancelled && !image.empty())
            written = writeFileReplacing(job.path, image);
    }
    hideProgress();
    if (written) {
        report.status(STR_SAVED_SUCCESSFULLY, {});
        return true;
    }
    // Nothing on the status line may say that an earlier save was this one.
    report.status(SONG_STATUS_NONE, {});
    if (cancelled)
        traceStep("song save cancelled");
    else
        report.alert(STR_ALERT_CAPTION, STR_CANNOT_OPEN_FOR_WRITING, {});
    return false;
}

// After a save job: a song that Save As named after a file that was not
// written gets its name back. Under the UI lock.
void settleName(const Song* song, bool written)
{
    if (nameBefore.song != nullptr && nameBefore.song == song && !written) {
        nameBefore.song->folder = nameBefore.folder;
        nameBefore.song->title = nameBefore.title;
        nameBefore.song->hasFileName = nameBefore.hasFileName;
        if (SkinUi* skin = skinUi())
            skin->invalidateSongTitle();
    }
    nameBefore = NameBefore{};
    savingSong = nullptr;
}

void mixDown(SongFileJob& job, bool mp3)
{
    showProgress(loadString(mp3 ? STR_PROGRESS_ENCODING_MP3 : STR_PROGRESS_WRITING_WAVE), false);
    const MixdownProgress progress = [](float fraction) {
        flushThisThread();
        return setProgress(fraction);
    };
    const MixdownResult result = mp3 ? exportSongMp3(*job.song, job.path, progress)
                                     : exportSongWav(*job.song, job.path, playerBufferFrames(), progress);
    hideProgress();
    traceStep(result == MixdownResult::written ? "mixdown written"
                                               : (result == MixdownResult::cancelled ? "mixdown cancelled"
                                                                                     : "mixdown failed"));
}

void saveSongThread(std::unique_ptr<SongFileJob> job)
{
    traceStep("saveSongThread");
    SamplePool::setThreadProgress(nullptr);
    const std::string ext = fileExtensionUpper(job->path).value_or(std::string());
    bool written = false;
    if (ext == "VKS" || ext == "VKP")
        written = writeSongFile(*job);
    else if (ext == "WAV")
        mixDown(*job, false);
    else if (ext == "MP3")
        mixDown(*job, true);
    const Song* song = job->song;
    job.reset();
    if (SkinUi* skin = skinUi()) {
        CriticalSectionLock guard(skin->lock);
        settleName(song, written);
        skin->invalidateArea(AREA_ID_WINDOW);
    } else {
        settleName(song, written);
    }
    flushThisThread();
    dispatchCommand(CMD_SONG_SAVED, 0, 0);
    discardThisThread();
}

void openSongThread(std::unique_ptr<SongFileJob> job)
{
    traceStep("openSongThread");
    SamplePool::setThreadProgress(nullptr);
    SongFileReport& report = shellSongFileReport();
    showProgress(loadString(STR_PROGRESS_OPENING_SONG), true);
    flushThisThread();
    bool ok = false;
    const int version = readSongFileVersion(job->path, report);
    if (version >= FIRST_READABLE_VERSION && version <= NEWEST_READABLE_VERSION) {
        SampleSongRecords samples(*job->pool, report, &askForMissing);
        EffectSongRecords effects;
        SongFileReader reader(samples, effects, report);
        ok = reader.read(job->path, version, *job->song);
    } else if (version > NEWEST_READABLE_VERSION) {
        report.alert(STR_ALERT_CAPTION, STR_SONG_TOO_NEW, {});
    }
    hideProgress();
    flushThisThread();
    Song* song = job->song;
    if (!ok) {
        song->clear();
        delete song;
        song = nullptr;
    }
    job.reset();
    dispatchCommand(CMD_SONG_LOADED, 0, reinterpret_cast<std::uintptr_t>(song));
    discardThisThread();
}

class SongJobThread final : public Thread {
public:
    SongJobThread(std::unique_ptr<SongFileJob> job, bool load) : job(std::move(job)), load(load) {}
    ~SongJobThread() override { (void)waitForEnd(WAIT_FOREVER); }

protected:
    std::uint32_t run(std::uintptr_t) override
    {
        if (load)
            openSongThread(std::move(job));
        else
            saveSongThread(std::move(job));
        return 0;
    }

private:
    std::unique_ptr<SongFileJob> job;
    bool load;
};

// Under the UI lock, which the box releases while it is shown.
bool ask(std::uint32_t textId) { return showAlert(STR_REQUEST_CAPTION, textId, ui::MB_YESNO) == ui::IDYES; }

bool startJob(std::unique_ptr<SongFileJob> job, bool load)
{
    const std::uintptr_t window = job->window;
    std::unique_ptr<SongJobThread> thread(new (std::nothrow) SongJobThread(std::move(job), load));
    if (thread == nullptr) {
        (void)showAlert(STR_MEMORY_ALERT_CAPTION, STR_OUT_OF_MEMORY_THREAD_PASS, ui::MB_OK);
        return false;
    }
    // From here the song and the pool belong to the thread: what the mouse
    // holds lets go first, so no release is lost and nothing stays armed.
    if (SkinUi* skin = skinUi()) {
        CriticalSectionLock guard(skin->lock);
        skin->endGesturesForSongThread(window);
    }
    if (!songFileThreads().start(std::move(thread))) {
        (void)showAlert(STR_MEMORY_ALERT_CAPTION, STR_OUT_OF_MEMORY_SECURITY_ATTRIBUTES, ui::MB_OK);
        return false;
    }
    return true;
}

void stopPlayers()
{
    if (songPlayer() != nullptr)
        stopPlayback();
    if (samplePreviewPlayer() != nullptr)
        stopPreview();
    stopBoxPreview();
}

// Asks once whether the pool's samples that no song uses go; Yes releases them.
void offerToRemoveUnused(SamplePool& pool)
{
    std::vector<Sample*> unused;
    for (Sample* s = pool.firstSample(); s != nullptr; s = s->next)
        if (!usedByPlugins(*s))
            unused.push_back(s);
    if (unused.empty() || !ask(STR_REMOVE_UNUSED_SAMPLES_QUESTION))
        return;
    // A preview must not play a sample that goes.
    stopPlayers();
    for (Sample* s : unused)
        if (pool.contains(s))
            (void)pool.releaseSample(s);
    if (hooks.clearUndo != nullptr)
        hooks.clearUndo();
    else
        clearUndo();
    relayoutTrays();
}

}  // namespace

void setSongJobHooks(const SongJobHooks& newHooks) { hooks = newHooks; }

bool keepNameUnlessSaved(Song* song, const std::string& folder, const std::string& title, bool hasFileName)
{
    if (song == nullptr || song != savingSong)
        return false;
    nameBefore = NameBefore{song, folder, title, hasFileName};
    return true;
}

bool startSongSave(std::uintptr_t instance, std::uintptr_t window, Song* song)
{
    if (song == nullptr)
        return false;
    return startSongSaveTo(instance, window, song, song->folder + song->title);
}

bool startSongSaveTo(std::uintptr_t instance, std::uintptr_t window, Song* song, const std::string& path)
{
    traceStep("startSongSave");
    SamplePool* pool = SamplePool::instance();
    if (song == nullptr || pool == nullptr || !isSongFileThreadIdle())
        return false;
    auto job = std::unique_ptr<SongFileJob>(new (std::nothrow) SongFileJob);
    if (job == nullptr) {
        (void)showAlert(STR_MEMORY_ALERT_CAPTION, STR_OUT_OF_MEMORY_THREAD_PASS, ui::MB_OK);
        return false;
    }
    job->path = path;
    std::error_code error;
    if (std::filesystem::exists(job->path, error) && !ask(STR_OVERWRITE_QUESTION)) {
        if (SkinUi* skin = skinUi())
            skin->postCommand(CONTROL_ID_SAVE_AS);
        return false;
    }
    if (hooks.clearUndo != nullptr)
        hooks.clearUndo();
    else
        clearUndo();
    const std::size_t slash = path.find_last_of('/');
    const std::string_view fileName = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string ext = fileExtensionUpper(fileName).value_or(std::string());
    const bool songFile = ext == "VKS" || ext == "VKP";
    if (!songFile && ext != "WAV" && ext != "MP3") {
        (void)showAlert(STR_ALERT_CAPTION, STR_NO_FILE_EXTENSION, ui::MB_OK);
        return false;
    }
    if (songFile)
        offerToRemoveUnused(*pool);
    if (ext == "VKS") {
        job->flags |= SONG_JOB_EMBED_SAMPLES;
        if (pool->hasMp3Encoder() != 0 && ask(STR_MP3_COMPRESS_QUESTION))
            job->flags |= SONG_JOB_COMPRESS_SAMPLES;
    }
    stopPlayers();
    job->song = song;
    job->pool = pool;
    job->window = window;
    job->instance = instance;
    if (!startJob(std::move(job), false))
        return false;
    // The job's end waits for the UI lock that the caller holds.
    savingSong = song;
    return true;
}

bool startSongLoad(std::uintptr_t instance, std::uintptr_t window, const std::string& path)
{
    traceStep("startSongLoad");
    SamplePool* pool = SamplePool::instance();
    if (path.empty() || pool == nullptr || !isSongFileThreadIdle())
        return false;
    stopPlayers();
    if (hooks.clearUndo != nullptr)
        hooks.clearUndo();
    else
        clearUndo();
    if (hooks.clearClipboard != nullptr)
        hooks.clearClipboard();
    else
        clearClipboard();
    TrackInterface* ti = trackInterface();
    if (ti != nullptr && ti->currentSong != nullptr) {
        // The samples after this one are those the load adds.
        Sample* last = nullptr;
        for (Sample* s = pool->firstSample(); s != nullptr; s = s->next)
            last = s;
        ti->currentSong->poolMark = last;
    }
    auto job = std::unique_ptr<SongFileJob>(new (std::nothrow) SongFileJob);
    Song* song = job != nullptr ? new (std::nothrow) Song() : nullptr;
    if (song == nullptr) {
        (void)showAlert(STR_MEMORY_ALERT_CAPTION, STR_OUT_OF_MEMORY_THREAD_PASS, ui::MB_OK);
        return false;
    }
    job->path = path;
    job->song = song;
    job->pool = pool;
    job->window = window;
    job->instance = instance;
    if (!startJob(std::move(job), true)) {
        delete song;
        return false;
    }
    return true;
}

bool startSongLoad(const std::string& path)
{
    const CommandTarget& target = commandTarget();
    return startSongLoad(target.instance, target.mainWindow, path);
}
