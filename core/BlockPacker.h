#pragma once

// Block packer of the song file's box and envelope data: a dictionary coder of
// the LZW family. The dictionary is searched for the first matching phrase,
// codes are written in bit planes of eight codes, the code width grows with
// the number of codes written in the block (9 to 16 bits), and the dictionary
// restarts every 32768 codes. Packer and unpacker must agree bit for bit,
// since stored files depend on it.
//
// Plain functions without shared state: any thread may call them at once.
// Callers own every buffer passed in.

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t LZW_BLOCK_CODES = 32768;
inline constexpr std::uint16_t LZW_FIRST_REFERENCE = 256;

enum class LzwStatus {
    Ok,
    Corrupt,     // a code refers to a code number not yet seen in its block
    NoRoom,      // the output buffer is smaller than the exact worst case
};

struct LzwResult {
    std::size_t bytes = 0;   // packed length (compress) or bytes produced (decompress)
    LzwStatus status = LzwStatus::Ok;
};

// Bit width of the codes of the group that starts after `codesInBlock` codes
// of the current block.
[[nodiscard]] unsigned lzwCodeWidth(std::size_t codesInBlock);

// Exact packed size of `codeCount` codes (blocks of 32768, groups of 8).
[[nodiscard]] std::size_t lzwPackedSizeOfCodes(std::size_t codeCount);

// Exact worst case of packing `inputLength` bytes: every byte a literal code.
// Packed data can be larger than its input (nearly 2x for random data), so
// every output buffer is sized from this.
[[nodiscard]] std::size_t lzwMaxPackedSize(std::size_t inputLength);

// Most bytes that `packedLength` packed bytes can unpack to (code j of a
// block yields at most j + 1 bytes); a stored unpacked length above it cannot
// be genuine.
[[nodiscard]] std::size_t lzwMaxUnpackedSize(std::size_t packedLength);

// Packs `input` into `output`, which must hold lzwMaxPackedSize(input.size())
// bytes (else NoRoom and nothing is written). An empty input packs to 0 bytes.
[[nodiscard]] LzwResult lzwCompress(std::span<const std::uint8_t> input,
                                    std::span<std::uint8_t> output);

// Appends ceil(codes.size() / 8) groups of one block's codes to `output`
// after `outputLength` bytes; the first code is code number 0 of its block.
// Returns the new output length, or 0 when the groups do not fit.
[[nodiscard]] std::size_t lzwPackCodes(std::span<const std::uint16_t> codes,
                                       std::span<std::uint8_t> output, std::size_t outputLength);

// Unpacks until `output` is full (its size is the unpacked length) or the
// packed bytes are used up. `bytes` tells how many were produced; a stream
// that ends early gives Ok with fewer bytes than output.size(). A reference to
// a code not yet seen stops decoding with Corrupt.
[[nodiscard]] LzwResult lzwDecompress(std::span<const std::uint8_t> packed,
                                      std::span<std::uint8_t> output);

// Decodes the codes of one block (at most 32768) into `output`, stopping when
// it is full; a copy that would run past its end is cut there.
[[nodiscard]] LzwResult lzwDecodeBlock(std::span<const std::uint16_t> codes,
                                       std::span<std::uint8_t> output);
