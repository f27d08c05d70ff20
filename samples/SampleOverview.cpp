/*
 * Reduces a sample to an array of one-byte points for drawing, each taken from a single frame at
 * even spacing. allocOverview sizes and zeroes the array, fitOverview may replace it with a
 * shorter one while no point is built, and buildOverview fills it from front to back.
 * overviewBuilt counts the finished points and is stored with release after each byte, so a reader
 * that loads it with acquire can use that many during the build.
 */
#include "samples/Sample.h"

#include "samples/SampleAnalysisHost.h"
#include "samples/SampleHost.h"
#include "samples/SamplePool.h"

#include "core/Saturate.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr double POINTS_PER_PIXEL_SECOND = 10.0;
// The boxes using the sample are redrawn every this many points.
constexpr std::int32_t REDRAW_EVERY_POINTS = 0x2000;

}  // namespace

std::int32_t Sample::overviewPoints(std::int32_t width, double duration, std::int32_t frames)
{
    // Width 600 gives 12000 points for 2 seconds; for 0.05 seconds the product is 300, so the
    // width wins.
    const std::int32_t wanted = std::max(saturateToInt<std::int32_t>(width * POINTS_PER_PIXEL_SECOND * duration), width);
    // A sample with fewer frames than the width still gets width points, and neighbouring points
    // then repeat a frame.
    return std::min({wanted, std::max(frames, width), SAMPLE_OVERVIEW_MAX_POINTS});
}

bool Sample::allocOverview(Sample* sample)
{
    if (sample == nullptr) return false;
    if (sample->overview) return true;
    const SamplePool* pool = SamplePool::instance();
    const std::int32_t width = (pool && pool->sampleHost()) ? pool->sampleHost()->overviewWidth() : 0;
    const double duration = sample->functions.getDuration ? sample->functions.getDuration(sample) : 0.0;
    const std::int32_t frames = sample->functions.getFrameCount ? sample->functions.getFrameCount(sample) : 0;
    const std::int32_t length = overviewPoints(width, duration, frames);
    // No width: nothing would be drawn.
    if (length <= 0) return true;
    sample->overview = static_cast<std::uint8_t*>(std::calloc(std::size_t(length), 1));
    if (!sample->overview) return false;
    sample->overviewLength = length;
    sample->overviewDone = 0;
    sample->overviewBuilt.store(0, std::memory_order_release);
    return true;
}

namespace {

std::int32_t pointsForLength(Sample& sample)
{
    const SamplePool* pool = SamplePool::instance();
    const std::int32_t width = (pool && pool->sampleHost()) ? pool->sampleHost()->overviewWidth() : 0;
    return Sample::overviewPoints(width, Sample::getDuration(&sample), Sample::getFrameCount(&sample));
}

}  // namespace

bool Sample::overviewOversized(const Sample& sample)
{
    // An MP3 may have been sized from an estimated frame count. Once a point is built the array
    // must stay, since it may be being drawn.
    if (sample.kind != SAMPLE_KIND_MP3 || sample.overview == nullptr || sample.overviewDone != 0 ||
        sample.overviewBuilt.load(std::memory_order_acquire) != 0 || !sample.readState || sample.readState->rate <= 0)
        return false;
    const std::int32_t wanted = pointsForLength(const_cast<Sample&>(sample));
    return wanted > 0 && wanted < sample.overviewLength;
}

bool Sample::fitOverview(Sample* sample)
{
    if (sample == nullptr || !overviewOversized(*sample)) return true;
    const std::int32_t length = pointsForLength(*sample);
    // Allocated before the old array is freed: on failure the sample keeps its array and matching
    // length.
    auto* points = static_cast<std::uint8_t*>(std::calloc(std::size_t(length), 1));
    if (!points) return false;
    std::free(sample->overview);
    sample->overview = points;
    sample->overviewLength = length;
    sample->overviewBuilt.store(0, std::memory_order_release);
    return true;
}

void Sample::buildOverview(Sample* sample)
{
    if (sample == nullptr || sample->functions.readFrames == nullptr) return;
    SampleAnalysisHost* host = sampleAnalysisHost();
    const std::int32_t length = sample->overview ? sample->overviewLength : 0;
    const std::int32_t rate = sample->functions.getSampleRate(sample);
    // 88200 frames over 12000 points step by 7.35, so point 100 reads frame 735.
    const double step = double(sample->functions.getFrameCount(sample)) / double(std::max(length, 1));
    double position = 0.0;
    sample->overviewBuilt.store(0, std::memory_order_release);
    for (std::int32_t i = 0; i < length; ++i) {
        // Stopping leaves overviewDone unset; discard relies on this exit before it frees the
        // array.
        if (sample->stopAnalysis) return;
        const std::int32_t frame = saturateToInt<std::int32_t>(position);
        std::int16_t value = 0;
        SampleReadRequest request;
        request.data = &value;
        request.frames = 1;
        request.rate = rate;
        request.channels = 1;
        request.bits = 16;
        request.source = SAMPLE_READ_SECONDARY;
        (void)sample->functions.readFrames(sample, frame, frame + 1, &request);
        // Keeps the sign in the top bit: -512 becomes -2, stored as 254.
        sample->overview[i] = std::uint8_t(value >> 8);
        sample->overviewBuilt.store(i + 1, std::memory_order_release);
        position += step;
        // The overview is drawn as far as it is built.
        if (i % REDRAW_EVERY_POINTS == 0 && host) host->invalidateBoxesOfSample(*sample);
    }
    sample->overviewDone = 1;
}
