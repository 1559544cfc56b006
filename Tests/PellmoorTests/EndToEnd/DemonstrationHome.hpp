#pragma once

#include <filesystem>
#include <string>

namespace e2e {

/// The scratch home that the end-to-end tests run the program in, laid out as Scripts/run.sh lays out its
/// demonstration home: a plain and an encrypted sample backup in the standard backup location and a
/// Desktop. Beside it a larger plain backup (picked with "Choose other folder…"), the export destinations,
/// and the program's own settings and temporary folders.
struct DemonstrationHome {
    std::filesystem::path work;

    std::filesystem::path home() const { return work / "home"; }
    std::filesystem::path config() const { return home() / ".config"; }
    std::filesystem::path temporary() const { return work / "tmp"; }
    std::filesystem::path backupRoot() const {
        return home() / "Library" / "Application Support" / "MobileSync" / "Backup";
    }
    std::filesystem::path plainBackup() const { return backupRoot() / "00008110-00000000SAMPLE00"; }
    std::filesystem::path encryptedBackup() const { return backupRoot() / "00008110-00000000SAMPLE01"; }
    std::filesystem::path largeBackup() const { return work / "large-backup"; }
    std::filesystem::path exports() const { return work / "exports"; }
    /// What the browser part of the tests reads: the Chat Archive that "Open Chat Archive" opened, and the
    /// chat names it must list.
    std::filesystem::path archiveRecord() const { return work / "opened-archive.json"; }

    /// Empties the work folder and points HOME, XDG_CONFIG_HOME and TMPDIR into it; call before the
    /// application object exists, so that every folder the program derives lies inside.
    void enter() const;
    /// Writes the sample backups with the SampleBackup tool; false (after printing why) when it failed.
    bool writeBackups() const;
};

/// The one home of this test run: $LOREWICK_E2E_WORK, else e2e-work in the build folder.
const DemonstrationHome& demonstrationHome();

/// The encrypted sample's password; its key bag takes 1,000 rounds, so that unlocking is quick.
inline const std::string samplePassword = "lorewick";
/// The chats of the two small samples.
inline constexpr int sampleChats = 6;
/// The size of every media file of the samples.
inline constexpr int sampleFileSize = 4096;
/// The media files of the larger backup: enough for an export to be cancelled while it copies.
inline constexpr int largeBackupFiles = 8000;

} // namespace e2e
