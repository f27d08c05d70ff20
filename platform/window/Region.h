#pragma once
// Points, rectangles and regions of the window layer.
//
// A rectangle's right and bottom edges are exclusive: {0, 0, 800, 600} covers
// 800 x 600 pixels. A region is a list of rectangles that never overlap; the
// operations keep it that way, so the rectangles can be painted one by one.
//
// Threads: plain values; a region is used by one thread at a time.

#include <cstdint>
#include <span>
#include <vector>

namespace ui {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    [[nodiscard]] std::int32_t width() const { return right - left; }
    [[nodiscard]] std::int32_t height() const { return bottom - top; }
    [[nodiscard]] bool isEmpty() const { return right <= left || bottom <= top; }
    [[nodiscard]] bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    [[nodiscard]] Rect offset(std::int32_t dx, std::int32_t dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    // Grows (negative: shrinks) every side.
    [[nodiscard]] Rect inflate(std::int32_t dx, std::int32_t dy) const {
        return {left - dx, top - dy, right + dx, bottom + dy};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The common part; empty (all zero) when there is none.
[[nodiscard]] Rect intersectRect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one does not count.
[[nodiscard]] Rect unionRect(const Rect& a, const Rect& b);

// How combine joins two regions.
enum class RegionOp : std::uint8_t { copy, intersect, unite, subtract, exclusiveOr };

class Region {
public:
    Region() = default;
    explicit Region(const Rect& rect) { set(rect); }

    void clear() { parts.clear(); }
    void set(const Rect& rect);
    void add(const Rect& rect);                                        // unite with one rectangle
    void combine(const Region& a, const Region& b, RegionOp op);       // this = a op b
    void combine(const Region& other, RegionOp op) { combine(*this, other, op); }
    void intersect(const Rect& rect);
    void subtract(const Rect& rect);
    void offset(std::int32_t dx, std::int32_t dy);

    [[nodiscard]] bool isEmpty() const { return parts.empty(); }
    [[nodiscard]] bool contains(Point p) const;
    [[nodiscard]] bool intersects(const Rect& rect) const;
    [[nodiscard]] Rect bounds() const;                                 // empty rect for an empty region
    [[nodiscard]] std::int64_t area() const;                           // pixels covered
    [[nodiscard]] std::span<const Rect> rects() const { return parts; }
    // Same set of pixels (the rectangle lists may differ).
    [[nodiscard]] bool sameArea(const Region& other) const;

private:
    std::vector<Rect> parts;  // disjoint, none empty
};

}  // namespace ui
