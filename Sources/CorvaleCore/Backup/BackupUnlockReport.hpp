/*
 * Carries the outcome of an unlock as plain values, from key bag parsing to the opening of the
 * database. The defaults describe an unlock that has achieved nothing yet, so a report filled only
 * up to a failure still reads correctly.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Support/TextEquality.hpp"

namespace corvale {

/// Diagnostic facts of one unlock of an encrypted backup; never a password, key or decrypted content.
struct BackupUnlockReport {
    bool keyBagParsed = false;
    std::int64_t classKeyCount = 0;
    std::int64_t classKeysUnwrapped = 0;
    // Absent is distinct from class 0 and is printed as "missing".
    std::optional<std::uint32_t> manifestKeyClass;
    std::int64_t manifestCipherByteCount = 0;
    std::int64_t manifestDecryptedByteCount = 0;
    bool sqliteHeaderOK = false;
    std::string sqliteJournal;
    bool openedAsWritableCopy = false;

    /// The eight "unlock: ..." lines, in field order.
    std::vector<std::string> diagnosticLines() const;

    // Written out because the journal text is compared through Text::same; a new field must be
    // added here by hand or it will not affect equality.
    friend bool operator==(const BackupUnlockReport& a, const BackupUnlockReport& b) {
        return a.keyBagParsed == b.keyBagParsed && a.classKeyCount == b.classKeyCount &&
               a.classKeysUnwrapped == b.classKeysUnwrapped && a.manifestKeyClass == b.manifestKeyClass &&
               a.manifestCipherByteCount == b.manifestCipherByteCount &&
               a.manifestDecryptedByteCount == b.manifestDecryptedByteCount &&
               a.sqliteHeaderOK == b.sqliteHeaderOK && Text::same(a.sqliteJournal, b.sqliteJournal) &&
               a.openedAsWritableCopy == b.openedAsWritableCopy;
    }
};

using UnlockReportCallback = std::function<void(const BackupUnlockReport&)>;

} // namespace corvale
