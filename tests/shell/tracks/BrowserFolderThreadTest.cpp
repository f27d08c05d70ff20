// The browser's folder requested by another thread (the song load thread
// opening sounds) while the UI thread reads folders: the request is handed
// over whole, and the UI thread alone reads the folder (run under
// ThreadSanitizer too).
#include "shell/tracks/Trays.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(BrowserFolderThreadTest, RequestsFromAWorkerReachTheUiThreadWhole)
{
    char pattern[] = "/tmp/marvane-browser-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const std::string first = (root / "first folder").string();
    const std::string second = (root / "second folder").string();
    fs::create_directory(first);
    fs::create_directory(second);
    FileBrowserList list;
    setFileBrowserList(&list);
    scanBrowserFolder(root.string());

    constexpr int requests = 2000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < requests; ++i)
            requestBrowserFolder(i % 2 == 0 ? first : second);
        done = true;
    });
    int taken = 0;
    bool finished = false;
    while (!finished) {
        finished = done.load();
        if (scanRequestedBrowserFolder()) {
            ++taken;
            ASSERT_TRUE(list.folder == first || list.folder == second) << list.folder;
            ASSERT_EQ(list.count, 1);
            EXPECT_STREQ(list.entries[0].name, "..");
        }
    }
    worker.join();
    std::string none;
    EXPECT_FALSE(takeRequestedBrowserFolder(none)) << "every request was taken once";
    EXPECT_GE(taken, 1);
    EXPECT_EQ(list.folder, second) << "the last request wins";

    // A folder chosen on the UI thread wins over one requested before it.
    requestBrowserFolder(first);
    scanBrowserFolder(root.string());
    EXPECT_FALSE(takeRequestedBrowserFolder(none));
    EXPECT_EQ(list.folder, root.string());

    setFileBrowserList(nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
