// The MP3 decoder manager with several index threads at work while other
// threads ask for formats, read indexed streams and close streams.

#include "samples/Mp3DecoderManager.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace sampletest;

namespace {

std::atomic<int> notices{0};
void countNotice(std::uint32_t, std::int32_t) { notices.fetch_add(1); }

TEST(Mp3DecoderManagerThread, IndexThreadsReadersAndClosesRunTogether) {
    TempDir dir;
    const std::string d = sampletest::quoted(dir.path().string());
    run("cd " + d + " && sox -n -r 44100 -c 2 -b 16 a.wav synth 2.0 sine 440 synth 2.0 whitenoise amod 0.3 0.5"
        " && lame --quiet -b 128 a.wav a.mp3");
    const Bytes bytes = readFile(dir.file("a.mp3"));
    const std::vector<std::int16_t> ref = samples16(run("mpg123 -q -s " + sampletest::quoted(dir.file("a.mp3"))));
    ASSERT_EQ(ref.size(), 2u * 88200u);

    Mp3DecoderManager manager;
    ASSERT_TRUE(manager.init(&countNotice, 0x8018));
    notices = 0;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 8; ++i) {
        std::int32_t id = i % 2 ? manager.openMemory(bytes.data(), std::uint32_t(bytes.size()))
                                : manager.openFile(dir.file("a.mp3"));
        ASSERT_NE(id, 0);
        ids.push_back(id);
    }
    // Questions from another thread while the indexes are built (about the
    // streams that stay open: a stream is not asked about while it closes).
    std::atomic<bool> done{false};
    std::thread asker([&] {
        while (!done.load()) {
            for (int i = 0; i < 6; ++i) {
                Mp3Format f;
                if (manager.isIndexed(ids[std::size_t(i)]) && manager.format(ids[std::size_t(i)], &f)) {
                    EXPECT_EQ(f.totalSamples, 88200u);
                }
            }
        }
    });
    // Two streams are closed while (probably) still indexing.
    manager.close(ids[6]);
    manager.close(ids[7]);
    for (int i = 0; i < 6; ++i) manager.waitIndex(ids[std::size_t(i)]);
    // Each indexed stream is read by a thread of its own.
    std::vector<std::thread> readers;
    for (int i = 0; i < 6; ++i) {
        readers.emplace_back([&, id = ids[std::size_t(i)], i] {
            std::vector<std::int16_t> out(2 * 3000);
            for (std::int32_t first = 1000 * i; first < 80000; first += 9001) {
                manager.decodeAt(id, first, 3000, out.data());
                EXPECT_TRUE(std::equal(out.begin(), out.end(), ref.begin() + 2 * first)) << id << " at " << first;
            }
        });
    }
    for (auto& t : readers) t.join();
    done = true;
    asker.join();
    EXPECT_GE(notices.load(), 6);
    manager.shutdown();
    EXPECT_EQ(manager.openStreams(), 0);
}

// A thread that waits for a long stream's index holds up nobody else: the UI
// thread opens, measures and closes short sounds meanwhile, and is done while
// the long index is still being built.
TEST(Mp3DecoderManagerThread, OpensAndClosesGoOnWhileAnotherIndexIsAwaited) {
    TempDir dir;
    const std::string d = sampletest::quoted(dir.path().string());
    run("cd " + d + " && sox -n -r 44100 -c 2 -b 16 s.wav synth 1.0 whitenoise vol 0.5 && lame --quiet -b 128 s.wav s.mp3");
    // Ten minutes of frames: 600 copies of the one-second file, one after the other.
    const Bytes one = readFile(dir.file("s.mp3"));
    Bytes many;
    for (int i = 0; i < 600; ++i) many.insert(many.end(), one.begin(), one.end());
    writeFile(dir.file("long.mp3"), many);

    Mp3DecoderManager manager;
    ASSERT_TRUE(manager.init(&countNotice, 0x8018));
    const std::int32_t longId = manager.openFile(dir.file("long.mp3"));
    ASSERT_NE(longId, 0);
    std::atomic<bool> waiting{false};
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        waiting = true;
        manager.waitIndex(longId);
        waited = true;
    });
    while (!waiting.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // inside waitIndex by now

    for (int i = 0; i < 3; ++i) {
        const std::int32_t id = manager.openFile(dir.file("s.mp3"));
        ASSERT_NE(id, 0);
        manager.waitIndex(id);  // its own index only
        Mp3Format f;
        ASSERT_TRUE(manager.format(id, &f));
        EXPECT_EQ(f.estimated, 0u);
        EXPECT_EQ(f.totalSamples, 44100u);
        manager.close(id);
    }
    EXPECT_FALSE(waited.load());
    EXPECT_FALSE(manager.isIndexed(longId));
    waiter.join();
    EXPECT_TRUE(manager.isIndexed(longId));
    Mp3Format f;
    ASSERT_TRUE(manager.format(longId, &f));
    EXPECT_GT(f.totalSamples, 590u * 44100u);
    manager.shutdown();
}

// Streams whose format changes part-way (a fuzzed one with a new layer or
// rate every few frames, and two lame files one after the other) opened,
// shared, read and closed over and over by several threads at once, each on
// streams of its own, while the slots they free are taken by the others.
TEST(Mp3DecoderManagerThread, StreamsThatChangeFormatAreOpenedReadAndClosedByManyThreads) {
    TempDir dir;
    const std::string d = sampletest::quoted(dir.path().string());
    run("cd " + d + " && sox -n -r 22050 -c 1 -b 16 h.wav synth 0.3 sine 300 && lame --quiet -b 32 h.wav h.mp3"
        " && sox -n -r 44100 -c 2 -b 16 f.wav synth 0.3 sine 500 && lame --quiet -b 64 f.wav f.mp3");
    Bytes joined = readFile(dir.file("h.mp3"));
    const Bytes full = readFile(dir.file("f.mp3"));
    joined.insert(joined.end(), full.begin(), full.end());
    const Bytes fuzzed =
        readFile(std::string(MARVANE_SOURCE_DIR) + "/tests/samples/data/format-changes-every-few-frames.mp3");
    ASSERT_FALSE(fuzzed.empty());

    Mp3DecoderManager manager;
    ASSERT_TRUE(manager.init(nullptr, 0));
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            const Bytes& bytes = w % 2 ? fuzzed : joined;
            std::vector<std::int16_t> out(2 * 3000);
            for (int round = 0; round < 6; ++round) {
                std::int32_t id = manager.openMemory(bytes.data(), std::uint32_t(bytes.size()));
                if (id == 0) continue;  // every slot taken for the moment
                std::int32_t second = manager.share(id);
                manager.waitIndex(id);
                Mp3Format f;
                if (manager.format(id, &f)) {
                    for (std::int32_t first : {0, 9000, 2500, -50, 9000, std::int32_t(f.totalSamples) - 5, 700})
                        manager.decodeAt(id, first, 3000, out.data());
                    if (second != 0) manager.decodeAt(second, 1200 * round, 3000, out.data());
                }
                if (round % 2 && second != 0) {
                    manager.close(id);  // the shared one reads silence from now on
                    manager.decodeAt(second, 0, 100, out.data());
                    EXPECT_EQ(std::count(out.begin(), out.begin() + 100, 0), 100);
                    manager.close(second);
                } else {
                    if (second != 0) manager.close(second);
                    manager.close(id);
                }
            }
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(manager.openStreams(), 0);
    manager.shutdown();
}

}  // namespace
