// Arbitrary bytes opened as an MP3 image in memory: the open, the frame
// index pass and reads at a few positions must stay bounded and clean.

#include "samples/Mp3DecoderManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 65536) return 0;
    static Mp3DecoderManager manager;
    static bool ready = manager.init(nullptr, 0);
    if (!ready) return 0;
    std::vector<std::uint8_t> bytes(data, data + size);  // the manager reads them while open
    std::int32_t id = manager.openMemory(bytes.data(), std::uint32_t(bytes.size()));
    if (id == 0) return 0;
    manager.waitIndex(id);
    Mp3Format f;
    if (manager.format(id, &f)) {
        std::vector<std::int16_t> out(2 * 2000);
        for (std::int32_t first : {0, std::int32_t(f.totalSamples / 2), std::int32_t(f.totalSamples) - 10, 7})
            manager.decodeAt(id, first, 2000, out.data());
        std::int32_t second = manager.share(id);
        if (second != 0) {
            manager.decodeAt(second, 100, 2000, out.data());
            manager.close(second);
        }
    }
    manager.close(id);
    return 0;
}
