#pragma once

// Random-access bytes that a ChunkReader walks: a song file on disk or an
// image in memory. A source is used by one thread at a time; whoever made it
// owns it and keeps it alive while cursors over it are in use.

#include <cstdint>
#include <cstring>
#include <span>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`; false when the range is not wholly inside.
    [[nodiscard]] virtual bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Bytes held in memory; the caller keeps them alive.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
    [[nodiscard]] std::uint64_t size() const override { return bytes.size(); }
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > bytes.size() || out.size() > bytes.size() - offset)
            return false;
        if (!out.empty())
            std::memcpy(out.data(), bytes.data() + offset, out.size());
        return true;
    }

private:
    std::span<const std::uint8_t> bytes;
};
