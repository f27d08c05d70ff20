/*
 * Tries up to three faces in order and returns the first font that can be made. The search reports
 * the size and face that won through an optional record, which selectFont uses to update its own
 * fields only on success.
 */
#include "shell/controls/FontFinder.h"

#include <cstring>
#include <string_view>

namespace {

constexpr const char* LAST_FACE = "Arial";
constexpr std::int32_t LAST_SIZE = 10;

std::unique_ptr<ui::Font> tryFace(const char* face, std::int32_t size, FontFinder* found)
{
    // A null or empty name counts as not installed, so callers may leave a face out.
    if (face == nullptr || *face == '\0' || !ui::Font::isInstalled(face))
        return nullptr;
    std::unique_ptr<ui::Font> font = ui::Font::create(face, -size);
    if (font != nullptr && found != nullptr) {
        found->size = size;
        // At most 31 characters go into the cleared 32, so a longer name is cut but still ends in
        // a zero.
        std::memset(found->faceName, 0, sizeof found->faceName);
        std::strncpy(found->faceName, face, sizeof found->faceName - 1);
    }
    return font;
}

}  // namespace

std::unique_ptr<ui::Font> FontFinder::find(const char* face1, const char* face2, std::int32_t size1,
                                           std::int32_t size2, FontFinder* found)
{
    if (std::unique_ptr<ui::Font> f = tryFace(face1, size1, found))
        return f;
    if (std::unique_ptr<ui::Font> f = tryFace(face2, size2, found))
        return f;
    return tryFace(LAST_FACE, LAST_SIZE, found);
}

bool FontFinder::selectFont(const char* face1, const char* face2, std::int32_t size1, std::int32_t size2)
{
    FontFinder probe;
    std::unique_ptr<ui::Font> f = find(face1, face2, size1, size2, &probe);
    if (f == nullptr)
        return false;
    font = std::move(f);
    size = probe.size;
    std::memcpy(faceName, probe.faceName, sizeof faceName);
    return true;
}

const std::shared_ptr<const ui::Font>& interfaceFont()
{
    // Initialised once even when threads race here; a null result is kept too, so the search is
    // not repeated.
    static const std::shared_ptr<const ui::Font> font =
        FontFinder::find(INTERFACE_FONT_FACE, INTERFACE_FONT_SECOND_FACE, INTERFACE_FONT_SIZE, INTERFACE_FONT_SIZE);
    return font;
}
