#pragma once
// PNG files through libpng: the skin picture and the tools that make one.
// Every colour type and depth is read as 8-bit RGBA (palette, grey and RGB
// without alpha are opaque unless a transparent colour is given; 16-bit
// channels are scaled to 8 bits); a file that states its gamma is corrected
// for a screen gamma of 2.09.
//
// Reading decodes once, straight into the caller's record: colour pixels as
// words 0x00RRGGBB (blue in the low byte, top byte 0) and a separate plane of
// 8-bit alpha values (0 transparent, 255 opaque), both rows top to bottom.
// The header is read and checked against the size the caller allows before
// anything is allocated for the pixels, and no chunk longer than the bytes
// left in the file reaches libpng (which would allocate its length first).
//
// Threads: every function may run on any thread; they share no state.
// This file and PngImage.cpp are the only ones that include png.h.

#include <cstdint>
#include <string>
#include <vector>

enum class PngResult {
    ok,
    openFailed,     // the file cannot be opened (or created, for writing)
    notPng,         // the file does not start with the PNG signature
    damaged,        // libpng stopped: truncated file, bad chunk, bad data
    wrongSize,      // a PNG whose size is not the one allowed
    badArguments,   // nothing to write, or a size that is 0 or too large
    writeFailed,
};

// One line of text per result, for tools and test messages.
[[nodiscard]] const char* pngResultText(PngResult result);

// What the header says, without decoding anything.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t colourType = 0;  // libpng's PNG_COLOR_TYPE_* value
    std::int32_t bitDepth = 0;    // bits per channel (or per palette index)
};

// True for the one format reads accept: RGB + alpha, 8 bits per channel.
[[nodiscard]] bool isRgba8(const PngHeader& header);

// The size a read accepts: exactly width x height, or (exact false) at most
// that in each direction.
struct PngSizeRule {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool exact = true;
};

// A decoded picture: width x height colour words and as many alpha bytes.
struct PngPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    std::vector<std::uint8_t> alpha;
};

// Reads only the signature and the header chunk.
[[nodiscard]] PngResult readPngHeader(const std::string& path, PngHeader& header);

// Reads a PNG whose size the rule allows, as 8-bit RGBA. On any result but ok
// the picture is left empty.
[[nodiscard]] PngResult readPngRgba(const std::string& path, const PngSizeRule& rule,
                                    PngPicture& picture);

// Writes an 8-bit RGBA PNG from colour words (0x00RRGGBB, top byte ignored)
// and alpha bytes, width x height each, rows top to bottom.
[[nodiscard]] PngResult writePngRgba(const std::string& path, std::int32_t width, std::int32_t height,
                                     const std::uint32_t* pixels, const std::uint8_t* alpha);
