#pragma once

#include <QString>

#include "Controller/PasswordStore.hpp"

namespace pellmoor {

/// Backup passwords in the system's secret service through QtKeychain (never its plain-text fallback):
/// service "Lorewick.backup-password", the given account, the password as UTF-8.
class BackupPasswordStore final : public PasswordStore {
public:
    /// The product name followed by ".backup-password".
    static QString serviceName();

    void load(const QString& account, std::function<void(std::optional<QString>)> done) override;
    void save(const QString& password, const QString& account, std::function<void(bool)> done) override;
    void delete_(const QString& account, std::function<void(bool)> done) override;
};

} // namespace pellmoor
