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

}  // namespace
