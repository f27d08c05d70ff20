// The box preview's output thread asks for the marked range while the UI
// thread moves the markers: the range it gets is always one the mouse made
// (runs under ThreadSanitizer too).
#include "editors/SampleEditor.h"
#include "editors/SampleEditorState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SampleEditorPreviewThread, TheRangeIsReadWhileTheMarkersMove) {
    EffectRecord record{};
    ASSERT_EQ(SampleEditor::init(&record), 1);
    record.viewStart = 0.0;
    record.viewEnd = 1.0;
    record.panelWidth = 101;
    record.panelHeight = 10;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread preview([&] {
        while (!done.load()) {
            double a = 0, b = 0;
            uint32_t fx = 0;
            record.previewRange(&a, &b, &fx);
            if (a < 0.0 || b > 1.0 || a > b || fx != 0) ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const int x = i % 90;
        record.leftMouse(x, 1, 1);
        record.leftMouse(x + 5, 1, 2);
        record.leftMouse(x + 10, 1, 3);
    }
    done = true;
    preview.join();
    EXPECT_EQ(bad.load(), 0);
    record.destroy();
}

}  // namespace
