/*
 * Answers questions about one identifier by expanding it into its lookup keys and probing the
 * text-keyed maps with them. The first key that hits decides, so the order of the keys is the
 * order of preference. Results are handed out as copies, and no lookup changes the directory.
 */
#include "Chats/ContactDirectory.hpp"

#include "Chats/NameResolver.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace {

// The pointer leads into the map, so it must be copied from before the map changes.
template <typename Value>
const Value* firstPresent(const TextMap<Value>& map, const std::vector<std::string>& keys) {
    for (const auto& key : keys)
        if (const Value* value = map.find(key))
            return value;
    return nullptr;
}

std::optional<std::string> firstValue(const TextMap<std::string>& map, std::string_view jid) {
    if (const std::string* value = firstPresent(map, NameResolver::lookupKeys(jid)))
        return *value;
    return std::nullopt;
}

} // namespace

const ContactDirectory& ContactDirectory::empty() {
    static const ContactDirectory directory;
    return directory;
}

std::optional<AddressBookContact> ContactDirectory::contact(std::string_view forJID) const {
    const auto keys = NameResolver::lookupKeys(forJID);
    // A linked identity that misses here still falls through to the WhatsApp-id index below.
    if (Text::equal(NameResolver::domain(forJID), NameResolver::linkedIdentityDomain))
        if (const auto* found = firstPresent(contactsByLID, keys))
            return *found;
    if (const auto* found = firstPresent(contactsByWhatsAppID, keys))
        return *found;
    if (const auto* found = firstPresent(contactsByLID, keys))
        return *found;
    return std::nullopt;
}

std::optional<std::string> ContactDirectory::pushName(std::string_view forJID) const {
    // An implausible name does not end the search: the next key may still hold a usable one, which
    // is why firstValue does not serve here.
    for (const auto& key : NameResolver::lookupKeys(forJID))
        if (const std::string* name = profilePushName.find(key);
            name && NameResolver::isPlausibleDisplayName(*name))
            return *name;
    return std::nullopt;
}

std::optional<std::string> ContactDirectory::phoneJID(std::string_view forLID) const {
    return firstValue(lidToPhoneJID, forLID);
}

std::optional<std::string> ContactDirectory::lidJID(std::string_view forPhone) const {
    return firstValue(phoneToLID, forPhone);
}

} // namespace corvale
