#pragma once
// The pixel operations that paint skin pictures: compositing through the
// skin's alpha mask over the skin's own window background (with the hover
// fade's quarter steps), the grey checker of disabled controls, and the level
// meter built from segment pictures.
//
// Every position may come from a plug-in's record, so every read and write is
// clipped: a skin position outside the picture counts as transparent, and
// nothing is written outside the work picture or the destination.
//
// Threads: the caller's; the functions keep no state. Buffers belong to the
// caller and must stay alive during the call.

#include "shell/controls/SkinTables.h"

#include <cstdint>

// Pixels the caller owns: width x height words 0x00RRGGBB, `pitch` words
// from one row to the next.
struct PixelView {
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
};

// A skin picture: width x height colour words (0x00RRGGBB) and alpha bytes,
// rows top to bottom without padding.
struct SkinPicture {
    const std::uint32_t* colour = nullptr;
    const std::uint8_t* mask = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Mask values above this make a pixel count for hit tests and the checker.
inline constexpr std::uint8_t SKIN_HIT_ALPHA = 100;
// The colour of the disabled checker (0x00RRGGBB).
inline constexpr std::uint32_t SKIN_DISABLED_GREY = 0x7F7F7F;
// Segments in a level meter column.
inline constexpr std::int32_t SKIN_METER_SEGMENTS = 9;

// The alpha at (x, y); 0 outside the picture.
[[nodiscard]] std::uint8_t skinMaskAt(const SkinPicture& skin, std::int32_t x, std::int32_t y);

// Composites the w x h rectangle of the skin at (px, py) over the skin's own
// background at (wx, wy) into the work picture (same size as the skin,
// addressed in window coordinates), then copies that rectangle of the work
// picture to dest at (wx, wy). Alpha 0 keeps the background, above 254 takes
// the picture, between mixes per channel (s x a + b x (256 - a)) / 256. With
// blend the work picture moves only a quarter of the way towards the result:
// (3 x previous + new) / 4 per channel.
void blitMasked(const SkinPicture& skin, PixelView work, PixelView dest, std::int32_t px, std::int32_t py,
                std::int32_t wx, std::int32_t wy, std::int32_t w, std::int32_t h, bool blend);

// Sets to grey every dest pixel of the w x h rectangle at (wx, wy) whose mask
// in the picture at (px, py) is above SKIN_HIT_ALPHA and whose window
// coordinates have an even sum.
void drawDisabledChecker(const SkinPicture& skin, PixelView dest, std::int32_t px, std::int32_t py,
                         std::int32_t wx, std::int32_t wy, std::int32_t w, std::int32_t h);

// Draws the two meter columns (left channel at the target's left, right
// channel one segment width further) for peak levels 0 to 255. The strip holds
// SKIN_METER_SEGMENTS pictures side by side, the bottom segment's rightmost.
// A strip narrower than its segment count draws nothing.
void drawLevelMeter(const SkinPicture& skin, PixelView work, PixelView dest, const SkinAreaDesc& strip,
                    const SkinAreaDesc& target, std::uint8_t leftLevel, std::uint8_t rightLevel);

// Lit segments of a column for a level: 0 for level 0, else 1 + level x 9 / 256.
[[nodiscard]] std::int32_t meterSegmentsLit(std::uint8_t level);
