// The paint callbacks. For now the track area shows its background and the
// song's tempo grid; the boxes, the overview and the ruler come with the
// editor's painting.
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorHost.h"

namespace {

constexpr uint32_t TRACK_AREA_BACKGROUND = 0x00000000;  // 0x00BBGGRR

}  // namespace

void SongEditor::paintTrackArea(void* hdc, void* dirty)
{
    (void)dirty;
    MajorPluginRecord* rec = record();
    Song* s = song();
    if (rec == nullptr || s == nullptr)
        return;
    // The grid the edits snap to follows the zoom the area is painted at.
    setGridFromView(*s);
    songeditor::fillRectColor(hdc, rec->mainRect, TRACK_AREA_BACKGROUND);
    const HostFn grid = songeditor::services().drawTempoGrid;
    if (grid != nullptr)
        songeditor::slot<void (*)(void*, void*, int32_t, int32_t, double)>(grid)(
            hdc, &s->view, rec->mainRect.top, rec->mainRect.bottom, double(s->grid));
    const int32_t x = s->view.timeToPixel(state().playSeconds);
    if (x >= rec->mainRect.left && x < rec->mainRect.right)
        state().cursorX = x;
}

void SongEditor::paintOverview(void* hdc, void* dirty)
{
    (void)hdc;
    (void)dirty;
}

void SongEditor::paintRuler(void* hdc, void* dirty)
{
    (void)hdc;
    (void)dirty;
}
