/*
 * Pins the exact answers of the path, case and tag functions, mostly at their edges: names with no
 * dot, names ending in a dot, and dots inside folder names. Literals go in and results are
 * compared directly. The directory test alone touches the disk, because its answer depends on what
 * exists there, and it deletes what it made.
 */
#include "core/StringUtils.h"
#include "core/ScreenSize.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

TEST(StringUtils, FileExtensionUpper)
{
    // An absent extension and an empty one are different answers: "clip.backup" gives nullopt,
    // "name." gives "". A bare "beat" comes back whole as "BEAT".
    struct Case {
        const char* path;
        std::optional<std::string> ext;
    };
    const Case cases[] = {
        {"/music/loop.wav", "WAV"}, {"song.aiff", "AIFF"},       {"clip.backup", std::nullopt},
        {"beat", "BEAT"},           {"folder/noext", std::nullopt}, {"name.", ""},
        {"a.b.Mp3", "MP3"},         {"", ""},                       {"x.VkS", "VKS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileExtensionUpper(c.path), c.ext) << c.path;
}

TEST(StringUtils, ReplaceExtension)
{
    EXPECT_EQ(replaceExtension("beat.WAV", "MP3"), "beat.mp3");
    // The cut is at the first dot of the name, so "song" goes as well as "x".
    EXPECT_EQ(replaceExtension("my.song.x", "vks"), "my.vks");
    EXPECT_EQ(replaceExtension("noext", "vks"), "noext");
    // The new extension is lower-cased and cut to seven characters.
    EXPECT_EQ(replaceExtension("a.b", "ABCDEFGHIJ"), "a.abcdefg");
    // A dot in a folder name is not the name's extension.
    EXPECT_EQ(replaceExtension("/home/my.music/song.wav", "vks"), "/home/my.music/song.vks");
    EXPECT_EQ(replaceExtension("/home/my.music/song", "vks"), "/home/my.music/song");
}

TEST(StringUtils, CaseCopies)
{
    const std::string first = toUpperCopy("abc.Wav");
    const std::string second = toUpperCopy("zz");
    EXPECT_EQ(first, "ABC.WAV");  // owned results: the second call changes nothing
    EXPECT_EQ(second, "ZZ");
    EXPECT_EQ(toLowerCopy("MiXeD 1"), "mixed 1");
}

TEST(StringUtils, TagEquals)
{
    EXPECT_TRUE(tagEquals("RML ", "RML "));
    EXPECT_TRUE(tagEquals("SONG", "SONGS and more"));
    EXPECT_FALSE(tagEquals("SONG", "SONg"));
    // Three characters are too few to match, even against the same text.
    EXPECT_FALSE(tagEquals("SMP", "SMP"));
    // The explicit length of 6 carries the view past the zero byte. The two differ in their sixth
    // byte, which must not count.
    EXPECT_TRUE(tagEquals(std::string_view("BOXD\0x", 6), std::string_view("BOXD\0y", 6)));
}

TEST(StringUtils, DirectoryOfPath)
{
    const std::filesystem::path dir =
        std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "string_utils_dir";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "take.wav").string();
    // The temporary stream closes at the end of this statement, so the file exists before the
    // calls below.
    std::ofstream(file) << "x";
    EXPECT_EQ(directoryOfPath(""), std::nullopt);
    EXPECT_EQ(directoryOfPath(dir.string()), dir.string());
    EXPECT_EQ(directoryOfPath(file), dir.string());
    // Not there: the file system cannot report on it, so the path itself.
    EXPECT_EQ(directoryOfPath(dir.string() + "/missing.wav"), dir.string() + "/missing.wav");
    std::filesystem::remove_all(dir);
}

TEST(StringUtils, ScreenSize)
{
    static_assert(screenWidth() == 800 && screenHeight() == 600);
}
