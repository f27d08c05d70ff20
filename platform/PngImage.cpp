#include "platform/PngImage.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

// libpng reports errors by longjmp to the frame that called setjmp. Only the
// small functions marked "setjmp frame" call it; they hold plain values and
// pointers alone, so a jump skips no destructor. Everything that owns memory
// or a file lives in the callers, whose frames the jump never crosses.

namespace {

constexpr std::size_t kSignatureBytes = 8;
// Writing: a side longer than this is refused before anything is allocated.
constexpr std::int32_t kLargestWrittenSide = 1 << 15;
// The display gamma pictures that state their own gamma are corrected for.
constexpr double kScreenGamma = 2.09;

// A picture that decodes is fine: libpng's warnings would only go to stderr.
void ignoreWarning(png_structp, png_const_charp) {}

// Errors become results, not lines on stderr: straight back to the setjmp frame.
[[noreturn]] void quietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

class File {
public:
    File(const std::string& path, const char* mode) : handle(std::fopen(path.c_str(), mode)) {}
    ~File() {
        if (handle != nullptr) {
            std::fclose(handle);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    [[nodiscard]] FILE* get() const { return handle; }
    // Closes now, for writers that must know whether the data reached the file.
    [[nodiscard]] bool close() {
        FILE* f = handle;
        handle = nullptr;
        return f != nullptr && std::fclose(f) == 0;
    }

private:
    FILE* handle;
};

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadStructs() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, ignoreWarning);
        if (png != nullptr) {
            info = png_create_info_struct(png);
        }
    }
    ~ReadStructs() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
    }
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
};

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    WriteStructs() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, ignoreWarning);
        if (png != nullptr) {
            info = png_create_info_struct(png);
        }
    }
    ~WriteStructs() {
        if (png != nullptr) {
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        }
    }
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;
};

// setjmp frame: the chunks up to the image data.
bool readInfo(png_structp png, png_infop info, FILE* file, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->colourType = png_get_color_type(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    return true;
}

// setjmp frame: the image data (all interlace passes) and the end chunks,
// whatever the colour type and depth, as 8-bit RGBA. A file that states its
// gamma is corrected for the screen's.
bool readImage(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    const png_byte colourType = png_get_color_type(png, info);
    // Palette to RGB, grey below 8 bits to 8, a transparent colour to alpha.
    png_set_expand(png);
    png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(png, info, PNG_INFO_tRNS) == 0) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma) != 0 && fileGamma > 0.0) {
        png_set_gamma(png, kScreenGamma, fileGamma);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// RGBA bytes of each pixel, decoded in place into its word, become the word
// 0x00RRGGBB and an alpha byte.
void splitRgba(std::vector<std::uint32_t>& pixels, std::vector<std::uint8_t>& alpha) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::uint8_t rgba[4];
        std::memcpy(rgba, &pixels[i], 4);
        pixels[i] = (std::uint32_t{rgba[0]} << 16) | (std::uint32_t{rgba[1]} << 8) | rgba[2];
        alpha[i] = rgba[3];
    }
}

void fillRow(png_bytep row, const std::uint32_t* pixels, const std::uint8_t* alpha, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x) {
        row[4 * x] = static_cast<png_byte>(pixels[x] >> 16);
        row[4 * x + 1] = static_cast<png_byte>(pixels[x] >> 8);
        row[4 * x + 2] = static_cast<png_byte>(pixels[x]);
        row[4 * x + 3] = alpha[x];
    }
}

struct WriteJob {
    std::int32_t width;
    std::int32_t height;
    const std::uint32_t* pixels;
    const std::uint8_t* alpha;
    png_bytep row;
};

void writeRows(png_structp png, const WriteJob* job) {
    for (std::int32_t y = 0; y < job->height; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(job->width);
        fillRow(job->row, job->pixels + start, job->alpha + start, job->width);
        png_write_row(png, job->row);
    }
}

// setjmp frame: the whole file.
bool writeImage(png_structp png, png_infop info, FILE* file, const WriteJob* job) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job->width), static_cast<png_uint_32>(job->height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    writeRows(png, job);
    png_write_end(png, info);
    return true;
}

std::uint32_t bigEndian32(const png_byte* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// libpng allocates a chunk's length before it finds the data missing: every
// chunk it will read must fit in the bytes that are left. The walk goes up to
// the first image data chunk (what the header read needs) or to the end
// chunk, and leaves the file just after the signature.
bool chunksFit(FILE* file, bool wholeFile) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return false;
    }
    const long size = std::ftell(file);
    if (size < 0) {
        return false;
    }
    long at = static_cast<long>(kSignatureBytes);
    bool fits = true;
    while (true) {
        png_byte head[8];
        if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, file) != sizeof head) {
            break;  // the file ends here: libpng tells a cut file itself
        }
        const std::uint32_t length = bigEndian32(head);
        const long left = size - at - static_cast<long>(sizeof head);
        if (length > static_cast<std::uint32_t>(PNG_UINT_31_MAX) || static_cast<long>(length) > left) {
            fits = false;
            break;
        }
        const bool imageData = std::memcmp(head + 4, "IDAT", 4) == 0;
        if (std::memcmp(head + 4, "IEND", 4) == 0 || (imageData && !wholeFile)) {
            break;
        }
        // Data and checksum.
        at += static_cast<long>(sizeof head) + static_cast<long>(length) + 4;
    }
    return std::fseek(file, static_cast<long>(kSignatureBytes), SEEK_SET) == 0 && fits;
}

// Opens the file, checks the signature and the chunk lengths, and reads the
// header into structs.
PngResult openAndReadHeader(File& file, ReadStructs& structs, PngHeader& header, bool wholeFile) {
    if (file.get() == nullptr) {
        return PngResult::openFailed;
    }
    png_byte signature[kSignatureBytes];
    if (std::fread(signature, 1, kSignatureBytes, file.get()) != kSignatureBytes ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
        return PngResult::notPng;
    }
    if (structs.png == nullptr || structs.info == nullptr || !chunksFit(file.get(), wholeFile)) {
        return PngResult::damaged;
    }
    if (!readInfo(structs.png, structs.info, file.get(), &header)) {
        return PngResult::damaged;
    }
    return PngResult::ok;
}

}  // namespace

const char* pngResultText(PngResult result) {
    switch (result) {
    case PngResult::ok: return "ok";
    case PngResult::openFailed: return "the file cannot be opened";
    case PngResult::notPng: return "not a PNG file";
    case PngResult::damaged: return "the PNG file is damaged or truncated";
    case PngResult::wrongSize: return "the PNG picture has the wrong size";
    case PngResult::badArguments: return "nothing to write";
    case PngResult::writeFailed: return "the PNG file cannot be written";
    }
    return "unknown result";
}

bool isRgba8(const PngHeader& header) {
    return header.colourType == PNG_COLOR_TYPE_RGB_ALPHA && header.bitDepth == 8;
}

PngResult readPngHeader(const std::string& path, PngHeader& header) {
    header = PngHeader{};
    File file(path, "rb");
    ReadStructs structs;
    return openAndReadHeader(file, structs, header, false);
}

PngResult readPngRgba(const std::string& path, const PngSizeRule& rule, PngPicture& picture) {
    picture = PngPicture{};
    File file(path, "rb");
    ReadStructs structs;
    PngHeader header;
    const PngResult opened = openAndReadHeader(file, structs, header, true);
    if (opened != PngResult::ok) {
        return opened;
    }
    const bool sizeAllowed = rule.exact ? (header.width == rule.width && header.height == rule.height)
                                        : (header.width <= rule.width && header.height <= rule.height);
    if (!sizeAllowed || header.width == 0 || header.height == 0) {
        return PngResult::wrongSize;
    }
    const std::size_t width = header.width;
    const std::size_t height = header.height;
    std::vector<std::uint32_t> pixels(width * height);
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) {
        rows[y] = reinterpret_cast<png_bytep>(pixels.data() + y * width);
    }
    if (!readImage(structs.png, structs.info, rows.data())) {
        return PngResult::damaged;
    }
    std::vector<std::uint8_t> alpha(width * height);
    splitRgba(pixels, alpha);
    picture.width = static_cast<std::int32_t>(width);
    picture.height = static_cast<std::int32_t>(height);
    picture.pixels = std::move(pixels);
    picture.alpha = std::move(alpha);
    return PngResult::ok;
}

PngResult writePngRgba(const std::string& path, std::int32_t width, std::int32_t height,
                       const std::uint32_t* pixels, const std::uint8_t* alpha) {
    if (pixels == nullptr || alpha == nullptr || width <= 0 || height <= 0 || width > kLargestWrittenSide ||
        height > kLargestWrittenSide) {
        return PngResult::badArguments;
    }
    // Only a regular file is ever replaced: the rename below would put a
    // file in the place of a device, a pipe or a folder.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return PngResult::openFailed;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
    // Written under a temporary name and renamed, so a failed write never
    // leaves a half file under the real name (nor removes what was there).
    const std::string temporary = path + ".partial";
    bool written = false;
    {
        File file(temporary, "wb");
        if (file.get() == nullptr) {
            return PngResult::openFailed;
        }
        WriteStructs structs;
        if (structs.png != nullptr && structs.info != nullptr) {
            const WriteJob job{width, height, pixels, alpha, row.data()};
            written = writeImage(structs.png, structs.info, file.get(), &job);
        }
        written = file.close() && written;
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return PngResult::writeFailed;
    }
    return PngResult::ok;
}
