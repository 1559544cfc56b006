#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// The one error type of the core library: a case, its payload and its fixed English texts.
class CorvaleError : public std::exception {
public:
    enum class Case {
        backupNotFound,
        notABackup,
        multipleDeviceBackups,
        manifestDecryptFailed,
        databaseOpenFailed,
        invalidDatabase,
        chatStorageUnreadable,
        destinationNotWritable,
        ioFailure,
        missingManifestPlist,
        missingManifestDB,
        encryptedBackup,
        needsBackupPassword,
        wrongBackupPassword,
        cancelled,
    };

    static CorvaleError backupNotFound(std::string path);
    static CorvaleError notABackup(std::string path);
    static CorvaleError multipleDeviceBackups(std::vector<std::string> names);
    static CorvaleError manifestDecryptFailed(std::string detail);
    static CorvaleError databaseOpenFailed(std::string stage, std::string path, std::string detail);
    static CorvaleError invalidDatabase(std::string detail);
    static CorvaleError chatStorageUnreadable(std::string detail);
    static CorvaleError destinationNotWritable(std::string path);
    /// The core words its own messages through FailureMessages, so that a reader can recognise them.
    static CorvaleError ioFailure(std::string message);
    static CorvaleError missingManifestPlist();
    static CorvaleError missingManifestDB();
    static CorvaleError encryptedBackup();
    static CorvaleError needsBackupPassword();
    static CorvaleError wrongBackupPassword();
    static CorvaleError cancelled();

    Case errorCase() const { return case_; }
    /// The single text payload (path, detail or message); empty for cases without one.
    const std::string& text() const { return text_; }
    /// The payload of `multipleDeviceBackups`.
    const std::vector<std::string>& names() const { return names_; }
    /// The labelled payload of `databaseOpenFailed`.
    const std::string& stage() const { return stage_; }
    const std::string& path() const { return path_; }
    const std::string& detail() const { return detail_; }

    /// The fixed description with the payload inserted; present for every case.
    std::string errorDescription() const;
    /// The fixed recovery suggestion, absent for the cases that have none.
    std::optional<std::string> recoverySuggestion() const;

    const char* what() const noexcept override { return what_.c_str(); }

    /// Same case and equal payloads; texts compare by canonical equivalence.
    friend bool operator==(const CorvaleError& a, const CorvaleError& b);

private:
    explicit CorvaleError(Case c);

    Case case_;
    std::string text_;
    std::vector<std::string> names_;
    std::string stage_, path_, detail_;
    std::string what_;
};

} // namespace corvale
