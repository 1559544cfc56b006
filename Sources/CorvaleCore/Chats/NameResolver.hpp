#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Chats/ContactDirectory.hpp"
#include "Chats/GroupMemberRecord.hpp"

/// The rules applied to WhatsApp's chat identifiers (JIDs, "user@domain") and to the names found for
/// them. Pure functions: no files, no shared state, no failures.
namespace corvale::NameResolver {

/// The service's domain of people, addressed by phone number (the user part is the number's digits).
inline constexpr std::string_view userDomain = "s.whatsapp.net";
/// The service's domain of group chats.
inline constexpr std::string_view groupDomain = "g.us";
/// The domain of linked identities, opaque per-person identifiers mapped to phone JIDs by the contacts.
inline constexpr std::string_view linkedIdentityDomain = "lid";

/// The 11 directional marks, embeddings, overrides and isolates (U+200E, U+200F, U+202A to U+202E,
/// U+2066 to U+2069).
const std::set<char32_t>& bidiAndFormatMarks();
bool isBidiOrFormatMark(char32_t c);

/// The text after the first "@", in lower case; empty without "@". Not trimmed.
std::string domain(std::string_view jid);
/// The text before the first "@", or the whole text. Not trimmed.
std::string_view userPart(std::string_view jid);

/// Up to five distinct keys of the trimmed identifier: itself, its lower case, its user part, the user
/// part's lower case and the user part's digits; empty for a blank text.
std::vector<std::string> lookupKeys(std::string_view forJID);
/// The characters that are numbers (of any script), in order.
std::string digitsOnly(std::string_view text);
/// Whether the untrimmed domain is the group domain.
bool isGroup(std::string_view jid);
/// Whether the name is empty or spells only a phone number (digits, blanks, brackets, "+", "-").
bool isPlaceholderPartnerName(std::string_view name);
/// Whether the text looks like a base64-like token stored where a name belongs.
bool looksLikeOpaqueBlob(std::string_view text);
/// Whether the text can stand as a person's name: letters, no "@", no control or direction marks,
/// no opaque token.
bool isPlausibleDisplayName(std::string_view text);
/// Phone layout of a text of digits: Brazilian "+55 AA NNNNN-NNNN", North American
/// "+1 (AAA) NNN-NNNN", otherwise "+" and the digits.
std::string formatPhoneDigits(std::string_view digits);
/// The formatted phone number of a phone identifier with at least 8 digits; absent for group and
/// linked-identity identifiers.
std::optional<std::string> formattedPhone(std::string_view fromJID);
/// A phone identifier as a JID: kept when it has "@", else its digits with "@" and the user domain
/// (the trimmed text when it has no digits).
std::string whatsAppJID(std::string_view fromIdentifier);
/// A linked identity as a JID: kept when it has "@", else with "@lid" appended.
std::string lidJID(std::string_view fromIdentifier);
/// The text trimmed, or absent when absent or blank.
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text);
/// The member's contact name, else first name: the first plausible one, trimmed.
std::optional<std::string> groupMemberDisplayName(const GroupMemberRecord& member);
/// The title of a chat, never empty: partner name, contact, phone number, push name, partner name
/// even as a placeholder, the JID, "Unknown".
std::string chatTitle(std::string_view partnerName, std::string_view jid, const ContactDirectory& directory);
/// The display name of a sender: contact, member name, push names (marked "~ "), phone number, the
/// identifier itself; absent only without any identifier or name.
std::optional<std::string> resolveIdentity(const std::optional<std::string>& jid,
                                           const std::optional<std::string>& messagePushName,
                                           const std::optional<GroupMemberRecord>& member,
                                           const ContactDirectory& directory);

} // namespace corvale::NameResolver
