/*
 * Checks that the program folder is found from the executable and can be overridden, and that a
 * library path which is relative or missing is refused. The override outlives a test, so an empty
 * value clears it before the executable's own location is expected.
 */
#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ProgramFolder, IsTheExecutablesDirectoryNotTheCurrentOne)
{
    setProgramFolder({});
    const std::filesystem::path folder = programFolder();
    ASSERT_TRUE(folder.is_absolute());
    EXPECT_TRUE(std::filesystem::exists(folder / "platform_ProgramFolderTest"));
    EXPECT_EQ(folder.string().back() == '/', false);
}

TEST(ProgramFolder, TestsCanPointItElsewhereAndBack)
{
    setProgramFolder("/tmp/elsewhere/");
    EXPECT_EQ(programFolder(), "/tmp/elsewhere");
    // The root keeps its slash, since stripping it would leave an empty path.
    setProgramFolder("/");
    EXPECT_EQ(programFolder(), "/");
    setProgramFolder({});
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(programFolder()) / "platform_ProgramFolderTest"));
}

TEST(DynamicLibrary, RefusesRelativePathsAndReportsMissingFiles)
{
    DynamicLibrary library;
    EXPECT_FALSE(library.open("libm.so.6"));
    EXPECT_FALSE(library.open(""));
    EXPECT_FALSE(library.open("/nonexistent/libnothing.so"));
    EXPECT_FALSE(library.isOpen());
    EXPECT_EQ(library.symbol("cos"), nullptr);
    EXPECT_FALSE(DynamicLibrary::isLoaded("/nonexistent/libnothing.so"));
}
