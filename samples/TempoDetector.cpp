#include "samples/TempoDetector.h"

#include "samples/Sample.h"
#include "samples/SampleAnalysisHost.h"
#include "samples/TempoFilterRunner.h"
#include "samples/TempoMath.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace {

// One pass per band: the filter and its settings (knob 0 is the frequency
// table index of the cutoff, value control 0 the slope).
struct BandPass {
    const char* effect;
    float cutoff;
    float slope;
};
constexpr std::array<BandPass, 2> BAND_PASSES{{{"Resonance filter", 200.0f, 1.0f}, {"High cutoff filter", 600.0f, 3.0f}}};

constexpr std::size_t MAX_ENVELOPE_POINTS = TEMPO_POINTS_PER_BLOCK * TEMPO_MAX_BLOCKS;

// Reads the window as mono 16-bit values into the front of `buffer`, then
// widens them to 32 bits in place (from the back, so nothing is overwritten
// before it is read).
void readWindow(Sample* sample, const TempoWindow& window, std::int32_t rate, std::span<std::int32_t> buffer)
{
    std::memset(buffer.data(), 0, buffer.size_bytes());
    SampleReadRequest request;
    request.data = buffer.data();
    request.frames = window.length;
    request.rate = rate;
    request.channels = 1;
    request.bits = 16;
    request.source = SAMPLE_READ_SECONDARY;
    (void)sample->functions.readFrames(sample, window.start, window.start + window.length, &request);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (std::size_t i = buffer.size(); i-- > 0;) {
        std::int16_t v;
        std::memcpy(&v, bytes + 2 * i, sizeof v);
        buffer[i] = v;
    }
}

}  // namespace

bool detectBpm(Sample* sample)
{
    if (sample == nullptr || sample->functions.getDuration == nullptr || sample->functions.readFrames == nullptr)
        return false;
    const SampleFunctionTable& f = sample->functions;
    const double duration = f.getDuration(sample);
    const std::int32_t rate = f.getSampleRate(sample);
    const std::int32_t frames = f.getFrameCount(sample);
    TempoWindow window;
    // A rate of 0 (or no frames) would divide by zero below.
    if (!tempoWindow(frames, rate, duration, window)) return false;

    // Sized for the widened 32-bit values, whatever the sample's own frame width.
    std::unique_ptr<std::int32_t[]> values(new (std::nothrow) std::int32_t[std::size_t(window.length)]);
    if (!values) {
        SampleAnalysisHost* host = sampleAnalysisHost();
        f.setBpm(sample, host ? host->currentBpm() : 0.0);
        return false;
    }
    const std::span<std::int32_t> buffer(values.get(), std::size_t(window.length));
    std::array<double, MAX_ENVELOPE_POINTS> points{};
    const std::span<double> envelope(points.data(), std::size_t(window.points()));

    std::array<std::int32_t, 2> levels{};
    for (std::size_t pass = 0; pass < BAND_PASSES.size(); ++pass) {
        readWindow(sample, window, rate, buffer);
        if (sample->stopAnalysis) return false;
        // Without the effect the band is the unfiltered signal.
        const BandPass& band = BAND_PASSES[pass];
        (void)runTempoFilter(band.effect, buffer, rate, band.cutoff, 0.0f, band.slope);
        levels[pass] = bandLevel(buffer);
        addPeakEnvelope(buffer, envelope);
    }
    sample->colour = tempoColour(levels[0], levels[1]);
    if (sample->stopAnalysis) return false;

    const TempoResult result = tempoFromEnvelope(envelope, window, duration);
    // The tempo before the beats: the beats mark the tempo known, and a drop
    // that sees it known hands it to the song at once.
    f.setBpm(sample, result.bpm);
    f.setBeats(sample, result.beats);
    if (f.getBeats(sample) == 0) f.setBeats(sample, 1);
    return true;
}
