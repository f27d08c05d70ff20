// The Song Editor's waveform columns against a plain, pixel-by-pixel form of
// the same rule (one histogram row at a time, every bar counted row by row),
// over the views a user passes through: the first view, a zoom in past one
// overview point per column, a scroll by part of a column, a box moved, and
// an overview that fills in while its analysis runs. The whole track area is
// also painted once straight into the surface and once through a clip that
// makes every box go through the editor's own buffer: both must give the
// same pixels.
#include "core/Song.h"
#include "core/TimelineView.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorWaveform.h"
#include "platform/window/Region.h"
#include "platform/window/Surface.h"
#include "tests/editors/SongEditorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using editortest::SongEditorFixture;

// The rule read literally: for each column, the overview points it covers
// (at most about 8 of them), each a bar from the row middle to its value;
// a row's brightness rises with the bars over it.
std::vector<uint32_t> referenceColumns(const SampleBox& box, const Sample& sample, const TimelineView& view,
                                       int32_t areaWidth, int32_t x1, int32_t clipLeft, int32_t clipRight,
                                       int32_t h, uint32_t colour)
{
    const int64_t n = sample.overviewLength;
    const double duration = Sample::getDuration(const_cast<Sample*>(&sample));
    const double range = view.viewEnd - view.viewStart;
    if (sample.overview == nullptr || n <= 0 || !(duration > 0.0) || !(box.speed > 0.0) || !(range > 0.0) ||
        areaWidth <= 0 || h <= 0 || h > 300)
        return {};
    const double epp = double(n) * range / (double(areaWidth) * box.speed);
    double pos = box.offset / duration * double(n) + double(clipLeft - x1) * epp;
    if (!std::isfinite(epp) || !std::isfinite(pos) || epp <= 0.0 || epp > 1e15)
        return {};
    pos = std::fmod(pos, double(n));
    if (pos < 0.0)
        pos += double(n);
    const int32_t mid = (h + 1) / 2;
    const auto part = [&](int shift) { return int32_t((colour >> shift) & 0xFF); };
    const int32_t headroom = 255 - std::max({part(0), part(8), part(16)});
    const int32_t cw = clipRight - clipLeft;
    const auto* points = reinterpret_cast<const int8_t*>(sample.overview);
    // A partly built overview is drawn as far as it is built.
    const int64_t built = sample.overviewDone != 0 ? n : int64_t(sample.overviewBuilt.load());
    std::vector<uint32_t> out(std::size_t(cw) * std::size_t(h));
    std::vector<int32_t> histogram(300);
    for (int32_t c = 0; c < cw; ++c) {
        const int64_t a = int64_t(pos);
        pos += epp;
        const int64_t b = int64_t(pos);
        int64_t step = (b - a) / 8;
        if (step == 0)
            step = 1;
        std::fill(histogram.begin(), histogram.end(), 0);
        for (int64_t i = a; i < b; i += step) {
            int64_t j = i;
            while (j >= n)
                j -= n;
            const int32_t y = (((j < built ? int32_t(points[j]) : 0) * h) >> 8) + mid;
            for (int32_t r = std::max(std::min(y, mid), 0); r < std::min(std::max(y, mid), h); ++r)
                ++histogram[std::size_t(r)];
        }
        const double k = double(b - a) / double(step);
        for (int32_t r = 0; r < h; ++r) {
            const int32_t raise =
                histogram[std::size_t(r)] > 0 ? std::min(int32_t(128.0 / k * histogram[std::size_t(r)]), headroom) : 0;
            const uint32_t lifted = uint32_t(std::min(part(0) + raise, 255)) |
                                    (uint32_t(std::min(part(8) + raise, 255)) << 8) |
                                    (uint32_t(std::min(part(16) + raise, 255)) << 16);
            out[std::size_t(r) * std::size_t(cw) + std::size_t(c)] = ui::pixelFromColour(lifted);
        }
        pos = std::fmod(pos, double(n));
    }
    return out;
}

class SongEditorWaveformTest : public SongEditorFixture {
protected:
    void SetUp() override
    {
        SongEditorFixture::SetUp();
        for (MusicalTime* m : {&song->leftMarker, &song->rightMarker}) {
            (void)m->setTempo(song->bpm, song->grid);
            (void)m->setSeconds(900.0);
        }
    }

    // A drum-loop-like overview: decaying noise, 6330 points a second as a
    // sample analysed for the standard overview has (or fewer).
    Sample* loopSample(double seconds, uint32_t seed, uint32_t colour, double pointsPerSecond = 6330.0)
    {
        Sample* s = makeSample(seconds);
        const int32_t n = int32_t(pointsPerSecond * seconds);
        s->overview = static_cast<std::uint8_t*>(std::malloc(std::size_t(n)));
        for (int32_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int envelope = 127 - (i % 1580) * 127 / 1580;
            s->overview[i] = std::uint8_t(std::int8_t(int((seed >> 16) % 255u) - 127) * envelope / 127);
        }
        s->overviewLength = n;
        s->colour = colour;
        return s;
    }

    // Boxes on every track: different lengths, offsets, speeds and loops.
    void fillSong()
    {
        for (int32_t t = 0; t < Song::TRACK_COUNT; ++t) {
            // The last track's overview is coarse: zoomed in, its columns
            // fall between points.
            Sample* s = loopSample(0.8 + 0.1 * t, 777u + uint32_t(t), 0x204060u + uint32_t(t) * 0x0A0907u,
                                   t == Song::TRACK_COUNT - 1 ? 90.0 : 6330.0);
            for (int32_t b = 0; b < 12; ++b) {
                SampleBox* box = addBox(s, 0.37 * t + 1.9 * b, t);
                ASSERT_NE(box, nullptr);
                boxes.push_back(box);
                if (b % 3 == 1) {
                    box->offset = 0.11 * (t + 1);
                    box->speed *= 0.75;
                }
                if (b % 4 == 2) {
                    ASSERT_TRUE(box->setLength(box->lengthSeconds() * 1.6));
                }
                box->pitch = float(b % 5) * 0.75f - 1.5f;
                box->selected = (b + t) % 7 == 0;
            }
        }
        ASSERT_TRUE(song->view.setVisibleRange(0.0, 12.0));
    }

    // Every visible box's shown columns against the plain form.
    void expectColumnsMatchTheReference(const char* stage)
    {
        const PluginRect& area = record.mainRect;
        int32_t compared = 0;
        for (SampleBox* box : boxes) {
            int32_t track = -1;
            for (int32_t t = 0; t < Song::TRACK_COUNT; ++t)
                for (TimedItem* i = song->tracks[std::size_t(t)].first(); i != nullptr; i = i->nextInTrack)
                    if (i == box)
                        track = t;
            ASSERT_GE(track, 0);
            const int32_t x1 = xAt(startOf(box));
            const int32_t x2 = xAt(endOf(box));
            const int32_t left = std::clamp(x1, area.left, area.right - 1);
            const int32_t right = std::clamp(x2, area.left, area.right - 1);
            if (right <= left)
                continue;
            const int32_t h = song->tracks[std::size_t(track)].rowHeight;
            // The shown columns, and a part from the middle as a dirty region cuts it.
            const int32_t third = (right - left) / 3;
            for (const auto& [from, to] : {std::pair{left, right}, std::pair{left + third, right - third}}) {
                if (to <= from)
                    continue;
                const uint32_t colour = box->sample->colour;
                const int32_t areaWidth = area.right - area.left;
                const std::vector<uint32_t> expected =
                    referenceColumns(*box, *box->sample, song->view, areaWidth, x1, from, to, h, colour);
                std::vector<uint32_t> got(std::size_t(to - from) * std::size_t(h), 0xDEADBEEF);
                const bool drawn = songeditor::renderWaveform(*box, *box->sample, song->view, areaWidth, x1, from,
                                                              to, h, colour, got.data(), to - from);
                ASSERT_EQ(drawn, !expected.empty()) << stage;
                if (!drawn)
                    continue;
                for (std::size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], expected[i]) << stage << ": track " << track << " column "
                                                   << from + int32_t(i % std::size_t(to - from)) << " row "
                                                   << i / std::size_t(to - from);
            }
            ++compared;
            comparedOnLastTrack += track == Song::TRACK_COUNT - 1 ? 1 : 0;
        }
        EXPECT_GT(compared, 3) << stage;
    }

    // The whole area painted straight into the surface, and through a clip
    // with holes right of the area in every other row: no box body then fits
    // one rectangle of the clip, so each goes through the editor's buffer
    // and a clipped blit.
    void expectBufferedPaintMatchesTheDirectOne(const char* stage)
    {
        const PluginRect& area = record.mainRect;
        ui::Surface direct(800, 600);
        SongEditor::paintTrackArea(&direct, nullptr);
        ui::Surface buffered(800, 600);
        ui::Region clip(buffered.bounds());
        for (int32_t y = 0; y < 600; y += 2)
            clip.subtract(ui::Rect{area.right + 5, y, area.right + 6, y + 1});
        buffered.setClipRegion(clip);
        SongEditor::paintTrackArea(&buffered, nullptr);
        buffered.clearClip();
        int32_t differing = 0;
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x)
                differing += direct.pixel(x, y) != buffered.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << stage;
    }

    void expectBoth(const char* stage)
    {
        expectColumnsMatchTheReference(stage);
        expectBufferedPaintMatchesTheDirectOne(stage);
    }

    std::vector<SampleBox*> boxes;
    int32_t comparedOnLastTrack = 0;
};

TEST_F(SongEditorWaveformTest, ColumnsFollowZoomScrollMovesAndAGrowingOverview)
{
    fillSong();
    // Each step paints first, as the window does between edits.
    ui::Surface scratch(800, 600);
    expectBoth("first view");
    SongEditor::paintTrackArea(&scratch, nullptr);
    song->view.zoomAt(60, 3.3);
    expectBoth("zoomed in");
    // The narrowest view over a box of the coarse track.
    ASSERT_TRUE(song->view.setVisibleRange(5.7, 5.71));
    ASSERT_LT(90.0 * (song->view.viewEnd - song->view.viewStart), 633.0) << "fewer overview points than columns";
    comparedOnLastTrack = 0;
    expectBoth("zoomed past one point a column");
    EXPECT_GT(comparedOnLastTrack, 0);
    ASSERT_TRUE(song->view.setVisibleRange(0.0, 12.0));
    SongEditor::paintTrackArea(&scratch, nullptr);
    song->view.scrollBy(0.0137);
    expectBoth("scrolled by part of a column");
    song->view.scrollPixels(5);
    expectBoth("scrolled by pixels");
    SongEditor::paintTrackArea(&scratch, nullptr);
    (void)SongEditor::moveBox(boxes[3], 0.41, 0, song.get());
    (void)SongEditor::moveBox(boxes[40], -0.23, 0, song.get());
    expectBoth("boxes moved");

    // An overview written from the front while the analysis runs: what the
    // columns show must follow the points as they arrive (published as the
    // analysis publishes them); what lies past them is not drawn.
    Sample* growing = boxes[5]->sample;
    const std::vector<std::uint8_t> full(growing->overview, growing->overview + growing->overviewLength);
    growing->overviewDone = 0;
    growing->overviewBuilt = 0;
    std::memset(growing->overview, 0x7F, full.size());
    for (std::size_t filled : {std::size_t(0), full.size() / 3, full.size() * 2 / 3, full.size()}) {
        std::memcpy(growing->overview, full.data(), filled);
        growing->overviewBuilt = std::int32_t(filled);
        if (filled == full.size())
            growing->overviewDone = 1;
        SongEditor::paintTrackArea(&scratch, nullptr);
        expectBoth(("overview filled to " + std::to_string(filled)).c_str());
    }
}

TEST_F(SongEditorWaveformTest, AllBoxesOfALongSongInViewMatchToo)
{
    fillSong();
    ASSERT_TRUE(song->view.setVisibleRange(0.0, song->view.upperLimit));
    expectBoth("whole song");
}

TEST_F(SongEditorWaveformTest, NothingIsWrittenWithoutAnOverview)
{
    Sample* s = makeSample(1.0);
    SampleBox* box = addBox(s, 1.0, 0);
    std::vector<uint32_t> out(100 * 25, 7u);
    EXPECT_FALSE(songeditor::renderWaveform(*box, *s, song->view, 633, 200, 200, 300, 25, 0x204060, out.data(), 100));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t p) { return p == 7u; }));
}

}  // namespace
