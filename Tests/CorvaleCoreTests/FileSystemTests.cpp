#include <filesystem>
#include <functional>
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

TEST(FileSystemWriteIfChanged, WritesOnlyWhatDiffersAndNeverThroughALink) {
    const std::string bytes = "window.CHATS = [];\n";
    const struct {
        const char* label;
        std::function<void(const fs::path& target, const fs::path& elsewhere)> before;
        bool written;
    } cases[] = {
        {"no file", [](const fs::path&, const fs::path&) {}, true},
        {"the same bytes", [&](const fs::path& t, const fs::path&) { corvale::testing::writeFile(t, bytes); },
         false},
        {"other bytes of the same length",
         [&](const fs::path& t, const fs::path&) {
             corvale::testing::writeFile(t, std::string(bytes.size(), 'x'));
         },
         true},
        {"the bytes and more",
         [&](const fs::path& t, const fs::path&) { corvale::testing::writeFile(t, bytes + "x"); }, true},
        {"a prefix of the bytes",
         [&](const fs::path& t, const fs::path&) { corvale::testing::writeFile(t, bytes.substr(0, 5)); },
         true},
        {"an empty file", [](const fs::path& t, const fs::path&) { corvale::testing::writeFile(t, ""); },
         true},
        {"a link to a file with the same bytes",
         [&](const fs::path& t, const fs::path& elsewhere) {
             corvale::testing::writeFile(elsewhere, bytes);
             fs::create_symlink(elsewhere, t);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path target = dir / "chats.js", elsewhere = dir / "elsewhere.js";
        c.before(target, elsewhere);
        const bool existed = fs::exists(fs::symlink_status(target));
        struct stat info {};
        ::lstat(target.c_str(), &info);
        EXPECT_EQ(FileSystem::writeFileIfChanged(target, bytes), c.written);
        EXPECT_EQ(corvale::testing::readFile(target), bytes);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        struct stat now {};
        ::lstat(target.c_str(), &now);
        // Left alone means the very same file; written means a new one renamed into place.
        if (existed)
            EXPECT_EQ(now.st_ino == info.st_ino, !c.written);
        if (fs::exists(elsewhere))
            EXPECT_EQ(corvale::testing::readFile(elsewhere), bytes);
    }

    // An empty text over an empty file is the same; a folder in the way fails as a plain write does.
    TempDir dir;
    corvale::testing::writeFile(dir / "empty", "");
    EXPECT_FALSE(FileSystem::writeFileIfChanged(dir / "empty", ""));
    fs::create_directory(dir / "folder");
    EXPECT_THROW(FileSystem::writeFileIfChanged(dir / "folder", bytes), std::system_error);
}
