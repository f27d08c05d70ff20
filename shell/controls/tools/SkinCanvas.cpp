/*
 * Keeps a floating-point picture as two parallel arrays, colour and opacity, and draws into it.
 * Single pixels go through blend or set, the only two writers, which drop coordinates outside the
 * canvas. Every antialiased shape hands shape a bounding box and a coverage function; shape walks
 * the clipped pixels, asks the shader for a colour and blends it by coverage. The clip rectangle
 * is shared state that only shape reads, so it stays in force from clipTo until noClip.
 * exportPixels turns the result into bytes at the end.
 */
#include "shell/controls/tools/SkinCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace skingen {

// Channels stay on the 0 to 255 scale throughout; only opacity runs from 0 to 1.
Colour hex(std::uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
            static_cast<float>(rgb & 0xFF)};
}

// t is not limited here, so a value outside 0 to 1 extrapolates past a or b.
Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Caps only the bright end: 200 * 1.5 gives 255, not 300.
Colour scale(Colour c, float factor) {
    return {std::min(255.0f, c.r * factor), std::min(255.0f, c.g * factor), std::min(255.0f, c.b * factor)};
}

Shader solid(Colour c) {
    return [c](float, float) { return c; };
}

// The ends are captured by value, so the shader may outlive the call. An empty or reversed range
// gives the top colour instead of dividing by zero.
Shader vertical(float y0, float y1, Colour top, Colour bottom) {
    return [=](float, float y) {
        const float t = y1 > y0 ? std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
        return mix(top, bottom, t);
    };
}

// opacity takes its size from colour, which works because colour is declared first in the class.
Canvas::Canvas(std::int32_t width, std::int32_t height)
    : w(width), h(height), colour(static_cast<std::size_t>(width) * height), opacity(colour.size(), 0.0f),
      clipX1(width), clipY1(height) {}

std::size_t Canvas::index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

void Canvas::blend(std::int32_t x, std::int32_t y, Colour c, float alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0.0f) {
        return;
    }
    alpha = std::min(alpha, 1.0f);
    const std::size_t i = index(x, y);
    const float below = opacity[i] * (1.0f - alpha);
    const float out = alpha + below;
    if (out <= 0.0f) {
        return;
    }
    // d refers to the pixel being replaced; all three channels are computed before the assignment,
    // so none reads a new value.
    const Colour& d = colour[i];
    colour[i] = {(c.r * alpha + d.r * below) / out, (c.g * alpha + d.g * below) / out,
                 (c.b * alpha + d.b * below) / out};
    opacity[i] = out;
}

// Stores alpha as given, without limiting it to 0 to 1 as blend does.
void Canvas::set(std::int32_t x, std::int32_t y, Colour c, float alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h) {
        return;
    }
    colour[index(x, y)] = c;
    opacity[index(x, y)] = alpha;
}

float Canvas::alphaAt(std::int32_t x, std::int32_t y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : opacity[index(x, y)];
}

Colour Canvas::colourAt(std::int32_t x, std::int32_t y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? Colour{} : colour[index(x, y)];
}

void Canvas::fill(std::int32_t x, std::int32_t y, std::int32_t rw, std::int32_t rh, const Shader& shader) {
    for (std::int32_t j = y; j < y + rh; ++j) {
        for (std::int32_t i = x; i < x + rw; ++i) {
            set(i, j, shader(i + 0.5f, j + 0.5f), 1.0f);
        }
    }
}

void Canvas::fillBlend(std::int32_t x, std::int32_t y, std::int32_t rw, std::int32_t rh, const Shader& shader,
                       float alpha) {
    for (std::int32_t j = y; j < y + rh; ++j) {
        for (std::int32_t i = x; i < x + rw; ++i) {
            blend(i, j, shader(i + 0.5f, j + 0.5f), alpha);
        }
    }
}

void Canvas::clear(std::int32_t x, std::int32_t y, std::int32_t rw, std::int32_t rh) {
    for (std::int32_t j = y; j < y + rh; ++j) {
        for (std::int32_t i = x; i < x + rw; ++i) {
            set(i, j, Colour{}, 0.0f);
        }
    }
}

void Canvas::copy(std::int32_t sx, std::int32_t sy, std::int32_t rw, std::int32_t rh, std::int32_t dx,
                  std::int32_t dy) {
    // The source is read completely before anything is written, so the two rectangles may overlap.
    // Source pixels outside the canvas read as transparent and clear their targets.
    std::vector<Colour> c(static_cast<std::size_t>(rw) * rh);
    std::vector<float> a(c.size());
    for (std::int32_t j = 0; j < rh; ++j) {
        for (std::int32_t i = 0; i < rw; ++i) {
            c[static_cast<std::size_t>(j) * rw + i] = colourAt(sx + i, sy + j);
            a[static_cast<std::size_t>(j) * rw + i] = alphaAt(sx + i, sy + j);
        }
    }
    for (std::int32_t j = 0; j < rh; ++j) {
        for (std::int32_t i = 0; i < rw; ++i) {
            set(dx + i, dy + j, c[static_cast<std::size_t>(j) * rw + i], a[static_cast<std::size_t>(j) * rw + i]);
        }
    }
}

// Replaces the previous clip rather than narrowing it. The end edges are exclusive: x = 5 with rw
// = 10 allows columns 5 to 14.
void Canvas::clipTo(std::int32_t x, std::int32_t y, std::int32_t rw, std::int32_t rh) {
    clipX0 = std::max(0, x);
    clipY0 = std::max(0, y);
    clipX1 = std::min(w, x + rw);
    clipY1 = std::min(h, y + rh);
}

void Canvas::noClip() {
    clipX0 = 0;
    clipY0 = 0;
    clipX1 = w;
    clipY1 = h;
}

void Canvas::shape(float x0, float y0, float x1, float y1, const Coverage& coverage, const Shader& shader,
                   float alpha) {
    // The bounds grow by a pixel on each side because edge still gives some coverage up to half a
    // pixel outside the outline.
    const std::int32_t ix0 = std::max(clipX0, static_cast<std::int32_t>(std::floor(x0)) - 1);
    const std::int32_t iy0 = std::max(clipY0, static_cast<std::int32_t>(std::floor(y0)) - 1);
    const std::int32_t ix1 = std::min(clipX1, static_cast<std::int32_t>(std::ceil(x1)) + 1);
    const std::int32_t iy1 = std::min(clipY1, static_cast<std::int32_t>(std::ceil(y1)) + 1);
    for (std::int32_t y = iy0; y < iy1; ++y) {
        for (std::int32_t x = ix0; x < ix1; ++x) {
            const float px = x + 0.5f;
            const float py = y + 0.5f;
            const float cover = coverage(px, py);
            if (cover > 0.0f) {
                blend(x, y, shader(px, py), cover * alpha);
            }
        }
    }
}

namespace {

float edge(float signedDistance) {
    return std::clamp(0.5f - signedDistance, 0.0f, 1.0f);
}

// Measures against the rectangle shrunk by r, then subtracts r, which rounds the corners. At the
// centre of a 10 x 10 box with r = 2, qx and qy are -3 and the result is -5, the distance to the
// nearest side.
float roundRectDistance(const Box& b, float r, float px, float py) {
    const float hw = b.w / 2;
    const float hh = b.h / 2;
    const float qx = std::abs(px - (b.x + hw)) - (hw - r);
    const float qy = std::abs(py - (b.y + hh)) - (hh - r);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Limiting t to the segment gives lines round ends; a segment of no length counts as a point.
float segmentDistance(float px, float py, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    const float t = length2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

}  // namespace

void Canvas::roundRect(const Box& box, float radius, const Shader& shader, float alpha) {
    // Half the shorter side is the largest radius that fits; asking for more gives a pill or a
    // circle.
    radius = std::min({radius, box.w / 2, box.h / 2});
    shape(box.x, box.y, box.x + box.w, box.y + box.h,
          [&](float px, float py) { return edge(roundRectDistance(box, radius, px, py)); }, shader, alpha);
}

void Canvas::circle(float cx, float cy, float radius, const Shader& shader, float alpha) {
    shape(cx - radius, cy - radius, cx + radius, cy + radius,
          [&](float px, float py) { return edge(std::hypot(px - cx, py - cy) - radius); }, shader, alpha);
}

void Canvas::ring(float cx, float cy, float inner, float outer, const Shader& shader, float alpha) {
    shape(cx - outer, cy - outer, cx + outer, cy + outer,
          [&](float px, float py) {
              const float d = std::hypot(px - cx, py - cy);
              // A pixel must lie within the outer circle and beyond the inner one, so the smaller
              // coverage wins.
              return std::min(edge(d - outer), edge(inner - d));
          },
          shader, alpha);
}

void Canvas::line(float x0, float y0, float x1, float y1, float width, Colour c, float alpha) {
    const float half = width / 2;
    shape(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half,
          [&](float px, float py) { return edge(segmentDistance(px, py, x0, y0, x1, y1) - half); }, solid(c),
          alpha);
}

// Full strength up to radius, then fading to nothing at radius + soft: with 4 and 2, a pixel 5
// from the centre gets half. Without softness it is a plain antialiased circle.
void Canvas::softCircle(float cx, float cy, float radius, float soft, Colour c, float alpha) {
    const float outer = radius + soft;
    shape(cx - outer, cy - outer, cx + outer, cy + outer,
          [&](float px, float py) {
              const float d = std::hypot(px - cx, py - cy);
              return soft > 0 ? std::clamp((outer - d) / soft, 0.0f, 1.0f) : edge(d - radius);
          },
          solid(c), alpha);
}

void Canvas::triangle(float x0, float y0, float x1, float y1, float x2, float y2, Colour c, float alpha) {
    auto inside = [=](float px, float py) {
        const float d0 = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
        const float d1 = (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1);
        const float d2 = (x0 - x2) * (py - y2) - (y0 - y2) * (px - x2);
        // Accepting all signs positive or all negative lets callers list the corners in either
        // winding order.
        return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
    };
    // 4 x 4 samples per pixel.
    shape(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2}),
          [&](float px, float py) {
              int hits = 0;
              for (int j = 0; j < 4; ++j) {
                  for (int i = 0; i < 4; ++i) {
                      hits += inside(px - 0.5f + (i + 0.5f) / 4, py - 0.5f + (j + 0.5f) / 4) ? 1 : 0;
                  }
              }
              return hits / 16.0f;
          },
          solid(c), alpha);
}

void Canvas::exportPixels(std::vector<std::uint32_t>& pixels, std::vector<std::uint8_t>& alpha) const {
    pixels.resize(colour.size());
    alpha.resize(colour.size());
    // The limits are long because lround returns long and clamp needs one type. Shaders may
    // overshoot 0 to 255 slightly; this brings them back.
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (std::size_t i = 0; i < colour.size(); ++i) {
        pixels[i] = (byte(colour[i].r) << 16) | (byte(colour[i].g) << 8) | byte(colour[i].b);
        alpha[i] = static_cast<std::uint8_t>(byte(opacity[i] * 255.0f));
    }
}

}  // namespace skingen
