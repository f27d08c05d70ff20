#pragma once

class Sample;

// What the analysis of new samples asks of the layers above the sample layer
// (song, track interface, effect host, user interface). The shell installs its
// implementation once at start-up. Without one there is no song: detection
// falls back to a tempo of 0, a detected tempo reaches no song, nothing is
// redrawn and no completion is posted.
//
// Threads: every service may be called from an analysis thread; setSongBpm and selectEffectByName are called with the UI lock held
// (by the analysis thread itself, or by the UI thread that holds it anyway).
class SampleAnalysisHost {
public:
    virtual ~SampleAnalysisHost() = default;

    // The current song's tempo, 0 without a song.
    [[nodiscard]] virtual double currentBpm() = 0;
    // Sets the current song's tempo (accepted only from 50 to 200).
    virtual void setSongBpm(double bpm) = 0;
    // Makes the named tool the current effect and reopens the effect panel on it.
    virtual void selectEffectByName(const char* name) = 0;

    // The user interface lock (recursive), around the tempo transfer of an
    // analysis thread. Only tried: a release of the sample under the UI lock
    // waits for the thread, which must then give up instead of waiting too.
    [[nodiscard]] virtual bool tryLockUi() = 0;
    virtual void unlockUi() = 0;

    // Redraws the boxes of the current song that use the sample (its overview
    // is drawn as far as it is built).
    virtual void invalidateBoxesOfSample(Sample& sample) = 0;
    // Drops the calling thread's pending dirty region.
    virtual void discardDirtyRegion() = 0;
    // Posts CMD_SAMPLE_ANALYSED with the sample to the main window (never
    // waits for the UI thread); the sample travels pointer-wide together with
    // its serial, so that the notice is dropped when the sample was released
    // and another one took its address before the notice arrived.
    virtual void postSampleAnalysed(Sample& sample) = 0;
};

// Installs (or, with null, removes) the implementation. Start-up and shut-down only.
void installSampleAnalysisHost(SampleAnalysisHost* host);
// The installed implementation, or null. Any thread.
[[nodiscard]] SampleAnalysisHost* sampleAnalysisHost();
