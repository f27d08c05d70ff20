#pragma once
// A sample whose function table the test owns: frame k holds the value
// value(k) (mono) or (value(k), -value(k)) (stereo), and every read is logged
// with its range, so renders can be checked frame by frame.

#include "samples/Sample.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

struct RampRead {
    std::int32_t start;
    std::int32_t end;
    std::int32_t frames;
    std::int32_t source;
};

class RampSample : public Sample {
public:
    RampSample(std::int32_t frameCount, std::int32_t rate, std::int32_t channelCount)
        : frameCount(frameCount), rate(rate), channelCount(channelCount)
    {
        kind = SAMPLE_KIND_PLUGIN;
        functions.getKind = [](void*) -> std::int32_t { return SAMPLE_KIND_PLUGIN; };
        functions.readFrames = &RampSample::read;
        functions.getDuration = [](void* s) -> double {
            auto* r = static_cast<RampSample*>(static_cast<Sample*>(s));
            return double(r->frameCount) / double(r->rate);
        };
        functions.getFrameCount = [](void* s) -> std::int32_t {
            return static_cast<RampSample*>(static_cast<Sample*>(s))->frameCount;
        };
        functions.getSampleRate = [](void* s) -> std::int32_t {
            return static_cast<RampSample*>(static_cast<Sample*>(s))->rate;
        };
        functions.getChannels = [](void* s) -> std::int32_t {
            return static_cast<RampSample*>(static_cast<Sample*>(s))->channelCount;
        };
    }

    // The value of frame k of the sample (k already wrapped).
    std::function<std::int32_t(std::int32_t)> value = [](std::int32_t k) { return k + 1; };
    std::vector<RampRead> reads;
    bool logReads = true;  // off where a test counts allocations
    std::int32_t frameCount;
    std::int32_t rate;
    std::int32_t channelCount;

private:
    // Positions count at the request's rate; each output frame takes the
    // nearest sample frame below its place, wrapping at the end.
    static std::int32_t read(void* s, std::int32_t start, std::int32_t end, SampleReadRequest* request)
    {
        auto* self = static_cast<RampSample*>(static_cast<Sample*>(s));
        if (self->logReads)
            self->reads.push_back({start, end, request->frames, request->source});
        const double ratio = double(self->rate) / double(request->rate);
        const double s0 = start * ratio;
        const double count = (end - start) * ratio;
        auto put = [&](auto* out) {
            using T = std::remove_pointer_t<decltype(out)>;
            for (std::int32_t j = 0; j < request->frames; ++j) {
                auto k = static_cast<std::int64_t>(s0 + count * j / request->frames);
                k %= self->frameCount;
                const std::int32_t v = self->value(static_cast<std::int32_t>(k));
                if (request->channels == 1) {
                    out[j] = static_cast<T>(v);
                } else {
                    out[2 * j] = static_cast<T>(v);
                    out[2 * j + 1] = static_cast<T>(self->channelCount == 1 ? v : -v);
                }
            }
        };
        if (request->bits == 16)
            put(static_cast<std::int16_t*>(request->data));
        else
            put(static_cast<std::int32_t*>(request->data));
        return request->frames;
    }
};
