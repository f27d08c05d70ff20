#pragma once

#include <optional>
#include <string>
#include <string_view>

// Small string helpers shared by the file dialogs, settings, sample opener,
// song save and drop handler. Paths use '/' in memory. Every result is an
// owned string, so the helpers are safe on any thread.

// Upper- and lower-case copies (the C library's toupper / tolower per byte).
[[nodiscard]] std::string toUpperCopy(std::string_view text);
[[nodiscard]] std::string toLowerCopy(std::string_view text);

// The characters after the last '.' of the path, upper-cased, so that callers
// compare extensions case-insensitively against "WAV", "MP3", "PNG" ... A path
// without a '.' counts as its whole text. Nothing when the part would be
// longer than 5 characters; a path ending in '.' gives the empty string.
[[nodiscard]] std::optional<std::string> fileExtensionUpper(std::string_view path);

// Nothing for an empty path. When the file system reports the path as a
// directory, or cannot report on it at all, the path itself; otherwise the
// path up to its last '/' (excluded), and nothing when it has no '/'.
[[nodiscard]] std::optional<std::string> directoryOfPath(std::string_view path);

// The file name's text after its first '.' replaced by ext lower-cased (at
// most 7 characters): "my.song.x" + "vks" gives "my.vks". Dots in the
// directory part do not count. A name without a '.' is returned unchanged.
[[nodiscard]] std::string replaceExtension(std::string_view path, std::string_view ext);

// The first 4 bytes of a and b are equal (chunk tags); false when either is
// shorter than 4 bytes.
[[nodiscard]] bool tagEquals(std::string_view a, std::string_view b);

// The longest start of text of at most limit bytes that does not end inside
// a UTF-8 sequence (a name cut to fit never ends in half a character).
[[nodiscard]] std::string utf8Prefix(std::string_view text, std::size_t limit);
