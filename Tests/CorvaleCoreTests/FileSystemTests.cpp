#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Support/FileSystem.hpp"
#include "TempDir.hpp"

using namespace corvale;
using corvale::testing::TempDir;
namespace fs = std::filesystem;

TEST(FileSystemTemporaryNames, FixedLengthHiddenAndRecognised) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string name = FileSystem::makeTemporaryName();
        EXPECT_EQ(name.size(), 29u) << name;
        EXPECT_TRUE(name.starts_with(".corvale-tmp-")) << name;
        EXPECT_TRUE(FileSystem::isTemporaryName(name)) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 50u);
    for (const char* other :
         {"", ".corvale-tmp-", ".corvale-tmp-0123456789abcdeF", ".corvale-tmp-0123456789abcde",
          ".corvale-tmp-0123456789abcdef0", "corvale-tmp-0123456789abcdef", ".photo.jpg.tmp-0123456789abcdef",
          "IMG_0001.jpg"})
        EXPECT_FALSE(FileSystem::isTemporaryName(other)) << other;
}

// A probe's name, and what a volume that drops trailing dots and blanks keeps of it, are ours to remove.
TEST(FileSystemTemporaryNames, ProbeNamesAreRecognised) {
    const std::string stem = FileSystem::makeTemporaryName();
    const std::string probe = FileSystem::probeName(stem);
    EXPECT_EQ(probe, stem + "-\"*<>?| .");
    for (const std::string& name : {probe, stem + "-\"*<>?| ", stem + "-\"*<>?|"})
        EXPECT_TRUE(FileSystem::isTemporaryName(name)) << name;
    for (const std::string& name : {stem + "-\"*<>?", stem + "-", stem + "x", stem + "-\"*<>?| .x",
                                    stem + " .", "photo" + probe.substr(5)})
        EXPECT_FALSE(FileSystem::isTemporaryName(name)) << name;
}

TEST(FileSystemTemporaryNames, TemporaryFilesArePrivateAndNew) {
    TempDir dir;
    const auto first = FileSystem::createTemporaryFile(dir.path());
    const auto second = FileSystem::createTemporaryFile(dir.path());
    for (const auto& file : {first, second}) {
        EXPECT_GE(file.descriptor, 0);
        EXPECT_EQ(file.path.parent_path(), dir.path());
        EXPECT_TRUE(FileSystem::isTemporaryName(file.path.filename().string()));
        struct stat info {};
        ASSERT_EQ(::fstat(file.descriptor, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 0);
        ::close(file.descriptor);
    }
    EXPECT_NE(first.path, second.path);
    EXPECT_THROW(FileSystem::createTemporaryFile(dir / "missing"), std::system_error);
}

// The temporary file is private while it is written; the final file gets what the caller asks, less the
// umask, whatever the temporary file had.
TEST(FileSystemTemporaryNames, FinalFilesGetTheCallersPermissions) {
    TempDir dir;
    const mode_t umask = ::umask(022);
    ::umask(umask);
    const struct {
        std::optional<fs::perms> asked;
        unsigned expected;
    } cases[] = {
        {std::nullopt, 0644u & ~umask},
        {fs::perms::owner_read | fs::perms::owner_write, 0600u & ~umask},
        {static_cast<fs::perms>(0664), 0664u & ~umask},
    };
    for (const auto& c : cases) {
        const fs::path target = dir / "file";
        if (c.asked)
            FileSystem::writeFileAtomically(target, "bytes", *c.asked);
        else
            FileSystem::writeFileAtomically(target, "bytes");
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.expected);
        FileSystem::copyFileAtomically(target, dir / "copy");
        ASSERT_EQ(::stat((dir / "copy").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u & ~umask);
    }
}
