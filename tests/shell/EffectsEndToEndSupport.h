#pragma once
// Shared by the effect end-to-end tests: the window's pieces they reach by
// position (the Song Editor's box, the picker's rows, a control's middle)
// and the 16-bit streams the disk audio driver writes. UI thread, under the
// UI lock where they read the window's state.
#include "core/CriticalSection.h"
#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/Region.h"
#include "shell/effects/EffectPicker.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace effects_e2e {

constexpr std::int32_t E2E_PLAY = 1;
constexpr std::int32_t E2E_STOP = 2;
constexpr std::int32_t E2E_PLUG_PICK = 42;
constexpr std::int32_t E2E_ONOFF = 30;
constexpr std::int32_t E2E_M_PLAY = 25;
constexpr std::int32_t E2E_M_STOP = 26;
constexpr std::int32_t E2E_M_ADD = 28;
// Echo's first knob (the left delay) is the panel's first knob control.
constexpr std::int32_t LEFT_DELAY_KNOB = 1220;

// The middle of a skin control in window coordinates ({-1, -1} when absent).
inline ui::Point controlMiddle(std::int32_t id)
{
    const SkinControl* c = skinUi()->findControl(id);
    if (c == nullptr)
        return {-1, -1};
    const ui::Rect r = c->rect();
    return {r.left + r.width() / 2, r.top + r.height() / 2};
}

// Where the open picker shows the named effect (the row's middle), or
// {-1, -1} when the popup is closed or the effect is not in view.
inline ui::Point pickerRowOf(const char* name)
{
    const SkinArea* list = skinUi()->findArea(AREA_ID_PICKER_LIST);
    if (list == nullptr)
        return {-1, -1};
    const auto visible = pluginSystem().visibleEffects();
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const EffectRecord* e = pluginSystem().effect(visible[i]);
        if (e == nullptr || std::strcmp(e->name, name) != 0)
            continue;
        const std::int32_t row = std::int32_t(i) - effectPickerFirstRow();
        ui::Rect r;
        if (row < 0 || !skinUi()->areaRect(AREA_ID_PICKER_LIST, r))
            return {-1, -1};
        const std::int32_t y = r.top + 1 + row * PICKER_ROW_HEIGHT + PICKER_ROW_HEIGHT / 2;
        if (y >= r.bottom)
            return {-1, -1};
        return {r.left + 40, y};
    }
    return {-1, -1};
}

// A box of `sample` on `track` from the song's first beat, laid out in the
// Song Editor; `middle` gets the middle of its body in window coordinates.
inline SampleBox* placeBox(Song& song, std::int32_t track, Sample* sample, ui::Point* middle)
{
    MusicalTime at;
    if (!at.setTempo(song.bpm, song.grid))
        return nullptr;
    at.setBeat(1, 0, 1);
    SampleBox* box = song.addBox(at, track, sample);
    if (box == nullptr)
        return nullptr;
    song.updateLength(SongEditor::record()->songLength);
    SongEditor::layoutTrackRows();
    PluginRect r{};
    SongEditor::boxRect(box, track, &r);
    *middle = {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
    return SongEditor::isInBoxBody(box, middle->x, middle->y) ? box : nullptr;
}

inline std::vector<std::uint8_t> readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of all-zero 16-bit stereo frames at the start of a stream.
inline std::size_t leadingSilentFrames(const std::vector<std::uint8_t>& stream)
{
    std::size_t frames = 0;
    while ((frames + 1) * 4 <= stream.size() && stream[frames * 4] == 0 && stream[frames * 4 + 1] == 0 &&
           stream[frames * 4 + 2] == 0 && stream[frames * 4 + 3] == 0)
        ++frames;
    return frames;
}

}  // namespace effects_e2e
