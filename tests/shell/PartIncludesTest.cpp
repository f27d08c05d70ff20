// The parts of the shell include each other one way only: each part may name
// the parts below it, the top of shell/ (the application and the window's
// hub) may name them all, and no part names the top. The table below is the
// architecture; a new part or a new direction is added here on purpose.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The part that holds the top of shell/ (its files outside any sub-folder).
const std::string TOP = "";

// Which parts each part may include, besides itself.
const std::map<std::string, std::set<std::string>> ALLOWED = {
    {"commands", {}},
    {"controls", {"commands"}},
    {"tracks", {"commands", "controls"}},
    {"dialogs", {"commands", "controls", "tracks"}},
    {"effects", {"commands", "controls", "tracks"}},
    {"hosts", {"commands", "controls", "tracks", "dialogs", "effects"}},
};

// Single includes against the direction, each with its reason.
const std::set<std::pair<std::string, std::string>> KNOWN_UPWARD = {
    // The track select buttons' default opener is the panel's openEffectView;
    // setEffectViewOpener replaces it.
    {"shell/tracks/TrackButtons.cpp", "shell/effects/EffectPanel.h"},
};

// The part of a path under shell/: its first folder, or TOP.
std::string partOf(const std::string& relative)
{
    const std::string rest = relative.substr(std::string("shell/").size());
    const std::size_t slash = rest.find('/');
    return slash == std::string::npos ? TOP : rest.substr(0, slash);
}

// The header a line includes from the shell ("shell/..."), or empty.
std::string shellHeaderOf(const std::string& line)
{
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return {};
    at = line.find_first_not_of(" \t", at + 1);
    const std::string directive = "include";
    if (at == std::string::npos || line.compare(at, directive.size(), directive) != 0)
        return {};
    at = line.find_first_not_of(" \t", at + directive.size());
    const std::string prefix = "\"shell/";
    if (at == std::string::npos || line.compare(at, prefix.size(), prefix) != 0)
        return {};
    const std::size_t end = line.find('"', at + 1);
    return end == std::string::npos ? std::string() : line.substr(at + 1, end - at - 1);
}

struct Include {
    std::string file;
    std::string header;
};

std::vector<Include> shellIncludes(std::size_t& files)
{
    const fs::path source(MARVANE_SOURCE_DIR);
    std::vector<Include> found;
    files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source / "shell")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".c"))
            continue;
        ++files;
        const std::string relative = fs::relative(entry.path(), source).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line))
            if (std::string header = shellHeaderOf(line); !header.empty())
                found.push_back(Include{relative, header});
    }
    return found;
}

TEST(PartIncludes, EveryFolderOfTheShellIsAPartWithItsReadme)
{
    const fs::path shell = fs::path(MARVANE_SOURCE_DIR) / "shell";
    std::size_t parts = 0;
    for (const auto& entry : fs::directory_iterator(shell)) {
        if (!entry.is_directory())
            continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(ALLOWED.contains(name)) << "shell/" << name << " is not in the table of parts";
        EXPECT_TRUE(fs::exists(entry.path() / "README.md")) << "shell/" << name << " has no README.md";
        ++parts;
    }
    EXPECT_EQ(parts, ALLOWED.size()) << "a part of the table has no folder";
}

TEST(PartIncludes, IncludesBetweenPartsPointDownward)
{
    std::size_t files = 0;
    const std::vector<Include> includes = shellIncludes(files);
    ASSERT_GT(files, 100u) << "the shell's sources were not found";
    ASSERT_FALSE(includes.empty());
    std::set<std::pair<std::string, std::string>> upwardSeen;
    for (const Include& i : includes) {
        const std::string from = partOf(i.file);
        const std::string to = partOf(i.header);
        EXPECT_TRUE(fs::exists(fs::path(MARVANE_SOURCE_DIR) / i.header)) << i.file << " includes " << i.header;
        if (from == to || from == TOP)
            continue;
        const auto allowed = ALLOWED.find(from);
        if (allowed != ALLOWED.end() && allowed->second.contains(to))
            continue;
        if (KNOWN_UPWARD.contains({i.file, i.header})) {
            upwardSeen.insert({i.file, i.header});
            continue;
        }
        ADD_FAILURE() << i.file << " (part " << from << ") includes " << i.header << " (part "
                      << (to == TOP ? std::string("top of shell/") : to) << "), against the direction";
    }
    // A known exception that went away leaves the table too.
    EXPECT_EQ(upwardSeen, KNOWN_UPWARD);
}

}  // namespace
