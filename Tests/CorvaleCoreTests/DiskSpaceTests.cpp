/*
 * Checks how free space is measured for an export that may not exist yet, and whether a needed
 * size fits into it. The probe walks up from the destination to something that exists, the
 * measurement uses that place, and hasEnoughSpace compares the result with the need times a
 * margin.
 */
#include <cstdint>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "Export/DiskSpace.hpp"
#include "Export/Exporter.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"

using namespace corvale;
using corvale::testing::TempDir;
using corvale::testing::writeFile;

namespace fs = std::filesystem;

namespace {

TEST(DiskSpace, ProbesTheFolderItsNearestExistingParentOrHome) {
    TempDir dir;
    writeFile(dir / "file.bin", "x");
    EXPECT_EQ(DiskSpace::probeFolder(dir.path()), dir.path());
    EXPECT_EQ(DiskSpace::probeFolder(dir / "file.bin"), dir / "file.bin");
    EXPECT_EQ(DiskSpace::probeFolder(dir / "new"), dir.path());
    EXPECT_EQ(DiskSpace::probeFolder(dir / "new" / "deeper" / ""), dir.path());
    // A relative path whose parents don't exist leaves nothing to walk up to, so the home
    // directory stands in.
    EXPECT_EQ(DiskSpace::probeFolder("no-such-relative-folder/inside"), FileSystem::homeDirectory());
}

TEST(DiskSpace, MeasuresAMissingFolderThroughItsParent) {
    TempDir dir;
    EXPECT_GT(DiskSpace::availableBytes(dir / "not-yet" / "made"), 0);
    EXPECT_GT(Exporter("UTC", "en_US").freeSpace(dir / "not-yet"), 0);
    // Measuring must not create the folder it was asked about.
    EXPECT_FALSE(fs::exists(dir / "not-yet"));
}

// The product is rounded up to whole bytes: 1 byte at 1.03 needs 2, while 100 need exactly 103. A
// need of zero or less fits with any margin, even NaN; with a positive need, NaN and infinity
// don't fit.
TEST(DiskSpace, MarginAtItsBoundaries) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::int64_t needed, available;
        double margin;
        bool fits;
    } cases[] = {
        {0, 0, 1.03, true},        {-5, 0, 1.03, true},
        {0, 0, nan, true},         {100, 103, 1.03, true},
        {100, 102, 1.03, false},   {1000, 1030, 1.03, true},
        {1000, 1029, 1.03, false}, {1, 2, 1.03, true},
        {1, 1, 1.03, false},       {1, 1, 1.0, true},
        {max, max, 1.03, false},   {max, max, 1.0, false}, // 2^63 - 1 rounds up to 2^63, outside the range
        {max / 2, max, 1.9, true}, {100, max, nan, false},
        {100, max, inf, false},    {100, 0, -1.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiskSpace::hasEnoughSpace(c.needed, c.available, c.margin), c.fits)
            << c.needed << " " << c.available << " " << c.margin;
}

} // namespace
