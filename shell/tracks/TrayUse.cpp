// Whether a sample is still held (by a plug-in, a box of its song, the
// preview, the clipboard or the undo level), and the rows' tooltips that say so.
#include "shell/tracks/Trays.h"

#include "core/Song.h"
#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Cursor kinds of the zones.
constexpr std::int32_t CURSOR_LISTEN = 9;
constexpr std::int32_t CURSOR_FREE = 8;
constexpr std::size_t TOOLTIP_TEXT_MAX = 255;

bool songHasSample(const Song* song, const Sample* sample)
{
    if (song == nullptr || sample == nullptr)
        return false;
    for (const Track& track : song->tracks)
        for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (item->sample == sample)
                return true;
    return false;
}

std::string pluginName(const MajorPluginRecord& major)
{
    return std::string(major.name, strnlen(major.name, sizeof(major.name)));
}

}  // namespace

bool pluginUsesSample(Sample* sample, MajorPluginRecord* major)
{
    if (major == nullptr)
        return false;
    if (major->usesSample != nullptr && major->usesSample(sample) != 0)
        return true;
    return songHasSample(static_cast<const Song*>(major->song), sample);
}

std::uint32_t isSampleUsedByPlugins(Sample* sample)
{
    std::uint32_t bits = 0;
    PluginSystem& plugins = pluginSystem();
    for (int i = 0; i < plugins.majorCount(); ++i)
        if (pluginUsesSample(sample, plugins.major(i)))
            bits |= 1;
    if (sample != nullptr && previewSample() == sample)
        bits |= 1;
    // A pressed browser row or a row being dragged holds its sound until it
    // is let go (the pool may have handed out its own sample of that file).
    if (const SkinUi* ui = skinUi(); ui != nullptr && sample != nullptr)
        for (const SkinControl* c = ui->controls; c != nullptr; c = c->next)
            if ((c->id == CONTROL_ID_DRAG_COPY || isBrowserRowId(c->id)) && c->sample == sample)
                bits |= 1;
    if (const TrackInterface* tracks = trackInterface()) {
        // The current song, also while no editor holds it (the interface's own).
        if (songHasSample(tracks->currentSong, sample))
            bits |= 1;
        if (songHasSample(tracks->clipboardSong, sample))
            bits |= 2;
        if (songHasSample(tracks->undoSong, sample))
            bits |= 4;
    }
    return bits;
}

const SkinTooltip* trayRowTooltip(std::uintptr_t instance, std::int32_t id, std::int32_t x, std::int32_t y)
{
    (void)instance;
    (void)y;
    static SkinTooltip tip;
    static char text[TOOLTIP_TEXT_MAX + 1];
    tip.text = text;
    tip.cursorKind = 0;
    const SkinUi* ui = skinUi();
    const SkinControl* control = ui != nullptr ? ui->findControl(id) : nullptr;
    const std::int32_t left = control != nullptr ? control->left : 0;
    const std::int32_t width = control != nullptr ? control->width : 0;
    std::string said = "Drag to use sound";
    if (x - left < TRAY_ROW_ZONE) {
        said = "Listen to sound";
        tip.cursorKind = CURSOR_LISTEN;
    } else if (control != nullptr && isSampleTrayRowId(id) && x - left > width - TRAY_ROW_ZONE) {
        std::vector<std::string> users;
        PluginSystem& plugins = pluginSystem();
        for (int i = 0; i < plugins.majorCount(); ++i)
            if (MajorPluginRecord* major = plugins.major(i);
                major != nullptr && pluginUsesSample(control->sample, major))
                users.push_back(pluginName(*major));
        if (users.empty()) {
            said = "Free sound from project";
            tip.cursorKind = CURSOR_FREE;
        } else {
            said = "Sample is used in ";
            for (std::size_t i = 0; i < users.size(); ++i) {
                said += users[i];
                if (i + 2 < users.size())
                    said += ", ";
                else if (i + 2 == users.size())
                    said += " and ";
            }
            said += ".";
        }
    }
    const std::size_t n = std::min(said.size(), TOOLTIP_TEXT_MAX);
    std::memcpy(text, said.data(), n);
    text[n] = '\0';
    return &tip;
}
