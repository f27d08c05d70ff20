// The SkinUi's repaint: the skin background, the controls composited through
// the skin mask over the skin's own background (with the hover fade), the
// tempo digits, the song title, the level meter, the information line, the
// sliders and the controls drawn on top, into the back buffer.
#include "core/Song.h"
#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/tracks/ControlLabel.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EffectPicker.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TransportDisplay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t AREA_ID_PLAY_TIME_DISPLAY = 85;

PixelView viewOf(ui::Surface& surface)
{
    return {surface.pixels(), surface.width(), surface.height(), surface.pitch()};
}

SkinAreaDesc descOf(const SkinArea& area)
{
    return {area.id,           area.rect.left, area.rect.top, area.rect.width(), area.rect.height(),
            area.state,        area.kind,      area.flag};
}

// A plain copy of a skin rectangle into dest, clipped to both (row by row).
void copyFromSkin(const SkinPicture& skin, PixelView& dest, std::int32_t sx, std::int32_t sy, std::int32_t dx,
                  std::int32_t dy, std::int32_t w, std::int32_t h)
{
    // Offsets i in [first, last) that land inside both pictures along x.
    const std::int64_t first = std::max<std::int64_t>({0, -std::int64_t(sx), -std::int64_t(dx)});
    const std::int64_t last = std::min<std::int64_t>({std::int64_t(w), std::int64_t(skin.width) - sx,
                                                      std::int64_t(dest.width) - dx});
    if (first >= last || skin.colour == nullptr || dest.pixels == nullptr)
        return;
    for (std::int32_t j = 0; j < h; ++j) {
        const std::int64_t ty = std::int64_t(dy) + j;
        const std::int64_t fy = std::int64_t(sy) + j;
        if (ty < 0 || ty >= dest.height || fy < 0 || fy >= skin.height)
            continue;
        const std::uint32_t* from = skin.colour + fy * skin.width + sx + first;
        std::uint32_t* to = dest.pixels + ty * dest.pitch + dx + first;
        std::copy(from, from + (last - first), to);
    }
}

}  // namespace

// The repaint's tempo digits: the LED rule of layoutLedNumber on a plain pixel view.
void drawLedNumber(PixelView& dest, const SkinPicture& skin, const SkinArea& digits, const ui::Rect& target,
                   std::uint32_t value)
{
    layoutLedNumber(digits.rect, target, value, dest.width,
                    [&](std::int32_t sx, std::int32_t sy, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h) { copyFromSkin(skin, dest, sx, sy, x, y, w, h); });
}

void SkinUi::blitMasked(PixelView& dest, std::int32_t px, std::int32_t py, std::int32_t wx, std::int32_t wy,
                        std::int32_t w, std::int32_t h, bool blend)
{
    ::blitMasked(skin.picture(), skin.work(), dest, px, py, wx, wy, w, h, blend);
}

void SkinUi::drawDisabledChecker(PixelView& dest, std::int32_t px, std::int32_t py, std::int32_t wx,
                                 std::int32_t wy, std::int32_t w, std::int32_t h)
{
    ::drawDisabledChecker(skin.picture(), dest, px, py, wx, wy, w, h);
}

void SkinUi::drawLevelMeter(PixelView& dest, bool update)
{
    if (!update)
        return;  // the skin background shows the meter off
    const SkinArea* strip = findArea(AREA_ID_METER_STRIP);
    const SkinArea* target = findArea(AREA_ID_LEVEL_METER);
    if (strip == nullptr || target == nullptr)
        return;
    std::uint8_t left = 0;
    std::uint8_t right = 0;
    if (levelSource != nullptr) {
        levelSource(&left, &right);
    } else {
        const std::uint16_t levels = songPlayerLevel();
        left = std::uint8_t(levels & 0xFFu);
        right = std::uint8_t(levels >> 8);
    }
    ::drawLevelMeter(skin.picture(), skin.work(), dest, descOf(*strip), descOf(*target), left, right);
}

void SkinUi::drawControl(PixelView& dest, SkinControl& control, std::int32_t picture)
{
    // A control deleted after its rectangle was invalidated is not drawn.
    if (!isListed(&control))
        return;
    const SkinPoint source = control.frameSource(picture);
    if (control.paint != nullptr)
        control.paint(dest, &control, source.x, source.y, skin);
    else
        blitMasked(dest, source.x, source.y, control.left, control.top, control.width, control.height,
                   control.hoverDirection != 0);
    if (control.enabled == 0)
        drawDisabledChecker(dest, source.x, source.y, control.left, control.top, control.width, control.height);
    drawControlLabel(dest, control, picture);
}

void SkinUi::paint(ui::Surface& backBuffer, const ui::Region& region, const ui::Rect& paintRect)
{
    if (!skin.ready())
        return;
    PixelView dest = viewOf(backBuffer);
    const SkinPicture picture = skin.picture();
    auto inRegion = [&](const ui::Rect& rect) { return region.intersects(rect); };
    auto areaInRegion = [&](std::int32_t id, ui::Rect& rect) { return areaRect(id, rect) && inRegion(rect); };

    // 1. The skin's window picture is the background.
    copyFromSkin(picture, dest, windowX + paintRect.left, windowY + paintRect.top, paintRect.left, paintRect.top,
                 paintRect.width(), paintRect.height());
    ui::Rect rect;
    // 2. The tempo display.
    if (areaInRegion(AREA_ID_TEMPO, rect))
        drawBpmDisplay(dest);
    // 3. The controls in list order (under the UI lock, which the caller holds).
    for (SkinControl* c = controls; c != nullptr; c = c->next)
        if (inRegion(c->rect()))
            drawControl(dest, *c, c->currentFrame + 1);
    // Then the current editor's views of the current song: ruler, overview, track area.
    const TrackInterface* ti = trackInterface();
    MajorPluginRecord* major = pluginSystem().isSetUp() ? pluginSystem().currentMajor() : nullptr;
    if (major != nullptr && ti != nullptr && ti->currentSong != nullptr) {
        void* dc = &backBuffer;
        void* dirty = const_cast<ui::Region*>(&region);
        if (major->paintRuler != nullptr && areaInRegion(AREA_ID_RULER, rect))
            major->paintRuler(dc, dirty);
        if (major->paintOverview != nullptr && areaInRegion(AREA_ID_OVERVIEW, rect))
            major->paintOverview(dc, dirty);
        if (major->paintMain != nullptr && areaInRegion(AREA_ID_TRACKS, rect))
            major->paintMain(dc, dirty);
    }
    // 4. The effect panel's envelopes (its ruler is one of the sliders below).
    if (areaInRegion(AREA_ID_ENVELOPE_PANEL, rect))
        drawEffectEnvelopes(&backBuffer, region);
    // 5. The song title, right-aligned so that a long name shows its end.
    if (areaInRegion(AREA_ID_SONG_TITLE, rect)) {
        for (std::int32_t y = std::max(0, rect.top); y < std::min(rect.bottom, dest.height); ++y)
            for (std::int32_t x = std::max(0, rect.left); x < std::min(rect.right, dest.width); ++x)
                dest.pixels[std::size_t(y) * std::size_t(dest.pitch) + std::size_t(x)] = 0;
        const TrackInterface* tracks = trackInterface();
        if (tracks != nullptr && tracks->currentSong != nullptr) {
            const char* title = tracks->currentSong->title.c_str();
            const std::int32_t offset = rect.width() - font.textWidth(title) - 2;
            font.drawText(dest, picture, title, SkinRect{rect.left, rect.top, rect.right, rect.bottom}, offset);
        }
    }
    // 6, 7. The effect panel's readouts and title, then its custom areas and
    // labels: over everything above, which they may overlap.
    paintEffectPanel(backBuffer, region);
    // The play time the players show.
    if (areaInRegion(AREA_ID_PLAY_TIME_DISPLAY, rect))
        transportDisplay().draw(dest, picture, font);
    // 7. The level meter.
    if (areaInRegion(AREA_ID_LEVEL_METER, rect)) {
        drawLevelMeter(dest, meterUpdate != 0);
        meterUpdate = 0;
    }
    // 8. The information line.
    // (The line's own rectangle is null until a waiting text is first drawn.)
    if (ticker != nullptr && areaInRegion(AREA_ID_INFO_LINE, rect))
        (void)ticker->draw(dest, picture, font);
    // 9. The sliders, then the controls that lie on top of everything.
    for (const Slider* slider = Slider::first(); slider != nullptr; slider = slider->next)
        if (slider->owner != nullptr && inRegion(slider->owner->rect))
            Slider::draw(dest, picture, *slider);
    if (areaInRegion(AREA_ID_PROGRESS, rect))
        drawProgressBox(dest);
    for (SkinControl* c = controls; c != nullptr; c = c->next)
        if (c->onTop != 0 && inRegion(c->rect()))
            drawControl(dest, *c, c->currentFrame + 1);
    if (pickerOpen != 0 && (areaInRegion(AREA_ID_PICKER_LIST, rect) || areaInRegion(AREA_ID_PICKER_SCROLL, rect)))
        drawEffectPicker(dest);
}
