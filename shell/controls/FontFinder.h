#pragma once
// Finds an installed font by face name with fallbacks, for the options
// dialog and the skinned interface: the first face at its size, else the
// second at its size, else "Arial" at 10. Face names are compared without
// regard to case. Sizes are character heights in pixels (a font request of
// height -size).
//
// The finder plays the part of the drawing target a font is selected into:
// selectFont keeps the font it found (the one it held before is freed).
// Fonts made by find belong to the caller. Threads: one at a time.
//
// The window's text font: the one face and size of the control labels, the
// progress box's title, the in-place editor and the options dialog.

#include "platform/window/Font.h"

#include <cstdint>
#include <memory>

inline constexpr const char* INTERFACE_FONT_FACE = "Microsoft Sans Serif";
inline constexpr const char* INTERFACE_FONT_SECOND_FACE = "Tahoma";
inline constexpr std::int32_t INTERFACE_FONT_SIZE = 9;  // character height in pixels

class FontFinder {
public:
    // The font found, or null when none of the faces is installed.
    [[nodiscard]] static std::unique_ptr<ui::Font> find(const char* face1, const char* face2, std::int32_t size1,
                                                        std::int32_t size2, FontFinder* found = nullptr);
    // Finds a font and keeps it as the selected one; false (the old font
    // kept) when none was found.
    [[nodiscard]] bool selectFont(const char* face1, const char* face2, std::int32_t size1, std::int32_t size2);

    // The selected font (null until one was found), its size and face.
    std::unique_ptr<ui::Font> font;
    std::int32_t size = 0;
    char faceName[32]{};
};

// The window's text font, found on first use and kept for the run; null
// when no face is installed. Any thread (made once).
[[nodiscard]] const std::shared_ptr<const ui::Font>& interfaceFont();
