#include "Model/FailureMessages.hpp"

#include <stdexcept>

namespace corvale::FailureMessages {

namespace {

const std::vector<Template> templates = {
    {Id::keyBagTruncated, "keyBagTruncated", Kind::message, "The backup key bag is truncated.", {}},
    {Id::keyBagUnusable,
     "keyBagUnusable",
     Kind::message,
     "This encrypted backup is missing a usable key bag.",
     {}},
    {Id::keyBagMissing, "keyBagMissing", Kind::message, "This encrypted backup is missing BackupKeyBag.", {}},
    {Id::protectionClassMissing,
     "protectionClassMissing",
     Kind::message,
     "This backup is missing protection class %1.",
     {Slot::text}},
    {Id::fileKeyMissing, "fileKeyMissing", Kind::message, "A backup file is missing its encryption key.", {}},
    {Id::keyDerivationFailed, "keyDerivationFailed", Kind::message, "Could not derive the backup key.", {}},
    {Id::fileDecryptFailed, "fileDecryptFailed", Kind::message, "Could not decrypt a backup file.", {}},
    {Id::aesKeySizeUnexpected,
     "aesKeySizeUnexpected",
     Kind::message,
     "AES-CBC used an unexpected key or IV size.",
     {}},
    {Id::aesBlockSizeWrong, "aesBlockSizeWrong", Kind::message, "AES block must be 16 bytes.", {}},
    {Id::aesFailed, "aesFailed", Kind::message, "AES operation failed.", {}},
    {Id::notADictionaryPlist,
     "notADictionaryPlist",
     Kind::message,
     "\u201C%1\u201D is not a dictionary plist.",
     {Slot::path}},
    {Id::backupPropertyListUnreadable,
     "backupPropertyListUnreadable",
     Kind::message,
     "Cannot read \u201C%1\u201D: %2.",
     {Slot::path, Slot::reason}},
    {Id::backupUnreadable,
     "backupUnreadable",
     Kind::message,
     "Cannot read the backup \u201C%1\u201D: %2.",
     {Slot::path, Slot::reason}},
    {Id::temporaryFolderFull,
     "temporaryFolderFull",
     Kind::message,
     "There is not enough free space in the temporary folder \u201C%1\u201D to unpack the backup\u2019s "
     "databases. Free some space on that disk, then try again.",
     {Slot::path}},
    {Id::temporaryFolderUnwritable,
     "temporaryFolderUnwritable",
     Kind::message,
     "Cannot write to the temporary folder \u201C%1\u201D: %2.",
     {Slot::path, Slot::reason}},
    {Id::archiveDataNotUTF8,
     "archiveDataNotUTF8",
     Kind::message,
     "Could not encode Chat Archive data as UTF-8.",
     {}},
    {Id::archiveAssignmentMissing,
     "archiveAssignmentMissing",
     Kind::message,
     "Missing window.%1 assignment.",
     {Slot::text}},
    {Id::archiveAssignmentUnparsable,
     "archiveAssignmentUnparsable",
     Kind::message,
     "Could not parse window.%1.",
     {Slot::text}},
    {Id::folderManifestNotUTF8,
     "folderManifestNotUTF8",
     Kind::message,
     "The folder manifest holds a name that is not valid UTF-8.",
     {}},
    {Id::freeSpaceUnknown,
     "freeSpaceUnknown",
     Kind::message,
     "Could not determine free space at %1.",
     {Slot::path}},
    {Id::destinationFull,
     "destinationFull",
     Kind::message,
     "There is not enough free space in \u201C%1\u201D for the export. Free some space on that disk, or "
     "choose another destination.",
     {Slot::path}},
    {Id::destinationInBackup,
     "destinationInBackup",
     Kind::message,
     "\u201C%1\u201D lies in the backup folder \u201C%2\u201D, which an export only ever reads. Choose a "
     "destination outside the backup.",
     {Slot::path, Slot::path}},
    {Id::destinationHoldsBackup,
     "destinationHoldsBackup",
     Kind::message,
     "The backup folder \u201C%1\u201D lies in \u201C%2\u201D, where the export writes. Choose a destination "
     "that does not hold the backup.",
     {Slot::path, Slot::path}},
    {Id::contentRootLocked,
     "contentRootLocked",
     Kind::message,
     "Another export is writing into \u201C%1\u201D right now. Export again once it has ended.",
     {Slot::path}},
    {Id::noExportInFolder,
     "noExportInFolder",
     Kind::message,
     "The folder \u201C%1\u201D holds no export. Choose the folder an export was written to.",
     {Slot::path}},
    {Id::reasonAccessRefused, "reasonAccessRefused", Kind::reason, "access to it was refused", {}},
    {Id::reasonDiskFull, "reasonDiskFull", Kind::reason, "the disk is full", {}},
    {Id::reasonReadOnly, "reasonReadOnly", Kind::reason, "the volume is read-only", {}},
    {Id::reasonMissing, "reasonMissing", Kind::reason, "it does not exist", {}},
    {Id::reasonFileInTheWay,
     "reasonFileInTheWay",
     Kind::reason,
     "a file stands where a folder should be",
     {}},
    {Id::reasonIsFolder, "reasonIsFolder", Kind::reason, "it is a folder", {}},
    {Id::reasonNotRegularFile, "reasonNotRegularFile", Kind::reason, "it is not a regular file", {}},
    {Id::reasonDiskIO, "reasonDiskIO", Kind::reason, "the disk could not be read or written", {}},
    {Id::reasonNameTooLong, "reasonNameTooLong", Kind::reason, "its name is too long", {}},
    {Id::reasonTooManyOpenFiles, "reasonTooManyOpenFiles", Kind::reason, "too many files are open", {}},
};

/// The placeholder number at `at` ("%1" gives 1), or 0 when no placeholder starts there.
std::size_t placeholderAt(std::string_view text, std::size_t at) {
    if (at + 1 < text.size() && text[at] == '%' && text[at + 1] >= '1' && text[at + 1] <= '9')
        return static_cast<std::size_t>(text[at + 1] - '0');
    return 0;
}

/// A template's English cut into its fixed texts and its placeholders.
struct Piece {
    std::string_view literal; ///< when `placeholder` is 0
    std::size_t placeholder = 0;
};

std::vector<Piece> piecesOf(std::string_view english) {
    std::vector<Piece> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < english.size();) {
        if (const std::size_t number = placeholderAt(english, i)) {
            if (i > start)
                pieces.push_back({english.substr(start, i - start)});
            pieces.push_back({{}, number});
            i += 2;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < english.size())
        pieces.push_back({english.substr(start)});
    return pieces;
}

/// Whether `text` from `at` on is the pieces from `piece` on, filling `values`. A placeholder takes the
/// longest stretch that lets the rest fit. Placeholders stand between fixed texts in every template, so the
/// fixed text after one is where it ends.
bool fits(std::string_view text, std::size_t at, const std::vector<Piece>& pieces, std::size_t piece,
          std::vector<std::string>& values) {
    if (piece == pieces.size())
        return at == text.size();
    const Piece& here = pieces[piece];
    if (here.placeholder == 0)
        return text.substr(at).starts_with(here.literal) &&
               fits(text, at + here.literal.size(), pieces, piece + 1, values);
    std::string& value = values[here.placeholder - 1];
    if (piece + 1 == pieces.size()) {
        value = std::string(text.substr(at));
        return true;
    }
    const std::string_view next = pieces[piece + 1].literal;
    for (std::size_t end = text.rfind(next); end != std::string_view::npos && end >= at;
         end = end == 0 ? std::string_view::npos : text.rfind(next, end - 1)) {
        value = std::string(text.substr(at, end - at));
        if (fits(text, end, pieces, piece + 1, values))
            return true;
    }
    return false;
}

} // namespace

const std::vector<Template>& all() { return templates; }

const Template& of(Id id) {
    for (const Template& entry : templates)
        if (entry.id == id)
            return entry;
    throw std::invalid_argument("no failure message template for this id");
}

std::string format(Id id, std::initializer_list<std::string_view> values) {
    const Template& entry = of(id);
    if (values.size() != entry.placeholders.size())
        throw std::invalid_argument("the failure message " + std::string(entry.name) + " takes " +
                                    std::to_string(entry.placeholders.size()) + " values");
    std::string out;
    const std::string_view english = entry.english;
    for (std::size_t i = 0; i < english.size();) {
        const std::size_t number = placeholderAt(english, i);
        if (number != 0 && number <= values.size()) {
            out += values.begin()[number - 1];
            i += 2;
        } else {
            out += english[i++];
        }
    }
    return out;
}

CorvaleError ioFailure(Id id, std::initializer_list<std::string_view> values) {
    return CorvaleError::ioFailure(format(id, values));
}

std::optional<Match> match(std::string_view text, Kind kind) {
    for (const Template& entry : templates) {
        if (entry.kind != kind)
            continue;
        std::vector<std::string> values(entry.placeholders.size());
        if (fits(text, 0, piecesOf(entry.english), 0, values))
            return Match{entry.id, std::move(values)};
    }
    return std::nullopt;
}

} // namespace corvale::FailureMessages
