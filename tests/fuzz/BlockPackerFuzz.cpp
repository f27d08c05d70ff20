// Unpacks arbitrary bytes; whatever decodes must pack and unpack back to itself.
#include "core/BlockPacker.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    // The first three bytes give the unpacked length (up to 1 MiB).
    const std::size_t n = (data[0] | (data[1] << 8) | (data[2] << 16)) & 0xFFFFF;
    std::vector<std::uint8_t> out(n);
    const LzwResult r = lzwDecompress({data + 3, size - 3}, out);
    if (r.bytes > n)
        std::abort();
    if (r.status != LzwStatus::Ok)
        return 0;
    out.resize(r.bytes);
    std::vector<std::uint8_t> packed(lzwMaxPackedSize(out.size()));
    const LzwResult p = lzwCompress(out, packed);
    if (p.status != LzwStatus::Ok || p.bytes > packed.size())
        std::abort();
    packed.resize(p.bytes);
    std::vector<std::uint8_t> again(out.size());
    const LzwResult u = lzwDecompress(packed, again);
    if (u.status != LzwStatus::Ok || u.bytes != out.size() || again != out)
        std::abort();
    return 0;
}
