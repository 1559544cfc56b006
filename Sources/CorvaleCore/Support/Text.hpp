#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

/// The one place where the core's text rules live, over ICU. All texts are UTF-8.
/// Functions taking text from outside expect valid UTF-8; `repairUTF8` makes it so where text enters.
namespace corvale::Text {

/// Whether the code point belongs to the trimmed class: categories Zs, Zl, Zp, U+0009..U+000D, U+0085.
bool isTrimmable(char32_t c);
/// Removes leading and trailing trimmable code points.
std::string trim(std::string_view s);

/// Full Unicode lower-case mapping applied to each code point on its own (no context rules:
/// "ΑΣ" gives "ασ", U+0130 gives "i̇").
std::string lower(std::string_view s);
/// Full Unicode upper-case mapping applied to each code point on its own.
std::string upper(std::string_view s);

/// Canonical composition (NFC).
std::string nfc(std::string_view s);
/// Map key of a text: its NFC form. Canonically equivalent texts give the same key.
inline std::string key(std::string_view s) { return nfc(s); }
/// Equality, prefix, suffix and containment on the NFC forms.
bool equal(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);
/// Ordering by Unicode scalar values of the NFC forms: negative, zero or positive.
int compare(std::string_view a, std::string_view b);
inline bool less(std::string_view a, std::string_view b) { return compare(a, b) < 0; }
/// Locale-aware ordering that ignores case but not accents (ICU collation at secondary strength) for the
/// given locale identifier or language tag ("en_US", "pt-BR"; empty or unknown gives the root order):
/// negative, zero or positive.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale);

/// Number of extended grapheme clusters.
std::size_t graphemeCount(std::string_view s);
/// The first `count` grapheme clusters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view s, std::size_t count);
/// The longest prefix of whole grapheme clusters that fits in `maxBytes` bytes of UTF-8.
std::string byteCappedPrefix(std::string_view s, std::size_t maxBytes);

/// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool isValidUTF8(std::string_view bytes);
/// The bytes with every ill-formed sequence replaced by U+FFFD (valid input comes back unchanged).
std::string repairUTF8(std::string_view bytes);

/// Whether every byte is ASCII (such a text is its own NFC form).
inline bool isASCII(std::string_view s) {
    // Eight bytes at a time: every text read from a database passes through here.
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

/// Decodes valid UTF-8 into scalar values (ill-formed sequences give U+FFFD) and encodes back.
std::u32string toUTF32(std::string_view s);
std::string fromUTF32(std::u32string_view s);
void appendUTF8(std::string& out, char32_t c);

/// Unicode general-category tests of one code point.
bool isControl(char32_t c);      ///< Cc or Cf
bool isAlphanumeric(char32_t c); ///< L, M or N
bool isWhitespace(char32_t c);   ///< same class as `isTrimmable`
bool isLetter(char32_t c);       ///< L or M
bool isDecimalDigit(char32_t c); ///< Nd

/// The extended grapheme clusters of the text, in order, as views into it.
std::vector<std::string_view> graphemes(std::string_view s);

/// Classes of one user-perceived character (a grapheme cluster), as the name rules use them.
/// A number: its first code point has a Unicode numeric type (decimal, digit or numeric).
bool isNumberCharacter(std::string_view cluster);
/// A letter: its first code point is alphabetic.
bool isLetterCharacter(std::string_view cluster);
/// Lower case: one code point with the Lowercase property, or lower-casing leaves it unchanged
/// while it is cased (one code point with the Cased property, or upper-casing changes it).
bool isLowercaseCharacter(std::string_view cluster);
/// Upper case: the mirror of `isLowercaseCharacter`.
bool isUppercaseCharacter(std::string_view cluster);

} // namespace corvale::Text
