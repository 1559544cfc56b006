/*
 * Chooses the text shown for a chat or a sender by trying name sources in a fixed order and taking
 * the first usable one. The two top-level functions, chatTitle and resolveIdentity, query the
 * ContactDirectory handed to them and put contact names through isPlausibleDisplayName, which also
 * turns down what looksLikeOpaqueBlob recognises. They differ in order: a chat title prefers the
 * phone number to a push name, a sender's name the reverse. The JID helpers split at the first "@"
 * without trimming, so trimming is up to the caller.
 */
#include "Chats/NameResolver.hpp"

#include <algorithm>

#include "Support/Text.hpp"

namespace corvale::NameResolver {

namespace {

// The text of the clusters [from, to) of a cluster list that views one contiguous text.
std::string_view clusterSpan(const std::vector<std::string_view>& clusters, std::size_t from,
                             std::size_t to) {
    // An empty range stops here, which also keeps `to - 1` from wrapping when `to` is 0.
    if (from >= to)
        return {};
    // The clusters lie side by side in one buffer, so the first one's start and the last one's end
    // bound the span without a copy. The result lives only as long as that buffer.
    const char* begin = clusters[from].data();
    const char* end = clusters[to - 1].data() + clusters[to - 1].size();
    return {begin, static_cast<std::size_t>(end - begin)};
}

bool isDomain(std::string_view jid, std::string_view expected) { return Text::equal(domain(jid), expected); }

void appendDistinct(std::vector<std::string>& keys, std::string_view candidate) {
    std::string key = Text::trim(candidate);
    // An identifier without digits yields an empty digits key, which is dropped here.
    if (key.empty())
        return;
    for (const auto& existing : keys)
        if (Text::equal(existing, key))
            return;
    keys.push_back(std::move(key));
}

} // namespace

const std::set<char32_t>& bidiAndFormatMarks() {
    static const std::set<char32_t> marks = {0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                                             0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
    return marks;
}

// Spells the set of bidiAndFormatMarks as ranges, so a change to one has to be made in the other.
bool isBidiOrFormatMark(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string domain(std::string_view jid) {
    const auto at = jid.find('@');
    // With a trailing "@", `at + 1` equals the size, which substr accepts and answers with an
    // empty text.
    return at == std::string_view::npos ? std::string() : Text::lower(jid.substr(at + 1));
}

// Without "@", find gives npos and substr clamps it to the whole text. The view points into the
// caller's text.
std::string_view userPart(std::string_view jid) { return jid.substr(0, jid.find('@')); }

std::vector<std::string> lookupKeys(std::string_view forJID) {
    std::vector<std::string> keys;
    const std::string t = Text::trim(forJID);
    if (t.empty())
        return keys;
    const std::string_view user = userPart(t);
    appendDistinct(keys, t);
    appendDistinct(keys, Text::lower(t));
    appendDistinct(keys, user);
    appendDistinct(keys, Text::lower(user));
    appendDistinct(keys, digitsOnly(user));
    return keys;
}

std::string digitsOnly(std::string_view text) {
    std::string digits;
    if (Text::isASCII(text)) {
        for (const char c : text)
            if (c >= '0' && c <= '9')
                digits += c;
        return digits;
    }
    // Outside ASCII a number may span several bytes, so whole characters are copied. They keep
    // their own script and are not converted to 0-9.
    for (const auto cluster : Text::graphemes(text))
        if (Text::isNumberCharacter(cluster))
            digits += cluster;
    return digits;
}

bool isGroup(std::string_view jid) { return isDomain(jid, groupDomain); }

bool isPlaceholderPartnerName(std::string_view name) {
    for (const char32_t c : Text::toUTF32(name)) {
        // Direction marks are skipped because they can surround a stored number without showing.
        // One character that is neither listed here nor a digit makes the text a real name.
        if (Text::isWhitespace(c) || isBidiOrFormatMark(c) || c == U'(' || c == U')' || c == U'+' ||
            c == U'-' || c == 0x2011 || c == 0x00A0)
            continue;
        if (!Text::isDecimalDigit(c))
            return false;
    }
    return true;
}

bool looksLikeOpaqueBlob(std::string_view text) {
    const std::string t = Text::trim(text);
    const auto characters = Text::graphemes(t);
    if (characters.size() < 16)
        return false;
    for (const char32_t c : Text::toUTF32(t))
        if (!Text::isAlphanumeric(c) && c != U'+' && c != U'/' && c != U'=')
            return false;
    // Padding is left out of the character classes only; the test of `t.back()` and the length
    // still use the full text.
    std::string_view core = t;
    while (!core.empty() && core.front() == '=')
        core.remove_prefix(1);
    while (!core.empty() && core.back() == '=')
        core.remove_suffix(1);
    bool hasLower = false, hasUpper = false, hasDigit = false;
    for (const auto cluster : Text::graphemes(core)) {
        if (Text::isLetterCharacter(cluster)) {
            hasLower = hasLower || Text::isLowercaseCharacter(cluster);
            hasUpper = hasUpper || Text::isUppercaseCharacter(cluster);
        }
        hasDigit = hasDigit || Text::isNumberCharacter(cluster);
    }
    // Padding marks a base64 token even when it is short; without it only a long mixed run is one.
    if (hasDigit && hasUpper && t.back() == '=')
        return true;
    // An unpadded run of 18 mixed characters is still let through as a name; from 24 on it counts
    // as a token.
    return hasLower && hasUpper && hasDigit && characters.size() >= 24;
}

bool isPlausibleDisplayName(std::string_view text) {
    const std::string t = Text::trim(text);
    if (t.empty() || t.find('@') != std::string::npos)
        return false;
    const std::u32string codePoints = Text::toUTF32(t);
    for (const char32_t c : codePoints)
        if (Text::isControl(c) || isBidiOrFormatMark(c))
            return false;
    if (looksLikeOpaqueBlob(t))
        return false;
    // At least one letter is required, so a bare number is not a name.
    return std::any_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return Text::isLetter(c); });
}

std::string formatPhoneDigits(std::string_view digits) {
    const auto c = Text::graphemes(digits);
    const std::size_t n = c.size();
    // The middle group takes up the length difference: "5511987654321" (13) gives "+55 11
    // 98765-4321", and "551134567890" (12) gives "+55 11 3456-7890".
    if ((n == 12 || n == 13) && Text::startsWith(digits, "55")) {
        std::string out = "+55 ";
        out += clusterSpan(c, 2, 4);
        out += ' ';
        out += clusterSpan(c, 4, n - 4);
        out += '-';
        out += clusterSpan(c, n - 4, n);
        return out;
    }
    if (n == 11 && Text::startsWith(digits, "1")) {
        std::string out = "+1 (";
        out += clusterSpan(c, 1, 4);
        out += ") ";
        out += clusterSpan(c, 4, 7);
        out += '-';
        out += clusterSpan(c, 7, 11);
        return out;
    }
    std::string out = "+";
    out += digits;
    return out;
}

std::optional<std::string> formattedPhone(std::string_view fromJID) {
    // Digits in group and linked identities are not phone numbers. Any other domain passes, even
    // none, so bare digits are formatted too.
    if (isDomain(fromJID, groupDomain) || isDomain(fromJID, linkedIdentityDomain))
        return std::nullopt;
    const std::string digits = digitsOnly(userPart(fromJID));
    if (Text::graphemes(digits).size() < 8)
        return std::nullopt;
    return formatPhoneDigits(digits);
}

std::string whatsAppJID(std::string_view fromIdentifier) {
    const std::string t = Text::trim(fromIdentifier);
    if (t.find('@') != std::string::npos)
        return t;
    const std::string digits = digitsOnly(t);
    // Returning the text as it is avoids a JID with an empty user part.
    if (digits.empty())
        return t;
    return digits + "@" + std::string(userDomain);
}

std::string lidJID(std::string_view fromIdentifier) {
    const std::string t = Text::trim(fromIdentifier);
    if (t.find('@') != std::string::npos)
        return t;
    return t + "@" + std::string(linkedIdentityDomain);
}

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::string t = Text::trim(*text);
    if (t.empty())
        return std::nullopt;
    return t;
}

std::optional<std::string> groupMemberDisplayName(const GroupMemberRecord& member) {
    // Each name is judged separately, so an implausible contact name still lets the first name be
    // used.
    for (const auto* name : {&member.contactName, &member.firstName})
        if (auto t = trimmedNonEmpty(*name); t && isPlausibleDisplayName(*t))
            return t;
    return std::nullopt;
}

std::string chatTitle(std::string_view partnerName, std::string_view jid, const ContactDirectory& directory) {
    const std::string partner = Text::trim(partnerName);
    // A partner name that is only a number is held back so that a contact's name can win; it
    // returns as a fallback further down.
    if (!isPlaceholderPartnerName(partnerName) && !partner.empty())
        return partner;
    if (const auto contact = directory.contact(jid))
        if (auto name = contact->bestName(); name && isPlausibleDisplayName(*name))
            return *name;
    if (auto phone = formattedPhone(jid))
        return *phone;
    if (auto push = directory.pushName(jid))
        return *push;
    if (!partner.empty())
        return partner;
    if (std::string trimmedJID = Text::trim(jid); !trimmedJID.empty())
        return trimmedJID;
    return "Unknown";
}

std::optional<std::string> resolveIdentity(const std::optional<std::string>& jid,
                                           const std::optional<std::string>& messagePushName,
                                           const std::optional<GroupMemberRecord>& member,
                                           const ContactDirectory& directory) {
    // The message's JID comes before the member's, and each loop below keeps that order.
    std::vector<std::string> identifiers;
    if (auto t = trimmedNonEmpty(jid))
        identifiers.push_back(std::move(*t));
    if (member)
        if (auto t = trimmedNonEmpty(member->jid))
            identifiers.push_back(std::move(*t));

    // Both identifiers are tried against the contacts before any weaker source, so a contact found
    // through the member's JID beats the names in the member row.
    for (const auto& identifier : identifiers)
        if (const auto contact = directory.contact(identifier))
            if (auto name = contact->bestName(); name && isPlausibleDisplayName(*name))
                return name;
    if (member)
        if (auto name = groupMemberDisplayName(*member))
            return name;
    // Push names are what senders call themselves, not what the user calls them: the "~ " tells
    // the reader so.
    for (const auto& identifier : identifiers)
        if (auto push = directory.pushName(identifier))
            return "~ " + *push;
    if (auto push = trimmedNonEmpty(messagePushName); push && isPlausibleDisplayName(*push))
        return "~ " + *push;
    for (const auto& identifier : identifiers) {
        // A group or linked identity is passed over rather than ending the search, since the other
        // identifier may still hold a phone number.
        if (isDomain(identifier, groupDomain) || isDomain(identifier, linkedIdentityDomain))
            continue;
        const std::string digits = digitsOnly(userPart(identifier));
        if (Text::graphemes(digits).size() >= 8)
            return formatPhoneDigits(digits);
    }
    if (identifiers.empty())
        return std::nullopt;
    // Blank identifiers were never added, so this text is not empty.
    return identifiers.front();
}

} // namespace corvale::NameResolver
