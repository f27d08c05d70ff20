// Painting the envelope panel: the overview density picture (processed
// through the effect when it is a real-time one), the effect's own drawing,
// the song's beat lines, the knob envelopes with their points, the rubber
// band and the box preview cursor.
#include "shell/effects/EnvelopeEditor.h"

#include "core/SampleBox.h"
#include "core/SampleQueries.h"
#include "core/Song.h"
#include "core/TimelineView.h"
#include "core/Track.h"
#include "engine/BoxPreview.h"
#include "engine/RenderLock.h"
#include "engine/plugins/ItemEffects.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/Surface.h"
#include "samples/Sample.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr std::uint32_t NODE_COLOUR = 0xC0C0FF;  // light red (0x00BBGGRR)
constexpr std::uint32_t LINE_COLOUR = 0x808080;
constexpr std::int32_t NODE_HALF = 3;            // markers are 7 x 7
constexpr std::int32_t DENSITY_WEIGHT = 512;
constexpr std::int32_t DENSITY_POINTS_PER_COLUMN = 100;

// Renders the object's overview and runs the panel instance over it; what
// the effect does not process is shown as it is.
void rebuildProcessedOverview(EnvelopePanelState& state, TimedItem* object)
{
    state.processed.assign(ENVELOPE_OVERVIEW_POINTS, 0);
    std::vector<std::int32_t> rendered(ENVELOPE_OVERVIEW_POINTS, 0);
    if (object->isTrack())
        static_cast<const Track*>(object)->renderOverview(rendered);
    else
        static_cast<const SampleBox*>(object)->renderOverview(rendered);
    Sample* sample = object->sample;
    const std::int32_t ownRate =
        sample != nullptr && sample->functions.getSampleRate != nullptr ? sample->functions.getSampleRate(sample) : 0;
    // The long knob arrays and the scratch buffer are shared with the
    // renderers: the preview runs as one of their blocks would.
    std::scoped_lock guard(RenderLock::instance());
    if (processItemOverviewPreview(*object, rendered.data(), ENVELOPE_OVERVIEW_POINTS, ownRate)) {
        const std::int32_t* result = pluginSystem().scratch();
        std::copy(result, result + ENVELOPE_OVERVIEW_POINTS, state.processed.begin());
    } else {
        state.processed = std::move(rendered);
    }
}

// The x of time t on the panel's columns, unrounded (so that a segment far
// outside the view can be cut before it is drawn).
double columnOf(const TimelineView& ruler, double t)
{
    const double width = ruler.viewEnd - ruler.viewStart;
    if (!(width > 0.0))
        return ruler.leftPx;
    return (t - ruler.viewStart) / width * (double(ruler.rightPx) - ruler.leftPx) + ruler.leftPx;
}

// A segment cut to the columns [left, right).
void drawCutLine(ui::Surface& dc, double x1, double y1, double x2, double y2, std::int32_t left, std::int32_t right)
{
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double lo = left;
    const double hi = double(right) - 1.0;
    if (!(x2 >= lo) || !(x1 <= hi))
        return;
    auto at = [&](double x) { return x2 == x1 ? y1 : y1 + (y2 - y1) * (x - x1) / (x2 - x1); };
    const double cx1 = std::max(x1, lo);
    const double cx2 = std::min(x2, hi);
    dc.drawLine(std::int32_t(std::trunc(cx1)), std::int32_t(std::trunc(at(cx1))), std::int32_t(std::trunc(cx2)) + 1,
                std::int32_t(std::trunc(at(cx2))), LINE_COLOUR);
}

void drawEnvelopes(ui::Surface& dc, EffectInstance* instance, const TimelineView& ruler, const ui::Rect& area)
{
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        const KnobRange& range = instance->knobRanges[k];
        for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) {
            const double x = columnOf(ruler, p->time);
            const std::int32_t y = nodeDrawY(area, range, p->value);
            const double nextX = p->next != nullptr ? columnOf(ruler, p->next->time) : double(area.right);
            const std::int32_t nextY = p->next != nullptr ? nodeDrawY(area, range, p->next->value) : y;
            drawCutLine(dc, x, y, nextX, nextY, area.left, area.right);
            if (p->time < ruler.viewStart || p->time > ruler.viewEnd)
                continue;
            const std::int32_t px = ruler.timeToPixel(p->time);
            const ui::Rect marker{px - NODE_HALF, y - NODE_HALF, px + NODE_HALF + 1, y + NODE_HALF + 1};
            if (p->selected != 0)
                dc.fillRect(marker, NODE_COLOUR);
            else
                dc.frameRect(marker, NODE_COLOUR);
        }
    }
}

}  // namespace

void drawOverviewDensity(std::uint32_t* pixels, std::int32_t width, std::int32_t height, const OverviewSource& source,
                         double f0, double f1, std::int32_t firstColumn, std::int32_t lastColumn)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    firstColumn = std::clamp(firstColumn, 0, width);
    lastColumn = std::clamp(lastColumn, firstColumn, width);
    const std::int64_t length = source.length;
    const bool wide = source.points32 != nullptr;
    const bool usable = length > 0 && (wide || source.points8 != nullptr) && std::isfinite(f0) && std::isfinite(f1) &&
                        f1 >= f0 && f0 > -1e6 && f1 < 1e6;
    const int shift = wide ? 16 : 8;
    const std::int32_t centre = height / 2;
    std::vector<std::int64_t> sums(std::size_t(height), 0);
    const double perColumn = double(length) * (f1 - f0) / double(width);
    for (std::int32_t c = firstColumn; c < lastColumn; ++c) {
        std::fill(sums.begin(), sums.end(), 0);
        if (usable) {
            const double start = double(length) * f0 + double(c) * perColumn;
            const std::int64_t n0 = std::int64_t(std::floor(start));
            const std::int64_t n1 = std::int64_t(std::floor(start + perColumn));
            // Zoomed in below one point per column: that single point.
            const std::int64_t count = std::max<std::int64_t>(n1 - n0, 1);
            const std::int64_t stride = std::max<std::int64_t>(1, count / DENSITY_POINTS_PER_COLUMN);
            const std::int64_t weight = DENSITY_WEIGHT / std::max<std::int64_t>(1, count / stride);
            for (std::int64_t n = n0; n < n0 + count; n += stride) {
                const std::int64_t i = ((n % length) + length) % length;  // past the end the overview wraps
                const std::int64_t value = wide           ? std::int64_t(source.points32[i])
                                           : i < source.built ? std::int64_t(source.points8[i])
                                                              : 0;
                const std::int64_t row = std::clamp<std::int64_t>(centre + ((value * height) >> shift), 0, height - 1);
                for (std::int64_t r = std::min<std::int64_t>(centre, row); r < std::max<std::int64_t>(centre, row); ++r)
                    sums[std::size_t(r)] += weight;
            }
        }
        for (std::int32_t r = 0; r < height; ++r)
            pixels[std::size_t(r) * std::size_t(width) + std::size_t(c)] =
                std::uint32_t(std::min<std::int64_t>(sums[std::size_t(r)], 255)) << 8;
    }
}

void drawEffectEnvelopes(ui::Surface* dc, const ui::Region& dirty)
{
    (void)dirty;  // dc is clipped to it
    EffectRecord* effect = boundEffect();
    EffectInstance* instance = boundInstance(effect);
    TimedItem* object = boundObject(effect);
    PluginSystem& system = pluginSystem();
    if (dc == nullptr || instance == nullptr || object == nullptr)
        return;
    EnvelopePanelState& state = envelopeState();
    system.fillEffectHostFields(*effect);
    const TimelineView& ruler = system.ruler();
    const ui::Rect area = envelopePanelRect();
    std::uint32_t* image = system.panelPixels();
    const std::int32_t width = std::int32_t(effect->panelWidth);
    const std::int32_t height = std::int32_t(effect->panelHeight);
    const bool loop = effectPreviewLoop();
    const bool drawsItself = effect->draw != nullptr && effect->loopPreview == 0;

    // 1, 2: the picture's source.
    if (state.overviewDirty != 0 && !loop)
        rebuildProcessedOverview(state, object);
    OverviewSource source;
    Sample* sample = object->sample;
    const SampleQueries* queries = sampleQueries();
    // The picture is kept only once the sample's overview is whole.
    const bool complete = object->isTrack() || (sample != nullptr && sample->overviewDone != 0);
    if (effect->realTime == 0 && !object->isTrack()) {
        if (sample != nullptr && queries != nullptr) {
            const std::span<const std::int8_t> points = queries->overview(*sample);
            source.points8 = points.data();
            source.length = std::int64_t(points.size());
            source.built = std::int64_t(queries->overviewBuilt(*sample));
        }
    } else {
        source.points32 = state.processed.data();
        source.length = std::int64_t(state.processed.size());
    }
    // 3: the panel image.
    if (image != nullptr && width > 0 && height > 0) {
        const double f0 = ruler.ratio(0);
        const double f1 = ruler.ratio(1);
        if (!loop) {
            const bool changed = f0 != state.cacheF0 || f1 != state.cacheF1 || ruler.upperLimit != state.cacheUpper;
            if (changed || state.overviewDirty != 0 || drawsItself) {
                drawOverviewDensity(image, width, height, source, f0, f1, 0, width);
                if (complete) {
                    state.cacheF0 = f0;
                    state.cacheF1 = f1;
                    state.cacheUpper = ruler.upperLimit;
                }
            }
            state.overviewDirty = 0;
            if (drawsItself)
                effect->draw(image);
        } else {
            std::fill(image, image + std::size_t(width) * std::size_t(height), 0u);
            if (effect->draw != nullptr)
                effect->draw(image);
        }
        // 4: onto the window (dc is clipped to the dirty region).
        const ui::Surface picture = ui::Surface::view(image, width, height, width);
        dc->blit(area.left, area.top, picture,
                 ui::Rect{0, 0, std::min(width, area.width()), std::min(height, area.height())});
    }
    // 5: the song's beats, on the song's axis.
    const MajorPluginRecord* major = system.currentMajor();
    const TrackInterface* ti = trackInterface();
    if (effect->noTempoGrid == 0 && major != nullptr && major->tempoGridInPanel != 0 && ti != nullptr &&
        ti->currentSong != nullptr) {
        TimelineView onSong = ruler;
        double start = 0.0;
        if (!object->isTrack() && object->start.seconds(start) && std::isfinite(start))
            onSong.scrollBy(start);
        drawTempoGrid(dc, &onSong, area.top, area.bottom, onSong.gridStep(ti->currentSong->bpm));
    }
    // Everything else stays inside the panel.
    const ui::Region saved = dc->drawableRegion();
    const bool hadClip = dc->hasClip();
    ui::Region inside = saved;
    inside.combine(ui::Region(area), ui::RegionOp::intersect);
    dc->setClipRegion(inside);
    // 6: the envelopes.
    if (!loop)
        drawEnvelopes(*dc, instance, ruler, area);
    // 7: the rubber band, its dots crawling one step per paint.
    if (effect->realTime != 0 && state.rubberBand != 0) {
        drawDottedRect(dc, state.pressX, state.pressY, state.currentX, state.currentY, area.left, area.right,
                       std::int8_t(state.dashPhase));
        state.dashPhase = (state.dashPhase + 1) % 8;
    }
    // 8: the box preview's cursor, in the column its last move made dirty;
    // that column is recorded so the next move repaints it away.
    if (boxPreviewPlaying()) {
        const double at = boxPreviewPosition();
        const std::int32_t x = boxPreviewCursorColumn();
        if (at >= ruler.viewStart && at <= ruler.viewEnd && x >= area.left && x < area.right) {
            dc->drawLine(x, area.top, x, area.bottom, LINE_COLOUR);
            setBoxPreviewDrawnCursorColumn(x);
        }
    }
    if (hadClip)
        dc->setClipRegion(saved);
    else
        dc->clearClip();
}
