// The tooltips of the table controls and the level meter's resting picture:
// the small operations on controls that the mouse dispatch and the song
// player call.
#include "resources/StringTable.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/SkinUi.h"

#include <array>
#include <span>

namespace {

// Ties a control id to the string-table id of its tip and the cursor kind returned with it.
struct TooltipRow {
    std::int32_t id;
    std::uint32_t text;
    std::int32_t cursorKind;
};

// Ids are unique because the lookup stops at the first match. The size must follow the row count:
// a larger one would add zeroed rows that match id 0.
constexpr std::array<TooltipRow, 27> TOOLTIPS{{
    {1, STR_TIP_PLAY, 0},
    {2, STR_TIP_STOP, 0},
    {4, STR_TIP_LOOP, 0},
    {5, STR_TIP_MOUSE_MODE, 0},
    {7, STR_TIP_WAVE_VOLUME, 2},
    {8, STR_TIP_TEMPO, 2},
    {9, STR_TIP_CLEAR_SONG, 0},
    {10, STR_TIP_OPEN, 0},
    {11, STR_TIP_SAVE, 0},
    {12, STR_TIP_SAVE_AS, 0},
    {14, STR_TIP_DELETE, 0},
    {15, STR_TIP_PITCH_DOWN, 0},
    {16, STR_TIP_PITCH_UP, 0},
    {17, STR_TIP_MINIMIZE, 0},
    {20, STR_TIP_CLOSE, 0},
    {21, STR_TIP_FULLSCREEN, 0},
    {22, STR_TIP_COPY, 0},
    {23, STR_TIP_PASTE, 0},
    {30, STR_TIP_EFFECT_ON_OFF, 0},
    {42, STR_TIP_PLUGIN_MENU, 0},
    {43, STR_TIP_ZOOM_IN, 0},
    {44, STR_TIP_ZOOM_OUT, 0},
    {45, STR_TIP_ZOOM_IN, 0},
    {46, STR_TIP_ZOOM_OUT, 0},
    {47, STR_TIP_AMPLIFIER_GAIN, 2},
    {50, STR_TIP_PITCH_LOCK, 0},
    {100, STR_TIP_TRAY_DIVIDER, 2},
}};

}  // namespace

const SkinTooltip* SkinUi::controlTooltip(std::uintptr_t instance, std::int32_t id, std::int32_t x, std::int32_t y)
{
    (void)instance;
    (void)x;
    (void)y;
    if (id == 49)
        return effectChainTooltip(id);
    // Static, so the returned pointer outlives the call. The next lookup through this table
    // overwrites both text and record, so a caller must finish with them first.
    static char text[4096];
    static SkinTooltip record;
    // Clears the previous tip: an id without a row, such as 3, yields empty text and cursor kind
    // 0, not null.
    text[0] = '\0';
    record = SkinTooltip{text, 0};
    for (const TooltipRow& row : TOOLTIPS)
        if (row.id == id) {
            (void)loadString(row.text, std::span<char>(text, sizeof(text)));
            record.cursorKind = row.cursorKind;
            break;
        }
    return &record;
}

void SkinUi::resetLevelMeter()
{
    // With zero here, the next paint skips drawing the levels, and the background it has just
    // copied over the invalidated area stays visible.
    meterUpdate = 0;
    invalidateArea(AREA_ID_LEVEL_METER);
}

