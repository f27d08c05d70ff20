// Where LoopMaker's controls, value fields and grid go inside the host's
// areas, how the grid becomes a sample (Make Loop) and how the play cursor
// follows the song player.
#include "editors/LoopMaker.h"

#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/LoopMakerHost.h"

#include <cstdio>
#include <cstring>

namespace {

// Goes into the group of each control built by desc and into the state of the value field areas,
// so both kinds carry the same number.
constexpr std::int32_t MAJOR_GROUP = 6;
constexpr std::uint32_t PLAY_CURSOR_COLOUR = 0xFFFFFF;
// Pixels the value fields' captions and the grid keep from area 2's bottom.
constexpr std::int32_t GRID_BOTTOM_ROOM = 42;
// Left margin of the row tags and top margin of the first row; layoutPads also takes it off the
// width it shares out.
constexpr std::int32_t EDGE = 5;

// Starts from a zeroed description and leaves the source position and frame size at 0; useSource
// has to fill those before create is called.
SkinControlDesc desc(std::int32_t type, std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t w,
                     std::int32_t h, std::int32_t frames, std::int32_t states, const char* name)
{
    SkinControlDesc d{};
    d.type = type;
    d.id = id;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    d.initialFrame = 0;
    d.frames = frames;
    d.states = states;
    d.layout = SKIN_LAYOUT_ROWS;
    d.group = MAJOR_GROUP;
    // One byte less than the array is copied, so the zero from the initialisation stays as
    // terminator even when the name is too long.
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    return d;
}

// The found flag tells a skin area that is missing from one that exists with size zero, since both
// have zero width and height.
struct SourceArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool found = false;
};

SourceArea source(std::int32_t id)
{
    SourceArea s;
    if (const SkinArea* a = loopmaker::findArea(id)) {
        s = SourceArea{a->rect.left, a->rect.top, a->rect.width(), a->rect.height(), true};
    }
    return s;
}

// Sets where the picture comes from and the size of one frame. The control's own width and height
// are left alone, so a 64 by 16 button keeps that size whatever the area measures.
void useSource(SkinControlDesc& d, const SourceArea& s)
{
    d.sourceX = s.x;
    d.sourceY = s.y;
    d.frameWidth = s.w;
    d.frameHeight = s.h;
}

SkinControl* create(const SkinControlDesc& d)
{
    SkinControl* control = loopmaker::createControl();
    if (control != nullptr)
        loopmaker::setupControl(control, d);
    return control;
}

}  // namespace

// Positions in the table are offsets from the main area's corner and are completed in the loop.
// With knobs 30 wide, Volume ends up at left + 40 and Panning at left + 110, which leaves room to
// their left for the fields that createValueFields places at left + 10 and left + 80.
void LoopMaker::createTemplatedControls()
{
    const MajorPluginRecord* rec = record();
    if (rec == nullptr)
        return;
    const PluginRect& a = rec->mainRect;
    const SourceArea knob = source(LOOP_SKIN_KNOB);
    const SourceArea button = source(LOOP_SKIN_BUTTON);
    const SourceArea tag = source(LOOP_SKIN_ROW_TAG);
    SkinControlDesc templates[] = {
        desc(SKIN_CONTROL_BUTTON, LOOP_CONTROL_MAKE_LOOP, 360, 376, 64, 16, 2, 3, "Make Loop"),
        desc(SKIN_CONTROL_BUTTON, LOOP_CONTROL_RESET_VOL, 158, 376, 64, 16, 2, 3, "Reset Vol"),
        desc(SKIN_CONTROL_BUTTON, LOOP_CONTROL_RESET_PAN, 228, 376, 64, 16, 2, 3, "Reset Pan"),
        desc(SKIN_CONTROL_BUTTON, LOOP_CONTROL_RESET_PITCH, 298, 376, 64, 16, 2, 3, "Reset Pitch"),
        desc(SKIN_CONTROL_KNOB, LOOP_CONTROL_VOLUME, 0, 368, knob.w, knob.h, 60, 61, "Volume"),
        desc(SKIN_CONTROL_KNOB, LOOP_CONTROL_PANNING, 0, 368, knob.w, knob.h, 60, 61, "Panning"),
    };
    for (SkinControlDesc& d : templates) {
        d.x += a.left;
        d.y += a.top;
        if (d.type == SKIN_CONTROL_BUTTON) {
            // Make Loop is pushed right by two tag widths plus 16: with tags 40 wide its offset
            // becomes 360 + 80 + 16 = 456.
            if (d.id == LOOP_CONTROL_MAKE_LOOP)
                d.x += 2 * tag.w + 16;
            useSource(d, button);
        } else {
            d.x += 10 + knob.w;
            if (d.id == LOOP_CONTROL_PANNING)
                d.x += 10 + 2 * knob.w;
            useSource(d, knob);
        }
        // A control left from an earlier call has the same id, so it is removed first and the
        // function can be called again without doubling controls.
        if (loopmaker::findControl(d.id) != nullptr)
            loopmaker::deleteControl(d.id);
        SkinControl* control = create(d);
        // A failed creation ends the whole loop; the controls made before it stay.
        if (control == nullptr)
            return;
        if (d.type == SKIN_CONTROL_KNOB) {
            control->onTop = 1;
        } else {
            control->showLabel = 1;
            control->paint = loopmaker::bevelPaint();
        }
    }
}

// Rebuilds all row tags and cells for the current grid, then ties the rows to their tracks again.
// When the cell or tag picture is missing it returns before deleting anything, so the old controls
// stay.
void LoopMaker::layoutPads()
{
    LoopMakerState* s = state();
    const MajorPluginRecord* rec = record();
    if (s == nullptr || rec == nullptr)
        return;
    const SourceArea cell = source(LOOP_SKIN_CELL);
    const SourceArea tag = source(LOOP_SKIN_ROW_TAG);
    if (!cell.found || !tag.found)
        return;
    const PluginRect& a = rec->mainRect;
    const std::int32_t n = perRow();
    // The width left over is shared by n + 1 gaps, one before each cell and one after the last.
    // With an area 500 wide, 16 cells of 20 and a tag of 40 this is 135 / 17 = 7.94, so the first
    // cells start at 52.94 and 80.88, drawn at 52 and 80. Keeping x and y as doubles stops the
    // rounding from adding up along a row.
    const double gapX = double((a.right - a.left) - n * cell.w - tag.w - EDGE) / double(n + 1);
    const double gapY = double((a.bottom - a.top) - s->rowCount * cell.h - GRID_BOTTOM_ROOM) / double(s->rowCount);
    double y = EDGE;
    for (std::int32_t r = 0; r < s->rowCount; ++r) {
        const std::int32_t rowY = std::int32_t(y);
        SkinControlDesc t = desc(SKIN_CONTROL_SMALL, LOOP_ROW_TAG_BASE + r, a.left + EDGE, a.top + rowY, tag.w,
                                 tag.h, 1, 2, "ctag");
        useSource(t, tag);
        // Replaces the placeholder name by the row's label. The full array size is copied, so
        // label must be at least as large as name, and the next line ends the text in case the
        // label fills it.
        std::memcpy(t.name, s->rows[r].label, sizeof(t.name));
        t.name[sizeof(t.name) - 1] = '\0';
        // The old tag goes before the new one is made because both use the same id; the cells
        // below follow the same order.
        loopmaker::deleteControl(t.id);
        if (SkinControl* made = create(t))
            made->showLabel = 1;
        double x = tag.w + EDGE + gapX;
        for (std::int32_t c = 0; c < n; ++c) {
            // Ids run row by row: with 16 cells per row, row 2 column 3 is LOOP_CELL_BASE + 35.
            // The cell is centred on its tag, so a tag 20 high and a cell 16 high give an offset
            // of 2.
            SkinControlDesc d = desc(SKIN_CONTROL_SMALL, LOOP_CELL_BASE + r * n + c, a.left + std::int32_t(x),
                                     a.top + rowY + (tag.h - cell.h) / 2, cell.w, cell.h, 1, 2, "loop");
            useSource(d, cell);
            loopmaker::deleteControl(d.id);
            (void)create(d);
            x += cell.w + gapX;
        }
        y += cell.h + gapY;
    }
    for (std::int32_t r = 0; r < s->rowCount; ++r) {
        LoopRow& row = s->rows[r];
        // The track is looked up again on each layout and may be null; the row then keeps its
        // volume and pan, but nothing is passed on.
        row.track = loopmaker::trackRecord(r);
        if (row.track != nullptr) {
            (void)loopmaker::volumePanningInstance(row.track);
            loopmaker::setBoxVolumePan(row.track, row.volume, row.pan);
        }
    }
}

// Must run after createTemplatedControls, because the place of the Pan field depends on the width
// of the Volume knob. Without that knob the width counts as 0 and Pan lands 20 pixels from the
// left edge.
void LoopMaker::createValueFields()
{
    const MajorPluginRecord* rec = record();
    if (rec == nullptr)
        return;
    const PluginRect& a = rec->mainRect;
    const SourceArea field = source(LOOP_SKIN_FIELD);
    const SkinControl* volumeKnob = loopmaker::findControl(LOOP_CONTROL_VOLUME);
    const std::int32_t knobWidth = volumeKnob != nullptr ? volumeKnob->width : 0;
    struct Row {
        std::int32_t id, x, y;
    };
    const Row rows[] = {{LOOP_AREA_VOL, 0, 380}, {LOOP_AREA_PAN, 0, 380}, {LOOP_AREA_BEATS, 420, 370},
                        {LOOP_AREA_HITS, 420, 384}};
    for (const Row& row : rows) {
        // With knobs 30 wide, Vol starts at left + 10, Pan at left + 80, and Beats and Hits at
        // left + 430.
        const std::int32_t x = row.id == LOOP_AREA_PAN ? row.x + a.left + 20 + 2 * knobWidth : row.x + a.left + 10;
        const std::int32_t y = row.y + a.top;
        SkinArea geometry;
        geometry.id = row.id;
        geometry.rect = ui::Rect{x, y, x + field.w, y + field.h};
        geometry.state = MAJOR_GROUP;
        geometry.kind = 1;
        geometry.flag = 0;
        SkinArea* made = loopmaker::createArea();
        // Fields created before a failure remain; the rest are not tried.
        if (made == nullptr)
            return;
        loopmaker::copyAreaGeometry(made, geometry);
    }
}

void LoopMaker::makeLoop()
{
    LoopMakerState* s = state();
    if (s == nullptr)
        return;
    // The number has at least two digits: counter 3 gives "looper03", counter 100 gives
    // "looper100". snprintf cuts the name if the buffer is too small.
    std::snprintf(s->loopName, sizeof(s->loopName), "%s%02d", "looper", s->loopCounter);
    // Advanced before the bounce and whatever its result, so a failed attempt does not hand its
    // name to the next one.
    ++s->loopCounter;
    (void)loopmaker::bounceRangeToSample(song(), s->loopName);
}

void LoopMaker::onPlayTime(double seconds)
{
    // The cell controls are rebuilt on the UI thread: looked up under the lock.
    loopmaker::lockUi();
    LoopMakerState* s = state();
    const Song* own = song();
    if (s != nullptr && own != nullptr) {
        const std::int32_t h = s->hitsPerBeat;
        MusicalTime t;
        std::int32_t beat = 0;
        std::int32_t numerator = 0;
        std::int32_t denominator = 1;
        // Each conversion may fail, and then the step and the cursor keep their last values. The
        // test of the denominator keeps the division below from dividing by zero.
        if (t.setTempo(own->bpm, double(h)) && t.setSecondsQuantized(seconds) && t.beat(beat, numerator, denominator) &&
            denominator > 0) {
            // Whole beats and the fraction of a beat become one step number: 4 hits per beat, beat
            // 2 and fraction 1/2 give 8 + 1 * 4 / 2 = 10. Multiplying before dividing matters, as
            // 1 / 2 alone would be 0 in integers.
            s->playStep = h * beat + numerator * h / denominator;
            // A step below perRow() is a cell of the first row, and its left edge becomes the
            // cursor position.
            const SkinControl* c = loopmaker::findControl(LOOP_CELL_BASE + s->playStep);
            s->playCursorX = c != nullptr ? c->left : 0;
            loopmaker::invalidateArea(3);
        }
    }
    loopmaker::unlockUi();
}

// Draws the cursor where onPlayTime last put it. The first cell is needed for its size alone,
// which centres the arrow.
void LoopMaker::paintRuler(void* hdc, void*)
{
    const LoopMakerState* s = state();
    const MajorPluginRecord* rec = record();
    const SkinControl* first = loopmaker::findControl(LOOP_CELL_BASE);
    if (s == nullptr || rec == nullptr || first == nullptr)
        return;
    const PluginRect& ruler = rec->rulerRect;
    if (s->playCursorX < ruler.left || s->playCursorX > ruler.right)
        return;
    // Same as left + width / 2: a cell at 52 that is 20 wide gives 62. The next line does this for
    // the height, starting from the ruler's top.
    const std::int32_t xm = (2 * s->playCursorX + first->width) / 2;
    const std::int32_t ym = (2 * ruler.top + first->height) / 2;
    // A stem of 5 pixels ending at the centre point, then two short strokes back up from it, make
    // an arrow that points down.
    loopmaker::drawLine(hdc, xm, ym - 5, xm, ym, PLAY_CURSOR_COLOUR);
    loopmaker::drawLine(hdc, xm, ym, xm - 2, ym - 2, PLAY_CURSOR_COLOUR);
    loopmaker::drawLine(hdc, xm, ym, xm + 2, ym - 2, PLAY_CURSOR_COLOUR);
}
