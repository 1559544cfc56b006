#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackupFixture.hpp"
#include "Export/Exporter.hpp"
#include "Model/CorvaleError.hpp"
#include "TempDir.hpp"
#include "WhatsAppBackupFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "failure password";
const std::string kAlice = "4915112345678@s.whatsapp.net";

std::vector<BackupEntry> entries(const fs::path& scratch) {
    std::vector<BackupEntry> list = WhatsAppBackupFixture::chatDatabaseEntries(
        scratch / "chat",
        {"INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '" + kAlice +
             "', 'Alice');"
             "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME) "
             "VALUES (10, 1, 700000000, 'hi', 0);",
         {}});
    list.push_back({WhatsAppBackupFixture::mediaPath(kAlice, "photo.jpg"), std::string(5000, 'p'), 5000});
    return list;
}

// A small tmpfs mounted for the length of a test, to run out of space for real. Mounting needs root.
class SmallVolume {
public:
    SmallVolume(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
        if (!mounted_)
            why_ = std::strerror(errno);
    }
    ~SmallVolume() {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

// Fills a volume until it refuses another byte.
void fill(const fs::path& folder) {
    std::FILE* file = std::fopen((folder / "filler").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
    }
    std::fclose(file);
}

class ExportFailureTest : public ::testing::Test {
protected:
    fs::path backup() const { return dir_ / "backup"; }
    fs::path destination() const { return dir_ / "export"; }

    TempDir dir_;
    TemporaryDirectoryRedirect redirect_{dir_ / "tmp"};
};

// What the file system refuses reaches the user as the case that fits, in the core's words, with the
// folder or file named; never as the system's own text ("filesystem error: cannot create directories:
// ...", "write .../.corvale-manifest.json: Permission denied", "copy: Permission denied [src] [dst]").
TEST_F(ExportFailureTest, RefusalsOfTheFileSystemAreToldInPlainWordsWithTheirPath) {
    enum class Needs { anyone, root, unprivileged };
    struct Case {
        const char* name;
        Needs needs;
        bool encrypted;
        std::function<fs::path()> arrange; // gives the destination
        CorvaleError::Case expected;
        std::function<std::string()> named; // a text the description holds
    };
    const fs::path d = destination();
    const std::vector<Case> cases{
        {"a file where the destination goes", Needs::anyone, false,
         [&] {
             writeFile(d, "a file");
             return d;
         },
         CorvaleError::Case::destinationNotWritable, [&] { return "\u201C" + d.string() + "\u201D"; }},
        {"a file where the content root goes", Needs::anyone, false,
         [&] {
             writeFile(d / "messages", "a file");
             return d;
         },
         CorvaleError::Case::destinationNotWritable,
         [&] { return "\u201C" + (d / "messages").string() + "\u201D"; }},
        {"a folder where the folder manifest goes", Needs::anyone, false,
         [&] {
             fs::create_directories(d / "messages" / ".corvale-manifest.json" / "x");
             return d;
         },
         CorvaleError::Case::destinationNotWritable,
         [&] { return "\u201C" + (d / "messages" / ".corvale-manifest.json").string() + "\u201D"; }},
        {"a content root that refuses writing", Needs::unprivileged, false,
         [&] {
             fs::create_directories(d / "messages");
             FILE* manifest = std::fopen((d / "messages" / ".corvale-manifest.json").c_str(), "w");
             std::fclose(manifest);
             fs::permissions(d / "messages", fs::perms::owner_read | fs::perms::owner_exec);
             return d;
         },
         CorvaleError::Case::destinationNotWritable,
         [&] { return "\u201C" + (d / "messages").string() + "\u201D"; }},
        {"a chat database that cannot be read", Needs::unprivileged, false,
         [&] {
             fs::permissions(
                 BackupFixture::storedFilePath(backup(), WhatsAppBackupFixture::fileID("ChatStorage.sqlite")),
                 fs::perms::none);
             return d;
         },
         CorvaleError::Case::chatStorageUnreadable,
         [&] {
             return "\u201C" +
                    BackupFixture::storedFilePath(backup(),
                                                  WhatsAppBackupFixture::fileID("ChatStorage.sqlite"))
                        .string() +
                    "\u201D: access to it was refused.";
         }},
        {"a full destination", Needs::root, false,
         [&] {
             fill(d);
             return d;
         },
         CorvaleError::Case::ioFailure,
         [&] {
             return "There is not enough free space in \u201C" + (d / "messages").string() +
                    "\u201D for the export.";
         }},
        {"a full temporary folder", Needs::root, true,
         [&] {
             fill(redirect_.folder());
             return d;
         },
         CorvaleError::Case::ioFailure,
         [&] {
             return "There is not enough free space in the temporary folder \u201C" +
                    redirect_.folder().string() + "\u201D";
         }},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.needs == Needs::root && !root) || (c.needs == Needs::unprivileged && root)) {
            std::cout << "[ SKIPPED  ] " << c.name
                      << (root ? ": root may write anywhere\n" : ": mounting needs root\n");
            continue;
        }
        std::error_code ignored;
        fs::remove_all(d, ignored);
        std::optional<SmallVolume> volume;
        if (c.needs == Needs::root) {
            const bool temporary = std::string(c.name).find("temporary") != std::string::npos;
            volume.emplace(temporary ? redirect_.folder() : d, "64k");
            if (!volume->mounted()) {
                std::cout << "[ SKIPPED  ] " << c.name << ": cannot mount a small volume (" << volume->why()
                          << ")\n";
                continue;
            }
        }
        const std::optional<std::string> password = c.encrypted ? std::optional(kPassword) : std::nullopt;
        fs::remove_all(backup());
        WhatsAppBackupFixture::write(backup(), dir_ / "scratch", entries(dir_ / "scratch"), password);
        const fs::path chosen = c.arrange();
        std::optional<CorvaleError> error;
        try {
            Exporter("UTC", "en_US", TranscriptStyle::english())
                .export_(backup(), chosen, ExportOptions::default_(), password);
            ADD_FAILURE() << "the export finished";
        } catch (const CorvaleError& failure) {
            error = failure;
        } catch (const std::exception& failure) {
            ADD_FAILURE() << "a raw error reached the caller: " << failure.what();
        }
        fs::permissions(d / "messages", fs::perms::owner_all, fs::perm_options::add, ignored);
        // Emptied, not removed: either may be a mount point until the volume goes.
        for (const fs::path& folder : {d, redirect_.folder()})
            for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end;
                 it.increment(ignored))
                fs::remove_all(it->path(), ignored);
        if (!error)
            continue;
        EXPECT_EQ(error->errorCase(), c.expected) << error->errorDescription();
        EXPECT_NE(error->errorDescription().find(c.named()), std::string::npos) << error->errorDescription();
        EXPECT_EQ(error->errorDescription().find("filesystem error"), std::string::npos);
    }
}

} // namespace
