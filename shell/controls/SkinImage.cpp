/*
 * Decodes a skin PNG into colour, mask and work buffers and hands out views of them. load decodes
 * into a local picture and touches the members only after success, so loadWithFallback can try a
 * second file without losing the current skin. The views point into the member vectors, so fetch
 * them again after a load or release.
 */
#include "shell/controls/SkinImage.h"

#include "shell/controls/SkinTables.h"

#include <utility>

std::string defaultSkinPath(const std::string& programFolder) {
    if (programFolder.empty()) {
        return DEFAULT_SKIN_FILE_NAME;
    }
    std::string path = programFolder;
    if (path.back() != '/') {
        path += '/';
    }
    return path + DEFAULT_SKIN_FILE_NAME;
}

bool SkinImage::isValidSkinFile(const std::string& path) {
    // Only the header is read, so load can still fail on a file that passes here, for example when
    // its pixel data is damaged.
    PngHeader header;
    return readPngHeader(path, header) == PngResult::ok &&
           header.width == static_cast<std::uint32_t>(SKIN_IMAGE_WIDTH) &&
           header.height == static_cast<std::uint32_t>(SKIN_IMAGE_HEIGHT);
}

PngResult SkinImage::load(const std::string& path) {
    PngPicture picture;
    const PngResult result = readPngRgba(
        path, PngSizeRule{static_cast<std::uint32_t>(SKIN_IMAGE_WIDTH), static_cast<std::uint32_t>(SKIN_IMAGE_HEIGHT), true},
        picture);
    if (result != PngResult::ok) {
        return result;
    }
    width_ = picture.width;
    height_ = picture.height;
    colour_ = std::move(picture.pixels);
    mask_ = std::move(picture.alpha);
    // The work picture starts as the skin itself: what an unpainted window shows.
    work_ = colour_;
    fileName_ = path;
    return PngResult::ok;
}

SkinLoadResult SkinImage::loadWithFallback(const std::string& name, const std::string& defaultPath) {
    // After a fallback fileName_ holds the default path, so asking again for the name that failed
    // tries that file once more.
    if (ready() && name == fileName_) {
        return SkinLoadResult::unchanged;
    }
    if (!name.empty() && load(name) == PngResult::ok) {
        return SkinLoadResult::named;
    }
    if (load(defaultPath) == PngResult::ok) {
        return SkinLoadResult::fallback;
    }
    return SkinLoadResult::failed;
}

void SkinImage::release() {
    *this = SkinImage{};
}

std::uint8_t SkinImage::maskAt(std::int32_t x, std::int32_t y) const {
    return skinMaskAt(picture(), x, y);
}

std::uint32_t SkinImage::pixelAt(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return 0;
    }
    // Pixels lie row by row: with a width of 800, position (10, 2) is word 2 * 800 + 10 = 1610.
    return colour_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

SkinPicture SkinImage::picture() const {
    if (!ready()) {
        return {};
    }
    return {colour_.data(), mask_.data(), width_, height_};
}

ui::Surface SkinImage::canvas() {
    if (!ready()) {
        return {};
    }
    return ui::Surface::view(colour_.data(), width_, height_, width_);
}

PixelView SkinImage::work() {
    if (!ready()) {
        return {};
    }
    return {work_.data(), width_, height_, width_};
}
