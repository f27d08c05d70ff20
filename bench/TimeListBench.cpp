/*
 * Measures with Google Benchmark how long a TimeList takes to fill with items in time order and to
 * answer findFrom. The two insertion cases share one loop and differ in whether the starts
 * coincide; the lookup case fills its list once and then times the queries alone. BenchItem is the
 * plain TimedItem that fills the lists.
 */
#include "core/TimeList.h"
#include "core/TimedItem.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class BenchItem : public TimedItem {
public:
    BenchItem(double s, double e)
    {
        (void)start.setSeconds(s);
        (void)end.setSeconds(e);
    }
    MusicalTime lengthTime() const override { return end.difference(start); }
    double lengthSeconds() const override { return end.secondsValue - start.secondsValue; }
    bool isTrack() const override { return false; }
    double playEnd() const override { return end.secondsValue; }
    bool setLength(double) override { return false; }
};

// Boxes as a song file hands them over: in time order, n at one start
// (a crafted file) or one per second.
void insertInOrder(benchmark::State& state, bool equalStarts)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new list for each pass, so its construction and destruction are timed along with the
        // inserts.
        TimeList list;
        for (int i = 0; i < n; ++i) {
            const double s = equalStarts ? 3.0 : i * 1.0;
            (void)list.insert(new BenchItem(s, s + 0.5));
        }
        benchmark::DoNotOptimize(list.last());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void equalStarts(benchmark::State& state) { insertInOrder(state, true); }
void oneASecond(benchmark::State& state) { insertInOrder(state, false); }

// The renderer's question once per track and block.
void findFrom(benchmark::State& state)
{
    TimeList list;
    for (int i = 0; i < 1000; ++i) (void)list.insert(new BenchItem(i * 2.0, i * 2.0 + 1.0));
    // Steps of 0.2 s put about five queries in each one-second item and five in each gap, and the
    // sweep restarts past the last item.
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.findFrom(t));
        t += 0.2;
        if (t > 2000.0) t = 0.0;
    }
}

} // namespace

BENCHMARK(equalStarts)->Arg(1000)->Arg(40000);
BENCHMARK(oneASecond)->Arg(1000)->Arg(40000);
BENCHMARK(findFrom);
