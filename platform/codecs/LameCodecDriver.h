#pragma once
// The codec manager's built-in MPEG Layer-3 driver, on libmp3lame: formats of
// tag 85 for every MPEG-1 and MPEG-2 sample rate, mono and stereo, at the
// constant bitrates of each MPEG version; converts 16-bit PCM of the same
// channel count.
//
// Stateless and shared; each conversion it opens is used by one thread.

#include "platform/codecs/CodecManager.h"

class LameCodecDriver final : public CodecDriver {
public:
    [[nodiscard]] CodecDriverDetails details() const override;
    [[nodiscard]] uint32_t maxFormatSize() const override;
    [[nodiscard]] std::vector<CodecFormatDetails> formats(const CodecWaveFormat& probe) const override;
    [[nodiscard]] std::unique_ptr<CodecConversion> open(const CodecWaveFormat& source,
                                                        const CodecWaveFormat& destination) const override;
};
