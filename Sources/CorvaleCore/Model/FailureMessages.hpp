#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Model/CorvaleError.hpp"

/// The core's own words for the failures it reports as CorvaleError::ioFailure, each a named template with
/// numbered placeholders ("%1", "%2") where the parts that vary go. Every such message is built from one of
/// them, so that a reader in another language can recognise it and word it anew; the English stays the
/// message that every other caller reads.
namespace corvale::FailureMessages {

enum class Id {
    // The key bag, the keys and decryption.
    keyBagTruncated,
    keyBagUnusable,
    keyBagMissing,
    protectionClassMissing,
    fileKeyMissing,
    keyDerivationFailed,
    fileDecryptFailed,
    aesKeySizeUnexpected,
    aesBlockSizeWrong,
    aesFailed,
    // The backup's property lists and files.
    notADictionaryPlist,
    backupPropertyListUnreadable,
    backupUnreadable,
    temporaryFolderFull,
    temporaryFolderUnwritable,
    // The Chat Archive's data and the folder manifest.
    archiveDataNotUTF8,
    archiveAssignmentMissing,
    archiveAssignmentUnparsable,
    folderManifestNotUTF8,
    // The destination.
    freeSpaceUnknown,
    destinationFull,
    destinationInBackup,
    destinationHoldsBackup,
    contentRootLocked,
    noExportInFolder,
    // Why a file could not be read or written: clauses that the messages above put in.
    reasonAccessRefused,
    reasonDiskFull,
    reasonReadOnly,
    reasonMissing,
    reasonFileInTheWay,
    reasonIsFolder,
    reasonNotRegularFile,
    reasonDiskIO,
    reasonNameTooLong,
    reasonTooManyOpenFiles,
};

/// A whole message, or a reason: a clause put into a message where it says why.
enum class Kind { message, reason };

/// What a placeholder stands for, so that a reader shows each value as it shows such things.
enum class Slot {
    path,   ///< a path or file name, as the file system's bytes
    reason, ///< a reason template's text, or the system's own words for an unknown failure
    text,   ///< anything else (a number, a name from a file), shown as it is
};

struct Template {
    Id id;
    /// The identifier's name, for readers of test output.
    std::string_view name;
    Kind kind;
    /// The English text, "%1" to "%9" standing for the values.
    std::string_view english;
    /// What placeholder "%N" stands for, at index N - 1.
    std::vector<Slot> placeholders;
};

/// Every template, messages first; each Id once.
const std::vector<Template>& all();

/// The template of an Id.
const Template& of(Id id);

/// The template's English with `values[N - 1]` put in for each "%N", in one pass: a value that itself holds
/// "%1" stays as it is. Throws std::invalid_argument when the count of values is not the template's.
std::string format(Id id, std::initializer_list<std::string_view> values = {});

/// CorvaleError::ioFailure carrying format(id, values).
CorvaleError ioFailure(Id id, std::initializer_list<std::string_view> values = {});

/// A text recognised as a template's English with values put in.
struct Match {
    Id id;
    std::vector<std::string> values;

    friend bool operator==(const Match&, const Match&) = default;
};

/// The template of the given kind whose English, with some values put in, is exactly `text`, and those
/// values; nothing when no template fits (a text of SQLite or of the system). Where the values could be cut
/// in more than one way, the earlier ones take the longest (paths come before reasons, which never hold
/// the template's own marks).
std::optional<Match> match(std::string_view text, Kind kind = Kind::message);

} // namespace corvale::FailureMessages
