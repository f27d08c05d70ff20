// Regions: the rectangle lists behind invalidation and clipping.
#include "platform/window/Region.h"

#include <gtest/gtest.h>

#include <random>

using ui::Point;
using ui::Rect;
using ui::Region;
using ui::RegionOp;

namespace {

// Checks every pixel of a box against a predicate.
template <typename Fn> void expectPixels(const Region& r, const Rect& box, Fn&& inside) {
    // Right and bottom are left out, as in Rect itself. A failed ASSERT leaves only this helper,
    // so the first wrong pixel is reported and the calling test goes on.
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            ASSERT_EQ(r.contains({x, y}), inside(x, y)) << "at " << x << "," << y;
}

// Compares each pair of pieces once. The pixel check cannot see an overlap, because contains()
// answers the same for a point covered twice.
void expectDisjoint(const Region& r) {
    const auto rects = r.rects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_FALSE(rects[i].isEmpty());
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_TRUE(ui::intersectRect(rects[i], rects[j]).isEmpty()) << i << " overlaps " << j;
    }
}

}  // namespace

TEST(Region, RectangleHelpers) {
    EXPECT_EQ(ui::intersectRect({0, 0, 10, 10}, {5, 5, 20, 20}), (Rect{5, 5, 10, 10}));
    EXPECT_EQ(ui::intersectRect({0, 0, 10, 10}, {10, 0, 20, 10}), Rect{});  // edges are exclusive
    EXPECT_EQ(ui::unionRect({0, 0, 10, 10}, {5, 5, 20, 20}), (Rect{0, 0, 20, 20}));
    // An empty rectangle must not count as a point at the origin, or the union would stretch to
    // {0, 0, 20, 20}.
    EXPECT_EQ(ui::unionRect({}, {5, 5, 20, 20}), (Rect{5, 5, 20, 20}));
    EXPECT_TRUE((Rect{3, 3, 3, 9}).isEmpty());
    EXPECT_TRUE((Rect{0, 0, 2, 2}).contains({1, 1}));
    EXPECT_FALSE((Rect{0, 0, 2, 2}).contains({2, 1}));
}

TEST(Region, CombineOperationsMatchPixelSets) {
    const Rect a{2, 2, 12, 9};
    const Rect b{7, 5, 16, 14};
    // Leaves a margin around both rectangles, so pixels wrongly added outside them are found too.
    // They overlap in {7, 5, 12, 9}.
    const Rect box{0, 0, 18, 16};
    struct Case {
        RegionOp op;
        bool (*inside)(bool, bool);
    };
    const Case cases[] = {
        {RegionOp::copy, [](bool x, bool) { return x; }},
        {RegionOp::intersect, [](bool x, bool y) { return x && y; }},
        {RegionOp::unite, [](bool x, bool y) { return x || y; }},
        {RegionOp::subtract, [](bool x, bool y) { return x && !y; }},
        {RegionOp::exclusiveOr, [](bool x, bool y) { return x != y; }},
    };
    for (const Case& c : cases) {
        Region r;
        r.combine(Region(a), Region(b), c.op);
        expectDisjoint(r);
        expectPixels(r, box, [&](int x, int y) { return c.inside(a.contains({x, y}), b.contains({x, y})); });
    }
}

TEST(Region, CombineIntoItself) {
    Region r(Rect{0, 0, 10, 10});
    // Source and target are the same object, so the result must not be built over the input while
    // it is still being read.
    r.combine(r, RegionOp::unite);
    EXPECT_EQ(r.area(), 100);
    r.combine(Region(Rect{5, 0, 10, 10}), RegionOp::subtract);
    EXPECT_EQ(r.bounds(), (Rect{0, 0, 5, 10}));
}

TEST(Region, ManyRandomUnionsStayDisjointAndExact) {
    // The fixed seed repeats the same sequence on each run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(0, 60);
    Region r;
    bool grid[80][80] = {};
    for (int i = 0; i < 60; ++i) {
        const int x = pos(rng), y = pos(rng);
        // Sides are 1 to 21 long, so no rectangle is empty.
        const Rect add{x, y, x + 1 + pos(rng) / 3, y + 1 + pos(rng) / 3};
        // Steps 4, 9, 14 and so on cut a piece out; the grid repeats each step pixel by pixel as
        // the reference.
        if (i % 5 == 4) {
            r.subtract(add);
            for (int yy = add.top; yy < add.bottom; ++yy)
                for (int xx = add.left; xx < add.right; ++xx) grid[yy][xx] = false;
        } else {
            r.add(add);
            for (int yy = add.top; yy < add.bottom; ++yy)
                for (int xx = add.left; xx < add.right; ++xx) grid[yy][xx] = true;
        }
    }
    expectDisjoint(r);
    expectPixels(r, {0, 0, 80, 80}, [&](int x, int y) { return grid[y][x]; });
}

TEST(Region, OffsetIntersectBoundsAndContains) {
    Region r(Rect{0, 0, 4, 4});
    r.add({10, 10, 12, 12});
    EXPECT_EQ(r.bounds(), (Rect{0, 0, 12, 12}));
    // The pieces become {5, -2, 9, 2} and {15, 8, 17, 10}.
    r.offset(5, -2);
    EXPECT_TRUE(r.contains({5, -2}));
    EXPECT_FALSE(r.contains({4, -2}));
    EXPECT_TRUE(r.contains({16, 9}));
    EXPECT_EQ(r.bounds(), (Rect{5, -2, 17, 10}));
    EXPECT_TRUE(r.intersects({0, 0, 6, 6}));
    // Inside the bounds but in the gap between the pieces: the pieces decide, not the bounds.
    EXPECT_FALSE(r.intersects({10, 0, 14, 6}));
    // Leaves 3 by 2 pixels of the first piece and nothing of the second, which starts at x = 15.
    r.intersect({0, 0, 8, 100});
    EXPECT_EQ(r.bounds(), (Rect{5, 0, 8, 2}));
    EXPECT_EQ(r.area(), 6);
    r.intersect({100, 100, 101, 101});
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.bounds(), Rect{});
}

TEST(Region, SameAreaIgnoresHowItIsCut) {
    Region one(Rect{0, 0, 10, 10});
    Region two(Rect{0, 0, 10, 5});
    two.add({0, 5, 10, 10});
    EXPECT_TRUE(one.sameArea(two));
    // A single missing pixel is enough to make the areas differ.
    two.subtract({9, 9, 10, 10});
    EXPECT_FALSE(one.sameArea(two));
}

TEST(Region, EmptyRectanglesAddNothing) {
    Region r;
    r.add({5, 5, 5, 10});
    // Right and bottom lie before left and top; such a rectangle counts as empty, like the one of
    // zero width above.
    r.add({5, 5, 2, 2});
    EXPECT_TRUE(r.isEmpty());
    r.set({1, 1, 0, 0});
    EXPECT_TRUE(r.isEmpty());
}
