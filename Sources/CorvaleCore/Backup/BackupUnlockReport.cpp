/*
 * Formats the facts of an unlock report as fixed text lines, writing out absent values instead of
 * dropping their line.
 */
#include "Backup/BackupUnlockReport.hpp"

namespace corvale {

// With 9 of 11 class keys the second line reads "unlock: class keys 9/11 unwrapped". The number of
// lines stays the same for a failed unlock.
std::vector<std::string> BackupUnlockReport::diagnosticLines() const {
    return {
        std::string("unlock: keybag parsed ") + (keyBagParsed ? "yes" : "no"),
        "unlock: class keys " + std::to_string(classKeysUnwrapped) + "/" + std::to_string(classKeyCount) +
            " unwrapped",
        "unlock: ManifestKey class " +
            (manifestKeyClass ? std::to_string(*manifestKeyClass) : std::string("missing")),
        "unlock: Manifest.db ciphertext " + std::to_string(manifestCipherByteCount) + " bytes",
        "unlock: Manifest.db decrypted " + std::to_string(manifestDecryptedByteCount) + " bytes",
        std::string("unlock: SQLite header ") + (sqliteHeaderOK ? "ok" : "missing"),
        "unlock: SQLite journal " + sqliteJournal,
        std::string("unlock: writable temp copy ") + (openedAsWritableCopy ? "yes" : "no"),
    };
}

} // namespace corvale
