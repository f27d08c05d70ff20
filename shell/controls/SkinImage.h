#pragma once
// The skin bitmap set: one PNG of exactly 800 x 1600 pixels with alpha,
// decoded once into the forms painting and hit tests use: colour words
// 0x00RRGGBB, the 8-bit alpha mask, and a work picture of the same size in
// which compositing keeps what it last showed (the hover fade reads it back).
// The top 800 x 600 is the window as it looks with nothing pressed.
//
// A load either replaces the whole set or leaves it as it was; the file's
// header is checked (PNG, 8-bit RGBA, exactly 800 x 1600) before anything is
// allocated for its pixels.
//
// Threads: one thread at a time (the UI thread, under the UI lock).

#include "platform/PngImage.h"
#include "platform/window/Surface.h"
#include "shell/controls/SkinBlit.h"

#include <cstdint>
#include <string>
#include <vector>

// The default skin's file name in the program folder.
inline constexpr const char* DEFAULT_SKIN_FILE_NAME = "Kivo.png";

// The default skin's path: the program folder, a separator and the file
// name; the file name alone when the folder is empty.
[[nodiscard]] std::string defaultSkinPath(const std::string& programFolder);

enum class SkinLoadResult {
    unchanged,  // the named file is the skin already loaded
    named,      // the named file was loaded
    fallback,   // the named file failed; the default skin was loaded
    failed,     // neither loaded; the previous set (if any) stays
};

class SkinImage {
public:
    // Loads one file into the set; on failure the set stays as it was.
    [[nodiscard]] PngResult load(const std::string& path);
    // The named skin, or else the default skin file; nothing when the named
    // file is the one loaded already.
    [[nodiscard]] SkinLoadResult loadWithFallback(const std::string& name, const std::string& defaultPath);
    // Only the header: a PNG of exactly 800 x 1600 in 8-bit RGBA.
    [[nodiscard]] static bool isValidSkinFile(const std::string& path);
    void release();

    [[nodiscard]] bool ready() const { return width_ > 0; }
    [[nodiscard]] std::int32_t width() const { return width_; }
    [[nodiscard]] std::int32_t height() const { return height_; }
    [[nodiscard]] const std::string& fileName() const { return fileName_; }
    [[nodiscard]] const std::vector<std::uint32_t>& colourPixels() const { return colour_; }
    [[nodiscard]] const std::vector<std::uint8_t>& mask() const { return mask_; }
    // The alpha at (x, y); a position outside the image counts as transparent.
    [[nodiscard]] std::uint8_t maskAt(std::int32_t x, std::int32_t y) const;
    // The colour at (x, y); 0 outside.
    [[nodiscard]] std::uint32_t pixelAt(std::int32_t x, std::int32_t y) const;

    // Views for the pixel operations; empty while no skin is loaded.
    [[nodiscard]] SkinPicture picture() const;
    [[nodiscard]] PixelView work();
    // The colour picture as a surface to draw on (empty while no skin is
    // loaded): what is drawn into its window part becomes background.
    [[nodiscard]] ui::Surface canvas();

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint32_t> colour_;
    std::vector<std::uint8_t> mask_;
    std::vector<std::uint32_t> work_;
    std::string fileName_;
};
