#pragma once

#include <optional>
#include <string>

#include "Support/TextEquality.hpp"

namespace corvale {

/// One contact of WhatsApp's address book. `whatsAppID` is a phone JID or bare phone digits, `lid` a
/// linked-identity JID or its bare user part; `phoneNumber` is carried but no name rule reads it.
struct AddressBookContact {
    std::optional<std::string> fullName{};
    std::optional<std::string> givenName{};
    std::optional<std::string> businessName{};
    std::optional<std::string> whatsAppID{};
    std::optional<std::string> lid{};
    std::optional<std::string> phoneNumber{};

    /// The first of full name, business name and given name that is not blank, trimmed; else absent.
    std::optional<std::string> bestName() const;

    friend bool operator==(const AddressBookContact& a, const AddressBookContact& b) {
        return Text::same(a.fullName, b.fullName) && Text::same(a.givenName, b.givenName) &&
               Text::same(a.businessName, b.businessName) && Text::same(a.whatsAppID, b.whatsAppID) &&
               Text::same(a.lid, b.lid) && Text::same(a.phoneNumber, b.phoneNumber);
    }
};

} // namespace corvale
