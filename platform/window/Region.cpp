/*
 * Rectangle arithmetic, and regions kept as lists of disjoint rectangles. Cutting is the core:
 * subtractAll splits rectangles around others, and uniting, subtracting and exclusive-or go
 * through it, while intersection clips piece by piece. Because what gets stored is non-empty and
 * does not overlap, area can simply add up sizes, and an empty list is the same as an empty
 * region. Neighbouring pieces are not merged, so one shape can have several different lists, which
 * is why sameArea compares pixels instead of lists.
 */
#include "platform/window/Region.h"

#include <algorithm>

namespace ui {

Rect intersectRect(const Rect& a, const Rect& b) {
    // Without overlap the edges cross: {0, 0, 4, 4} and {6, 0, 9, 4} give left 6 and right 4,
    // which is returned as the all-zero rectangle. Rectangles that only touch count as apart.
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return r.isEmpty() ? Rect{} : r;
}

Rect unionRect(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b.isEmpty() ? Rect{} : b;
    if (b.isEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

namespace {

// Appends the parts of p outside cut: a band above, a band below, and the
// pieces left and right of cut within its rows.
void appendOutside(const Rect& p, const Rect& cut, std::vector<Rect>& out) {
    // Example: p {0, 0, 10, 10} and cut {3, 4, 6, 8} leave {0, 0, 10, 4}, {0, 8, 10, 10}, {0, 4,
    // 3, 8} and {6, 4, 10, 8}, together 88 of the 100 pixels. The side pieces keep to the rows of
    // inner, so they do not overlap the bands.
    const Rect inner = intersectRect(p, cut);
    if (inner.isEmpty()) {
        out.push_back(p);
        return;
    }
    if (p.top < inner.top) out.push_back({p.left, p.top, p.right, inner.top});
    if (inner.bottom < p.bottom) out.push_back({p.left, inner.bottom, p.right, p.bottom});
    if (p.left < inner.left) out.push_back({p.left, inner.top, inner.left, inner.bottom});
    if (inner.right < p.right) out.push_back({inner.right, inner.top, p.right, inner.bottom});
}

std::vector<Rect> subtractAll(std::vector<Rect> parts, std::span<const Rect> cuts) {
    std::vector<Rect> next;
    // What survives one cut is the input of the next, so the result lies outside all cuts.
    for (const Rect& cut : cuts) {
        next.clear();
        for (const Rect& p : parts) appendOutside(p, cut, next);
        parts.swap(next);
    }
    return parts;
}

}  // namespace

void Region::set(const Rect& rect) {
    parts.clear();
    if (!rect.isEmpty()) parts.push_back(rect);
}

void Region::add(const Rect& rect) {
    if (rect.isEmpty()) return;
    // A rectangle that holds the whole region replaces it; one inside it adds nothing.
    const Rect box = bounds();
    // The empty test is needed: bounds() is then all zero, and a rectangle away from the origin
    // would not hold it.
    if (parts.empty() || (rect.left <= box.left && rect.top <= box.top && rect.right >= box.right &&
                          rect.bottom >= box.bottom)) {
        set(rect);
        return;
    }
    // Only what the region does not cover yet is appended, which keeps the list disjoint.
    std::vector<Rect> pieces = subtractAll({rect}, parts);
    parts.insert(parts.end(), pieces.begin(), pieces.end());
}

void Region::combine(const Region& a, const Region& b, RegionOp op) {
    // Copies first: a or b may be this region.
    std::vector<Rect> pa = a.parts;
    std::vector<Rect> pb = b.parts;
    switch (op) {
        case RegionOp::copy:
            parts = std::move(pa);
            break;
        case RegionOp::intersect: {
            std::vector<Rect> out;
            for (const Rect& x : pa)
                for (const Rect& y : pb)
                    if (Rect r = intersectRect(x, y); !r.isEmpty()) out.push_back(r);
            parts = std::move(out);
            break;
        }
        case RegionOp::unite: {
            parts = std::move(pa);
            for (const Rect& y : pb) add(y);
            break;
        }
        case RegionOp::subtract:
            parts = subtractAll(std::move(pa), pb);
            break;
        case RegionOp::exclusiveOr: {
            std::vector<Rect> onlyA = subtractAll(pa, pb);
            // Both lists are still needed here, so neither was moved into the first call. The two
            // differences share no pixel and can be joined directly.
            std::vector<Rect> onlyB = subtractAll(pb, pa);
            onlyA.insert(onlyA.end(), onlyB.begin(), onlyB.end());
            parts = std::move(onlyA);
            break;
        }
    }
}

void Region::intersect(const Rect& rect) {
    std::vector<Rect> out;
    for (const Rect& p : parts)
        if (Rect r = intersectRect(p, rect); !r.isEmpty()) out.push_back(r);
    parts = std::move(out);
}

void Region::subtract(const Rect& rect) {
    if (rect.isEmpty()) return;
    parts = subtractAll(std::move(parts), std::span<const Rect>(&rect, 1));
}

void Region::offset(std::int32_t dx, std::int32_t dy) {
    for (Rect& p : parts) p = p.offset(dx, dy);
}

bool Region::contains(Point p) const {
    return std::any_of(parts.begin(), parts.end(), [p](const Rect& r) { return r.contains(p); });
}

bool Region::intersects(const Rect& rect) const {
    return std::any_of(parts.begin(), parts.end(), [&](const Rect& r) { return !intersectRect(r, rect).isEmpty(); });
}

Rect Region::bounds() const {
    Rect box;
    for (const Rect& p : parts) box = unionRect(box, p);
    return box;
}

std::int64_t Region::area() const {
    std::int64_t sum = 0;
    // Widened before multiplying: 100000 x 100000 does not fit in 32 bits.
    for (const Rect& p : parts) sum += std::int64_t(p.width()) * p.height();
    return sum;
}

bool Region::sameArea(const Region& other) const {
    // A cheap way out first. Equal counts prove nothing by themselves, as two regions of the same
    // size may lie apart, so the exclusive-or must also come out empty.
    if (area() != other.area()) return false;
    Region rest;
    rest.combine(*this, other, RegionOp::exclusiveOr);
    return rest.isEmpty();
}

}  // namespace ui
