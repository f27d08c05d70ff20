// Drives musical times, timeline views and a time-ordered list with values
// of any bit pattern (as a damaged song file would hand them over), and the
// PCM conversions with any formats and lengths over exactly sized buffers:
// nothing may crash, read or write out of bounds, overflow or hang.
#include "core/AudioBuffer.h"
#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/TimeList.h"
#include "core/TimelineView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Hands out the fuzz bytes in order from memory it does not own, so that memory must outlive it.
// Once the bytes run out it supplies zeros, which lets a step that began near the end finish
// normally.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool empty() const { return pos >= size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    template <typename T>
    T value()
    {
        // Copying through raw bytes avoids misaligned reads and lets a double take any bit
        // pattern, NaN and infinity included.
        T v{};
        std::uint8_t raw[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T); ++i)
            raw[i] = byte();
        std::memcpy(&v, raw, sizeof(T));
        return v;
    }
    // Mostly ordinary values, sometimes any bit pattern.
    double seconds()
    {
        // 200 of the 256 kinds give a multiple of 0.125 between -100 and 8091.875; a raw value of
        // 800, for example, gives 0. The others take eight raw bytes as a double.
        const std::uint8_t kind = byte();
        if (kind < 200)
            return static_cast<double>(value<std::uint16_t>()) * 0.125 - 100.0;
        return value<double>();
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

// Applies one operation chosen by a byte. Results are dropped because only the behaviour of the
// call matters, but changes to t stay for later steps.
void exerciseTime(Input& in, MusicalTime& t)
{
    double s = 0.0;
    std::int32_t b = 0, n = 0, d = 0;
    switch (in.byte() % 9) {
    case 0: (void)t.setTempo(in.value<double>(), in.value<double>()); break;
    case 1: (void)t.setTempoQuantized(in.seconds() + 120.0, static_cast<double>(in.byte() % 70)); break;
    case 2: (void)t.setSeconds(in.seconds()); break;
    case 3: (void)t.setSecondsQuantized(in.seconds()); break;
    case 4: t.setBeat(in.value<std::int32_t>(), in.value<std::int32_t>(), in.value<std::int32_t>()); break;
    case 5: (void)t.seconds(s); break;
    case 6: (void)t.beat(b, n, d); break;
    case 7: t.addSeconds(in.seconds()); break;
    default: t.computeSeconds(); break;
    }
}

// One conversion between spans of any shape, each buffer exactly as large as
// its span says.
void exerciseConversion(Input& in)
{
    // The remainders allow zeros and unusual shapes: 0 to 3, 0 to 5 and 0 to 64.
    const AudioSpan from(in.byte() % 4, in.byte() % 6, 44100, in.byte() % 65);
    const AudioSpan to(in.byte() % 4, in.byte() % 6, 44100, in.byte() % 65);
    std::vector<std::uint8_t> src(from.byteCount());
    for (std::uint8_t& b : src)
        b = in.byte();
    // With no spare room in the vector, a write past the span leaves the allocation, where a
    // memory checker can notice it.
    std::vector<std::uint8_t> dst(to.byteCount());
    const AudioBuffer kernel(2, 4, 44100);
    (void)kernel.convert(src.empty() ? nullptr : src.data(), from, dst.empty() ? nullptr : dst.data(), to);

    // The view is given the memory of src, so src must stay alive and unresized while the view is
    // used.
    AudioBuffer view(from, src.empty() ? nullptr : src.data());
    (void)view.convertRange(in.byte() % 70, in.byte() % 70, dst.empty() ? nullptr : dst.data(), to);
    std::vector<std::uint8_t> more(from.byteCount());
    // The count can reach 69, beyond the 64 of the longest span.
    view.mixAdd(more.empty() ? nullptr : more.data(), in.byte() % 70);
    if (from.bytesPerSample == 4)
        view.clipTo16(AudioFormat(from.channels, 2, 44100));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    // These objects live through the whole run, so each step meets the state that earlier steps
    // left behind.
    MusicalTime a;
    MusicalTime b;
    TimelineView view(in.seconds(), in.value<std::int16_t>(), in.value<std::int16_t>());
    // Both arrays have room for MAX_GRID_LINES entries, the same size for pixels and times.
    std::array<std::int32_t, TimelineView::MAX_GRID_LINES> pixels{};
    std::array<MusicalTime, TimelineView::MAX_GRID_LINES> lines{};
    TimeList list;
    // Holds boxes taken out of the list until they are deleted at the end.
    std::vector<SampleBox*> outside;

    // Each step uses at least one byte, so the loop ends with the input or after 256 steps.
    for (int step = 0; step < 256 && !in.empty(); ++step) {
        switch (in.byte() % 13) {
        case 12: exerciseConversion(in); break;
        case 0: exerciseTime(in, a); break;
        case 1: exerciseTime(in, b); break;
        case 2: {
            const MusicalTime d = a.difference(b);
            (void)d.equals(a);
            (void)a.lessThan(b);
            (void)a.isAtOrBefore(in.seconds());
            break;
        }
        case 3: (void)view.setLimits(in.seconds(), in.seconds()); break;
        case 4: (void)view.setVisibleRange(in.seconds(), in.seconds()); break;
        // The remainder keeps its sign, so the pixel lies between -399 and 399.
        case 5: view.zoomAt(in.value<std::int32_t>() % 400, in.seconds()); break;
        case 6:
            view.scrollStep(in.byte() % 4);
            view.scrollPixels(in.value<std::int16_t>());
            view.centerOn(in.seconds());
            break;
        case 7:
            (void)view.timeToPixel(in.seconds());
            (void)view.pixelToTime(in.value<std::int32_t>());
            (void)view.ratio(in.byte() % 2);
            (void)view.gridStep(in.seconds() + 125.0);
            break;
        case 8: {
            // The divisor is 1 to 8 and never zero, but the grid itself can be 0.
            const double grid = static_cast<double>(in.byte()) / static_cast<double>(1 + in.byte() % 8);
            (void)view.gridLines(grid, pixels, lines, in.seconds() + 125.0);
            break;
        }
        case 9: {
            // The cap bounds the cost of the searches; at 64 boxes the step does nothing.
            if (list.count() >= 64)
                break;
            auto* box = new SampleBox();
            exerciseTime(in, box->start);
            exerciseTime(in, box->end);
            // A refused box was not taken over by the list, so it is deleted here.
            if (!list.insert(box))
                delete box;
            break;
        }
        case 10: {
            if (list.count() == 0)
                break;
            TimedItem* item = list.findAt(in.seconds());
            // When no item is found at the first time, a second time is drawn for findFrom, which
            // may also find nothing.
            if (item == nullptr)
                item = list.findFrom(in.seconds());
            if (item != nullptr) {
                (void)static_cast<SampleBox*>(item)->playEnd();
                // After removal this function owns the box. The cast is valid because only
                // SampleBox objects are inserted.
                list.remove(item);
                outside.push_back(static_cast<SampleBox*>(item));
            }
            break;
        }
        default:
            (void)list.findAt(in.seconds());
            (void)list.findFrom(in.seconds());
            break;
        }
    }
    for (SampleBox* box : outside)
        delete box;
    return 0;
}
