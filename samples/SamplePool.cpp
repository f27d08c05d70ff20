#include "samples/SamplePool.h"

#include "samples/Mp3EncoderSystem.h"
#include "samples/SampleAnalysis.h"
#include "samples/SampleHost.h"
#include "samples/SampleModelQueries.h"

#include "platform/Fft.h"
#include "platform/ProgramFolder.h"
#include "resources/StringTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The wisdom text is at most this long.
constexpr std::size_t WISDOM_CHARS = 4096;

// The dispatcher redraws the song view on this command (an MP3 index is complete).
constexpr std::uint32_t REDRAW_SONG_VIEW_COMMAND = 0x8018;

SamplePool* activePool = nullptr;
thread_local SampleProgressCallback progressSlot = nullptr;

void postIndexComplete(std::uint32_t message, std::int32_t streamId)
{
    if (activePool && activePool->sampleHost()) activePool->sampleHost()->postToMainWindow(message, streamId);
}

// A folder we made for ourselves: a real directory (not a link), ours, and
// closed to everyone else (made so when it is ours but wider).
bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

SamplePool::~SamplePool()
{
    if (activePool == this) {
        removeSampleQueries();
        activePool = nullptr;
    }
}

void SamplePool::removeSampleQueries()
{
    // Another implementation installed meanwhile stays.
    if (sampleQueries() == &SampleModelQueries::shared()) installSampleQueries(nullptr);
}

SamplePool* SamplePool::instance() { return activePool; }

bool SamplePool::init()
{
    progressSlot = nullptr;
    first = nullptr;
    sampleCount = 0;
    for (SampleLoaderEntry& entry : loaders) entry = SampleLoaderEntry{};
    mp3EncoderPresent = 0;
    tempFolder.clear();
    activePool = this;
    // From here on the song model sees the samples' durations and overviews.
    installSampleQueries(&SampleModelQueries::shared());
    current = programFolder();
    analysisStart = &startSampleAnalysis;
    if (!decoder.init(&postIndexComplete, REDRAW_SONG_VIEW_COMMAND)) return false;
    mp3EncoderPresent = mp3EncodersInit(current.c_str()) ? 1 : 0;
    (void)registerLoader({SAMPLE_STORE_DATA, SAMPLE_KIND_PCM, &Sample::load});
    (void)registerLoader({SAMPLE_STORE_DATA, SAMPLE_KIND_MP3, &Sample::load});
    // Wisdom only makes FFT planning cheaper: its import is not checked.
    char wisdom[WISDOM_CHARS + 1];
    if (loadString(STR_FFT_WISDOM, wisdom) == 0) return false;
    (void)Fft::importWisdom(wisdom);
    (void)registerLoader({SAMPLE_STORE_NAME, SAMPLE_KIND_PCM, &SampleNameStore::load});
    (void)registerLoader({SAMPLE_STORE_NAME, SAMPLE_KIND_MP3, &SampleNameStore::load});
    return true;
}

void SamplePool::shutdown()
{
    removeUnused();
    // The encoder record exists even when no system could be loaded.
    mp3EncodersShutdown();
    mp3EncoderPresent = 0;
    decoder.shutdown();
    for (SampleLoaderEntry& entry : loaders) entry = SampleLoaderEntry{};
    tempFolder.clear();
    Fft::forgetWisdom();
    if (activePool == this) {
        removeSampleQueries();
        activePool = nullptr;
    }
}

std::string SamplePool::enterTempFolder()
{
    if (!tempFolder.empty()) return tempFolder;
    const std::string base = programFolder();
    if (!base.empty()) {
        const std::string folder = base + "/Temporary Files";
        // mkdir fails harmlessly when the folder exists; either way it must be private.
        (void)mkdir(folder.c_str(), 0700);
        if (isPrivateFolder(folder)) return tempFolder = folder;
    }
    // A private folder of our own in the system's temporary folder (TMPDIR first).
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "RM_XXXXXX").string();
    if (mkdtemp(pattern.data())) return tempFolder = pattern;
    return tempFolder = base;
}

void SamplePool::setThreadProgress(SampleProgressCallback callback) { progressSlot = callback; }
SampleProgressCallback SamplePool::threadProgress() { return progressSlot; }

std::int32_t SamplePool::count()
{
    std::int32_t n = 0;
    for (Sample* s = first; s; s = s->next) ++n;
    return sampleCount = n;
}

Sample* SamplePool::findByName(std::string_view name) const
{
    for (Sample* s = first; s; s = s->next)
        if (s->name == name) return s;
    return nullptr;
}

bool SamplePool::contains(const Sample* sample) const
{
    for (const Sample* s = first; s; s = s->next)
        if (s == sample) return true;
    return false;
}

void SamplePool::append(Sample* sample)
{
    if (!sample || contains(sample)) return;
    sample->next = nullptr;
    Sample** link = &first;
    while (*link) link = &(*link)->next;
    *link = sample;
    (void)count();
}

void SamplePool::unlink(Sample* sample)
{
    for (Sample** link = &first; *link; link = &(*link)->next) {
        if (*link == sample) {
            *link = sample->next;
            sample->next = nullptr;
            break;
        }
    }
    (void)count();
}

bool SamplePool::addSample(Sample* sample, bool async)
{
    const bool listed = contains(sample);
    append(sample);
    // The sample that becomes the pool's only one hands its tempo to the song,
    // once: adding it again (a tray drag does so at every move) re-arms nothing.
    // A loaded song keeps the tempo it was saved with.
    if (!listed && sampleCount == 1 && !songSamplesArriving.load()) sample->firstTempo = 1;
    return analysisStart ? analysisStart(*this, *sample, async) : true;
}

void SamplePool::discard(Sample* sample)
{
    sample->stopAnalysisThread();
    unlink(sample);
    std::free(sample->overview);
    sample->overview = nullptr;
    sample->overviewLength = 0;
    delete sample;
}

bool SamplePool::releaseSample(Sample* sample)
{
    if (!sample) return false;
    if (host && host->isSampleUsed(*sample)) return false;
    if (host) host->dropUndo();
    discard(sample);
    return true;
}

bool SamplePool::deleteIfUnlisted(Sample* sample)
{
    if (!sample || contains(sample)) return false;
    return releaseSample(sample);
}

void SamplePool::removeUnused()
{
    for (Sample* s = first; s;) {
        Sample* following = s->next;
        (void)releaseSample(s);
        s = following;
    }
}

bool SamplePool::registerLoader(const SampleLoaderEntry& entry)
{
    for (SampleLoaderEntry& slot : loaders) {
        if (!slot.load) {
            slot = entry;
            return true;
        }
    }
    return false;
}

SampleLoader SamplePool::findLoader(std::uint32_t storeId, std::uint32_t kind) const
{
    for (const SampleLoaderEntry& slot : loaders)
        if (slot.load && slot.storeId == storeId && slot.kind == kind) return slot.load;
    return nullptr;
}

std::int32_t SamplePool::playerBufferFrames() const { return host ? host->playerBufferFrames() : 0; }

void SamplePool::flushDirtyRegion() const
{
    if (host) host->flushDirtyRegion();
}
