/*
 * Shows an object's effect chain as a column of bars, lets the mouse reorder it and copies whole
 * chains between objects. init builds the linked controls, and their callbacks meet in one
 * EditorState and look up the bound object anew on each call. Row numbers count listed instances
 * only, so drawing, hit testing and swapping must agree on isListed. In the list a press marks a
 * row, moves swap it with a neighbour, the release turns the mark into pressedRow, and a double
 * click reads pressedRow to open the effect.
 */
#include "editors/EffectChainEditor.h"

#include "core/TimedItem.h"
#include "engine/RenderLock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace effectchain {
namespace {

constexpr std::int32_t CONTROL_COUNT = 4;
// Marks kept at least; a chain read from a file may list more rows, and
// the marks then grow with it.
constexpr std::size_t MIN_ROW_MARKS = 64;

// controls is the block that init allocates and destroy frees. record is borrowed from the caller
// of init and not freed here. chainClipboard holds copies, so it does not depend on the object
// they came from.
struct EditorState {
    EffectRecord* record = nullptr;
    ControlRecord* controls = nullptr;
    EffectInstance* chainClipboard = nullptr;
    // A row is marked when its byte is 1. listMouse clears the marks before it sets one, so at
    // most one row is marked and markedRow finds it.
    std::vector<std::uint8_t> rowMarks = std::vector<std::uint8_t>(MIN_ROW_MARKS, 0);
    std::int32_t pressedRow = -1;
};

EditorState& state()
{
    static EditorState editor;
    return editor;
}

// Walks the next links from the first control. An index past the end, or a call before init or
// after destroy, gives nullptr, which the callers test for.
ControlRecord* control(std::int32_t index)
{
    ControlRecord* c = state().controls;
    for (std::int32_t i = 0; c != nullptr && i < index; ++i)
        c = c->next;
    return c;
}

// A non-null result also proves that state().record is set. listMouse, copyChain and pasteChain
// rely on this when they use the record without a test of its own.
TimedItem* boundObject()
{
    const EffectRecord* r = state().record;
    return r != nullptr ? static_cast<TimedItem*>(r->object) : nullptr;
}

// Listed: switched on and processing audio.
bool isListed(const EffectInstance* instance)
{
    return instance->active != 0 && instance->effect != nullptr && instance->effect->realTime != 0;
}

std::int32_t listedCount(const TimedItem& item)
{
    std::int32_t n = 0;
    for (const EffectInstance* i = item.effectChain; i != nullptr; i = i->next)
        n += isListed(i) ? 1 : 0;
    return n;
}

// k drops for listed instances only, so it counts rows and not chain positions: with A listed, B
// switched off and C listed, k = 1 gives C. Null when k is not below the listed count.
EffectInstance* listedAt(const TimedItem& item, std::int32_t k)
{
    for (EffectInstance* i = item.effectChain; i != nullptr; i = i->next)
        if (isListed(i) && k-- == 0)
            return i;
    return nullptr;
}

bool isMarked(std::int32_t row)
{
    const std::vector<std::uint8_t>& marks = state().rowMarks;
    return row >= 0 && std::size_t(row) < marks.size() && marks[std::size_t(row)] == 1;
}

// Also brings the vector back to 64 entries after mark() has grown it for a long chain.
void clearMarks()
{
    std::vector<std::uint8_t>& marks = state().rowMarks;
    marks.assign(MIN_ROW_MARKS, 0);
}

// Ignores -1, which listMouse passes for a point on no row. Row 70 grows the marks to 71 entries,
// with the new ones zero.
void mark(std::int32_t row)
{
    if (row < 0)
        return;
    std::vector<std::uint8_t>& marks = state().rowMarks;
    if (std::size_t(row) >= marks.size())
        marks.resize(std::size_t(row) + 1, 0);
    marks[std::size_t(row)] = 1;
}

// A missing record, host callback or control turns this into a no-op, so callers need no checks of
// their own.
void redraw(std::int32_t index)
{
    const EffectRecord* r = state().record;
    if (r != nullptr && r->redrawEffectControl != nullptr)
        if (ControlRecord* c = control(index))
            r->redrawEffectControl(c);
}

double scrollValue()
{
    const ControlRecord* bar = control(CONTROL_SCROLL);
    return bar != nullptr ? double(bar->value) : 0.0;
}

// Halves (or doubles, at most 255) each colour channel; the top byte stays.
std::uint32_t scaled(std::uint32_t pixel, bool doubled)
{
    std::uint32_t out = pixel & 0xFF000000u;
    for (const std::uint32_t shift : {0u, 8u, 16u}) {
        std::uint32_t c = (pixel >> shift) & 0xFFu;
        c = doubled ? std::min<std::uint32_t>(255u, c * 2u) : c / 2u;
        out |= c << shift;
    }
    return out;
}

// A name into a fixed-width field, cut to fit and always terminated.
void copyName(char (&field)[PLUGIN_NAME_LENGTH], const char* text)
{
    const std::size_t n = strnlen(text, PLUGIN_NAME_LENGTH - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// calloc leaves next null, so a single label is already a complete list. Returns null when memory
// runs out, and the caller goes on without the text.
TextLabel* makeLabel(const char* text, std::int32_t left, std::int32_t right, std::int32_t top,
                     std::int32_t bottom)
{
    // The host frees printed labels with free().
    auto* label = static_cast<TextLabel*>(std::calloc(1, sizeof(TextLabel)));
    if (label == nullptr)
        return nullptr;
    copyName(label->text, text);
    label->left = left;
    label->right = right;
    label->top = top;
    label->bottom = bottom;
    return label;
}

// The listed instance j and the next listed one change places; the
// instances between them stay where they are.
bool swapWithNext(TimedItem& item, std::int32_t j)
{
    // linkX is the address of the pointer that leads to x, either the chain's head or some next
    // field, so moving the first instance needs no special case.
    EffectInstance** linkX = &item.effectChain;
    for (std::int32_t k = 0; *linkX != nullptr; linkX = &(*linkX)->next)
        if (isListed(*linkX) && k++ == j)
            break;
    if (*linkX == nullptr)
        return false;
    EffectInstance* x = *linkX;
    EffectInstance** linkY = &x->next;
    while (*linkY != nullptr && !isListed(*linkY))
        linkY = &(*linkY)->next;
    // The last listed instance has no partner, and the chain stays as it is.
    if (*linkY == nullptr)
        return false;
    EffectInstance* y = *linkY;
    std::scoped_lock guard(RenderLock::instance());
    // Neighbours need their own branch: linkY is then &x->next itself, and the general branch
    // would set y->next to afterX, which is y, closing the chain on itself. The general branch
    // turns A, b, C into C, b, A when b is not listed.
    if (linkY == &x->next) {
        x->next = y->next;
        y->next = x;
        *linkX = y;
    } else {
        // Both next pointers are saved before the first write, because the writes below overwrite
        // them.
        EffectInstance* afterX = x->next;
        EffectInstance* afterY = y->next;
        *linkX = y;
        y->next = afterX;
        *linkY = x;
        x->next = afterY;
    }
    return true;
}

// Push buttons run with the UI lock left; chain edits take it back.
class UiLockScope {
public:
    // Takes the lock only when the host supplies both functions. Otherwise unlock stays null and
    // the destructor does nothing, so lock and unlock calls stay paired.
    explicit UiLockScope(const EffectRecord* r)
        : unlock(r != nullptr && r->lockUi != nullptr ? r->unlockUi : nullptr)
    {
        if (unlock != nullptr)
            r->lockUi();
    }
    ~UiLockScope()
    {
        if (unlock != nullptr)
            unlock();
    }
    // A copy would release the same lock a second time.
    UiLockScope(const UiLockScope&) = delete;
    UiLockScope& operator=(const UiLockScope&) = delete;

private:
    void (*unlock)(void);
};

// Paints edge and bars straight into pixels and returns the texts as a linked list. Returns null,
// with nothing painted, when there is no image or no room inside the one-pixel edge.
TextLabel* drawList(std::uint32_t* pixels)
{
    const ControlRecord* area = control(CONTROL_LIST);
    if (pixels == nullptr || area == nullptr || area->width < 3 || area->height < 3)
        return nullptr;
    const std::int32_t width = area->width;
    const std::int32_t height = area->height;
    const std::int32_t w = width - 2;
    const std::int32_t h = height - 2;
    auto at = [&](std::int32_t x, std::int32_t y) -> std::uint32_t& {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    };
    // Sunken edge.
    for (std::int32_t x = 0; x < width; ++x)
        at(x, 0) = scaled(at(x, 0), false);
    for (std::int32_t y = 0; y < height; ++y)
        at(0, y) = scaled(at(0, y), false);
    for (std::int32_t x = 0; x < width; ++x)
        at(x, height - 1) = scaled(at(x, height - 1), true);
    for (std::int32_t y = 0; y < height; ++y)
        at(width - 1, y) = scaled(at(width - 1, y), true);

    const TimedItem* item = boundObject();
    if (item == nullptr)
        return makeLabel("None selected", 5, w, 1, h + 1);
    const std::int32_t n = listedCount(*item);
    if (n == 0)
        return makeLabel("Effects unused", 5, w, 1, h + 1);
    const std::int32_t y0 = scrollOffset(h, n, scrollValue());
    // Pixel (1, 1) lies just inside the edge, so the shading above has not touched it. It must be
    // read before the first bar is painted over it.
    const std::uint32_t background = at(1, 1);
    const std::uint32_t light = scaled(background, true);
    const std::uint32_t dark = scaled(background, false);
    TextLabel* labels = nullptr;
    std::int32_t k = 0;
    for (const EffectInstance* i = item->effectChain; i != nullptr; i = i->next) {
        if (!isListed(i))
            continue;
        const bool pressed = isMarked(k);
        const std::uint32_t upper = pressed ? dark : light;
        const std::uint32_t lower = pressed ? light : dark;
        const std::int64_t barTop = std::int64_t(y0) + std::int64_t(ROW_HEIGHT) * k;
        for (std::int32_t r = 0; r < ROW_HEIGHT; ++r) {
            const std::int64_t y = barTop + 1 + r;
            if (y < 1 || y > h)
                continue;
            const std::uint32_t colour = r == 0 ? upper : r == ROW_HEIGHT - 1 ? lower : background;
            for (std::int32_t x = 2; x < w; ++x)
                at(x, std::int32_t(y)) = colour;
            at(1, std::int32_t(y)) = upper;
            at(w, std::int32_t(y)) = lower;
        }
        // Rows scrolled out of view get a label too, with a top outside the area. Each label goes
        // in front of the list, so the last row comes first.
        if (TextLabel* label =
                makeLabel(i->effect->name, 2, w, std::int32_t(barTop), std::int32_t(barTop + ROW_HEIGHT))) {
            label->next = labels;
            labels = label;
        }
        ++k;
    }
    return labels;
}

// Event 1 is the press, 2 a move, 3 the release and 4 the double click. The double click works on
// the row that the preceding release stored.
void listMouse(std::int32_t x, std::int32_t y, std::int32_t event)
{
    (void)x;
    EditorState& editor = state();
    TimedItem* item = boundObject();
    ControlRecord* area = control(CONTROL_LIST);
    if (item == nullptr || area == nullptr)
        return;
    const std::int32_t n = listedCount(*item);
    if (n == 0)
        return;
    // The inverse of drawList's layout: with y0 = -6 and py = 20 the offset is 26, which is row 2.
    // A negative offset is tested separately because -5 / 13 is 0 in C++ and would hit the first
    // row.
    auto rowAt = [&](std::int32_t py) {
        const std::int32_t y0 = scrollOffset(area->height - 2, n, scrollValue());
        const std::int32_t offset = py - y0;
        const std::int32_t row = offset >= 0 ? offset / ROW_HEIGHT : -1;
        return row < n ? row : -1;
    };
    switch (event) {
    case 1:
        editor.pressedRow = -1;
        clearMarks();
        mark(rowAt(y));
        redraw(CONTROL_LIST);
        break;
    case 2: {
        // Dragging against the list's top or bottom edge scrolls it.
        if (ControlRecord* bar = control(CONTROL_SCROLL)) {
            // Each move event on an edge shifts the bar by a third of one row's share: with 6
            // effects, by 1/18.
            const double step = 1.0 / (3.0 * double(n));
            double value = double(bar->value);
            if (y == 0)
                value -= step;
            else if (y == area->height - 1)
                value += step;
            bar->value = float(std::clamp(value, double(bar->minValue), double(bar->maxValue)));
        }
        // Looked up after the scroll, so that the row matches what the redraw below will show
        // under the mouse.
        const std::int32_t row = rowAt(y);
        // j is the upper row of the pair, as swapWithNext expects. With row 2 marked, a drag onto
        // row 3 gives j = 2 and onto row 1 gives j = 1. When the mouse skipped a row, or no row is
        // marked, j stays -1 and nothing moves.
        if (row >= 0 && !isMarked(row)) {
            std::int32_t j = -1;
            if (isMarked(row - 1))
                j = row - 1;
            else if (isMarked(row + 1))
                j = row;
            if (j >= 0 && swapWithNext(*item, j)) {
                clearMarks();
                mark(row);  // the mark follows the dragged effect
            }
        }
        redraw(CONTROL_LIST);
        redraw(CONTROL_SCROLL);
        break;
    }
    case 3:
        // The mark must be read before it is cleared, since the double click needs the row after
        // the highlight is gone.
        editor.pressedRow = markedRow();
        clearMarks();
        redraw(CONTROL_LIST);
        break;
    case 4:
        // The chain may have become shorter since the release, so the stored row is checked
        // against the current count.
        if (editor.pressedRow >= 0 && editor.pressedRow < n)
            if (const EffectInstance* chosen = listedAt(*item, editor.pressedRow);
                chosen != nullptr && editor.record->selectEffectByName != nullptr)
                editor.record->selectEffectByName(chosen->effect->name);
        break;
    default: break;
    }
}

void copyChain()
{
    EditorState& editor = state();
    const EffectRecord* r = editor.record;
    UiLockScope lock(r);
    TimedItem* item = boundObject();
    if (item == nullptr || r->destroyEffectList == nullptr || r->copyEffectList == nullptr)
        return;
    // The old clipboard is released first, because the copy below replaces its pointer.
    r->destroyEffectList(&editor.chainClipboard);
    r->copyEffectList(&item->effectChain, &editor.chainClipboard);
}

// Replaces the object's whole chain instead of adding to it. An empty clipboard leaves the object
// as it was.
void pasteChain()
{
    EditorState& editor = state();
    const EffectRecord* r = editor.record;
    UiLockScope lock(r);
    TimedItem* item = boundObject();
    if (item == nullptr || editor.chainClipboard == nullptr || r->destroyEffectList == nullptr ||
        r->copyEffectList == nullptr)
        return;
    // The copies are made first, so the renderers see the old chain or the new one.
    EffectInstance* fresh = nullptr;
    r->copyEffectList(&editor.chainClipboard, &fresh);
    EffectInstance* old = nullptr;
    {
        std::scoped_lock guard(RenderLock::instance());
        old = item->effectChain;
        item->effectChain = fresh;
        // The old chain is destroyed below, so a currentInstance that points into it would dangle.
        // It is cleared under the same lock as the change of the head.
        for (const EffectInstance* i = old; i != nullptr; i = i->next)
            if (item->currentInstance == i)
                item->currentInstance = nullptr;
    }
    // The item no longer leads to the old chain, so it can be destroyed without making the
    // renderers wait for the lock.
    r->destroyEffectList(&old);
    redraw(CONTROL_LIST);
}

void open()
{
    if (ControlRecord* bar = control(CONTROL_SCROLL))
        bar->value = 0.0f;
    clearMarks();
}

// The clipboard goes first, because releasing it needs the record that is forgotten below. One
// free covers all controls, since init allocates them as a single block.
void destroy()
{
    EditorState& editor = state();
    // The clipboard lives as long as the tool is registered (to the program's end).
    if (editor.chainClipboard != nullptr && editor.record != nullptr && editor.record->destroyEffectList != nullptr)
        editor.record->destroyEffectList(&editor.chainClipboard);
    std::free(editor.controls);
    editor.controls = nullptr;
    editor.record = nullptr;
    editor.pressedRow = -1;
    clearMarks();
}

void fill(ControlRecord& c, const char* name, std::uint32_t type, std::int32_t x, std::int32_t y,
          std::int32_t width, std::int32_t height)
{
    copyName(c.name, name);
    c.type = type;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
}

}  // namespace

// Zero while all bars fit. Otherwise the overflow is negative: a height of 65 and 6 rows give 65 -
// 78 = -13, and value 0.5 makes that -6.5, cut to -6. The clamp keeps the list from scrolling past
// either end.
std::int32_t scrollOffset(std::int32_t innerHeight, std::int32_t listed, double value)
{
    const std::int64_t overflow = std::int64_t(innerHeight) - std::int64_t(ROW_HEIGHT) * listed;
    if (overflow >= 0)
        return 0;
    return std::int32_t(std::trunc(double(overflow) * std::clamp(value, 0.0, 1.0)));
}

// Returns 1 on success. A null record or a failed allocation returns 0 before the record or the
// state is changed.
std::int32_t init(EffectRecord* record)
{
    if (record == nullptr)
        return 0;
    auto* block = static_cast<ControlRecord*>(std::calloc(CONTROL_COUNT, sizeof(ControlRecord)));
    if (block == nullptr)
        return 0;
    // The last control keeps the null next from calloc, which ends the walk in control().
    for (std::int32_t i = 0; i + 1 < CONTROL_COUNT; ++i)
        block[i].next = &block[i + 1];
    // The 67 pixels leave 65 inside the edge, exactly five bars of 13. The scroll bar starts at
    // 148, where the list ends (15 + 133).
    fill(block[CONTROL_LIST], "", CONTROL_CUSTOM_AREA, 15, 8, 133, 67);
    block[CONTROL_LIST].drawArea = drawList;
    block[CONTROL_LIST].areaMouse = listMouse;
    fill(block[CONTROL_SCROLL], "", CONTROL_SCROLL_BAR, 148, 8, 0, 67);
    block[CONTROL_SCROLL].minValue = 0.0f;
    block[CONTROL_SCROLL].maxValue = 1.0f;
    block[CONTROL_SCROLL].onChange = [] { redraw(CONTROL_LIST); };
    fill(block[CONTROL_COPY], "Copy chain", CONTROL_PUSH_BUTTON, 168, 8, 70, 16);
    block[CONTROL_COPY].onChange = copyChain;
    fill(block[CONTROL_PASTE], "Paste chain", CONTROL_PUSH_BUTTON, 168, 30, 70, 16);
    block[CONTROL_PASTE].onChange = pasteChain;

    copyName(record->name, "Effect chain");
    record->controls = block;
    record->realTime = 0;
    record->wantsRegisteredCall = 0;
    record->noOverviewPreview = 1;
    record->notStored = 1;
    record->open = open;
    record->destroy = destroy;
    record->process = nullptr;
    EditorState& editor = state();
    // Releases the block of an earlier init; on the first call the pointer is null, which free
    // accepts.
    std::free(editor.controls);
    editor.controls = block;
    editor.record = record;
    return 1;
}

EffectRecord* record() { return state().record; }

EffectInstance* clipboard() { return state().chainClipboard; }

std::int32_t markedRow()
{
    const std::vector<std::uint8_t>& marks = state().rowMarks;
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i] == 1)
            return std::int32_t(i);
    return -1;
}

std::int32_t pressedRow() { return state().pressedRow; }

}  // namespace effectchain
