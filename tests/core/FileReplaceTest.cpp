// Replacing a file only with a complete new one: on a full file system (a
// small tmpfs, when the test may mount one) the old file stays byte for byte
// and no temporary file is left; a target that is not a regular file is
// never replaced; a link is followed.
#include "core/FileReplace.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileReplaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-replace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        if (mounted)
            (void)umount(dir.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    [[nodiscard]] std::size_t entries() const
    {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
            ++n;
        return n;
    }
    std::filesystem::path dir;
    bool mounted = false;
};

TEST_F(FileReplaceTest, ACompleteWriteReplacesTheTarget)
{
    const auto target = dir / "song.vks";
    ASSERT_TRUE(writeFileReplacing(target.string(), Bytes{1, 2, 3}));
    EXPECT_EQ(readAll(target), (Bytes{1, 2, 3}));
    ASSERT_TRUE(writeFileReplacing(target.string(), Bytes{9}));
    EXPECT_EQ(readAll(target), (Bytes{9}));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileReplaceTest, AFullFileSystemLeavesTheOldFileAsItWas)
{
    if (geteuid() != 0 || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    mounted = true;
    const auto target = dir / "song.vks";
    Bytes old(1000);
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] = std::uint8_t(i * 7);
    ASSERT_TRUE(writeFileReplacing(target.string(), old));
    const Bytes large(256 * 1024, 0x5A);
    EXPECT_FALSE(writeFileReplacing(target.string(), large));
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(entries(), 1u) << "the temporary file is gone";
}

TEST_F(FileReplaceTest, OnlyRegularFilesAreReplacedAndLinksAreFollowed)
{
    const auto folder = dir / "folder.vks";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(writeFileReplacing(folder.string(), Bytes{1}));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const auto pipe = dir / "pipe.vks";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(writeFileReplacing(pipe.string(), Bytes{1}));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));

    const auto real = dir / "real.vks";
    ASSERT_TRUE(writeFileReplacing(real.string(), Bytes{1}));
    const auto link = dir / "link.vks";
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(writeFileReplacing(link.string(), Bytes{2, 2}));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readAll(real), (Bytes{2, 2}));
    EXPECT_EQ(entries(), 4u);
}

TEST_F(FileReplaceTest, AMissingFolderFailsAndAnUncommittedFileIsRemoved)
{
    EXPECT_FALSE(writeFileReplacing((dir / "none" / "a.vks").string(), Bytes{1}));
    {
        FileReplace replace((dir / "b.vks").string());
        ASSERT_TRUE(replace.create());
        EXPECT_TRUE(std::filesystem::exists(replace.temporaryPath()));
    }
    EXPECT_EQ(entries(), 0u);
}

// The new file takes the mode, owner and group of the file it replaces (any
// owner when the test runs as root); one that replaces nothing gets the
// usual mode; while it is written it is readable by its owner only.
TEST_F(FileReplaceTest, TheNewFileKeepsTheOldOnesModeOwnerAndGroup)
{
    struct Case {
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    std::vector<Case> cases = {{0600, geteuid(), getegid()}, {0640, geteuid(), getegid()},
                               {0755, geteuid(), getegid()}, {0444, geteuid(), getegid()}};
    if (geteuid() == 0) {
        cases.push_back({0600, 1234, 5678});
        cases.push_back({0664, 0, 4321});
    }
    const auto target = dir / "song.vks";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " " << c.owner << ":" << c.group);
        std::filesystem::remove(target);
        ASSERT_TRUE(writeFileReplacing(target.string(), Bytes{1}));
        ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        {
            FileReplace replace(target.string());
            ASSERT_TRUE(replace.create());
            struct stat partial {};
            ASSERT_EQ(stat(replace.temporaryPath().c_str(), &partial), 0);
            EXPECT_EQ(partial.st_mode & 077, 0u) << "others see nothing of the file being written";
        }
        ASSERT_TRUE(writeFileReplacing(target.string(), Bytes{2, 3}));
        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(readAll(target), (Bytes{2, 3}));
        EXPECT_EQ(entries(), 1u);
    }
    // A new file: the mode the process gives new files.
    const mode_t mask = umask(022);
    umask(mask);
    const auto fresh = dir / "new.vks";
    ASSERT_TRUE(writeFileReplacing(fresh.string(), Bytes{4}));
    struct stat made {};
    ASSERT_EQ(stat(fresh.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0666 & ~mask);
}

// Any name a folder entry may have can be written and replaced: the
// temporary file's name is cut to fit, the target's never is. Names near the
// limit of 255 bytes, one of them of two-byte characters.
TEST_F(FileReplaceTest, NamesUpToTheLongestAFolderTakesAreWrittenAndReplaced)
{
    std::vector<std::string> names;
    for (const std::size_t length : {200u, 236u, 240u, 250u, 255u})
        names.push_back(std::string(length - 4, 'n') + ".vks");
    std::string accented = "a";
    while (accented.size() + 2 <= 251)
        accented += "\xC3\xA9";  // é
    names.push_back(accented + ".vks");
    ASSERT_EQ(names.back().size(), 255u);
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::Message() << name.size() << " bytes");
        const auto target = dir / name;
        ASSERT_TRUE(writeFileReplacing(target.string(), Bytes{1, 2})) << "a new file";
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        {
            FileReplace replace(target.string());
            ASSERT_TRUE(replace.create());
            const std::filesystem::path temporary = replace.temporaryPath();
            EXPECT_EQ(temporary.parent_path(), dir);
            const std::string temporaryName = temporary.filename().string();
            EXPECT_LE(temporaryName.size(), 255u);
            EXPECT_NE(temporaryName, name);
            // Cut only where a character ends: the stem is a whole-character
            // start of the target's name.
            const std::size_t stem = temporaryName.find(".part-");
            ASSERT_NE(stem, std::string::npos);
            EXPECT_EQ(name.compare(0, stem, temporaryName, 0, stem), 0);
            EXPECT_NE(static_cast<unsigned char>(name[stem]) & 0xC0, 0x80u);
        }
        ASSERT_TRUE(writeFileReplacing(target.string(), Bytes{7, 8, 9})) << "a replacement";
        EXPECT_EQ(readAll(target), (Bytes{7, 8, 9}));
        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(entries(), 1u) << "no temporary file is left";
        std::filesystem::remove(target);
    }
}

// Run by the next test under strace (it does nothing on its own).
TEST_F(FileReplaceTest, ReplaceOnceForTheTrace)
{
    const char* target = std::getenv("MARVANE_REPLACE_TRACE_TARGET");
    if (target == nullptr)
        GTEST_SKIP() << "run by FlushesTheFileBeforeTheRenameAndTheFolderAfter";
    ASSERT_TRUE(writeFileReplacing(target, Bytes{5, 6, 7}));
}

TEST_F(FileReplaceTest, FlushesTheFileBeforeTheRenameAndTheFolderAfter)
{
    if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    const auto target = dir / "song.vks";
    const auto log = dir / "trace.log";
    // LeakSanitizer cannot run under a tracer.
    const std::string command = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" MARVANE_REPLACE_TRACE_TARGET='" +
                                target.string() + "' strace -f -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '" +
                                log.string() + "' /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=FileReplaceTest.ReplaceOnceForTheTrace > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(readAll(target), (Bytes{5, 6, 7}));
    std::ifstream in(log);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) {
        if (line.find(target.string()) == std::string::npos && line.find(std::string("<").append(dir.string()).append(">")) == std::string::npos)
            continue;
        if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos)
            calls.push_back(line.find(std::string("<").append(dir.string()).append(">")) != std::string::npos ? "sync folder" : "sync file");
        else if (line.find("rename") != std::string::npos)
            calls.push_back("rename");
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"sync file", "rename", "sync folder"}));
}

}  // namespace
