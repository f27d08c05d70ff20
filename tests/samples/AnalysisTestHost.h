#pragma once
// The upper layers as the sample analysis sees them, recorded for tests:
// a song tempo, a recursive UI lock, and counts of what was asked.

#include "samples/Sample.h"
#include "samples/SampleAnalysisHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sampletest {

class RecordingAnalysisHost : public SampleAnalysisHost {
public:
    double currentBpm() override { return songBpm.load(); }
    void setSongBpm(double bpm) override
    {
        std::lock_guard guard(record);
        EXPECT_TRUE(holdsUi()) << "tempo set without the UI lock";
        tempos.push_back(bpm);
        songBpm = bpm;
    }
    void selectEffectByName(const char* name) override
    {
        std::lock_guard guard(record);
        selected.emplace_back(name);
    }
    bool tryLockUi() override
    {
        lockWanted = true;
        if (!ui.try_lock()) return false;
        ++uiDepth;
        uiOwner = std::this_thread::get_id();
        return true;
    }
    void lockUi()
    {
        ui.lock();
        ++uiDepth;
        uiOwner = std::this_thread::get_id();
    }
    void unlockUi() override
    {
        if (--uiDepth == 0) uiOwner = std::thread::id();
        ui.unlock();
    }
    void invalidateBoxesOfSample(Sample& sample) override
    {
        ++invalidations;
        // Holds the builder at its first point until the sample is released.
        if (holdBuilding && !building.exchange(true)) {
            while (!sample.stopAnalysis) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void discardDirtyRegion() override { ++discards; }
    void postSampleAnalysed(Sample& sample) override
    {
        std::lock_guard guard(record);
        posted.push_back(&sample);
        postedChanged.notify_all();
    }

    // Waits (with a generous bound, against a hang) until n completions arrived.
    bool waitForPosts(std::size_t n)
    {
        std::unique_lock guard(record);
        return postedChanged.wait_for(guard, std::chrono::minutes(2), [&] { return posted.size() >= n; });
    }
    // True when the calling thread holds the UI lock (the UI thread of a test
    // takes it around addSample as the dispatcher would).
    bool holdsUi() const { return uiOwner.load() == std::this_thread::get_id(); }

    std::recursive_mutex ui;
    std::atomic<int> uiDepth{0};
    std::atomic<std::thread::id> uiOwner{};
    std::mutex record;
    std::condition_variable postedChanged;
    std::atomic<double> songBpm{125.0};
    std::vector<double> tempos;
    std::vector<std::string> selected;
    std::vector<Sample*> posted;
    std::atomic<int> invalidations{0};
    std::atomic<int> discards{0};
    std::atomic<bool> holdBuilding{false};
    std::atomic<bool> building{false};
    std::atomic<bool> lockWanted{false};
};

// Holds the UI lock for a scope, as the command dispatcher does.
class UiScope {
public:
    explicit UiScope(RecordingAnalysisHost& host) : host(host) { host.lockUi(); }
    ~UiScope() { host.unlockUi(); }
    UiScope(const UiScope&) = delete;
    UiScope& operator=(const UiScope&) = delete;

private:
    RecordingAnalysisHost& host;
};

}  // namespace sampletest
