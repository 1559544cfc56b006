/*
 * Tries the contact's name fields in the order of one list, so reordering that list changes which
 * name wins.
 */
#include "Chats/AddressBookContact.hpp"

#include "Chats/NameResolver.hpp"

namespace corvale {

std::optional<std::string> AddressBookContact::bestName() const {
    for (const auto* name : {&fullName, &businessName, &givenName})
        if (auto trimmed = NameResolver::trimmedNonEmpty(*name))
            return trimmed;
    return std::nullopt;
}

} // namespace corvale
