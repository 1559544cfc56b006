// The text module on arbitrary bytes: nothing may read past the input, and what the module promises
// about its results (valid UTF-8 after repair, stable normal forms, clusters that cover the text) holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.hpp"
#include "Support/Text.hpp"

using namespace corvale;

namespace {

// The first input byte modulo the number of entries picks one: with eight names, a byte of 10
// gives index 2, pt-BR. Adding or reordering names changes which locale an existing corpus input
// gets.
constexpr std::string_view kLocales[] = {"", "en_US", "pt-BR", "de", "tr", "sv", "ja", "zz-Invalid"};

// The results are dropped, since nothing is promised about ill-formed text here; what counts is
// that each call returns without a crash or an escaping exception.
void exerciseBytes(std::string_view bytes) {
    // Functions that expect valid UTF-8 still see raw bytes here: outside text can reach them before repair.
    (void)Text::isValidUTF8(bytes);
    (void)Text::isASCII(bytes);
    (void)Text::trim(bytes);
    (void)Text::lower(bytes);
    (void)Text::upper(bytes);
    (void)Text::nfc(bytes);
    (void)Text::toUTF32(bytes);
    (void)Text::graphemeCount(bytes);
    (void)Text::graphemePrefix(bytes, 3);
    (void)Text::byteCappedPrefix(bytes, 7);
    (void)Text::graphemes(bytes);
    (void)Text::isNumberCharacter(bytes);
    (void)Text::isLetterCharacter(bytes);
    (void)Text::isLowercaseCharacter(bytes);
    (void)Text::isUppercaseCharacter(bytes);
}

// Expects text to be valid UTF-8, which the first check confirms, and other to be repaired as
// well. Each later check is a property that must hold for any such pair, so no expected output is
// needed.
void checkValid(std::string_view text, std::string_view other, std::string_view locale) {
    FUZZ_REQUIRE(Text::isValidUTF8(text));
    FUZZ_REQUIRE(Text::repairUTF8(text) == text);
    FUZZ_REQUIRE(Text::fromUTF32(Text::toUTF32(text)) == text);

    const std::string trimmed = Text::trim(text);
    FUZZ_REQUIRE(Text::isValidUTF8(trimmed));
    FUZZ_REQUIRE(Text::trim(trimmed) == trimmed);
    // Trimming may only cut at the ends, so the result must still occur in the text as one piece.
    FUZZ_REQUIRE(text.find(trimmed) != std::string_view::npos);

    const std::string lowered = Text::lower(text);
    const std::string uppered = Text::upper(text);
    FUZZ_REQUIRE(Text::isValidUTF8(lowered));
    FUZZ_REQUIRE(Text::isValidUTF8(uppered));

    const std::string composed = Text::nfc(text);
    FUZZ_REQUIRE(Text::isValidUTF8(composed));
    FUZZ_REQUIRE(Text::nfc(composed) == composed);
    FUZZ_REQUIRE(Text::key(text) == composed);
    FUZZ_REQUIRE(Text::equal(text, composed));
    FUZZ_REQUIRE(Text::compare(text, composed) == 0);
    FUZZ_REQUIRE(Text::startsWith(text, "") && Text::endsWith(text, "") && Text::contains(text, ""));
    FUZZ_REQUIRE(Text::contains(text, text));

    const int order = Text::compare(text, other);
    // Asks for the exact negation, not just the opposite sign: answers of 2 and -1 for the two
    // directions would fail.
    FUZZ_REQUIRE(order == -Text::compare(other, text));
    FUZZ_REQUIRE((order == 0) == Text::equal(text, other));
    const int localized = Text::localizedCaseInsensitiveCompare(text, other, locale);
    FUZZ_REQUIRE(localized >= -1 && localized <= 1);

    const auto clusters = Text::graphemes(text);
    FUZZ_REQUIRE(clusters.size() == Text::graphemeCount(text));
    std::string joined;
    for (std::string_view cluster : clusters) {
        FUZZ_REQUIRE(!cluster.empty());
        joined += cluster;
        (void)Text::isNumberCharacter(cluster);
        (void)Text::isLetterCharacter(cluster);
        (void)Text::isLowercaseCharacter(cluster);
        (void)Text::isUppercaseCharacter(cluster);
    }
    FUZZ_REQUIRE(joined == text);

    // Counts past the end must give the whole text: for three clusters the counts 0, 1, 2, 3 and 4
    // give prefixes of 0, 1, 2, 3 and 3 clusters.
    for (std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, clusters.size(), clusters.size() + 1}) {
        const std::string prefix = Text::graphemePrefix(text, count);
        FUZZ_REQUIRE(text.substr(0, prefix.size()) == prefix);
        FUZZ_REQUIRE(Text::graphemeCount(prefix) == std::min(count, clusters.size()));
    }
    // A cap may fall inside a character or a cluster; the prefix must then be shorter, never cut
    // through a character. It can also exceed a short text.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4}, text.size() / 2, text.size()}) {
        const std::string prefix = Text::byteCappedPrefix(text, bytes);
        FUZZ_REQUIRE(prefix.size() <= bytes);
        FUZZ_REQUIRE(text.substr(0, prefix.size()) == prefix);
        FUZZ_REQUIRE(Text::isValidUTF8(prefix));
    }

    for (char32_t c : Text::toUTF32(text)) {
        (void)Text::isTrimmable(c);
        (void)Text::isControl(c);
        (void)Text::isAlphanumeric(c);
        (void)Text::isLetter(c);
        (void)Text::isDecimalDigit(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    exerciseBytes(bytes);

    const std::string repaired = Text::repairUTF8(bytes);
    FUZZ_REQUIRE(Text::isValidUTF8(repaired));
    // Checks both directions: valid input comes back unchanged, and invalid input must come back
    // different.
    FUZZ_REQUIRE(Text::isValidUTF8(bytes) == (repaired == bytes));

    // The first byte picks a locale, the rest splits at the first NUL into two texts to compare.
    const std::string_view locale = size ? kLocales[data[0] % std::size(kLocales)] : kLocales[0];
    const std::size_t split = repaired.find('\0');
    // Without a NUL, split is npos, so substr takes the whole text and the second text is empty.
    // "ab\0cd" gives "ab" and "cd"; further NULs stay in the second. Both views point into
    // repaired, which outlives them.
    const std::string_view first = std::string_view(repaired).substr(0, split);
    const std::string_view second =
        split == std::string::npos ? std::string_view() : std::string_view(repaired).substr(split + 1);
    // The unsplit text goes first, so that texts with a NUL inside are checked too.
    checkValid(repaired, second, locale);
    checkValid(first, second, locale);
    return 0;
}
