#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Chats/AddressBookContact.hpp"
#include "Chats/GroupMemberRecord.hpp"
#include "Support/TextMap.hpp"

namespace corvale {

/// The name sources of one scan or export. The text-keyed maps are filled under the lookup keys of
/// their identifiers (`NameResolver::lookupKeys`), and every lookup tries the lookup keys of the
/// identifier asked for, so one entry is found from several forms of an identifier.
struct ContactDirectory {
    TextMap<AddressBookContact> contactsByWhatsAppID{};
    TextMap<AddressBookContact> contactsByLID{};
    std::map<std::int64_t, GroupMemberRecord> groupMembers{};
    TextMap<std::string> profilePushName{};
    TextMap<std::string> lidToPhoneJID{};
    TextMap<std::string> phoneToLID{};

    /// The directory with six empty maps.
    static const ContactDirectory& empty();

    /// The address-book contact of the JID: a linked identity prefers the LID index, every other JID
    /// the WhatsApp-id index; absent when no lookup key is in either.
    std::optional<AddressBookContact> contact(std::string_view forJID) const;
    /// The first plausible push name stored under a lookup key of the JID, as stored.
    std::optional<std::string> pushName(std::string_view forJID) const;
    /// The phone JID stored for the first lookup key of the linked identity that has one, as stored.
    std::optional<std::string> phoneJID(std::string_view forLID) const;
    /// The linked-identity JID stored for the first lookup key of the phone JID that has one, as stored.
    std::optional<std::string> lidJID(std::string_view forPhone) const;

    friend bool operator==(const ContactDirectory&, const ContactDirectory&) = default;
};

} // namespace corvale
