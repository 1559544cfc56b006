/*
 * Decodes, encodes, case-maps, normalizes, compares and segments UTF-8 text, with ICU supplying
 * the Unicode data. Validation, trimming and case mapping walk the bytes through decodeOne, and
 * appendUTF8 turns scalars back into bytes. Equality, prefix, suffix, containment and plain
 * ordering all work on the result of nfc, while the grapheme functions receive byte offsets from
 * forEachBoundary. The break iterator and the collator are kept per thread, so calls on different
 * threads do not share them. ASCII text takes shortcuts in several places that must give the same
 * answer as the full path.
 */
#include "Support/Text.hpp"

#include <memory>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace corvale::Text {

namespace {

// Decodes one scalar at `i`; on an ill-formed sequence returns U+FFFD and advances past the
// maximal ill-formed subpart (the Unicode-recommended replacement practice).
char32_t decodeOne(std::string_view s, std::size_t& i, bool& valid) {
    // The caller must ensure i < s.size(), since this byte is read unchecked. Every path moves i
    // forward by at least one, which is what ends the callers' loops.
    const auto b0 = static_cast<unsigned char>(s[i]);
    valid = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int need = 0;
    char32_t cp = 0;
    // These bounds apply to the first continuation byte only. Narrowing them rejects overlong
    // forms after E0 and F0, surrogates after ED, and values above U+10FFFF after F4. C0 and C1
    // could only start overlong forms, so they are not accepted as lead bytes at all.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        ++i;
        valid = false;
        return 0xFFFD;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= s.size()) {
            i = j;
            valid = false;
            return 0xFFFD;
        }
        const auto b = static_cast<unsigned char>(s[j]);
        if (b < lo || b > hi) {
            // The offending byte is not consumed, because it may start a sequence of its own: E2
            // 82 41 gives U+FFFD and then "A".
            i = j;
            valid = false;
            return 0xFFFD;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    i = j;
    return cp;
}

// ICU puts U+FFFD in place of ill-formed sequences here, so the result may differ from the input
// even before any normalization.
icu::UnicodeString toICU(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string fromICU(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Applies a full case mapping of ICU to one code point on its own, in the root locale.
template <typename Mapper> void appendMapped(std::string& out, char32_t cp, Mapper mapper) {
    UChar src[2];
    int32_t srcLen = 0;
    // This macro writes one or two units without a bounds check. Two are enough because decodeOne
    // yields nothing above U+10FFFF.
    U16_APPEND_UNSAFE(src, srcLen, static_cast<UChar32>(cp));
    UChar dst[16];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = mapper(dst, 16, src, srcLen, "", &status);
    // If the mapping fails or does not fit the buffer, the code point is kept unmapped, so no text
    // is lost.
    if (U_FAILURE(status) || len > 16) {
        appendUTF8(out, cp);
        return;
    }
    for (int32_t k = 0; k < len;) {
        UChar32 c;
        U16_NEXT(dst, k, len, c);
        appendUTF8(out, static_cast<char32_t>(c));
    }
}

// ASCII bytes go through asciiMap without calling ICU, so asciiMap must agree with mapper on that
// range. The output can be longer or shorter than the input, which makes the reserve only a first
// estimate.
template <typename Mapper, typename AsciiMap>
std::string mapEach(std::string_view s, Mapper mapper, AsciiMap asciiMap) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += asciiMap(static_cast<char>(b));
            ++i;
            continue;
        }
        bool valid;
        char32_t cp = decodeOne(s, i, valid);
        appendMapped(out, cp, mapper);
    }
    return out;
}

// ICU owns this instance and it must not be deleted. It is fetched once and shared by all threads.
const icu::Normalizer2& nfcInstance() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    return *instance;
}

// One character break iterator per thread, reset onto each text through UTF-8 UText so that
// boundaries come back as byte offsets.
icu::BreakIterator& characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    return *iterator;
}

// Calls visit with the end offset of each cluster, skipping offset 0, until visit returns false.
// The last offset is s.size(). Empty text, or a failed setup, produces no calls, so the callers'
// starting values become their results.
template <typename Visit> void forEachBoundary(std::string_view s, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, s.data(), static_cast<int64_t>(s.size()), &status);
    icu::BreakIterator& it = characterIterator();
    it.setText(&text, status);
    if (U_SUCCESS(status)) {
        it.first();
        for (int32_t pos = it.next(); pos != icu::BreakIterator::DONE; pos = it.next())
            if (!visit(static_cast<std::size_t>(pos)))
                break;
    }
    // Detach the iterator from the stack UText before it goes away.
    UText empty = UTEXT_INITIALIZER;
    UErrorCode ignore = U_ZERO_ERROR;
    utext_openUTF8(&empty, "", 0, &ignore);
    it.setText(&empty, ignore);
    utext_close(&text);
    utext_close(&empty);
}

} // namespace

// Surrogates and values above U+10FFFF are written as U+FFFD, so the appended bytes are
// well-formed for any argument. Each byte after the first carries six bits: U+20AC becomes E2 82
// AC.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        appendUTF8(out, 0xFFFD);
    }
}

std::u32string toUTF32(std::string_view s) {
    std::u32string out;
    // Each decoded scalar consumes at least one byte, so the byte count is an upper bound and the
    // string never grows past it.
    out.reserve(s.size());
    std::size_t i = 0;
    bool valid;
    while (i < s.size())
        out += decodeOne(s, i, valid);
    return out;
}

std::string fromUTF32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s)
        appendUTF8(out, c);
    return out;
}

bool isValidUTF8(std::string_view bytes) {
    std::size_t i = 0;
    bool valid = true;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        decodeOne(bytes, i, valid);
        if (!valid)
            return false;
    }
    return true;
}

std::string repairUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes))
        return std::string(bytes);
    // Ill-formed bytes become U+FFFD in the first step and three bytes in the second, so the text
    // can grow: "a", FF, "b" goes from 3 bytes to 5.
    return fromUTF32(toUTF32(bytes));
}

bool isWhitespace(char32_t c) {
    // These are control characters by category, so the category test below would miss them. The
    // no-break space passes that test as a space separator, but U+200B, a format character, does
    // not.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isTrimmable(char32_t c) { return isWhitespace(c); }

bool isControl(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isAlphanumeric(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    // Marks are included so that a combining accent in decomposed text counts along with its base
    // letter.
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::string trim(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    // Leading side.
    while (begin < end) {
        std::size_t next = begin;
        bool valid;
        char32_t c = decodeOne(s, next, valid);
        if (!valid || !isTrimmable(c))
            break;
        begin = next;
    }
    // Trailing side: step back to the start of the last scalar.
    while (end > begin) {
        std::size_t start = end - 1;
        // Continuation bytes are skipped to find the lead byte. For "a" followed by C2 A0, start
        // moves from 2 to 1, the no-break space is decoded, and end becomes 1.
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        std::size_t next = start;
        bool valid;
        char32_t c = decodeOne(s, next, valid);
        // The decoded scalar must reach exactly to end. With "a", a space and a stray 80, decoding
        // the space stops one byte short, so both the space and the stray byte stay.
        if (!valid || next != end || !isTrimmable(c))
            break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

std::string lower(std::string_view s) {
    return mapEach(s, u_strToLower,
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
}

std::string upper(std::string_view s) {
    // Full mapping can lengthen the text, as when "ß" becomes "SS".
    return mapEach(s, u_strToUpper,
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
}

std::string nfc(std::string_view s) {
    if (isASCII(s))
        return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString u = toICU(s);
    const icu::Normalizer2& norm = nfcInstance();
    // The check sees the converted text, where ill-formed bytes are already U+FFFD. The original
    // bytes may be returned only if they were valid; otherwise the converted text is.
    if (norm.isNormalized(u, status) && U_SUCCESS(status))
        return isValidUTF8(s) ? std::string(s) : fromICU(u);
    status = U_ZERO_ERROR;
    icu::UnicodeString out = norm.normalize(u, status);
    if (U_FAILURE(status))
        return std::string(s);
    return fromICU(out);
}

bool equal(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    // ASCII texts are their own NFC forms, so differing bytes settle the answer. Otherwise "é" as
    // C3 A9 and as 65 CC 81 must meet in nfc.
    if (isASCII(a) && isASCII(b))
        return false;
    return nfc(a) == nfc(b);
}

bool startsWith(std::string_view s, std::string_view prefix) {
    if (isASCII(s) && isASCII(prefix))
        return s.substr(0, prefix.size()) == prefix;
    const std::string a = nfc(s), b = nfc(prefix);
    // Composition comes first, so "e" followed by U+0301 does not start with "e".
    return a.compare(0, b.size(), b) == 0 && a.size() >= b.size();
}

bool endsWith(std::string_view s, std::string_view suffix) {
    const std::string a = nfc(s), b = nfc(suffix);
    // The size test must come first, as the unsigned subtraction would wrap for a longer suffix
    // and compare would throw.
    return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
}

bool contains(std::string_view s, std::string_view part) {
    return nfc(s).find(nfc(part)) != std::string::npos;
}

int compare(std::string_view a, std::string_view b) {
    // UTF-8 byte order is the order of scalar values.
    const int r = (isASCII(a) && isASCII(b)) ? a.compare(b) : nfc(a).compare(nfc(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale) {
    // Collators are costly to open and not safe to share between threads; keep one per thread and locale.
    thread_local std::string cachedLocale;
    thread_local std::unique_ptr<icu::Collator> collator;
    // Only the last locale is kept, so a thread that alternates between two locales opens a
    // collator on each call.
    if (!collator || cachedLocale != locale) {
        UErrorCode status = U_ZERO_ERROR;
        const std::string id(locale);
        icu::Locale loc = icu::Locale::forLanguageTag(id, status);
        if (U_FAILURE(status) || loc.isBogus()) {
            status = U_ZERO_ERROR;
            loc = icu::Locale::createCanonical(id.c_str());
        }
        collator.reset(icu::Collator::createInstance(loc, status));
        if (U_FAILURE(status) || !collator) {
            status = U_ZERO_ERROR;
            collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (!collator)
            return compare(a, b);
        // Secondary strength makes "Resume" and "resume" compare as 0 while "résumé" stays
        // different. A zero therefore does not mean the texts are equal.
        collator->setStrength(icu::Collator::SECONDARY);
        cachedLocale = std::string(locale);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return compare(a, b);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::size_t graphemeCount(std::string_view s) {
    if (s.empty())
        return 0;
    std::size_t count = 0;
    forEachBoundary(s, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string graphemePrefix(std::string_view s, std::size_t count) {
    // Zero needs its own exit: seen is already 1 at the first comparison, so it would never match
    // and the whole text would come back.
    if (count == 0)
        return {};
    std::size_t end = s.size();
    std::size_t seen = 0;
    forEachBoundary(s, [&](std::size_t pos) {
        if (++seen == count) {
            end = pos;
            return false;
        }
        return true;
    });
    return std::string(s.substr(0, end));
}

std::string byteCappedPrefix(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes)
        return std::string(s);
    // Holds the last boundary within the limit. Sizes of 1, 1 and 3 bytes under a limit of 4 give
    // boundaries 1, 2 and 5, so 2 bytes are kept; a first cluster over the limit gives an empty
    // text.
    std::size_t end = 0;
    forEachBoundary(s, [&](std::size_t pos) {
        if (pos > maxBytes)
            return false;
        end = pos;
        return true;
    });
    return std::string(s.substr(0, end));
}

bool isLetter(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isDecimalDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

// The views point into the caller's bytes and are valid only as long as those bytes are.
std::vector<std::string_view> graphemes(std::string_view s) {
    std::vector<std::string_view> out;
    if (isASCII(s)) {
        // In ASCII only CR LF joins two code points into one cluster.
        for (std::size_t i = 0; i < s.size(); ++i) {
            const std::size_t len = (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            out.push_back(s.substr(i, len));
            i += len - 1;
        }
        return out;
    }
    std::size_t start = 0;
    forEachBoundary(s, [&](std::size_t pos) {
        out.push_back(s.substr(start, pos - start));
        start = pos;
        return true;
    });
    return out;
}

namespace {

char32_t firstCodePoint(std::string_view cluster, std::size_t& length) {
    std::size_t i = 0;
    bool valid;
    const char32_t c = cluster.empty() ? 0 : decodeOne(cluster, i, valid);
    length = i;
    return c;
}

bool hasProperty(std::string_view cluster, UProperty property) {
    std::size_t length;
    const char32_t c = firstCodePoint(cluster, length);
    // Consuming the entire cluster proves it is a single code point. A letter with a separate
    // combining accent fails here and is left to the case-mapping tests of the callers.
    return length == cluster.size() && !cluster.empty() &&
           u_hasBinaryProperty(static_cast<UChar32>(c), property);
}

} // namespace

bool isNumberCharacter(std::string_view cluster) {
    if (cluster.empty())
        return false;
    std::size_t length;
    const char32_t c = firstCodePoint(cluster, length);
    // Later code points are ignored, so a digit followed by a combining mark is still a number, as
    // is "½".
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetterCharacter(std::string_view cluster) {
    if (cluster.empty())
        return false;
    std::size_t length;
    const char32_t c = firstCodePoint(cluster, length);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isLowercaseCharacter(std::string_view cluster) {
    if (hasProperty(cluster, UCHAR_LOWERCASE))
        return true;
    if (cluster.empty() || lower(cluster) != cluster)
        return false;
    // Being unchanged by lower is not enough, since "1" is too. The cluster must also be cased or
    // change under upper, as "e" with a separate accent does.
    return hasProperty(cluster, UCHAR_CASED) || upper(cluster) != cluster;
}

bool isUppercaseCharacter(std::string_view cluster) {
    if (hasProperty(cluster, UCHAR_UPPERCASE))
        return true;
    // The titlecase letter U+01C5 changes under both mappings, so it is neither upper nor lower
    // case.
    if (cluster.empty() || upper(cluster) != cluster)
        return false;
    return hasProperty(cluster, UCHAR_CASED) || lower(cluster) != cluster;
}

} // namespace corvale::Text
