// Arbitrary bytes opened as an MP3 image in memory: the open, the frame
// index pass, a sequence of reads, shares and closes, and seeks of the
// decoder itself must stay bounded and clean. The last bytes of the input choose the sequence, so that the
// fuzzer explores orders of seeks (repeated, backwards, past the end) on one
// decoder as well as on a second stream that shares the index; the manager
// is static, so the slots it reuses carry over from run to run as in the
// program.

#include "samples/Mp3DecoderManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kOps = 21;        // bytes at the end that choose the operations
constexpr std::uint32_t kMaxCount = 3000;  // samples per channel of one read

// Reads a byte of the operation tail, or 0 past its end.
struct OpReader {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t i = 0;
    std::uint8_t next() { return i < n ? p[i++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 65536) return 0;
    static Mp3DecoderManager manager;
    static bool ready = manager.init(nullptr, 0);
    if (!ready) return 0;
    const std::size_t opBytes = size > 2 * kOps ? kOps : 0;
    OpReader ops{data + size - opBytes, opBytes};
    // The manager reads the bytes while the streams are open; the operation
    // tail stays part of the stream (junk after the last frame).
    std::vector<std::uint8_t> bytes(data, data + size);
    std::int32_t id = manager.openMemory(bytes.data(), std::uint32_t(bytes.size()));
    if (id == 0) return 0;
    std::int32_t second = 0;
    // A share before the index exists reads silence until it does.
    if (ops.next() & 1) second = manager.share(id);
    manager.waitIndex(id);
    Mp3Format f;
    if (manager.format(id, &f)) {
        std::vector<std::int16_t> out(2 * kMaxCount);
        const std::int64_t total = f.totalSamples;
        std::int32_t last = 0;
        for (int step = 0; step < 8; ++step) {
            const std::uint8_t op = ops.next();
            const std::uint8_t arg = ops.next();
            std::int32_t first = 0;
            switch (op & 7) {
                case 0: first = 0; break;
                case 1: first = std::int32_t(total * arg / 255); break;   // anywhere
                case 2: first = last; break;                              // the same place again
                case 3: first = last + arg; break;                        // a little further
                case 4: first = std::int32_t(total) - arg; break;          // near the end
                case 5: first = last - 1152 * (arg & 15); break;          // a few frames back
                case 6: first = std::int32_t(total) + arg; break;          // past the end
                default: first = arg * 7; break;                          // near the start
            }
            const std::uint32_t count = 1 + (std::uint32_t(op >> 3) * 97 + arg) % kMaxCount;
            const bool onSecond = second != 0 && (op & 0x80) != 0;
            manager.decodeAt(onSecond ? second : id, first, count, out.data());
            last = first;
            if (op == 0x7f && second == 0) second = manager.share(id);
        }
        if (second != 0) manager.decodeAt(second, 100, 2000, out.data());
    }
    // The decoder alone: a pass to the end, then seeks anywhere up to well
    // past the frame where the pass stopped (a frame of another format, say).
    {
        Mp3Decoder decoder;
        if (decoder.openMemory(bytes)) {
            std::int64_t frames = 0;
            while (frames < 4096 && decoder.decodeFrame() == Mp3Decoder::Status::Ok) ++frames;
            for (int step = 0; step < 3; ++step) {
                const std::int64_t target = (frames + 48) * ops.next() / 255;
                if (decoder.seekFrame(target)) {
                    for (int i = 0; i < 2 && decoder.decodeFrame() == Mp3Decoder::Status::Ok; ++i) {
                    }
                }
            }
        }
    }
    // Either stream may close first; the other then reads silence.
    if (second != 0 && (ops.next() & 1)) {
        manager.close(id);
        std::vector<std::int16_t> out(2 * 100);
        manager.decodeAt(second, 0, 100, out.data());
        manager.close(second);
    } else {
        if (second != 0) manager.close(second);
        manager.close(id);
    }
    return 0;
}
