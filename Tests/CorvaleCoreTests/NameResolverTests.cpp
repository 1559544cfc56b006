/*
 * Pins how raw chat identifiers, address-book entries and push names turn into the titles and
 * sender names a reader sees. The first tests cover pure text rules with tables of input and
 * expected output; the later ones fill a ContactDirectory and run chatTitle and resolveIdentity
 * over it. Those two chains fall through to the next source when a name fails the plausibility or
 * placeholder rules, so a change to a small rule can move results in the chain tests too. Order
 * matters in both directions: keys are tried in sequence, and sources are ranked.
 */
#include <gtest/gtest.h>

#include "Chats/ContactDirectory.hpp"
#include "Chats/NameResolver.hpp"
#include "Support/Text.hpp"

using namespace corvale;

namespace {

using Strings = std::vector<std::string>;
using OptionalText = std::optional<std::string>;

// Files the contact under each form that lookupKeys yields, so a lookup that starts from a
// different spelling still meets it. The first contact under a key stays: a second identifier
// sharing that key does not replace it.
void addUnderKeys(TextMap<AddressBookContact>& map, const std::string& jid,
                  const AddressBookContact& contact) {
    for (const auto& key : NameResolver::lookupKeys(jid))
        map.insertIfAbsent(key, contact);
}

AddressBookContact named(const std::string& fullName) { return AddressBookContact{.fullName = fullName}; }

// Order is part of the expectation, because the vectors are compared whole: trimmed text, its
// lower-case form, user part, its lower-case form, digits. Empty and repeated forms drop out.
// "5511999" therefore gives one key instead of five, and "@g.us" gives one because its user part
// is empty. Trimming takes the no-break space as well, and lower-casing reaches beyond ASCII.
TEST(NameResolver, LookupKeysAreDistinctFormsOfTheTrimmedIdentifier) {
    const struct {
        const char* jid;
        Strings keys;
    } cases[] = {
        {"  AbC123@LID \t", {"AbC123@LID", "abc123@lid", "AbC123", "abc123", "123"}},
        {"5511999", {"5511999"}},
        {"", {}},
        {" \u00A0\n", {}},
        {"abc@s.whatsapp.net", {"abc@s.whatsapp.net", "abc"}},
        {"5511@S.WhatsApp.net", {"5511@S.WhatsApp.net", "5511@s.whatsapp.net", "5511"}},
        {"@g.us", {"@g.us"}},
        {"Jos\u00C9 7@x", {"Jos\u00C9 7@x", "jos\u00E9 7@x", "Jos\u00C9 7", "jos\u00E9 7", "7"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameResolver::lookupKeys(c.jid), c.keys) << c.jid;
}

// The split is at the first '@', so "a@b@c" has the domain "b@c". The domain is lower-cased, but
// neither half is trimmed.
TEST(NameResolver, DomainsUserPartsAndDigits) {
    EXPECT_EQ(NameResolver::domain("a@G.US"), "g.us");
    EXPECT_EQ(NameResolver::domain("a@b@c"), "b@c");
    EXPECT_EQ(NameResolver::domain("abc"), "");
    EXPECT_EQ(NameResolver::userPart("abc"), "abc");
    EXPECT_EQ(NameResolver::userPart(" a @x"), " a ");
    EXPECT_TRUE(NameResolver::isGroup("1203@G.us"));
    // The trailing blank belongs to the domain here, and "g.us " is not "g.us". Callers holding
    // raw text have to trim it before they ask.
    EXPECT_FALSE(NameResolver::isGroup("1203@g.us "));
    EXPECT_FALSE(NameResolver::isGroup("g.us"));
    EXPECT_EQ(NameResolver::digitsOnly("+55 (11) 9-8"), "551198");
    EXPECT_EQ(NameResolver::digitsOnly("\u0661\u0662x\u0663"), "\u0661\u0662\u0663"); // Arabic-Indic digits
    // This is wider than the placeholder rule tested below, which takes decimal digits only: the
    // circled number counts here but does not make a name a placeholder there.
    EXPECT_EQ(NameResolver::digitsOnly("\u00BD and \u2463"), "\u00BD\u2463"); // other numeric types count
    EXPECT_EQ(NameResolver::digitsOnly("abc"), "");
    EXPECT_EQ(NameResolver::bidiAndFormatMarks().size(), 11u);
    for (const char32_t mark : NameResolver::bidiAndFormatMarks())
        EXPECT_TRUE(NameResolver::isBidiOrFormatMark(mark));
    // U+200D, the zero-width joiner, stays out of the set because it holds emoji sequences and
    // some scripts together; treating it as a mark to drop would change visible text.
    EXPECT_FALSE(NameResolver::isBidiOrFormatMark(0x200D));
}

// A partner name is a placeholder when nothing but phone-number characters remains: decimal digits
// of any script shown, plus signs, brackets, blanks and hyphens, the non-breaking hyphen included.
// Direction marks around the number do not count against it. One letter or a full stop is enough
// to make it a real name, as "12a" and "12.5" show.
TEST(NameResolver, PlaceholderPartnerNames) {
    const struct {
        const char* name;
        bool placeholder;
    } cases[] = {
        {"", true},
        {"  ", true},
        {"+55 (11) 99999-9999", true},
        {"\u00A0+1\u2011555\u00A0", true},
        {"\u200E+44 20 7946 0958\u200F", true},
        {"\u0661\u0662\u0663", true},
        {"A", false},
        {"12a", false},
        {"12.5", false},
        {"\u2463", false}, // a number, but not a decimal digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameResolver::isPlaceholderPartnerName(c.name), c.placeholder) << c.name;
}

// Two thresholds apply to the trimmed text. With '=' at the end, 16 characters holding an
// upper-case letter and a digit are enough; without it, 24 characters are needed with both cases
// and a digit. "ABCD1234EFGH567=" is 15 characters plus padding, so it just qualifies, while the
// 23-character mixed text just misses. Blanks inside and punctuation other than base64's rule a
// text out.
TEST(NameResolver, OpaqueBlobs) {
    const struct {
        const char* text;
        bool blob;
    } cases[] = {
        {"aB3dE5gH7jK9mN1", false},              // 15 characters: never
        {"aB3dE5gH7jK9mN1p", false},             // 16 mixed without padding
        {"aB3dE5gH7jK9mN1pQr5tUv7", false},      // 23 mixed
        {"aB3dE5gH7jK9mN1pQr5tUv7x", true},      // 24 mixed
        {"  aB3dE5gH7jK9mN1pQr5tUv7x  ", true},  // trimmed first
        {"aB3+E5gH/jK9mN1pQr5tUv7x", true},      // base64 punctuation
        {"aB3dE5gH jK9mN1pQr5tUv7x", false},     // a blank inside
        {"aB3dE5gH-jK9mN1pQr5tUv7x", false},     // other punctuation
        {"ABCD1234EFGH567=", true},              // padded: upper case and a digit suffice
        {"abcd1234efgh567=", false},             // padded without upper case
        {"ABCDEFGHIJKLMNO=", false},             // padded without a digit
        {"==ABCD1234EFGH56", false},             // padding only at the start
        {"abcdefghijklmnopqrstuvwxyzab", false}, // one case, no digit
        {"\u0391\u03B2\u0393\u03B4\u0395\u03B6\u0397\u03B8\u0399\u03BA\u039B\u03BC\u039D\u03BE\u039F\u03C0"
         "1234567=",
         true}, // Greek letters count as letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameResolver::looksLikeOpaqueBlob(c.text), c.blob) << c.text;
}

// A plausible name needs a letter, in a script with or without case, and must hold no '@', control
// or format character and not look like a blob. An emoji alone has no letter, but it does no harm
// beside one. Direction marks disqualify a name here, although the placeholder test looks past
// them.
TEST(NameResolver, PlausibleDisplayNames) {
    const struct {
        const char* text;
        bool plausible;
    } cases[] = {
        {"Ana", true},
        {"  Ana Lu\u00EDsa  ", true},
        {"\u674E\u96F7", true},
        {"\U0001F600 Ana", true},
        {"", false},
        {" \n ", false},
        {"ana@example", false},
        {"123-456 (7)", false},
        {"\U0001F600", false},
        {"Ana\u200F", false},
        {"A\u0007na", false},
        {"An\u00ADa", false}, // soft hyphen is a format character
        {"aB3dE5gH7jK9mN1pQr5tUv7x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameResolver::isPlausibleDisplayName(c.text), c.plausible) << c.text;
}

// Layouts depend on prefix and exact length. "5511987654321" has 13 digits and splits 2-2-5-4;
// with 12 the third group shrinks to four. Leading 1 needs 11 digits. One digit more or less falls
// back to a plus sign and the bare digits.
TEST(NameResolver, PhoneLayouts) {
    const struct {
        const char* digits;
        const char* formatted;
    } digitCases[] = {
        {"5511987654321", "+55 11 98765-4321"},
        {"551187654321", "+55 11 8765-4321"},
        {"55119876543210", "+55119876543210"},
        {"15551234567", "+1 (555) 123-4567"},
        {"1555123456", "+1555123456"},
        {"447911123456", "+447911123456"},
        {"", "+"},
    };
    for (const auto& c : digitCases)
        EXPECT_EQ(NameResolver::formatPhoneDigits(c.digits), c.formatted) << c.digits;

    // Seven digits give no phone and eight do. An '@' is not required, and an unfamiliar domain
    // still gets a layout, but group and "lid" identifiers get none, since their digits are not a
    // phone number. The domain test ignores case, so "@LID" is refused as well.
    const struct {
        const char* jid;
        OptionalText formatted;
    } jidCases[] = {
        {"1234567@s.whatsapp.net", std::nullopt},
        {"12345678@s.whatsapp.net", "+12345678"},
        {"5511987654321@s.whatsapp.net", "+55 11 98765-4321"},
        {"+1 (555) 123-4567", "+1 (555) 123-4567"},
        {"15551234567@other.example", "+1 (555) 123-4567"},
        {"120363012345678901@g.us", std::nullopt},
        {"5511987654321@LID", std::nullopt},
        {"5511987654321@lid ", "+55 11 98765-4321"}, // the blank keeps it out of the "lid" domain
        {"", std::nullopt},
    };
    for (const auto& c : jidCases)
        EXPECT_EQ(NameResolver::formattedPhone(c.jid), c.formatted) << c.jid;
}

// Text that already has an '@' is only trimmed, even with a blank inside it. Otherwise whatsAppJID
// keeps the digits and adds its domain, or returns the trimmed text when there are no digits.
TEST(NameResolver, IdentifierNormalisation) {
    EXPECT_EQ(NameResolver::whatsAppJID(" +55 (11) 98765-4321 "), "5511987654321@s.whatsapp.net");
    EXPECT_EQ(NameResolver::whatsAppJID(" abc "), "abc");
    EXPECT_EQ(NameResolver::whatsAppJID(" 55 11@X.Y "), "55 11@X.Y");
    EXPECT_EQ(NameResolver::whatsAppJID(""), "");
    EXPECT_EQ(NameResolver::lidJID(" 123 "), "123@lid");
    // Unlike whatsAppJID, which leaves empty text empty, lidJID appends its domain even to
    // nothing.
    EXPECT_EQ(NameResolver::lidJID(""), "@lid");
    EXPECT_EQ(NameResolver::lidJID(" 1@LID "), "1@LID");
    // Absent and blank text both become nullopt, so a caller has a single case to test.
    EXPECT_EQ(NameResolver::trimmedNonEmpty(std::nullopt), std::nullopt);
    EXPECT_EQ(NameResolver::trimmedNonEmpty(" \t"), std::nullopt);
    EXPECT_EQ(NameResolver::trimmedNonEmpty(" a b "), "a b");
}

// Full name beats business name, which beats given name. Each is trimmed first and a blank one is
// passed over, which is how "Acme" wins over "Bob". The identifier does not serve as a name.
TEST(NameResolver, BestNamesAndMemberNames) {
    EXPECT_EQ((AddressBookContact{.fullName = "  ", .givenName = "Bob", .businessName = " Acme "}.bestName()),
              "Acme");
    EXPECT_EQ((AddressBookContact{.fullName = " Ana ", .givenName = "Bob"}.bestName()), "Ana");
    EXPECT_EQ((AddressBookContact{.givenName = " Bob"}.bestName()), "Bob");
    EXPECT_EQ((AddressBookContact{.fullName = "", .givenName = " ", .whatsAppID = "1"}.bestName()),
              std::nullopt);

    // The third field is tried before the fourth, and both must be plausible, not merely filled:
    // "12345" gives way to "Tom", and "x@y" leaves no name at all.
    EXPECT_EQ(NameResolver::groupMemberDisplayName({1, std::nullopt, " Carla ", "C"}), "Carla");
    EXPECT_EQ(NameResolver::groupMemberDisplayName({1, std::nullopt, "12345", " Tom "}), "Tom");
    EXPECT_EQ(NameResolver::groupMemberDisplayName({1, std::nullopt, " ", "x@y"}), std::nullopt);
}

TEST(ContactDirectory, LookupsTryEveryKeyOfTheIdentifier) {
    ContactDirectory directory;
    // The same key goes into both maps with different names, so the result tells which map was
    // asked first: the LID map for the "lid" domain, the WhatsApp map otherwise.
    addUnderKeys(directory.contactsByLID, "abc", named("By LID"));
    addUnderKeys(directory.contactsByWhatsAppID, "abc", named("By WhatsApp id"));
    addUnderKeys(directory.contactsByLID, "777", named("Only LID"));
    EXPECT_EQ(directory.contact("abc@lid")->fullName, "By LID");
    EXPECT_EQ(directory.contact("ABC@LID")->fullName, "By LID");
    EXPECT_EQ(directory.contact("abc@lid ")->fullName, "By WhatsApp id"); // blank: not a linked identity
    EXPECT_EQ(directory.contact("abc")->fullName, "By WhatsApp id");
    // The WhatsApp map has no "777", so the search goes on to the LID map through the user part of
    // the identifier.
    EXPECT_EQ(directory.contact("777@s.whatsapp.net")->fullName, "Only LID");
    EXPECT_EQ(directory.contact("999@s.whatsapp.net"), std::nullopt);
    EXPECT_EQ(directory.contact(""), std::nullopt);

    // The full identifier is the first key and finds "1234", which has no letter; the next key,
    // "5511", finds the usable name. It comes back as stored, blanks included, so trimming is left
    // to the caller.
    directory.profilePushName.insertOrAssign("5511@s.whatsapp.net", "1234");
    directory.profilePushName.insertOrAssign("5511", " Ana ");
    directory.profilePushName.insertOrAssign("jos\u00E9", "Jos\u00E9");
    EXPECT_EQ(directory.pushName("5511@s.whatsapp.net"), " Ana "); // an implausible name does not stop
    EXPECT_EQ(directory.pushName("Jose\u0301@x"), "Jos\u00E9");    // canonically equivalent key
    // "1234" exists only as a stored value, not as a key.
    EXPECT_EQ(directory.pushName("1234"), std::nullopt);

    // Both maps are searched with the same key forms: "ABC@LID" reaches "abc" only at its fourth
    // key, the lower-case user part. The stored value comes back untouched, with "ABC" still in
    // capitals.
    directory.lidToPhoneJID.insertOrAssign("abc", "5511@s.whatsapp.net");
    directory.phoneToLID.insertOrAssign("5511", "ABC@lid");
    EXPECT_EQ(directory.phoneJID("ABC@LID"), "5511@s.whatsapp.net");
    EXPECT_EQ(directory.lidJID(" 5511@s.whatsapp.net"), "ABC@lid");
    EXPECT_EQ(directory.phoneJID("zzz@lid"), std::nullopt);
    EXPECT_EQ(ContactDirectory::empty(), ContactDirectory{});
    EXPECT_FALSE(directory == ContactDirectory::empty());
}

// The title chain: partner name, contact, phone number, push name, placeholder partner name, JID.
TEST(NameResolver, ChatTitleChain) {
    ContactDirectory directory;
    // The three contacts fail or pass on purpose: a good name, one without letters and one that
    // looks like a blob. Only the first may appear as a title.
    addUnderKeys(directory.contactsByWhatsAppID, "5511987654321@s.whatsapp.net", named(" Maria Souza "));
    addUnderKeys(directory.contactsByWhatsAppID, "5511911112222@s.whatsapp.net", named("1234"));
    addUnderKeys(directory.contactsByWhatsAppID, "blobby@lid", named("aB3dE5gH7jK9mN1pQr5tUv7x"));
    directory.profilePushName.insertOrAssign("abc123@lid", "Lina");
    directory.profilePushName.insertOrAssign("blobby@lid", "Bea");
    // This number has a phone layout, which ranks above the push name in a title, so "Never" must
    // not come out.
    directory.profilePushName.insertOrAssign("5511911112222@s.whatsapp.net", "Never");

    // Take the empty partner with 5511911112222: the partner is a placeholder, the contact "1234"
    // is implausible, and 13 digits starting with 55 give "+55 11 91111-2222". A placeholder
    // partner is not lost, though: "12345" returns for the group because it still says more than
    // the identifier. "Unknown" needs every source to be blank.
    const struct {
        const char* partner;
        const char* jid;
        const char* title;
    } cases[] = {
        {"  Ana  ", "5511987654321@s.whatsapp.net", "Ana"},                   // partner name first
        {"ana@x", "", "ana@x"},                                               // not tested for plausibility
        {"+55 11 98765-4321", "5511987654321@s.whatsapp.net", "Maria Souza"}, // placeholder: contact
        {"", "5511911112222@s.whatsapp.net", "+55 11 91111-2222"},            // implausible contact: phone
        {"", "abc123@lid", "Lina"},                                           // no phone for "lid": push name
        {"", "blobby@lid", "Bea"},         // blob-like contact name skipped
        {"12345", "120363@g.us", "12345"}, // groups get no phone layout
        {"", " 120363@g.us ", "120363@g.us"},
        {"  ", "1234567@s.whatsapp.net", "1234567@s.whatsapp.net"}, // 7 digits: no phone layout
        {"", "  ", "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameResolver::chatTitle(c.partner, c.jid, directory), c.title)
            << c.partner << " / " << c.jid;
}

// The identity chain: contact, member name, directory push name, message push name, phone, identifier.
TEST(NameResolver, SenderIdentityChain) {
    ContactDirectory directory;
    addUnderKeys(directory.contactsByWhatsAppID, "5511987654321@s.whatsapp.net", named("Maria"));
    addUnderKeys(directory.contactsByWhatsAppID, "447700900999@s.whatsapp.net", named("+44 7700"));
    directory.profilePushName.insertOrAssign("447700900456@s.whatsapp.net", "Pat");
    const GroupMemberRecord carla{1, "5511922223333@s.whatsapp.net", "  Carla ", "C"};
    const GroupMemberRecord tom{2, "447700900123@s.whatsapp.net", "12345", "Tom"};
    // Offers nothing but an identifier, with blanks around it, so a name found through this record
    // can only come from the directory.
    const GroupMemberRecord nameless{3, " 5511987654321@s.whatsapp.net ", std::nullopt, std::nullopt};
    const GroupMemberRecord patMember{4, "447700900456@s.whatsapp.net", std::nullopt, std::nullopt};

    // The member's identifier stands in when the message has none or a blank one; that is how
    // "Maria" and "~ Pat" are found. The "~ " prefix marks push names, while contact and member
    // names go without it. Unlike in chatTitle, the phone comes after the push names, so it shows
    // only once "12345" or the blob has been rejected. With no identifier and no usable name the
    // result is nullopt, not "Unknown".
    const struct {
        OptionalText jid;
        OptionalText push;
        std::optional<GroupMemberRecord> member;
        OptionalText identity;
    } cases[] = {
        {"5511987654321@s.whatsapp.net", "Zed", std::nullopt, "Maria"},
        {std::nullopt, "Zed", carla, "Carla"},
        {std::nullopt, std::nullopt, tom, "Tom"},
        {"120363@g.us", std::nullopt, tom, "Tom"},
        {"  ", std::nullopt, nameless, "Maria"},
        {"447700900999@s.whatsapp.net", std::nullopt, carla, "Carla"}, // implausible contact name
        {"447700900456@s.whatsapp.net", "Zed", std::nullopt, "~ Pat"},
        {std::nullopt, "Zed", patMember, "~ Pat"},
        {"447700900789@s.whatsapp.net", "  Zed ", std::nullopt, "~ Zed"},
        {"447700900789@s.whatsapp.net", "12345", std::nullopt, "+447700900789"},
        {"447700900789@s.whatsapp.net", "aB3dE5gH7jK9mN1pQr5tUv7x", std::nullopt, "+447700900789"},
        {"120363@g.us", std::nullopt, std::nullopt, "120363@g.us"},
        {"abc@lid", std::nullopt, std::nullopt, "abc@lid"},
        {"  1234567@s.whatsapp.net ", std::nullopt, std::nullopt, "1234567@s.whatsapp.net"},
        {std::nullopt, "Zed", std::nullopt, "~ Zed"},
        {std::nullopt, "123", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameResolver::resolveIdentity(c.jid, c.push, c.member, directory), c.identity)
            << c.jid.value_or("(none)") << " / " << c.push.value_or("(none)");
}

TEST(NameResolver, CharacterClassesOfNames) {
    // Characters here are grapheme clusters, not bytes or code points: CR LF is one, and so is a
    // letter with its combining accent. Length and class rules built on them depend on this.
    EXPECT_EQ(Text::graphemes("a\r\nb"), (std::vector<std::string_view>{"a", "\r\n", "b"}));
    EXPECT_EQ(Text::graphemes("e\u0301x"), (std::vector<std::string_view>{"e\u0301", "x"}));
    EXPECT_TRUE(Text::graphemes("").empty());
    EXPECT_TRUE(Text::isLowercaseCharacter("\u00DF"));
    EXPECT_TRUE(Text::isUppercaseCharacter("\u0391"));
    EXPECT_TRUE(
        Text::isLowercaseCharacter("e\u0301")); // cluster: lower-casing leaves it, upper-casing changes it
    EXPECT_FALSE(Text::isLowercaseCharacter("1"));
    // An ideograph has no case, so it is neither upper nor lower, yet it is a letter. Without
    // that, names in such scripts would fail the plausibility rule.
    EXPECT_FALSE(Text::isUppercaseCharacter("\u5B57"));
    EXPECT_TRUE(Text::isLetterCharacter("\u5B57"));
    EXPECT_TRUE(Text::isNumberCharacter("\u0663"));
    EXPECT_FALSE(Text::isNumberCharacter("x"));
}

} // namespace
