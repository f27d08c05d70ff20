#include "samples/SampleAnalysis.h"

#include "samples/Sample.h"
#include "samples/SampleAnalysisHost.h"
#include "samples/SamplePool.h"
#include "samples/TempoDetector.h"

#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

namespace {

// The tool that shows the new song tempo.
constexpr const char* TEMPO_TOOL = "TimeControl";

// An MP3 sample has nothing to read until its frame index exists, and until
// then it reports the decoder's estimated length; the detector's window and
// the overview need the exact one.
void waitForMp3Index(SamplePool* pool, Sample& sample)
{
    if (pool != nullptr) Sample::waitForExactLength(&sample);
}

// Takes the UI lock for the analysis thread, polling so that a release of
// the sample, which holds the UI lock while it joins this thread, is not
// waited for in turn. False when the analysis was stopped meanwhile.
bool lockUiUnlessStopped(SampleAnalysisHost& host, const Sample& sample)
{
    constexpr auto retryAfter = std::chrono::milliseconds(1);
    while (!host.tryLockUi()) {
        if (sample.stopAnalysis) return false;
        std::this_thread::sleep_for(retryAfter);
    }
    return true;
}

// Tempo detection when the tempo is unknown, then the transfer when the
// sample is the first. `onThread`: take the UI lock around the transfer.
void detectAndTransfer(Sample& sample, bool onThread)
{
    if (sample.functions.hasTempo(&sample) || !detectBpm(&sample)) return;
    SampleAnalysisHost* host = onThread ? sampleAnalysisHost() : nullptr;
    // firstTempo is read under the lock: the UI thread clears it when the
    // sample is dropped onto the song.
    if (host && !lockUiUnlessStopped(*host, sample)) return;
    if (sample.firstTempo) applySampleBpmToSong(&sample);
    if (host) host->unlockUi();
}

// An MP3 opened before its frame index existed has an overview sized by the
// decoder's estimate, which a header can overstate many times over: once
// the exact length is known it is sized by that, before a point is built.
// Painters read the overview under the UI lock; a sample analysed inline is
// not shown by any box yet. A failed allocation keeps the old overview.
void fitOverviewToExactLength(Sample& sample, bool onThread)
{
    if (!Sample::overviewOversized(sample)) return;
    SampleAnalysisHost* host = onThread ? sampleAnalysisHost() : nullptr;
    if (host && !lockUiUnlessStopped(*host, sample)) return;
    (void)Sample::fitOverview(&sample);
    if (host) host->unlockUi();
}

}  // namespace

void applySampleBpmToSong(Sample* sample)
{
    if (sample == nullptr) return;
    if (SampleAnalysisHost* host = sampleAnalysisHost()) {
        host->setSongBpm(sample->functions.getBpm(sample));
        host->selectEffectByName(TEMPO_TOOL);
    }
    if (const SamplePool* pool = SamplePool::instance()) pool->flushDirtyRegion();
    sample->firstTempo = 0;
}

void sampleAnalysisThread(SamplePool* pool, Sample* sample)
{
    waitForMp3Index(pool, *sample);
    fitOverviewToExactLength(*sample, true);
    // The long reads of the analysis report to no progress box.
    SamplePool::setThreadProgress(nullptr);
    detectAndTransfer(*sample, true);
    if (sample->stopAnalysis) return;
    Sample::buildOverview(sample);
    if (sample->stopAnalysis) return;
    if (SampleAnalysisHost* host = sampleAnalysisHost()) {
        host->postSampleAnalysed(*sample);
        host->discardDirtyRegion();
    }
}

namespace {

// The analysis thread of one sample, started through the common thread start
// so that the thread registry lists it.
class SampleAnalysisThread final : public Thread {
public:
    SampleAnalysisThread(SamplePool& pool, Sample& sample) : pool(pool), sample(sample) {}
    ~SampleAnalysisThread() override { (void)waitForEnd(WAIT_FOREVER); }

protected:
    std::uint32_t run(std::uintptr_t) override
    {
        sampleAnalysisThread(&pool, &sample);
        return 0;
    }

private:
    SamplePool& pool;
    Sample& sample;
};

} // namespace

bool startSampleAnalysis(SamplePool& pool, Sample& sample, bool async)
{
    if (!sample.overview) {
        if (!Sample::allocOverview(&sample)) return false;
    }
    // One analysis thread per sample, also when the overview is empty.
    if (sample.analysisThread) return true;
    if (sample.functions.hasTempo(&sample) && sample.firstTempo) applySampleBpmToSong(&sample);
    if (sample.overviewDone) return true;
    if (async) {
        auto thread = std::make_unique<SampleAnalysisThread>(pool, sample);
        if (thread->start(false, 0)) {
            sample.analysisThread = std::move(thread);
            return true;
        }
        // No thread to be had: analyse here instead.
    }
    waitForMp3Index(&pool, sample);
    fitOverviewToExactLength(sample, false);
    detectAndTransfer(sample, false);
    Sample::buildOverview(&sample);
    return true;
}
