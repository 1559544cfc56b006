/*
 * Checks how BackupInspector judges folders on disk. A typical test fills in a PlainBackup, has
 * BackupFixture write it under a fresh TempDir, then calls inspect and compares the BackupInfo, or
 * the error, with the expected one. inspectionError turns a thrown CorvaleError into a value that
 * EXPECT_EQ can compare; parse and file system errors are other types, so tests that expect them
 * catch them directly. Since inspect stops at its first problem, several cases break more than one
 * part at once to pin down the order of its steps.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "Backup/BackupInspector.hpp"
#include "Model/CorvaleError.hpp"
#include "Backup/PlistSupport.hpp"
#include "BackupFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// Builds the std::string explicitly, because the language ranks turning a const char* into bool
// above converting it to std::string.
PlistValue text(const char* s) { return PlistValue(std::string(s)); }

// The error that inspection throws, as a CorvaleError; fails the test for anything else.
std::optional<CorvaleError> inspectionError(const fs::path& folder) {
    try {
        BackupInspector::inspect(folder);
    } catch (const CorvaleError& e) {
        return e;
    } catch (const std::exception& e) {
        // ADD_FAILURE does not stop the test. The empty optional returned next also differs from
        // any expected error, so the caller's EXPECT_EQ fails as well and shows which case it was.
        ADD_FAILURE() << "not a CorvaleError: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "inspection succeeded";
    return std::nullopt;
}

// Sets Info.plist alone; the other parts keep PlainBackup's defaults until the caller overrides
// them.
PlainBackup backupWithInfo(const DeviceInfo& info, PlistFormat format = PlistFormat::binary) {
    PlainBackup backup;
    backup.infoPlist = PlistFile{info.dictionary(), format};
    return backup;
}

TEST(BackupInspector, ReadsAPlainBackup) {
    TempDir dir;
    const fs::path folder = dir / "00008110-000A1B2C3D4E5F60";
    PlainBackup backup = backupWithInfo({"Ana\u2019s iPhone", "Display", "iPhone15,2", "17.4.1",
                                         Date{1700000000}, "00008110-000A1B2C3D4E5F60"});
    backup.manifestPlist = PlistFile{BackupFixture::manifestDictionary(false)};
    // Deliberately a different date from Info.plist's 1700000000, so the expected result shows
    // which of the two files supplied it.
    backup.statusPlist = PlistFile{BackupFixture::statusDictionary(Date{1600000000})};
    backup.storedFiles = {{"ab12cd", "stored bytes"}};
    BackupFixture::writePlain(folder, backup);
    // Checks the fixture rather than the inspector: a stored file goes into a subfolder named
    // after the first two characters of its name, so "ab12cd" lands in "ab".
    EXPECT_EQ(readFile(folder / "ab" / "ab12cd"), "stored bytes");

    // "Display" appears nowhere here, since a non-empty device name takes precedence over the
    // display name.
    const BackupInfo expected{folder, "Ana\u2019s iPhone",        "iPhone15,2", "17.4.1", Date{1700000000},
                              false,  "00008110-000A1B2C3D4E5F60"};
    EXPECT_EQ(BackupInspector::inspect(folder), expected);

    // The location comes back exactly as given.
    const fs::path withSlash = folder.string() + "/";
    // Compared as strings because path equality works element by element and overlooks some
    // spelling differences, such as doubled separators.
    EXPECT_EQ(BackupInspector::inspect(withSlash).url.string(), withSlash.string());
}

TEST(BackupInspector, MissingPathsAndFilesAreNoBackups) {
    TempDir dir;
    const fs::path missing = dir / "nowhere";
    EXPECT_EQ(inspectionError(missing), CorvaleError::backupNotFound(missing.string()));
    // The link exists but its target is never created. That must count as not found, reported
    // under the link's own path and not the target's.
    fs::create_symlink(dir / "gone", dir / "dangling");
    EXPECT_EQ(inspectionError(dir / "dangling"), CorvaleError::backupNotFound((dir / "dangling").string()));

    // From here on the paths exist but are no backups, which is a different error from a path that
    // leads nowhere.
    writeFile(dir / "file", "not a folder");
    EXPECT_EQ(inspectionError(dir / "file"), CorvaleError::notABackup((dir / "file").string()));
    // A file that looks like a backup's property list is no backup either.
    PlistFixture::write(dir / "Manifest.plist", BackupFixture::manifestDictionary(false), PlistFormat::xml);
    EXPECT_EQ(inspectionError(dir / "Manifest.plist"),
              CorvaleError::notABackup((dir / "Manifest.plist").string()));

    fs::create_directory(dir / "empty");
    EXPECT_EQ(inspectionError(dir / "empty"), CorvaleError::notABackup((dir / "empty").string()));
}

TEST(BackupInspector, AFolderOfSeveralBackupsNamesThemSorted) {
    TempDir dir;
    const fs::path root = dir / "Backup";
    // The expected order is by byte value, so capitals come first: B (0x42), Z (0x5A), b (0x62). A
    // sort that ignored case would put "Z-device" last.
    for (const char* name : {"b-device", "Z-device", "B-device"})
        BackupFixture::writePlain(root / name, PlainBackup{});
    // An ordinary folder and a loose file beside the backups must not show up in the list.
    fs::create_directories(root / "Logs");
    writeFile(root / "notes.txt", "x");
    // Neither hidden folders nor symbolic links to backups count as nested backups.
    BackupFixture::writePlain(root / ".hidden", PlainBackup{});
    fs::create_directory_symlink(root / "b-device", root / "link-device");

    EXPECT_EQ(BackupInspector::nestedBackupFolderNames(root),
              (std::vector<std::string>{"B-device", "Z-device", "b-device"}));
    EXPECT_EQ(inspectionError(root),
              CorvaleError::multipleDeviceBackups({"B-device", "Z-device", "b-device"}));
    // Listing a folder that does not exist gives an empty list instead of throwing.
    EXPECT_TRUE(BackupInspector::nestedBackupFolderNames(dir / "missing").empty());
}

TEST(BackupInspector, OneNestedBackupOrOnlyHiddenOnesIsNoBackup) {
    TempDir dir;
    // A single nested backup is neither opened in place of its parent nor reported as several; the
    // multiple-backups error needs at least two.
    BackupFixture::writePlain(dir / "one" / "device", PlainBackup{});
    EXPECT_EQ(inspectionError(dir / "one"), CorvaleError::notABackup((dir / "one").string()));

    // Two of them, so that counting hidden folders would wrongly reach the multiple-backups error.
    BackupFixture::writePlain(dir / "hidden" / ".a", PlainBackup{});
    BackupFixture::writePlain(dir / "hidden" / ".b", PlainBackup{});
    EXPECT_EQ(inspectionError(dir / "hidden"), CorvaleError::notABackup((dir / "hidden").string()));

    BackupFixture::writePlain(dir / "linked" / "real", PlainBackup{});
    // If the link counted, "real" and "alias" would make two; without it only one nested backup is
    // left.
    fs::create_directory_symlink(dir / "linked" / "real", dir / "linked" / "alias");
    EXPECT_EQ(inspectionError(dir / "linked"), CorvaleError::notABackup((dir / "linked").string()));
}

// One PlainBackup is changed from case to case: once a step's failure has been checked, that part
// is repaired so that the next step's failure can surface. The cases therefore depend on their
// order.
TEST(BackupInspector, FailsOnTheFirstProblemInStepOrder) {
    TempDir dir;
    const PlistFile brokenPlist = PlistFile::raw("{ broken");
    // Parses correctly but has an array at its root, which gives an ioFailure instead of the parse
    // error that brokenPlist causes.
    const PlistFile arrayPlist{PlistArray{text("x")}, PlistFormat::xml};

    // Manifest.plist is read before Info.plist, and both before Manifest.db is looked for.
    PlainBackup backup;
    backup.manifestPlist = brokenPlist;
    backup.infoPlist = brokenPlist;
    backup.manifestDB = false;
    BackupFixture::writePlain(dir / "a", backup);
    // Caught by hand because inspectionError accepts only CorvaleError, and because the message
    // has to be searched: both property lists are broken, so only the file name in it tells which
    // was read first.
    try {
        BackupInspector::inspect(dir / "a");
        ADD_FAILURE() << "inspection succeeded";
    } catch (const PlistParseError& e) {
        EXPECT_NE(std::string(e.what()).find("\u201CManifest.plist\u201D"), std::string::npos) << e.what();
    }

    backup.manifestPlist = arrayPlist;
    BackupFixture::writePlain(dir / "b", backup);
    EXPECT_EQ(inspectionError(dir / "b"),
              CorvaleError::ioFailure("\u201CManifest.plist\u201D is not a dictionary plist."));

    backup.manifestPlist = PlistFile{};
    backup.infoPlist = arrayPlist;
    BackupFixture::writePlain(dir / "c", backup);
    EXPECT_EQ(inspectionError(dir / "c"),
              CorvaleError::ioFailure("\u201CInfo.plist\u201D is not a dictionary plist."));

    backup.infoPlist = brokenPlist;
    BackupFixture::writePlain(dir / "d", backup);
    // Info.plist may be absent, as the next case shows, but if it is there it has to parse.
    EXPECT_THROW(BackupInspector::inspect(dir / "d"), PlistParseError);

    // A broken Status.plist is ignored, so the missing Manifest.db is what fails.
    backup.infoPlist = std::nullopt;
    backup.statusPlist = arrayPlist;
    BackupFixture::writePlain(dir / "e", backup);
    EXPECT_EQ(inspectionError(dir / "e"), CorvaleError::notABackup((dir / "e").string()));

    // An unreadable Manifest.plist fails with the file system's error.
    fs::create_directories(dir / "f" / "Manifest.plist");
    EXPECT_THROW(BackupInspector::inspect(dir / "f"), std::system_error);

    // Several nested backups are reported before anything else is read.
    BackupFixture::writePlain(dir / "g" / "one", backup);
    BackupFixture::writePlain(dir / "g" / "two", backup);
    EXPECT_EQ(inspectionError(dir / "g"), CorvaleError::multipleDeviceBackups({"one", "two"}));
}

// Numbers count as true when they are not zero, even 0.5, and the strings "YES", "yes", "true" and
// "1" do too. A missing flag or a data value means not encrypted. The OpenStep rows use strings
// because that format has no boolean or number type.
TEST(BackupInspector, EncryptionFlagForms) {
    const struct {
        std::optional<PlistValue> flag;
        PlistFormat format;
        bool encrypted;
    } cases[] = {
        {true, PlistFormat::binary, true},          {true, PlistFormat::xml, true},
        {std::int64_t{1}, PlistFormat::xml, true},  {text("YES"), PlistFormat::openStep, true},
        {text("yes"), PlistFormat::binary, true},   {text("true"), PlistFormat::openStep, true},
        {text("1"), PlistFormat::openStep, true},   {0.5, PlistFormat::binary, true},
        {false, PlistFormat::binary, false},        {text("no"), PlistFormat::openStep, false},
        {text("NO"), PlistFormat::openStep, false}, {std::int64_t{0}, PlistFormat::xml, false},
        {std::nullopt, PlistFormat::binary, false}, {Bytes{1}, PlistFormat::binary, false},
    };
    TempDir dir;
    int index = 0;
    for (const auto& c : cases) {
        PlistDictionary manifest{{"Version", text("10.0")}};
        if (c.flag)
            manifest.insert_or_assign("IsEncrypted", *c.flag);
        PlainBackup backup;
        backup.manifestPlist = PlistFile{manifest, c.format};
        // Each row is written twice from the same object, first without Manifest.db and then with
        // it, so the database is the only difference between the two folders.
        backup.manifestDB = false;
        const fs::path without = dir / ("without-" + std::to_string(index));
        BackupFixture::writePlain(without, backup);
        backup.manifestDB = true;
        // The index moves on here, after both folder names are built, so the failure messages
        // below print one more than the row's position: row 0 reports 1.
        const fs::path with = dir / ("with-" + std::to_string(index++));
        BackupFixture::writePlain(with, backup);

        EXPECT_EQ(BackupInspector::inspect(with).isEncrypted, c.encrypted) << index;
        // Only an encrypted backup may lack Manifest.db (its own is examined when it is opened).
        if (c.encrypted)
            EXPECT_TRUE(BackupInspector::inspect(without).isEncrypted) << index;
        else
            EXPECT_EQ(inspectionError(without), CorvaleError::notABackup(without.string())) << index;
    }
}

TEST(BackupInspector, InfoPlistFallbacks) {
    // The display name stands in when the device name is missing, empty or not a string; if both
    // are empty there is no name at all.
    const struct {
        PlistDictionary info;
        std::optional<std::string> deviceName;
    } names[] = {
        {{{"Device Name", text("Dev")}, {"Display Name", text("Disp")}}, "Dev"},
        {{{"Device Name", text("")}, {"Display Name", text("Disp")}}, "Disp"},
        {{{"Display Name", text("Disp")}}, "Disp"},
        {{{"Device Name", std::int64_t{3}}, {"Display Name", text("Disp")}}, "Disp"},
        {{{"Device Name", text("")}, {"Display Name", text("")}}, std::nullopt},
        {{}, std::nullopt},
    };
    TempDir dir;
    int index = 0;
    for (const auto& c : names) {
        PlainBackup backup;
        // Formats alternate by row. The row with an integer name has index 3 and so is written as
        // XML, which keeps integers apart from strings; inserting a row above it would switch it
        // to OpenStep, which cannot.
        backup.infoPlist = PlistFile{c.info, index % 2 ? PlistFormat::xml : PlistFormat::openStep};
        const fs::path folder = dir / std::to_string(index++);
        BackupFixture::writePlain(folder, backup);
        EXPECT_EQ(BackupInspector::inspect(folder).deviceName, c.deviceName) << index;
    }

    // Empty or mistyped fields read as absent; a date that is not a date value counts as none, so
    // Status.plist supplies it.
    PlainBackup odd;
    // Only the identifier is usable here, so the result also shows that one bad field does not
    // spoil the others.
    odd.infoPlist = PlistFile{PlistDictionary{{"Product Type", text("")},
                                              {"Product Version", std::int64_t{17}},
                                              {"Last Backup Date", text("2024-01-01T00:00:00Z")},
                                              {"Unique Identifier", text("UDID")}}};
    odd.statusPlist = PlistFile{BackupFixture::statusDictionary(Date{1500000000})};
    BackupFixture::writePlain(dir / "odd", odd);
    EXPECT_EQ(
        BackupInspector::inspect(dir / "odd"),
        (BackupInfo{dir / "odd", std::nullopt, std::nullopt, std::nullopt, Date{1500000000}, false, "UDID"}));

    // Info.plist's date wins over Status.plist's.
    PlainBackup both = backupWithInfo({"Dev", {}, {}, {}, Date{1700000000}, {}}, PlistFormat::xml);
    both.statusPlist = PlistFile{BackupFixture::statusDictionary(Date{1500000000})};
    BackupFixture::writePlain(dir / "both", both);
    EXPECT_EQ(BackupInspector::inspect(dir / "both").backupDate, Date{1700000000});

    // Without Info.plist everything is absent but the date from Status.plist.
    PlainBackup statusOnly;
    // The half second checks that fractions of a second survive the round trip through the file.
    statusOnly.statusPlist = PlistFile{BackupFixture::statusDictionary(Date{1500000000.5})};
    BackupFixture::writePlain(dir / "status", statusOnly);
    EXPECT_EQ(BackupInspector::inspect(dir / "status"),
              (BackupInfo{dir / "status", std::nullopt, std::nullopt, std::nullopt, Date{1500000000.5}, false,
                          std::nullopt}));

    // A broken or non-dictionary Status.plist only leaves the date absent.
    for (const PlistFile& status :
         {PlistFile::raw("bplist00 broken"), PlistFile{PlistArray{}, PlistFormat::xml}}) {
        // The first file starts with the binary format's signature but does not parse; the second
        // parses but has the wrong root. The index carries on from the six name rows, giving
        // "broken-6" and "broken-7".
        PlainBackup broken;
        broken.statusPlist = status;
        const fs::path folder = dir / ("broken-" + std::to_string(index++));
        BackupFixture::writePlain(folder, broken);
        EXPECT_EQ(BackupInspector::inspect(folder),
                  (BackupInfo{folder, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                              std::nullopt}));
    }
}

TEST(BackupInspector, WhatsAppDomainPatternsInOrder) {
    // ASSERT stops the test here, so a shorter list is not indexed out of range below.
    ASSERT_EQ(BackupInspector::whatsAppDomainPatterns.size(), 2u);
    EXPECT_EQ(BackupInspector::whatsAppDomainPatterns[0], "%whatsapp.WhatsApp.shared");
    EXPECT_EQ(BackupInspector::whatsAppDomainPatterns[1], "%whatsapp.WhatsAppSMB.shared");
}

} // namespace
