#pragma once
// SHA-256 of byte streams, for comparing long renders with golden digests
// without keeping the renders themselves. Pure; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class Sha256 {
public:
    Sha256();
    void add(std::span<const std::uint8_t> bytes);
    // Lower-case hex of the digest; the object is spent afterwards.
    [[nodiscard]] std::string hex();

private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> h;
    std::array<std::uint8_t, 64> pending{};
    std::size_t pendingBytes = 0;
    std::uint64_t totalBytes = 0;
};
