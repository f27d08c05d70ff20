/*
 * Stateless text and path helpers that read string views and build new strings. The extension
 * helpers go through the two case-folding copies, upward for comparing and downward for writing.
 * Only directoryOfPath looks beyond its arguments: it queries the file system, so its answer can
 * change between calls.
 */
#include "core/StringUtils.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::size_t MAX_EXTENSION = 5;
constexpr std::size_t MAX_REPLACEMENT_EXTENSION = 7;

} // namespace

std::string toUpperCopy(std::string_view text)
{
    std::string out(text);
    // toupper is defined only for unsigned char values and EOF, so a negative char must be
    // converted first.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string toLowerCopy(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> fileExtensionUpper(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // For a trailing '.', dot + 1 equals the size, which substr accepts.
    const std::string_view part = dot == std::string_view::npos ? path : path.substr(dot + 1);
    if (part.size() > MAX_EXTENSION)
        return std::nullopt;
    return toUpperCopy(part);
}

std::optional<std::string> directoryOfPath(std::string_view path)
{
    if (path.empty())
        return std::nullopt;
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    if (error || status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::directory)
        return std::string(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return std::string(path.substr(0, slash));
}

std::string replaceExtension(std::string_view path, std::string_view ext)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // Searching from the name on, "a.b/my.song.x" has nameStart 4 and dot 6, which keeps
    // "a.b/my.".
    const std::size_t dot = path.find('.', nameStart);
    if (dot == std::string_view::npos)
        return std::string(path);
    std::string out(path.substr(0, dot + 1));
    out += toLowerCopy(ext.substr(0, MAX_REPLACEMENT_EXTENSION));
    return out;
}

bool tagEquals(std::string_view a, std::string_view b)
{
    // memcmp reads 4 bytes regardless, so both sizes are tested first.
    return a.size() >= 4 && b.size() >= 4 && std::memcmp(a.data(), b.data(), 4) == 0;
}

std::string utf8Prefix(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    // text[limit] exists because the size exceeds limit. Cutting "aé" (3 bytes) at 2 finds a
    // continuation byte there and backs up to 1, giving "a".
    std::size_t length = limit;
    // Back up to the lead byte of the sequence the cut falls in.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return std::string(text.substr(0, length));
}
