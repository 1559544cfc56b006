#pragma once

#include <functional>
#include <optional>

#include <QString>

namespace pellmoor {

/// Remembered backup passwords, one item per account. The system's secret store answers asynchronously, so
/// every operation reports through its callback, always later on the GUI thread (never from inside the
/// call); the caller must guard against having gone away meanwhile.
class PasswordStore {
public:
    virtual ~PasswordStore() = default;

    /// The stored password of the account, or nothing (no item, refused, unreadable, not valid UTF-8).
    virtual void load(const QString& account, std::function<void(std::optional<QString>)> done) = 0;
    /// Removes any earlier item of the account, then stores the password as UTF-8; `done` tells whether the
    /// store confirmed the new item.
    virtual void save(const QString& password, const QString& account, std::function<void(bool)> done) = 0;
    /// Removes the account's item; `done` tells whether the store confirmed it (a missing item counts as
    /// removed).
    virtual void delete_(const QString& account, std::function<void(bool)> done) = 0;
};

} // namespace pellmoor
