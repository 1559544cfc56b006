/*
 * Checks how the default export folder is chosen: the remembered folder, then Desktop inside the
 * home folder, then the home folder itself, and no value when none of them is a directory. The
 * first test uses a real temporary tree, while the second passes its own directory check, so its
 * paths need not exist.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Export/ExportDestination.hpp"
#include "TempDir.hpp"

using namespace corvale;
using corvale::testing::TempDir;
using corvale::testing::writeFile;

namespace fs = std::filesystem;

namespace {

TEST(ExportDestination, TakesTheFirstExistingDirectoryInOrder) {
    TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / "Desktop");
    fs::create_directories(dir / "exports");
    writeFile(dir / "a-file", "x");
    const std::string remembered = (dir / "exports").string();

    EXPECT_EQ(ExportDestination::resolvedDefault(remembered, home), dir / "exports");
    EXPECT_EQ(ExportDestination::resolvedDefault(std::nullopt, home), home / "Desktop");
    EXPECT_EQ(ExportDestination::resolvedDefault((dir / "gone").string(), home), home / "Desktop");
    EXPECT_EQ(ExportDestination::resolvedDefault((dir / "a-file").string(), home), home / "Desktop");
    EXPECT_EQ(ExportDestination::resolvedDefault(std::string(), home), home / "Desktop");

    // The path still exists but is now a regular file, so the choice falls through to the home
    // folder.
    fs::remove(home / "Desktop");
    writeFile(home / "Desktop", "a file named Desktop");
    EXPECT_EQ(ExportDestination::resolvedDefault(std::nullopt, home), home);
    EXPECT_EQ(ExportDestination::resolvedDefault(std::nullopt, dir / "no-home"), std::nullopt);
    EXPECT_EQ(ExportDestination::resolvedDefault(std::nullopt, fs::path()), std::nullopt);
}

TEST(ExportDestination, AsksTheGivenDirectoryCheckInOrder) {
    std::vector<fs::path> asked;
    // Refusing every path makes the search run to its end, so the recorded list shows each
    // candidate asked once.
    const auto none = [&](const fs::path& p) {
        asked.push_back(p);
        return false;
    };
    EXPECT_EQ(ExportDestination::resolvedDefault("/remembered", "/home/me", none), std::nullopt);
    EXPECT_EQ(asked, (std::vector<fs::path>{"/remembered", "/home/me/Desktop", "/home/me"}));
    const auto onlyHome = [](const fs::path& p) { return p == fs::path("/home/me"); };
    EXPECT_EQ(ExportDestination::resolvedDefault("/remembered", "/home/me", onlyHome), fs::path("/home/me"));
}

} // namespace
