/*
 * Paints the controls and surfaces of the skin, each as layers from back to front: an outline, a
 * gradient body, thin edge lines, then icon, text or light. The functions keep no state of their
 * own; look, lit and similar arguments choose colours and offsets, and everything lands in the
 * Canvas passed in. Arrows, cells and track buttons start from paintButton and draw over it.
 * Rectangle fills cut their coordinates to whole pixels while shapes keep fractions, so boxes at
 * whole positions keep the two aligned. Knobs, thumbs and plates set the clip and finish with
 * noClip, which also drops a clip the caller had set.
 */
#include "shell/controls/tools/SkinPainters.h"

#include <algorithm>
#include <cmath>

namespace skingen {
namespace {

constexpr float PI = 3.14159265f;

// Takes 2 * d off each dimension, so a box must be larger than that to keep a positive size.
Box inset(const Box& b, float d) {
    return {b.x + d, b.y + d, b.w - 2 * d, b.h - 2 * d};
}

struct FaceColours {
    Colour top;
    Colour bottom;
    Colour text;
};

// lit changes only the colour of the text and icon; the gradient depends on look alone. The
// resting look leaves the switch and returns at the end.
FaceColours faceColours(Look look, bool lit) {
    using namespace palette;
    switch (look) {
    case Look::pressed: return {hex(0x1F2125), hex(0x2C2F34), lit ? accent : hex(0xAEB2B8)};
    case Look::hover: return {hex(0x565C66), hex(0x383C43), lit ? accentBright : labelBright};
    case Look::rest: break;
    }
    return {hex(0x464B53), hex(0x2C2F35), lit ? accent : label};
}

std::int32_t iconWidth(Icon icon, float height) {
    if (icon == Icon::none) {
        return 0;
    }
    // Must agree with iconSize in paintButton, which switches at the same height; otherwise the
    // icon and the text beside it would be off centre.
    return height >= 12 ? 6 : 5;
}

// Icons fit a box of `size` pixels high at (x, y).
void paintIcon(Canvas& c, Icon icon, float x, float y, float size, Colour colour) {
    const float s = size;
    switch (icon) {
    case Icon::none: break;
    case Icon::play: c.triangle(x, y, x, y + s, x + s * 0.85f, y + s / 2, colour); break;
    case Icon::stop: c.roundRect({x + 0.5f, y + 0.5f, s - 1, s - 1}, 0.6f, solid(colour)); break;
    case Icon::loop:
        c.ring(x + s / 2, y + s / 2, s / 2 - 1.3f, s / 2, solid(colour));
        // The arrowhead sits on the ring's upper right and reaches 0.8 pixels past the icon box.
        c.triangle(x + s - 2.5f, y - 0.5f, x + s + 0.8f, y + 1.5f, x + s - 2.5f, y + 3.0f, colour);
        break;
    case Icon::up: c.triangle(x, y + s * 0.8f, x + s, y + s * 0.8f, x + s / 2, y + s * 0.15f, colour); break;
    case Icon::down: c.triangle(x, y + s * 0.2f, x + s, y + s * 0.2f, x + s / 2, y + s * 0.85f, colour); break;
    case Icon::lock:
    case Icon::unlock: {
        // A padlock: body below, shackle above; open, its right leg lifts.
        const float bodyTop = y + s * 0.5f;
        c.roundRect({x, bodyTop, s, y + s - bodyTop + 0.5f}, 0.8f, solid(colour));
        const float left = x + 1.5f;
        const float right = x + s - 1.5f;
        const float top = y + 0.5f;
        // Opening raises the crossbar by 1.5 and ends the right leg short of the body: at size 6
        // the body starts at y + 3 while the leg stops at y + 2.
        const float lift = icon == Icon::unlock ? 1.5f : 0.0f;
        c.line(left, bodyTop, left, top + 1.0f, 1.0f, colour);
        c.line(left, top + 0.5f - lift, right, top + 0.5f - lift, 1.0f, colour);
        c.line(right, top + 1.0f - lift, right, icon == Icon::unlock ? top + 1.5f : bodyTop, 1.0f, colour);
        if (icon == Icon::unlock) {
            // The left leg drawn above ends at the closed height, so this piece joins it to the
            // raised bar.
            c.line(left, top + 1.0f, left, top - lift + 0.5f, 1.0f, colour);
        }
        break;
    }
    case Icon::plus:
        c.line(x + 1, y + s / 2, x + s - 1, y + s / 2, 1.2f, colour);
        c.line(x + s / 2, y + 1, x + s / 2, y + s - 1, 1.2f, colour);
        break;
    case Icon::minus: c.line(x + 1, y + s / 2, x + s - 1, y + s / 2, 1.2f, colour); break;
    case Icon::cross:
        c.line(x + 1, y + 1, x + s - 1, y + s - 1, 1.2f, colour);
        c.line(x + s - 1, y + 1, x + 1, y + s - 1, 1.2f, colour);
        break;
    case Icon::minimise: c.line(x + 1, y + s - 1.5f, x + s - 1, y + s - 1.5f, 1.3f, colour); break;
    case Icon::fullscreen:
        c.line(x + 1, y + 1, x + s - 1, y + 1, 1.0f, colour);
        c.line(x + 1, y + s - 1, x + s - 1, y + s - 1, 1.0f, colour);
        c.line(x + 1, y + 1, x + 1, y + s - 1, 1.0f, colour);
        c.line(x + s - 1, y + 1, x + s - 1, y + s - 1, 1.0f, colour);
        break;
    case Icon::menu: c.triangle(x, y + s * 0.25f, x + s, y + s * 0.25f, x + s / 2, y + s * 0.8f, colour); break;
    }
}

// The glow goes first so that the lamp covers its middle; the small spot up and to the left is the
// reflection, much fainter on a dark lamp.
void paintLed(Canvas& c, float cx, float cy, float r, bool lit) {
    if (lit) {
        c.softCircle(cx, cy, r, 2.0f, palette::accent, 0.35f);
        c.circle(cx, cy, r, solid(palette::accentBright));
        c.circle(cx - r * 0.3f, cy - r * 0.3f, r * 0.45f, solid(palette::white), 0.6f);
    } else {
        c.circle(cx, cy, r, solid(hex(0x2A1C0E)));
        c.circle(cx - r * 0.3f, cy - r * 0.3f, r * 0.4f, solid(palette::white), 0.12f);
    }
}

}  // namespace

// Draws the body, its edge lines for the look, then the optional LED, icon and text. The LED stays
// put when the button is pressed; icon and text move a pixel right and down.
void paintButton(Canvas& c, const Box& box, Look look, bool lit, const Face& face) {
    const float radius = box.h >= 12 ? 3.0f : 2.0f;
    const FaceColours fc = faceColours(look, lit);
    c.roundRect(box, radius, solid(palette::outline));
    const Box inner = inset(box, 1);
    // Lies one pixel inside the outline with a radius one smaller, so the outline keeps an even
    // width round the corners.
    c.roundRect(inner, radius - 1, vertical(inner.y, inner.y + inner.h, fc.top, fc.bottom));
    if (look == Look::pressed) {
        // Edge lines sit at half-pixel positions so that a width of 1 fills one row: the row's
        // centre is at distance 0 and gets full coverage, while the next row's centre is 1 away
        // and gets none. A pressed button has only this dark top line, which makes it look sunken.
        c.line(inner.x + 1, inner.y + 0.5f, inner.x + inner.w - 1, inner.y + 0.5f, 1, palette::black, 0.45f);
    } else {
        c.line(inner.x + radius - 1, inner.y + 0.5f, inner.x + inner.w - radius + 1, inner.y + 0.5f, 1,
               palette::white, look == Look::hover ? 0.30f : 0.20f);
        c.line(inner.x + radius - 1, inner.y + inner.h - 0.5f, inner.x + inner.w - radius + 1,
               inner.y + inner.h - 0.5f, 1, palette::black, 0.35f);
    }
    if (look == Look::hover) {
        // Goes over the dark bottom line drawn just before, so it has to come after it.
        c.line(inner.x + 3, inner.y + inner.h - 0.5f, inner.x + inner.w - 3, inner.y + inner.h - 0.5f, 1,
               palette::accent, 0.55f);
    }
    const float shift = look == Look::pressed ? 1.0f : 0.0f;
    float left = box.x;
    float width = box.w;
    if (face.led) {
        paintLed(c, box.x + 5.5f, box.y + box.h / 2, box.h >= 12 ? 1.8f : 1.4f, lit);
        // Reserves the left 8 pixels for the LED, so icon and text are centred in what remains.
        left += 8;
        width -= 8;
    }
    const std::int32_t capHeight = face.font == Font::regular ? 6 : 5;
    const float iconSize = box.h >= 12 ? 6.0f : 5.0f;
    const std::int32_t iw = iconWidth(face.icon, box.h);
    const std::int32_t tw = face.text.empty() ? 0 : textWidth(face.font, face.text);
    // The gap counts only when both icon and text are there, so either one alone is centred
    // exactly.
    const float gap = (iw > 0 && tw > 0) ? 3.0f : 0.0f;
    const float total = static_cast<float>(iw) + gap + static_cast<float>(tw);
    // Rounding down keeps the glyphs on whole pixels. For a box 40 wide at x = 0 with a 6 pixel
    // icon and 17 pixel text, total is 26 and the content starts at 7.
    const float x = std::floor(left + (width - total) / 2) + shift;
    const float textY = std::floor(box.y + (box.h - static_cast<float>(capHeight)) / 2) + shift;
    const float iconY = std::floor(box.y + (box.h - iconSize) / 2) + shift;
    if (iw > 0) {
        paintIcon(c, face.icon, x, iconY, iconSize, fc.text);
    }
    if (tw > 0) {
        // A faint black copy one pixel lower acts as a shadow and must be drawn before the text
        // itself.
        drawText(c, face.font, x + static_cast<float>(iw) + gap, textY + 1, face.text, palette::black, 0.35f);
        drawText(c, face.font, x + static_cast<float>(iw) + gap, textY, face.text, fc.text);
    }
}

// Paints the knob into a square of the given size for a value from 0 to 1. The lighting stays
// fixed while grip, pointer and dot turn, so pictures for successive values look like one knob
// rotating.
void paintKnob(Canvas& c, float x, float y, float size, float fraction) {
    const float cx = x + size / 2;
    const float cy = y + size / 2;
    const float r = size >= 60 ? size * 0.38f : size * 0.40f;
    // The angle runs clockwise from straight up: 0 gives -135 degrees, 0.5 gives 0 and 1 gives
    // 135. At 0.5, dx is 0 and dy is -1, which is up because y grows downwards.
    const float angle = (-135.0f + 270.0f * fraction) * PI / 180.0f;
    const float dx = std::sin(angle);
    const float dy = -std::cos(angle);
    // Keeps the picture inside its square. At size 20 the radius is 8 and the shadow reaches 12
    // pixels below the centre, where the square ends at 10.
    c.clipTo(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(size),
             static_cast<std::int32_t>(size));
    // Drop shadow: below the hit-test threshold so only the body is grabbed.
    c.softCircle(cx, cy + 1.5f, r, 2.5f, palette::black, 0.36f);
    // Skirt with knurled grip that turns with the value.
    c.circle(cx, cy, r, solid(palette::outline));
    // The count must be whole: atan2 jumps by a full turn at the left side, and only a whole
    // number of waves meets there without a seam.
    const int ridges = size >= 60 ? 36 : (size >= 40 ? 28 : 20);
    c.circle(cx, cy, r - 1.0f,
             [=](float px, float py) {
                 const float t = std::clamp((py - (cy - r)) / (2 * r), 0.0f, 1.0f);
                 Colour base = mix(hex(0x5A5F68), hex(0x1B1D21), t);
                 // Measuring from the pointer's angle makes the ridges turn with it. The wave then
                 // scales the brightness between 0.82 and 1.12.
                 const float a = std::atan2(py - cy, px - cx) - angle;
                 const float ridge = 0.5f + 0.5f * std::cos(a * static_cast<float>(ridges));
                 return scale(base, 0.82f + 0.30f * ridge);
             });
    // Cap: a brushed dome lit from the top left.
    const float capR = r * 0.74f;
    c.circle(cx, cy + 0.6f, capR + 0.8f, solid(palette::black), 0.55f);
    c.circle(cx, cy, capR, [=](float px, float py) {
        // Weighs the vertical offset more than the horizontal one, so the gradient runs at a
        // slant; the cap's centre gets t = 0.5.
        const float t = std::clamp(((px - cx) * 0.45f + (py - cy)) / (2.2f * capR) + 0.5f, 0.0f, 1.0f);
        return mix(hex(0x656B75), hex(0x25282D), t);
    });
    c.ring(cx, cy, capR - 1.0f, capR, vertical(cy - capR, cy + capR, hex(0x9AA0AA), hex(0x1A1C20)), 0.8f);
    c.softCircle(cx - capR * 0.35f, cy - capR * 0.45f, capR * 0.25f, capR * 0.35f, palette::white, 0.10f);
    // Pointer: an amber line from near the centre to the cap's rim.
    const float width = std::max(1.5f, r * 0.11f);
    const float r0 = capR * 0.30f;
    const float r1 = capR * 0.95f;
    // The wide faint line forms a halo, and the bright one goes on top along the same path.
    c.line(cx + dx * r0, cy + dy * r0, cx + dx * r1, cy + dy * r1, width + 1.6f, palette::accent, 0.30f);
    c.line(cx + dx * r0, cy + dy * r0, cx + dx * r1, cy + dy * r1, width, palette::accentBright);
    // Dot on the skirt at the pointer's end.
    c.circle(cx + dx * (r - 2.2f), cy + dy * (r - 2.2f), std::max(0.9f, r * 0.06f), solid(palette::accent), 0.9f);
    c.noClip();
}

// Spreads the ticks over the same 270 degrees as paintKnob, so they line up with the pointer.
// There must be at least two ticks, since the position is divided by ticks - 1.
void paintKnobScale(Canvas& c, float cx, float cy, float inner, float outer, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(ticks - 1);
        const float a = (-135.0f + 270.0f * f) * PI / 180.0f;
        const float dx = std::sin(a);
        const float dy = -std::cos(a);
        // Both ends and the middle are stressed: with 11 ticks these are 0, 5 and 10, and tick 5
        // points straight up. With an even count the middle rounds down, as in tick 4 of 10.
        const bool major = i == 0 || i == ticks - 1 || i == (ticks - 1) / 2;
        // Outer ends stay on one circle; a stressed tick grows inwards by a pixel.
        const float in = major ? inner - 1.0f : inner;
        c.line(cx + dx * in, cy + dy * in, cx + dx * outer, cy + dy * outer, major ? 1.3f : 1.0f,
               major ? palette::label : palette::labelDim, major ? 0.9f : 0.8f);
    }
}

// Paints the background and edge lines first, then the marks for the kind of row at its ends.
void paintRow(Canvas& c, const Box& b, RowKind kind, bool highlighted) {
    Colour top = hex(0xBCC0C6);
    Colour bottom = hex(0xA0A5AC);
    if (kind == RowKind::folder) {
        top = hex(0xC4BBAA);
        bottom = hex(0xA89E8B);
    }
    // Comes after the folder colours so that a highlighted row looks the same for every kind.
    if (highlighted) {
        top = hex(0xFFD39A);
        bottom = hex(0xF0A850);
    }
    // Replaces what was there and leaves the row opaque, unlike the blended shapes that follow.
    c.fill(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), static_cast<std::int32_t>(b.w),
           static_cast<std::int32_t>(b.h), vertical(b.y, b.y + b.h, top, bottom));
    c.line(b.x, b.y + 0.5f, b.x + b.w, b.y + 0.5f, 1, palette::white, 0.40f);
    c.line(b.x, b.y + b.h - 0.5f, b.x + b.w, b.y + b.h - 0.5f, 1, hex(0x50545A), 0.9f);
    const Colour ink = hex(0x2A2D32);
    const float mid = b.y + b.h / 2;
    switch (kind) {
    case RowKind::tray:
        // Shades a 9 pixel zone at each end, behind the triangle and the cross. Starting one row
        // down and taking two off the height leaves the light and dark edge lines untouched.
        c.fillBlend(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y) + 1, 9,
                    static_cast<std::int32_t>(b.h) - 2, solid(palette::black), 0.10f);
        c.fillBlend(static_cast<std::int32_t>(b.x + b.w) - 9, static_cast<std::int32_t>(b.y) + 1, 9,
                    static_cast<std::int32_t>(b.h) - 2, solid(palette::black), 0.10f);
        c.triangle(b.x + 2.5f, mid - 3, b.x + 2.5f, mid + 3, b.x + 7.0f, mid, ink);
        c.line(b.x + b.w - 7, mid - 2.2f, b.x + b.w - 2.6f, mid + 2.2f, 1.1f, ink, 0.8f);
        c.line(b.x + b.w - 2.6f, mid - 2.2f, b.x + b.w - 7, mid + 2.2f, 1.1f, ink, 0.8f);
        break;
    case RowKind::file:
        c.fillBlend(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y) + 1, 9,
                    static_cast<std::int32_t>(b.h) - 2, solid(palette::black), 0.10f);
        c.triangle(b.x + 2.5f, mid - 3, b.x + 2.5f, mid + 3, b.x + 7.0f, mid, ink);
        break;
    case RowKind::folder:
        // The stripe turns to a darker orange on a highlighted row, whose own background is
        // already amber.
        c.fill(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y) + 1, 2,
               static_cast<std::int32_t>(b.h) - 2, solid(highlighted ? hex(0xC06A10) : palette::accent));
        break;
    case RowKind::parent:
        c.triangle(b.x + 3, mid + 1.5f, b.x + 10, mid + 1.5f, b.x + 6.5f, mid - 3.5f, ink);
        // The stem starts inside the arrowhead, so no gap shows between the two.
        c.line(b.x + 6.5f, mid, b.x + 6.5f, mid + 4.5f, 2.0f, ink);
        drawText(c, Font::regular, b.x + 14, b.y + 5, "..", ink);
        drawText(c, Font::mini, b.x + 22, b.y + 5, "UP", hex(0x50545A));
        break;
    }
}

void paintArrow(Canvas& c, const Box& b, Direction direction, bool pressed) {
    // Provides only the button body; the triangle is drawn over it here, since its size and offset
    // differ from those of paintButton's icons.
    paintButton(c, b, pressed ? Look::pressed : Look::rest, false, Face{});
    const Colour ink = pressed ? palette::accent : palette::label;
    // A pressed arrow moves by half a pixel, less than the full pixel paintButton uses for its
    // content.
    const float o = pressed ? 0.5f : 0.0f;
    const float cx = b.x + b.w / 2 + o;
    const float cy = b.y + b.h / 2 + o;
    // The tip lies 0.9 * s from the centre and the base 0.7 * s on the other side, about 2.1 and
    // 1.6 pixels.
    const float s = 2.3f;
    switch (direction) {
    case Direction::left: c.triangle(cx + s * 0.7f, cy - s, cx + s * 0.7f, cy + s, cx - s * 0.9f, cy, ink); break;
    case Direction::right: c.triangle(cx - s * 0.7f, cy - s, cx - s * 0.7f, cy + s, cx + s * 0.9f, cy, ink); break;
    case Direction::up: c.triangle(cx - s, cy + s * 0.7f, cx + s, cy + s * 0.7f, cx, cy - s * 0.9f, ink); break;
    case Direction::down: c.triangle(cx - s, cy - s * 0.7f, cx + s, cy - s * 0.7f, cx, cy + s * 0.9f, ink); break;
    }
}

// Paints one piece of a scroll thumb. A whole piece is rounded at both ends, start and end pieces
// at one, and a body at neither.
void paintThumb(Canvas& c, const Box& b, bool horizontal, ThumbPiece piece, bool pressed) {
    const Colour light = pressed ? hex(0xFFC27A) : hex(0x7A808A);
    const Colour dark = pressed ? hex(0xD27A22) : hex(0x454A52);
    // The shape runs past the picture where the thumb continues, so those
    // edges stay square and join the neighbouring piece.
    Box shape = b;
    const float over = 8.0f;
    if (horizontal) {
        // A body matches both conditions and grows on both sides: at x = 0 with width 10, shape
        // becomes x = -8 and width 26. The overrun must exceed the corner radius of 3 so that the
        // curves fall outside the clip.
        if (piece == ThumbPiece::start || piece == ThumbPiece::body) shape.w += over;
        if (piece == ThumbPiece::end || piece == ThumbPiece::body) { shape.x -= over; shape.w += over; }
    } else {
        if (piece == ThumbPiece::start || piece == ThumbPiece::body) shape.h += over;
        if (piece == ThumbPiece::end || piece == ThumbPiece::body) { shape.y -= over; shape.h += over; }
    }
    // Cuts off the overrun; without it the shape would paint over the neighbouring pieces.
    c.clipTo(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), static_cast<std::int32_t>(b.w),
             static_cast<std::int32_t>(b.h));
    // The gradient crosses the thumb's short side and is measured on b, not on the enlarged shape,
    // so adjoining pieces shade alike.
    const Shader across = horizontal ? vertical(b.y, b.y + b.h, light, dark)
                                     : Shader([=](float px, float) {
                                           const float t = std::clamp((px - b.x) / b.w, 0.0f, 1.0f);
                                           return mix(light, dark, t);
                                       });
    c.roundRect(shape, 3.0f, solid(palette::outline));
    c.roundRect(inset(shape, 1), 2.0f, across);
    if (piece == ThumbPiece::start || piece == ThumbPiece::end || piece == ThumbPiece::whole) {
        // Grip lines on the ends.
        const Colour ink = pressed ? hex(0x7A3E08) : hex(0x25282D);
        for (int i = -1; i <= 1; ++i) {
            // Three lines at -2, 0 and 2 pixels from the middle of the long side.
            const float at = (horizontal ? b.x + b.w / 2 : b.y + b.h / 2) + static_cast<float>(i) * 2.0f;
            if (horizontal) {
                c.line(at, b.y + 2.5f, at, b.y + b.h - 2.5f, 1.0f, ink, 0.7f);
            } else {
                c.line(b.x + 2.5f, at, b.x + b.w - 2.5f, at, 1.0f, ink, 0.7f);
            }
        }
    }
    if (piece == ThumbPiece::body && !horizontal) {
        // Alone it is a whole scroll-bar thumb: its first and last rows close it.
        c.fillBlend(static_cast<std::int32_t>(b.x) + 1, static_cast<std::int32_t>(b.y),
                    static_cast<std::int32_t>(b.w) - 2, 1, solid(palette::outline), 0.8f);
        c.fillBlend(static_cast<std::int32_t>(b.x) + 1, static_cast<std::int32_t>(b.y + b.h) - 1,
                    static_cast<std::int32_t>(b.w) - 2, 1, solid(palette::outline), 0.8f);
    }
    c.noClip();
}

// The body is darkest at the top, with a black line just inside the outline, so the groove seems
// cut into the surface.
void paintGroove(Canvas& c, const Box& b) {
    c.roundRect(b, 2.0f, solid(hex(0x0A0B0D)));
    c.roundRect(inset(b, 1), 1.5f, vertical(b.y, b.y + b.h, hex(0x121417), hex(0x1A1C20)));
    c.line(b.x + 1, b.y + 1.5f, b.x + b.w - 1, b.y + 1.5f, 1, palette::black, 0.5f);
}

// Draws every segment, unlit ones in a very dark amber, so the digit's full outline stays faintly
// visible. A digit outside 0 to 9 shows all segments dark, which serves as a blank.
void paintLedDigit(Canvas& c, const Box& b, int digit) {
    c.fill(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), static_cast<std::int32_t>(b.w),
           static_cast<std::int32_t>(b.h), solid(hex(0x050505)));
    // Segments a b c d e f g, as bits.
    static const int masks[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const int on = digit >= 0 && digit <= 9 ? masks[digit] : 0;
    const float l = b.x + 1.5f;
    const float r = b.x + b.w - 1.5f;
    const float t = b.y + 1.5f;
    const float m = b.y + b.h / 2;
    const float btm = b.y + b.h - 1.5f;
    const float th = 1.6f;
    struct Segment {
        float x0, y0, x1, y1;
    };
    // The order has to match the bits: top, upper right, lower right, bottom, lower left, upper
    // left, middle. The ends are pulled in by 1.0 to 1.2 pixels because the lines' round caps add
    // length.
    const Segment segments[7] = {
        {l + 1.2f, t, r - 1.2f, t},       {r, t + 1.2f, r, m - 1.0f},     {r, m + 1.0f, r, btm - 1.2f},
        {l + 1.2f, btm, r - 1.2f, btm},   {l, m + 1.0f, l, btm - 1.2f},   {l, t + 1.2f, l, m - 1.0f},
        {l + 1.2f, m, r - 1.2f, m},
    };
    for (int i = 0; i < 7; ++i) {
        const Segment& s = segments[i];
        if (on & (1 << i)) {
            c.line(s.x0, s.y0, s.x1, s.y1, th + 2.0f, palette::accent, 0.25f);
            c.line(s.x0, s.y0, s.x1, s.y1, th, palette::accentBright);
        } else {
            c.line(s.x0, s.y0, s.x1, s.y1, th, hex(0x1E1408));
        }
    }
}

// Index 0 is red, 1 and 2 are orange and the rest use the accent colour, so the colour depends on
// the position and not on the level.
void paintMeterSegment(Canvas& c, const Box& b, int index, bool lit) {
    c.fill(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), static_cast<std::int32_t>(b.w),
           static_cast<std::int32_t>(b.h), solid(hex(0x050505)));
    Colour colour = palette::accent;
    if (index == 0) {
        colour = hex(0xFF3A26);
    } else if (index <= 2) {
        colour = hex(0xFF6C24);
    }
    // An unlit segment keeps 11 percent of its colour: for a red channel of 255, 5 + 250 * 0.11 is
    // about 33.
    const Colour dim = mix(hex(0x050505), colour, 0.11f);
    // Leaves a dark column on each side and a dark row below, which separates stacked segments.
    const Box cell{b.x + 1, b.y, b.w - 2, b.h - 1};
    if (lit) {
        // Where red is already 255, scale can only raise green and blue, so the top of the segment
        // is slightly paler as well as brighter.
        c.fill(static_cast<std::int32_t>(cell.x), static_cast<std::int32_t>(cell.y), static_cast<std::int32_t>(cell.w),
               static_cast<std::int32_t>(cell.h), vertical(cell.y, cell.y + cell.h, scale(colour, 1.15f), colour));
        c.line(cell.x, cell.y + 0.5f, cell.x + cell.w, cell.y + 0.5f, 1, palette::white, 0.35f);
    } else {
        c.fill(static_cast<std::int32_t>(cell.x), static_cast<std::int32_t>(cell.y), static_cast<std::int32_t>(cell.w),
               static_cast<std::int32_t>(cell.h), solid(dim));
    }
}

// The grain depends mainly on y, which gives horizontal streaks; x only bends them slowly. It uses
// canvas coordinates, so the streaks run on across boxes painted side by side. The shift stays
// under one level on the 0 to 255 scale.
void paintChassis(Canvas& c, const Box& b) {
    c.fill(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), static_cast<std::int32_t>(b.w),
           static_cast<std::int32_t>(b.h), [=](float x, float y) {
               const float t = std::clamp((y - b.y) / b.h, 0.0f, 1.0f);
               // Fine horizontal brushing.
               const float grain = 0.5f * std::sin(y * 2.7f + std::sin(x * 0.013f) * 3.0f) +
                                   0.3f * std::sin(y * 7.3f + x * 0.002f);
               Colour base = mix(palette::chassisTop, palette::chassisBottom, t);
               return Colour{base.r + grain, base.g + grain, base.b + grain * 1.1f};
           });
}

void paintDisplay(Canvas& c, const Box& b, float radius) {
    c.roundRect(b, radius, solid(palette::display));
    // The single dark line at the top reads as the shadow of a rim, so the display looks set back.
    c.line(b.x + 1, b.y + 0.5f, b.x + b.w - 1, b.y + 0.5f, 1, palette::black, 0.8f);
}

void paintPlate(Canvas& c, const Box& b, float radius, bool sunken) {
    // The edge lines have round ends that reach past the box. With radius 0 the top line starts at
    // b.x, and the pixel just left of it would still get half coverage.
    c.clipTo(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), static_cast<std::int32_t>(b.w),
             static_cast<std::int32_t>(b.h));
    const Shader brushed = [=](float x, float y) {
        const float t = std::clamp((y - b.y) / b.h, 0.0f, 1.0f);
        const float grain = 0.9f * std::sin(y * 3.1f + std::sin(x * 0.05f) * 2.0f) + 0.5f * std::sin(y * 9.7f);
        Colour base = mix(palette::plateTop, palette::plateBottom, t);
        return Colour{base.r + grain, base.g + grain, base.b + grain};
    };
    // Square plates use fill, which sets every pixel opaque; rounded ones are blended so that
    // their corners keep the background.
    if (radius <= 0) {
        c.fill(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), static_cast<std::int32_t>(b.w),
               static_cast<std::int32_t>(b.h), brushed);
    } else {
        c.roundRect(b, radius, brushed);
    }
    // Light on the top and left with dark on the bottom and right looks raised; swapping the two
    // looks sunken.
    const Colour first = sunken ? hex(0x7A7F86) : hex(0xF2F3F5);
    const Colour second = sunken ? hex(0xF2F3F5) : hex(0x6E737A);
    // All four lines stop short of the corners by radius, so they do not cross the rounded parts.
    c.line(b.x + radius, b.y + 0.5f, b.x + b.w - radius, b.y + 0.5f, 1, first, 0.9f);
    c.line(b.x + 0.5f, b.y + radius, b.x + 0.5f, b.y + b.h - radius, 1, first, 0.7f);
    c.line(b.x + radius, b.y + b.h - 0.5f, b.x + b.w - radius, b.y + b.h - 0.5f, 1, second, 0.9f);
    c.line(b.x + b.w - 0.5f, b.y + radius, b.x + b.w - 0.5f, b.y + b.h - radius, 1, second, 0.7f);
    c.noClip();
}

// Extends 2 pixels beyond b on every side and fills the whole interior, so it must be painted
// before whatever goes inside b.
void paintBezel(Canvas& c, const Box& b, float radius) {
    const Box outer{b.x - 2, b.y - 2, b.w + 4, b.h + 4};
    c.roundRect(outer, radius + 1, vertical(outer.y, outer.y + outer.h, hex(0x0B0C0E), hex(0x3C4048)));
    c.roundRect(inset(outer, 1), radius, solid(hex(0x08090A)));
}

// A shadow slightly below, a head lit from above and a slanted line for the slot.
void paintScrew(Canvas& c, float cx, float cy) {
    c.softCircle(cx, cy + 0.6f, 2.2f, 1.0f, palette::black, 0.5f);
    c.circle(cx, cy, 2.2f, vertical(cy - 2.2f, cy + 2.2f, hex(0x8A9099), hex(0x3A3E45)));
    c.line(cx - 1.4f, cy + 1.0f, cx + 1.4f, cy - 1.0f, 0.9f, hex(0x1A1C20), 0.9f);
}

// Places seven grip dots 4 pixels apart in the middle and a pair of up and down arrows near each
// end. The dots reach about 13 pixels from the centre and the arrows 12 from the ends, so a bar
// much under 50 pixels wide would run them together.
void paintDivider(Canvas& c, const Box& b, bool highlighted) {
    const Box bar = b;
    c.roundRect(bar, 3.0f, solid(palette::outline));
    c.roundRect(inset(bar, 1), 2.0f,
                vertical(bar.y, bar.y + bar.h, highlighted ? hex(0x5C626C) : hex(0x484D55), hex(0x2A2D32)));
    c.line(bar.x + 3, bar.y + 1.5f, bar.x + bar.w - 3, bar.y + 1.5f, 1, palette::white, 0.18f);
    const float cx = b.x + b.w / 2;
    const float cy = b.y + b.h / 2;
    const Colour ink = highlighted ? palette::accentBright : hex(0x9AA0A8);
    for (int i = -3; i <= 3; ++i) {
        const float x = cx + static_cast<float>(i) * 4.0f;
        // Each dot gets a dark copy 0.6 pixels lower, drawn first, which gives it relief.
        c.circle(x, cy + 0.6f, 1.1f, solid(palette::black), 0.6f);
        c.circle(x, cy, 1.0f, solid(ink));
    }
    // Small arrows telling which way it moves.
    c.triangle(b.x + 8, cy - 1, b.x + 12, cy - 1, b.x + 10, cy - 3.5f, ink, 0.8f);
    c.triangle(b.x + 8, cy + 1, b.x + 12, cy + 1, b.x + 10, cy + 3.5f, ink, 0.8f);
    c.triangle(b.x + b.w - 12, cy - 1, b.x + b.w - 8, cy - 1, b.x + b.w - 10, cy - 3.5f, ink, 0.8f);
    c.triangle(b.x + b.w - 12, cy + 1, b.x + b.w - 8, cy + 1, b.x + b.w - 10, cy + 3.5f, ink, 0.8f);
}

void paintCell(Canvas& c, const Box& b, Look look, bool lit) {
    paintButton(c, b, look, lit, Face{});
    const Box light = inset(b, 3.0f);
    // A pressed cell lights up whether or not it is lit, so a press shows at once. The glow comes
    // first and the light covers its middle.
    if (lit || look == Look::pressed) {
        c.softCircle(b.x + b.w / 2, b.y + b.h / 2, 2.5f, 2.5f, palette::accent, 0.35f);
        c.roundRect(light, 1.2f, vertical(light.y, light.y + light.h, palette::accentBright, palette::accent));
    } else {
        c.roundRect(light, 1.2f, solid(look == Look::hover ? hex(0x4A3416) : palette::accentDim));
    }
}

void paintSwitch(Canvas& c, const Box& b, Look look, bool on) {
    c.roundRect(b, b.h / 2, solid(palette::outline));
    // Has the outline's radius less one, so both are pills with the same centres.
    c.roundRect(inset(b, 1), b.h / 2 - 1, solid(on ? hex(0x4A3212) : hex(0x15171A)));
    const float knobR = b.h / 2 - 2;
    // The knob's centre stays half the height from the end: in a 24 x 12 box it is at b.x + 18
    // when on and b.x + 6 when off, with a radius of 4.
    const float cx = on ? b.x + b.w - b.h / 2 : b.x + b.h / 2;
    const float cy = b.y + b.h / 2;
    if (on) {
        c.softCircle(cx, cy, knobR, 3.0f, palette::accent, 0.3f);
    }
    const Colour top = look == Look::hover ? hex(0x9AA0AA) : (look == Look::pressed ? hex(0x5A606A) : hex(0x858B95));
    c.circle(cx, cy, knobR, vertical(cy - knobR, cy + knobR, top, hex(0x30343A)));
    // The word goes on the side the knob has left free: left when on, right when off.
    drawText(c, Font::mini, on ? b.x + 4 : b.x + b.w - 11, b.y + 4, on ? "ON" : "OFF",
             on ? palette::accentBright : palette::labelDim);
}

void paintTrackButton(Canvas& c, const Box& b, bool select, Look look, bool lit) {
    Face face;
    face.font = Font::mini;
    face.text = select ? "SEL" : "ON";
    face.led = !select;
    // Only a select button lets lit colour its text. The other kind passes false, so its label
    // stays neutral and the LED alone shows the state.
    paintButton(c, b, look, select && lit, face);
    if (!select) {
        // The LED of a track that plays; a muted track shows it dark.
        paintLed(c, b.x + 5.5f, b.y + b.h / 2, 1.5f, lit);
    }
}

}  // namespace skingen
