/*
 * Builds, updates and answers the two columns of skin buttons left of the track area, one that
 * selects a track and one that switches it on or off. A build removes the old buttons, takes the
 * visible range from the song and makes one control per visible track, its id being a first id
 * plus the track index. Clicks come back by id through trackButtonClicked, which turns the id into
 * an index again and changes the song the track interface holds. The tracks' on flags are written
 * under the render lock, while the button frames are set through the SkinUi. Lookups by id may
 * find nothing, since only visible tracks have buttons.
 */
#include "shell/tracks/TrackButtons.h"

#include "core/Song.h"
#include "engine/RenderLock.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Skin areas naming the button pictures in the skin image.
constexpr std::int32_t AREA_SELECT_PICTURES = 28;
constexpr std::int32_t AREA_ONOFF_PICTURES = 29;
constexpr std::int32_t BUTTON_GAP = 3;  // pixels between a button and the track area
constexpr std::int32_t BUTTON_FRAMES = 4;
constexpr std::int32_t BUTTON_STATES = 5;
// The cursor kind the track buttons' tooltips ask for.
constexpr std::int32_t TRACK_BUTTON_CURSOR = 7;

// Null stands for the default redraw, which redrawTrackViews picks at the time of the call.
MainViewsRedraw mainViewsRedraw = nullptr;
// The track select buttons open the effect panel on their track.
EffectViewOpener effectViewOpener = &openEffectView;

Song* currentSong()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->currentSong : nullptr;
}

// Keeps loops and index checks inside the fixed tracks array whatever count the song holds; a
// negative count becomes 0.
std::int32_t trackCountOf(const Song& song) { return std::clamp(song.trackCount, 0, Song::TRACK_COUNT); }

// Sets state together with the drawn frame because flipped() reads state to decide what the next
// click does.
void showFrame(SkinUi& skin, SkinControl& button, std::int32_t frame)
{
    button.state = frame;
    button.currentFrame = frame;
    skin.invalidateControl(button);
}

// Redraws and deletes the buttons first + i of every track of the song.
void removeButtons(std::int32_t firstId)
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    const Song* song = currentSong();
    // Without a song the track count is unknown, so all 16 possible ids are tried.
    const std::int32_t count = song != nullptr ? trackCountOf(*song) : TRACK_BUTTON_COUNT;
    for (std::int32_t i = 0; i < count; ++i)
        if (SkinControl* button = skin->findControl(firstId + i)) {
            // The invalidation reads the control, so it has to come before the deletion.
            skin->invalidateControl(*button);
            skin->deleteControl(button);
        }
}

// The middle line of a visible row. Rows the song view has not laid out yet
// (height 0) share the track area evenly, so the buttons still sit in order.
std::int32_t rowMiddle(const Song& song, std::int32_t index, std::int32_t firstVisible, std::int32_t lastVisible,
                       const ui::Rect& tracks)
{
    const Track& track = song.tracks[std::size_t(index)];
    if (track.rowHeight > 0)
        return track.rowTop + track.rowHeight / 2;
    // At least one row, so the division below cannot be by zero.
    const std::int32_t rows = std::max(1, lastVisible - firstVisible);
    const std::int32_t height = tracks.height() / rows;
    // With tracks.top 40, an area 400 high and rows 2 to 5 visible (lastVisible 6), each row is
    // 100 high and track 3 gets 40 + 100 + 50 = 190.
    return tracks.top + (index - firstVisible) * height + height / 2;
}

bool isCurrentEffectOn(const Track& track)
{
    if (!pluginSystem().isSetUp())
        return false;
    const EffectRecord* effect = pluginSystem().currentEffect();
    // The effect belongs to this track only when its object is this very Track, compared by
    // address; an effect on another box leaves the button up.
    return effect != nullptr && effect->object == &track;
}

void buildButtons(bool onoff)
{
    const std::int32_t firstId = onoff ? TRACK_ONOFF_FIRST_ID : TRACK_SELECT_FIRST_ID;
    // Removal comes before the checks below, so a build that stops there leaves the removed
    // buttons gone.
    removeButtons(firstId);
    SkinUi* skin = skinUi();
    Song* song = currentSong();
    ui::Rect tracks;
    ui::Rect pictures;
    if (skin == nullptr || song == nullptr || !skin->areaRect(AREA_ID_TRACKS, tracks) ||
        !skin->areaRect(onoff ? AREA_ONOFF_PICTURES : AREA_SELECT_PICTURES, pictures))
        return;
    std::int32_t first = 0;
    std::int32_t last = 0;
    visibleTrackRange(*song, first, last);
    // The visible range spans at least 4 tracks even when the song has fewer: with 3 tracks, 0 to
    // 4 becomes 0 to 3. If the range starts beyond the last track, the loop makes no buttons.
    last = std::min(last, trackCountOf(*song));
    SkinControlDesc desc{};
    desc.type = SKIN_CONTROL_BUTTON;
    desc.width = pictures.width();
    desc.height = pictures.height();
    desc.initialFrame = 0;
    desc.frames = BUTTON_FRAMES;
    desc.sourceX = pictures.left;
    desc.sourceY = pictures.top;
    desc.frameWidth = pictures.width();
    desc.frameHeight = pictures.height();
    desc.states = BUTTON_STATES;
    desc.layout = SKIN_LAYOUT_ROWS;
    desc.group = 0;
    // The copy stops one short of the array, and desc was zeroed, so the name stays terminated.
    std::strncpy(desc.name, onoff ? "Track Onoff" : "Track Select", sizeof desc.name - 1);
    desc.x = tracks.left - desc.width - BUTTON_GAP;
    for (std::int32_t i = first; i < last; ++i) {
        const std::int32_t middle = rowMiddle(*song, i, first, last, tracks);
        desc.id = firstId + i;
        // Both kinds meet at the middle line: the on/off button starts there and the select button
        // ends there.
        desc.y = onoff ? middle : middle - desc.height;
        SkinControl* button = skin->createControl();
        button->setup(desc);
        button->tooltip = &trackButtonTooltip;
        const Track& track = song->tracks[std::size_t(i)];
        // The on/off button is a mute button in effect: down means the track is off.
        const bool down = onoff ? !track.on : isCurrentEffectOn(track);
        showFrame(*skin, *button, down ? TRACK_BUTTON_DOWN : TRACK_BUTTON_UP);
    }
}

std::int32_t flipped(const SkinControl& button)
{
    return button.state == TRACK_BUTTON_DOWN ? TRACK_BUTTON_UP : TRACK_BUTTON_DOWN;
}

void selectClicked(SkinUi& skin, std::int32_t index)
{
    Song* song = currentSong();
    if (song == nullptr || index >= trackCountOf(*song))
        return;
    (void)song->deselectAll();
    redrawTrackViews();
    Track& track = song->tracks[std::size_t(index)];
    selectBox(&track);
    if (effectViewOpener != nullptr)
        effectViewOpener(&track);
    if (SkinControl* button = skin.findControl(TRACK_SELECT_FIRST_ID + index))
        showFrame(skin, *button, flipped(*button));
}

void onoffClicked(SkinUi& skin, std::int32_t index, bool ctrl)
{
    Song* song = currentSong();
    if (song == nullptr || index >= trackCountOf(*song))
        return;
    // With Ctrl the clicked track keeps its state and the others change, so the frames are read
    // back from the song instead of being flipped here.
    if (ctrl) {
        toggleOtherTracks(index);
        updateTrackButtons(song);
        return;
    }
    SkinControl* button = skin.findControl(TRACK_ONOFF_FIRST_ID + index);
    if (button == nullptr)
        return;
    const std::int32_t frame = flipped(*button);
    showFrame(skin, *button, frame);
    // The new frame decides the track's state: a button at 0 goes to 2 (down) and the track is
    // switched off, the next click brings 0 and switches it on.
    setTrackOn(index, frame == TRACK_BUTTON_UP ? 1 : 0);
}

}  // namespace

void visibleTrackRange(const Song& song, std::int32_t& first, std::int32_t& last)
{
    // The difference is taken in 64 bits because the stored values may be far apart enough to
    // overflow 32.
    const std::int64_t wanted = std::int64_t(song.lastVisibleTrack) - std::int64_t(song.firstVisibleTrack);
    const auto count = std::int32_t(std::clamp<std::int64_t>(wanted, MIN_VISIBLE_TRACKS, Song::TRACK_COUNT));
    // The first track gives way to the count: a stored 14 to 20 asks for 6 tracks, so first is
    // pulled back to 10 and last is 16. A reversed range gets the minimum of 4.
    first = std::clamp(song.firstVisibleTrack, 0, Song::TRACK_COUNT - count);
    last = first + count;
}

void buildTrackOnoffButtons() { buildButtons(true); }
void buildTrackSelectButtons() { buildButtons(false); }
void removeTrackOnoffButtons() { removeButtons(TRACK_ONOFF_FIRST_ID); }
void removeTrackSelectButtons() { removeButtons(TRACK_SELECT_FIRST_ID); }

void updateTrackButtons(Song* song)
{
    SkinUi* skin = skinUi();
    if (skin == nullptr || song == nullptr)
        return;
    // Without a current effect the select buttons keep the frames they have; only the on/off
    // buttons are refreshed.
    const bool effectCurrent = pluginSystem().isSetUp() && pluginSystem().currentEffect() != nullptr;
    for (std::int32_t i = 0; i < trackCountOf(*song); ++i) {
        const Track& track = song->tracks[std::size_t(i)];
        if (SkinControl* button = skin->findControl(TRACK_ONOFF_FIRST_ID + i))
            showFrame(*skin, *button, track.on ? TRACK_BUTTON_UP : TRACK_BUTTON_DOWN);
        if (!effectCurrent)
            continue;
        if (SkinControl* button = skin->findControl(TRACK_SELECT_FIRST_ID + i))
            showFrame(*skin, *button, isCurrentEffectOn(track) ? TRACK_BUTTON_DOWN : TRACK_BUTTON_UP);
    }
}

void setTrackOn(std::int32_t track, std::uint8_t on)
{
    Song* song = currentSong();
    if (song == nullptr || track < 0 || track >= trackCountOf(*song))
        return;
    // The players may be rendering this song, so the flag changes under the render lock. The
    // button's frame is left to the caller.
    std::scoped_lock guard(RenderLock::instance());
    song->tracks[std::size_t(track)].on = on != 0;
}

void toggleOtherTracks(std::int32_t track)
{
    Song* song = currentSong();
    if (song == nullptr)
        return;
    // One lock around the whole loop, so a render sees either none or all of the tracks inverted.
    // Each track is inverted, not muted: one that was off comes on.
    std::scoped_lock guard(RenderLock::instance());
    for (std::int32_t i = 0; i < trackCountOf(*song); ++i)
        if (i != track)
            song->tracks[std::size_t(i)].on = !song->tracks[std::size_t(i)].on;
}

bool trackButtonClicked(std::int32_t id, bool ctrl)
{
    // The two id ranges do not touch: 1500 to 1515 select, 1532 to 1547 switch, and 1516 to 1531
    // belong to neither. Id 1535 is thus the on/off button of track 3.
    const bool select = id >= TRACK_SELECT_FIRST_ID && id < TRACK_SELECT_FIRST_ID + TRACK_BUTTON_COUNT;
    const bool onoff = id >= TRACK_ONOFF_FIRST_ID && id < TRACK_ONOFF_FIRST_ID + TRACK_BUTTON_COUNT;
    if (!select && !onoff)
        return false;
    if (SkinUi* skin = skinUi()) {
        if (select)
            selectClicked(*skin, id - TRACK_SELECT_FIRST_ID);
        else
            onoffClicked(*skin, id - TRACK_ONOFF_FIRST_ID, ctrl);
    }
    // The id was a track button's, so the click counts as handled even when nothing could be done
    // with it.
    return true;
}

void deleteTrackButtons()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    // Goes through all 16 indexes rather than the song's track count, so it also works once the
    // song is gone or has fewer tracks than there are buttons.
    for (std::int32_t i = 0; i < TRACK_BUTTON_COUNT; ++i)
        for (std::int32_t id : {TRACK_SELECT_FIRST_ID + i, TRACK_ONOFF_FIRST_ID + i})
            if (SkinControl* button = skin->findControl(id)) {
                skin->invalidateControl(*button);
                skin->deleteControl(button);
            }
}

void releaseTrackSelectButton(std::int32_t index)
{
    SkinUi* skin = skinUi();
    if (skin == nullptr || index < 0 || index >= TRACK_BUTTON_COUNT)
        return;
    // Only the picture changes; the track's selected flag and the current effect are not touched.
    if (SkinControl* button = skin->findControl(TRACK_SELECT_FIRST_ID + index))
        showFrame(*skin, *button, TRACK_BUTTON_UP);
}

const SkinTooltip* trackButtonTooltip(std::uintptr_t, std::int32_t id, std::int32_t, std::int32_t)
{
    // Static records, because the caller gets a pointer that must outlive this call.
    static const SkinTooltip select{"Select track", TRACK_BUTTON_CURSOR};
    static const SkinTooltip mute{"Mute track", TRACK_BUTTON_CURSOR};
    if (id >= TRACK_SELECT_FIRST_ID && id < TRACK_SELECT_FIRST_ID + TRACK_BUTTON_COUNT)
        return &select;
    if (id >= TRACK_ONOFF_FIRST_ID && id < TRACK_ONOFF_FIRST_ID + TRACK_BUTTON_COUNT)
        return &mute;
    return nullptr;
}

void setMainViewsRedraw(MainViewsRedraw redraw) { mainViewsRedraw = redraw; }

void redrawTrackViews()
{
    // A replacement takes over completely; the default redraw is not run as well.
    if (mainViewsRedraw != nullptr) {
        mainViewsRedraw();
        return;
    }
    redrawMainViews();
}

void setEffectViewOpener(EffectViewOpener opener) { effectViewOpener = opener; }

void selectBox(TimedItem* item)
{
    if (item == nullptr)
        return;
    // Marks this one box and leaves others as they are; selectClicked therefore calls deselectAll
    // first.
    item->selected = true;
    if (SkinUi* skin = skinUi())
        skin->keyFocus = 1;
}

void deselectBox(TimedItem* item)
{
    if (item == nullptr)
        return;
    item->selected = false;
    // Deselecting sets the same key focus as selecting does.
    if (SkinUi* skin = skinUi())
        skin->keyFocus = 1;
}
