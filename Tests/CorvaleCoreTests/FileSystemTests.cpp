#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

TEST(FileSystemTemporaryNames, FixedLengthHiddenAndRecognised) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string name = FileSystem::makeTemporaryName();
        // The prefix has 13 characters and 16 hexadecimal digits follow, which makes 29.
        EXPECT_EQ(name.size(), 29u) << name;
        EXPECT_TRUE(name.starts_with(".corvale-tmp-")) << name;
        EXPECT_TRUE(FileSystem::isTemporaryName(name)) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 50u);
    // Near misses: the prefix alone, an uppercase digit, 15 digits, 17 digits, no leading dot and
    // another prefix. Recognition must match the whole pattern, not just its start.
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
    // A missing parent directory is an error; it is not created on the way.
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
        if (c.asked) {
            FileSystem::copyFileAtomically(target, dir / "copy", *c.asked);
            ASSERT_EQ(::stat((dir / "copy").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, c.expected);
        }
    }
}

// A FIFO, device or socket is refused at once by everything that reads an outside file, instead of
// waiting for a writer that never comes; each failure names the file it is about. Every read runs in a
// child, so a regression fails instead of hanging.
TEST(FileSystemReading, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    TempDir dir;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> read;
    };
    const Case cases[] = {
        {"openForReading", [](const fs::path& p) { FileSystem::openForReading(p); }},
        {"readFile", [](const fs::path& p) { FileSystem::readFile(p); }},
        {"copyFileAtomically", [&](const fs::path& p) { FileSystem::copyFileAtomically(p, dir / "copy"); }},
    };
    for (const Case& c : cases)
        for (const auto& [path, error] : {std::pair{fifo, EINVAL}, std::pair{dir / "folder", EISDIR}}) {
            SCOPED_TRACE(std::string(c.name) + " " + path.string());
            const std::optional<std::string> answer = answerFromChild([&]() -> std::string {
                try {
                    c.read(path);
                    return "read";
                } catch (const fs::filesystem_error& failure) {
                    return std::to_string(failure.code().value()) + " " + failure.path1().string();
                }
            });
            ASSERT_TRUE(answer) << "it waited";
            EXPECT_EQ(*answer, std::to_string(error) + " " + path.string());
        }
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

// A failed copy names the side that failed: the source it could not read, or the target it could not
// write, so that the error the user reads can say which of the two it was.
TEST(FileSystemReading, AFailedCopyNamesTheFileThatFailed) {
    TempDir dir;
    writeFile(dir / "source", "bytes");
    const auto failedPath = [&](const fs::path& from, const fs::path& to) {
        try {
            FileSystem::copyFileAtomically(from, to);
        } catch (const fs::filesystem_error& error) {
            return error.path1();
        }
        return fs::path("copied");
    };
    EXPECT_EQ(failedPath(dir / "missing", dir / "target"), dir / "missing");
    EXPECT_EQ(failedPath(dir / "source", dir / "no" / "target"), dir / "no" / "target");
    EXPECT_EQ(failedPath(dir / "source", dir / "target"), fs::path("copied"));
    try {
        FileSystem::readFile(dir / "missing");
        ADD_FAILURE() << "a missing file was read";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_EQ(error.path1(), dir / "missing");
    }
}

namespace {

// An upper-case UUID, as the folders get one, but a fixed one.
const std::string kUUID = "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0";

} // namespace

// A run's private folder is locked while the run lives: the clean-up of the next run leaves it alone,
// whether this process holds it or another one does, and removes it once nobody does. It never touches
// anything that is not a folder of our naming.
TEST(FileSystemTemporaryFolders, AbandonedFoldersGoAndLiveOnesStay) {
    TempDir dir;
    const TemporaryDirectoryRedirect redirect(dir / "tmp");
    const std::vector<std::string_view> prefixes = {"Corvale-", "Corvale-manifest-"};

    const FileSystem::TemporaryFolder live = FileSystem::TemporaryFolder::create("Corvale-");
    writeFile(live.path() / "ChatStorage.sqlite", "held");
    struct stat info {};
    ASSERT_EQ(::stat(live.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(live.path().filename().string().starts_with("Corvale-"));

    // Abandoned: never locked, or let go of without removal (as a killed run's are).
    const fs::path unlocked = FileSystem::makeTemporaryFolder("Corvale-manifest-");
    writeFile(unlocked / "Manifest.db", "decrypted");
    fs::path released;
    {
        const FileSystem::TemporaryFolder folder = FileSystem::TemporaryFolder::create("Corvale-");
        released = folder.path();
        writeFile(released / "ChatStorage.sqlite", "decrypted");
    }
    const fs::path tmp = redirect.folder();
    const std::vector<fs::path> notOurs = {tmp / ("corvale-" + kUUID), tmp / "Corvale-notauuid",
                                           tmp / ("Corvale-bench-" + kUUID), tmp / ("Other-" + kUUID),
                                           tmp / "Corvale-0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"};
    for (const fs::path& folder : notOurs)
        writeFile(folder / "kept", "kept");
    writeFile(tmp / ("Corvale-" + kUUID), "a file of our naming");
    fs::create_directory(tmp / "target");
    writeFile(tmp / "target" / "kept", "kept");
    fs::create_directory_symlink(tmp / "target", tmp / ("Corvale-manifest-" + kUUID));

    // Held by another process, which then ends without removing it.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const FileSystem::TemporaryFolder folder = FileSystem::TemporaryFolder::create("Corvale-");
        const std::string path = folder.path().string();
        (void)!::write(toParent[1], path.data(), path.size());
        ::close(toParent[1]);
        char go;
        (void)!::read(toChild[0], &go, 1);
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    std::string held(4096, '\0');
    held.resize(
        static_cast<std::size_t>(std::max<ssize_t>(::read(toParent[0], held.data(), held.size()), 0)));
    ::close(toParent[0]);
    ASSERT_TRUE(fs::is_directory(held)) << held;

    FileSystem::removeAbandonedTemporaryFolders(prefixes);
    EXPECT_TRUE(fs::exists(live.path() / "ChatStorage.sqlite"));
    EXPECT_TRUE(fs::is_directory(held));
    EXPECT_FALSE(fs::exists(unlocked));
    EXPECT_FALSE(fs::exists(released));
    for (const fs::path& folder : notOurs)
        EXPECT_TRUE(fs::exists(folder / "kept")) << folder;
    EXPECT_TRUE(fs::is_regular_file(tmp / ("Corvale-" + kUUID)));
    EXPECT_TRUE(fs::is_symlink(tmp / ("Corvale-manifest-" + kUUID)));
    EXPECT_TRUE(fs::exists(tmp / "target" / "kept"));

    (void)!::write(toChild[1], "x", 1);
    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    FileSystem::removeAbandonedTemporaryFolders(prefixes);
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(fs::exists(live.path()));
    live.remove();
    EXPECT_FALSE(fs::exists(live.path()));
}

TEST(FileSystemTemporaryFolders, AFolderLockIsHeldByOneAtATime) {
    TempDir dir;
    std::optional<FileSystem::Descriptor> first = FileSystem::tryLockFolder(dir.path());
    ASSERT_TRUE(first);
    EXPECT_FALSE(FileSystem::tryLockFolder(dir.path()));
    first.reset();
    EXPECT_TRUE(FileSystem::tryLockFolder(dir.path()));
    EXPECT_THROW(FileSystem::tryLockFolder(dir / "missing"), fs::filesystem_error);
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
