/*
 * Publishes one unowned host pointer; the release store pairs with the acquire load, so analysis
 * threads see a constructed host.
 */
#include "samples/SampleAnalysisHost.h"

#include <atomic>

namespace {

std::atomic<SampleAnalysisHost*> installedHost{nullptr};

}  // namespace

void installSampleAnalysisHost(SampleAnalysisHost* host) { installedHost.store(host, std::memory_order_release); }

SampleAnalysisHost* sampleAnalysisHost() { return installedHost.load(std::memory_order_acquire); }
