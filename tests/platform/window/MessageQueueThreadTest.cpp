// The UI thread's queue with workers: posts from many threads, sends while
// the UI thread waits for a condition or sits in a modal message box,
// message boxes asked for by workers, invalidation from workers.
#include "platform/window/SyntheticInput.h"
#include "platform/window/WindowLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace ui;

namespace {

// Runs worker threads against the UI thread's queue and checks where, when and in what order their
// requests are served. The window procedure answers a few private codes, which lets a worker learn
// which thread ran it or whether a box is open. A worker inside sendMessage or messageBox is
// blocked until the UI thread serves it, so the tests first loop, wait or open a box and join the
// worker afterwards. Joining first would leave both threads waiting for each other.
constexpr std::uint32_t MSG_COUNT = MSG_APPLICATION + 20;   // first: worker, second: sequence
constexpr std::uint32_t MSG_WHERE = MSG_APPLICATION + 21;   // answers 1 on the UI thread
constexpr std::uint32_t MSG_MODAL = MSG_APPLICATION + 22;   // answers 1 while a message box is open
constexpr std::uint32_t MSG_CURSOR = MSG_APPLICATION + 23;  // like the shell's cursor service: answers first + 1

// Written in SetUp before any worker starts and only read afterwards, so it needs no lock.
std::thread::id uiThread;
std::atomic<bool> boxOpen{false};
// One list per worker. It has no lock because both the procedure that fills it and the conditions
// that count it run on the UI thread.
std::vector<std::vector<MessageParam>> sequences;
std::atomic<int> paints{0};

MessageResult proc(WindowHandle w, std::uint32_t code, MessageParam a, MessageParam b) {
    switch (code) {
        case MSG_COUNT:
            sequences[a].push_back(b);
            return 0;
        case MSG_WHERE:
            return std::this_thread::get_id() == uiThread ? 1 : 0;
        case MSG_MODAL:
            return boxOpen.load() ? 1 : 0;
        case MSG_CURSOR:
            return MessageResult(a + 1);
        case WM_PAINT:
            ++paints;
            // Counting is not enough: the default procedure has to finish the paint, or the window
            // would keep asking for it and a loop waiting for an empty queue would not end.
            return defaultWindowProc(w, code, a, b);
        default:
            return defaultWindowProc(w, code, a, b);
    }
}

// Answers nothing (the box is shown) but notes that one is open.
class Watcher : public MessageBoxResponder {
public:
    std::int32_t answer(const MessageBoxRequest&) override {
        boxOpen = true;
        // Zero means no answer, so the box stays open until keys close it.
        return 0;
    }
};

class Recorder : public MessageBoxResponder {
public:
    std::atomic<bool> onUiThread{false};
    std::string text;
    std::int32_t answer(const MessageBoxRequest& r) override {
        onUiThread = std::this_thread::get_id() == uiThread;
        // A plain string is enough while this runs on the UI thread, which is also the thread that
        // reads it in the test.
        text = r.text;
        return IDYES;
    }
};

class QueueThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startWindowLayer());
        uiThread = std::this_thread::get_id();
        boxOpen = false;
        paints = 0;
        WindowSpec spec;
        spec.style = WS_MAIN | WS_VISIBLE;
        spec.rect = {0, 0, 800, 600};
        spec.proc = &proc;
        main = createWindow(spec);
        ASSERT_NE(main, WindowHandle::none);
    }
    void TearDown() override {
        // Responders are locals of the test bodies and are already destroyed here, so the layer
        // must drop its pointer before anything else.
        setMessageBoxResponder(nullptr);
        stopWindowLayer();
    }
    // Runs the loop until done() holds.
    void loopUntil(const std::function<bool()>& done) {
        Message m;
        while (!done()) {
            // Takes one message at a time and asks done() between them. When none is waiting, the
            // wait below only peeks without removing, so a message that ends the wait is still
            // there for the next turn.
            if (!peekMessage(&m, true)) {
                (void)waitServingMessages([&] { return done() || peekMessage(&m, false); }, 20);
                continue;
            }
            translateMessage(m);
            dispatchMessage(m);
        }
    }
    WindowHandle main = WindowHandle::none;
};

}  // namespace

TEST_F(QueueThreads, PostsFromManyWorkersAllArriveInEachWorkersOrder) {
    constexpr int WORKERS = 4;
    constexpr MessageParam EACH = 400;
    // Must be sized before the workers start, since the procedure indexes it by worker number
    // without a check.
    sequences.assign(WORKERS, {});
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w)
        workers.emplace_back([this, w] {
            for (MessageParam i = 0; i < EACH; ++i) EXPECT_TRUE(postMessage(main, MSG_COUNT, MessageParam(w), i));
        });
    // Waits for 4 * 400 = 1600 posts.
    loopUntil([&] {
        std::size_t total = 0;
        for (const auto& s : sequences) total += s.size();
        return total == WORKERS * EACH;
    });
    for (auto& t : workers) t.join();
    // Order is promised only within one worker; how the four are interleaved is left open.
    for (const auto& s : sequences)
        for (MessageParam i = 0; i < EACH; ++i) ASSERT_EQ(s[i], i);
}

TEST_F(QueueThreads, ASendFromAWorkerIsServedWhileTheUiThreadWaitsForIt) {
    std::atomic<bool> finished{false};
    std::atomic<MessageResult> where{0}, cursor{0};
    // Like the exit-time join of a song thread that sends to the UI thread before it ends.
    std::thread worker([&] {
        where = sendMessage(main, MSG_WHERE, 0, 0);
        cursor = sendMessage(main, MSG_CURSOR, 41, 0);
        // Set last, so that the UI thread keeps serving until both sends are answered.
        finished = true;
    });
    // Nothing else serves messages here: the two sends can only be answered from inside this wait.
    EXPECT_TRUE(waitServingMessages([&] { return finished.load(); }, 20000));
    worker.join();
    EXPECT_EQ(where.load(), 1) << "the procedure ran on the UI thread";
    EXPECT_EQ(cursor.load(), 42);
}

TEST_F(QueueThreads, ASendFromAWorkerIsServedWhileAMessageBoxIsOpen) {
    Watcher watcher;
    setMessageBoxResponder(&watcher);
    std::atomic<MessageResult> cursor{0};
    std::thread worker([&] {
        while (sendMessage(main, MSG_MODAL, 0, 0) == 0) std::this_thread::yield();
        // Reached only after the procedure has answered that a box is open, so this send is served
        // by the box's own loop.
        cursor = sendMessage(main, MSG_CURSOR, 6, 0);
        // Esc must come after the sends. It closes the box, and the UI thread then goes on to
        // join(), where it would no longer serve a send.
        EXPECT_TRUE(pushKey(VK_ESCAPE, true, false));
        EXPECT_TRUE(pushKey(VK_ESCAPE, false, false));
    });
    EXPECT_EQ(messageBox(main, "Are you sure you want to quit?", "Close Marvane", MB_OKCANCEL), IDCANCEL);
    worker.join();
    EXPECT_EQ(cursor.load(), 7);
}

TEST_F(QueueThreads, AWorkersMessageBoxIsShownOnTheUiThread) {
    Recorder recorder;
    setMessageBoxResponder(&recorder);
    std::atomic<std::int32_t> answer{0};
    std::thread worker([&] { answer = messageBox(main, "Error opening file", "Marvane Alert", MB_YESNO); });
    // The worker's answer stays 0 until its call returns, and IDYES is not 0.
    loopUntil([&] { return answer.load() != 0; });
    worker.join();
    EXPECT_EQ(answer.load(), IDYES);
    EXPECT_TRUE(recorder.onUiThread.load());
    EXPECT_EQ(recorder.text, "Error opening file");
}

TEST_F(QueueThreads, AWorkersMessageBoxAnsweredByKeysWhileTheUiThreadWaits) {
    Watcher watcher;
    setMessageBoxResponder(&watcher);
    std::atomic<std::int32_t> answer{0};
    std::thread worker([&] { answer = messageBox(main, "Overwrite existing file?", "Marvane Alert", MB_YESNO); });
    // A third thread has to press the key: the worker is blocked in messageBox and the UI thread
    // is waiting. It holds back until the box is open, and Enter then picks the default button,
    // Yes.
    std::thread presser([&] {
        while (!boxOpen.load()) std::this_thread::yield();
        EXPECT_TRUE(pushKey(VK_RETURN, true, false));
        EXPECT_TRUE(pushKey(VK_RETURN, false, false));
    });
    EXPECT_TRUE(waitServingMessages([&] { return answer.load() != 0; }, 20000));
    worker.join();
    presser.join();
    EXPECT_EQ(answer.load(), IDYES);
}

TEST_F(QueueThreads, InvalidationsFromWorkersBecomeFewPaints) {
    Message m;
    // Works off the window's first paint, so that the count below starts from an idle queue.
    loopUntil([&] { return !peekMessage(&m, false); });
    paints = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([this, w] {
            for (int i = 0; i < 200; ++i) {
                // Small squares spread over the window: worker 2 at step 120 gives {220, 120, 230,
                // 130}.
                Rect r{w * 100 + i % 50, i % 300, w * 100 + i % 50 + 10, i % 300 + 10};
                EXPECT_TRUE(invalidateRect(main, &r, false));
            }
        });
    // Joining before looping is fine here, because invalidateRect does not wait for the UI thread.
    // As nothing is dispatched meanwhile, all 800 rectangles gather in one update region.
    for (auto& t : workers) t.join();
    Region pending;
    ASSERT_TRUE(updateRegion(main, &pending));
    EXPECT_FALSE(pending.isEmpty());
    loopUntil([&] { return !peekMessage(&m, false); });
    EXPECT_EQ(paints.load(), 1) << "all of it in one paint";
}

TEST_F(QueueThreads, AWaitingSenderIsReleasedWhenTheLayerStops) {
    std::atomic<bool> sending{false};
    // Starts at -1, which is neither accepted result, so a send that never stored its answer would
    // be noticed.
    std::atomic<MessageResult> result{-1};
    std::thread worker([&] {
        sending = true;
        result = sendMessage(main, MSG_CURSOR, 1, 0);
    });
    while (!sending.load()) std::this_thread::yield();
    // The flag goes up just before the send, so this pause gives the send time to get queued and
    // block.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopWindowLayer();
    worker.join();
    // Either served before the stop (2) or released by it (0); never stuck.
    EXPECT_TRUE(result.load() == 0 || result.load() == 2) << result.load();
    // With the layer stopped, a send returns 0 at once instead of waiting.
    EXPECT_EQ(sendMessage(main, MSG_CURSOR, 1, 0), 0);
    ASSERT_TRUE(startWindowLayer());  // for TearDown
}
