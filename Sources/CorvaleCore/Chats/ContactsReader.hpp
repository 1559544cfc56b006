#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Chats/AddressBookContact.hpp"
#include "Support/TextMap.hpp"

/// Reads WhatsApp's contacts database (a copy of ContactsV2.sqlite) into address-book contacts and
/// indexes them for the name rules. Never writes to the database.
namespace corvale::ContactsReader {

/// The four maps that `ContactDirectory` takes as `contactsByWhatsAppID`, `contactsByLID`,
/// `lidToPhoneJID` and `phoneToLID`.
struct Directory {
    TextMap<AddressBookContact> byID{};
    TextMap<AddressBookContact> byLID{};
    TextMap<std::string> lidToPhone{};
    TextMap<std::string> phoneToLID{};

    friend bool operator==(const Directory&, const Directory&) = default;
};

/// The contacts of ZWAADDRESSBOOKCONTACT in row order that have a best name, a WhatsApp id or a linked
/// identity; empty without the table or any known column. Throws CorvaleError::invalidDatabase when the
/// copy cannot be opened or the query fails.
std::vector<AddressBookContact> load(const std::filesystem::path& copiedDatabaseAt);

/// The contacts under every lookup key of their WhatsApp id and linked identity, and the mappings between
/// the two; the first contact and the first mapping of a key win. Never fails.
Directory directory(const std::vector<AddressBookContact>& from);

} // namespace corvale::ContactsReader
