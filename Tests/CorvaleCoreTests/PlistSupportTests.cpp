/*
 * Checks property list reading in XML, binary and text form, through both PlistSupport, which
 * converts to a PlistValue tree, and PlistDocument, whose nodes are queried in place. Input is
 * either written by hand, so that the reader is measured against the format itself, or encoded by
 * PlistFixture and read back. Failure tests separate three kinds of error: PlistParseError for
 * malformed bytes, CorvaleError for a valid list whose root is not a dictionary, and
 * std::system_error for a path that cannot be read. The text format carries no numbers, booleans
 * or dates, so expectations for it differ from the other two.
 */
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Model/CorvaleError.hpp"
#include "Backup/PlistSupport.hpp"
#include "PlistFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;

namespace {

// A char pointer converts to bool by a standard conversion, and PlistValue also takes bools, so
// the std::string is built explicitly.
PlistValue text(const char* s) { return PlistValue(std::string(s)); }

// A binary property list written byte by byte from the format: one dictionary of dates.
std::string binaryPlistOfDates(const std::vector<std::pair<std::string, double>>& entries) {
    const std::size_t n = entries.size();
    std::vector<std::string> objects;
    // The low four bits of the marker hold the entry count, and 15 there announces a longer count,
    // so n must stay below 15. Three entries give 0xD3.
    std::string dictionary(1, static_cast<char>(0xD0 | n));
    // References are object numbers in the order of the pushes below: the dictionary is 0, the
    // keys are 1 to n and the dates n + 1 to 2n. All key references precede all value references,
    // so three entries give 1 2 3 and then 4 5 6.
    for (std::size_t i = 0; i < n; ++i)
        dictionary += static_cast<char>(1 + i);
    for (std::size_t i = 0; i < n; ++i)
        dictionary += static_cast<char>(1 + n + i);
    objects.push_back(dictionary);
    // The string marker packs the length the same way, so a key must be ASCII and shorter than 15
    // bytes. "Date" starts with 0x54.
    for (const auto& entry : entries)
        objects.push_back(std::string(1, static_cast<char>(0x50 | entry.first.size())) + entry.first);
    for (const auto& entry : entries) {
        // Copying the double into an integer lets the shifts emit its highest byte first, as the
        // format wants, whatever the byte order of the machine.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &entry.second, sizeof bits);
        std::string date(1, '\x33');
        for (int shift = 56; shift >= 0; shift -= 8)
            date += static_cast<char>((bits >> shift) & 0xFF);
        objects.push_back(date);
    }
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    for (const std::string& object : objects) {
        // Offsets count from the start of the file, so the first object lies at 8, just after the
        // header.
        offsets.push_back(out.size());
        out += object;
    }
    const std::size_t tableOffset = out.size();
    // Each offset is written as one byte, so the table can only address objects that start below
    // 256. Three entries with the keys "Date", "Early" and "Late" start at 8, 15, 20, 26, 31, 40
    // and 49, which puts the table at 58.
    for (std::size_t offset : offsets)
        out += static_cast<char>(offset);
    // A reader finds the trailer by counting 32 bytes back from the end, so its size is fixed:
    // these six bytes, two size bytes and three 64-bit numbers. Nothing may be appended after it.
    out += std::string(6, '\0');
    out += '\x01'; // offset size
    out += '\x01'; // object reference size
    auto be64 = [&](std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xFF);
    };
    be64(objects.size());
    // The root is object 0, which is why the dictionary is pushed first.
    be64(0);
    be64(tableOffset);
    return out;
}

TEST(PlistSupport, ReadsHandWrittenXML) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Last Backup Date</key>
	<date>2023-05-06T07:08:09Z</date>
	<key>Before</key>
	<date>1999-12-31T23:59:59Z</date>
	<key>Device Name</key>
	<string>Jo&amp;ão’s iPhone</string>
	<key>Negative</key>
	<integer>-5</integer>
	<key>Big</key>
	<integer>9223372036854775807</integer>
	<key>Real</key>
	<real>1.5</real>
	<key>Yes</key>
	<true/>
	<key>No</key>
	<false/>
	<key>Data</key>
	<data>AAEC/w==</data>
	<key>List</key>
	<array><string>a</string><integer>2</integer></array>
	<key>Nested</key>
	<dict><key>k</key><string>v</string></dict>
</dict>
</plist>
)";
    // Dates are expected in seconds since 1970, and "Before" lies ahead of the 2001 reference
    // date. "Big" is the largest signed 64-bit value, which a detour through double would change.
    // The base64 text AAEC/w== stands for the four bytes 00 01 02 FF.
    const PlistValue expected = PlistDictionary{
        {"Last Backup Date", Date{1683356889}},
        {"Before", Date{946684799}},
        {"Device Name", text("Jo&\u00E3o\u2019s iPhone")},
        {"Negative", std::int64_t{-5}},
        {"Big", std::int64_t{9223372036854775807}},
        {"Real", 1.5},
        {"Yes", true},
        {"No", false},
        {"Data", Bytes{0x00, 0x01, 0x02, 0xFF}},
        {"List", PlistArray{text("a"), std::int64_t{2}}},
        {"Nested", PlistDictionary{{"k", text("v")}}},
    };
    EXPECT_EQ(PlistSupport::parse(xml), expected);
}

TEST(PlistSupport, ReadsBinaryDatesExactly) {
    // 2023-05-06T07:08:09.25Z, 1999-12-31T23:59:59.5Z (a fraction before the reference date) and
    // 2100-01-01T00:00:00Z (beyond 32-bit seconds from 2001).
    const std::string bytes =
        binaryPlistOfDates({{"Date", 705049689.25}, {"Early", -31622400.5}, {"Late", 3124137600.0}});
    // Binary dates count seconds from 2001-01-01, which is 978307200 in Unix time. 705049689.25 +
    // 978307200 gives 1683356889.25, and the quarter second must survive, so the sum cannot pass
    // through whole seconds.
    const PlistValue value = PlistSupport::parse(bytes, "Status.plist");
    const auto* dictionary = value.get<PlistDictionary>();
    // The checks below dereference the pointer, so a root of another type has to end the test
    // here.
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(PlistSupport::date(PlistSupport::find(*dictionary, "Date")), Date{1683356889.25});
    EXPECT_EQ(PlistSupport::date(PlistSupport::find(*dictionary, "Early")), Date{946684799.5});
    EXPECT_EQ(PlistSupport::date(PlistSupport::find(*dictionary, "Late")), Date{4102444800.0});
}

TEST(PlistSupport, ReadsTheTextFormat) {
    // The input starts with a UTF-8 byte order mark and a comment, both of which must be skipped.
    // In the blob line, \t is a C++ tab escape and the "ab" after it are hex digits, so the data
    // ends in the byte AB. The list has a trailing comma, which adds no element.
    const std::string textPlist = "\xEF\xBB\xBF// written by hand\n"
                                  "{\n"
                                  "    \"Device Name\" = \"Jo\\U00e3o's \\\"phone\\\"\";\n"
                                  "    IsEncrypted = YES; /* a block\n comment */\n"
                                  "    path = Library/Caches:v1.0-beta_$;\n"
                                  "    blob = < 0001 02FF\tab >;\n"
                                  "    empty = <>;\n"
                                  "    list = ( a, \"b c\", ( ), {}, );\n"
                                  "    'single' = 'it\\'s';\n"
                                  "    shortcut;\n"
                                  "    nested = { inner = ( 1, 2 ); };\n"
                                  "}\n";
    // Unquoted words stay strings, so YES is not a boolean and 1 is not an integer here. A key
    // without a value, as in "shortcut;", stands for itself.
    const PlistValue expected = PlistDictionary{
        {"Device Name", text("Jo\u00E3o's \"phone\"")},
        {"IsEncrypted", text("YES")},
        {"path", text("Library/Caches:v1.0-beta_$")},
        {"blob", Bytes{0x00, 0x01, 0x02, 0xFF, 0xAB}},
        {"empty", Bytes{}},
        {"list", PlistArray{text("a"), text("b c"), PlistArray{}, PlistDictionary{}}},
        {"single", text("it's")},
        {"shortcut", text("shortcut")},
        {"nested", PlistDictionary{{"inner", PlistArray{text("1"), text("2")}}}},
    };
    EXPECT_EQ(PlistSupport::parse(textPlist), expected);
}

TEST(PlistSupport, TextFormatEscapesAndScalars) {
    const struct {
        std::string input;
        // \U takes one to four hex digits and stops at the first other character, so \U41g is "A"
        // and then "g". Two surrogate escapes join into one character, while a lone one becomes
        // U+FFFD, as does an invalid UTF-8 byte. Octal escapes take at most three digits and name
        // a code point: \351 is U+00E9, and \0619 is "1" followed by "9". An unknown escape such
        // as \q yields the character itself.
        PlistValue expected;
    } cases[] = {
        {R"("a\nb\tc\\d\"e\rf\a\b\f\v")", text("a\nb\tc\\d\"e\rf\a\b\f\v")},
        {R"("\U00e9\u00E9")", text("\u00E9\u00E9")},
        {R"("\UD83D\UDE00")", text("\U0001F600")},
        {R"("\UD83Dx")", text("\uFFFDx")},
        {R"("\UDE00")", text("\uFFFD")},
        {R"("\U41g")", text("Ag")},
        {R"("\101\351\0619")", text("A\u00E919")},
        {R"("\q\'")", text("q'")},
        {"\"caf\u00E9\"", text("caf\u00E9")},
        {"\"a\xFF"
         "b\"",
         text("a\uFFFDb")},
        {"\"multi\nline\"", text("multi\nline")},
        {"''", text("")},
        {"word", text("word")},
        {"  <dead BEEF>  ", Bytes{0xDE, 0xAD, 0xBE, 0xEF}},
        {"(a,b)", PlistArray{text("a"), text("b")}},
        // A strings file: pairs without braces.
        {"a = b;\n\"c d\" = (e);\nf;",
         PlistDictionary{{"a", text("b")}, {"c d", PlistArray{text("e")}}, {"f", text("f")}}},
        {"{ k = v; k = w; }", PlistDictionary{{"k", text("w")}}},
    };
    // The file name argument is left out here, so parsing must also work without one. Where a key
    // occurs twice, the later value is expected.
    for (const auto& c : cases)
        EXPECT_EQ(PlistSupport::parse(c.input), c.expected) << c.input;
}

TEST(PlistSupport, MalformedTextFailsWithItsLine) {
    const struct {
        std::string input;
        const char* fragment;
    } cases[] = {
        {"", "no value"},
        {"  // only a comment\n", "no value"},
        {"{ a = b }", "missing ';'"},
        {"{\n a = b\n}", "line 3"},
        {"{ a b; }", "missing '='"},
        {"{ a = ; }", "unexpected character ';'"},
        {"{ a = b;", "unterminated dictionary"},
        {"{ (a) = b; }", "key must be a string"},
        {"( a b )", "missing ','"},
        {"( a, ", "unterminated array"},
        {"(", "unterminated array"},
        {"<0g>", "not a hex digit"},
        {"<abc>", "odd number"},
        {"<ab", "unterminated data"},
        {"\"open", "unterminated quoted string"},
        {"\"ends in backslash\\", "unterminated quoted string"},
        {"\"\\U\"", "\\U escape"},
        {"/* open comment", "unterminated comment"},
        {"{ a = b; } c", "after the value"},
        {"\"a\" \"b\"", "missing '='"},
        {"a = b; }", "unexpected '}'"},
        {"#", "unexpected character '#'"},
        {std::string(300, '('), "nested too deeply"},
    };
    for (const auto& c : cases) {
        try {
            PlistSupport::parse(c.input, "Info.plist");
            // Reached only when nothing was thrown. Without it, input that wrongly parses would
            // pass unnoticed, since the checks sit in the handler.
            ADD_FAILURE() << "parsed: " << c.input;
        } catch (const PlistParseError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\u201CInfo.plist\u201D"), std::string::npos) << message;
            EXPECT_NE(message.find(c.fragment), std::string::npos) << c.input << " -> " << message;
        }
    }
    // Together with the 300 brackets above, this places the nesting limit between 200 and 300
    // levels without fixing its exact value.
    std::string deepButFine = std::string(200, '(') + std::string(200, ')');
    EXPECT_NO_THROW(PlistSupport::parse(deepButFine));
}

TEST(PlistSupport, FixtureRoundTripsThroughEveryFormat) {
    const PlistValue value = PlistDictionary{
        {"IsEncrypted", true},
        {"Count", std::int64_t{-42}},
        {"Ratio", 0.125},
        {"Name", text("Ana \u00C5 \"q\" \\ tab\t")},
        {"Key", Bytes{0x10, 0x00, 0xFF, 0x7F, 0x80}},
        {"Date", Date{1700000000}},
        {"List", PlistArray{text(""), text("x//y"), PlistDictionary{}}},
    };
    // The fixture's encoder and the parser are checked as a pair here. An error mirrored in both
    // would go unseen, which the hand-written inputs above guard against.
    EXPECT_EQ(PlistSupport::parse(PlistFixture::encode(value, PlistFormat::xml)), value);
    EXPECT_EQ(PlistSupport::parse(PlistFixture::encode(value, PlistFormat::binary)), value);

    PlistDictionary textual = *value.get<PlistDictionary>();
    // The text encoder refuses dates, as the last check of this test shows, so the entry must go
    // before encoding.
    textual.erase("Date");
    // Scalars come back as their spelling: true as "YES" and -42 as "-42". Strings and data keep
    // their type, so those entries are taken over unchanged, and "x//y" must not be cut at what
    // looks like a comment.
    const PlistValue expected = PlistDictionary{
        {"IsEncrypted", text("YES")}, {"Count", text("-42")},  {"Ratio", text("0.125")},
        {"Name", textual["Name"]},    {"Key", textual["Key"]}, {"List", textual["List"]},
    };
    EXPECT_EQ(PlistSupport::parse(PlistFixture::encode(PlistValue(textual), PlistFormat::openStep)),
              expected);
    EXPECT_THROW(PlistFixture::encode(value, PlistFormat::openStep), std::invalid_argument);
}

TEST(PlistSupport, BoolStringAndDateLookUps) {
    const struct {
        PlistValue value;
        bool expected;
    } bools[] = {
        {true, true},
        {false, false},
        {std::int64_t{1}, true},
        {std::int64_t{0}, false},
        {std::int64_t{-1}, true},
        {0.0, false},
        {0.5, true},
        {text("1"), true},
        {text("true"), true},
        {text("YES"), true},
        {text("Yes"), true},
        {text("TRUE"), true},
        {text("yes "), false},
        {text("no"), false},
        {text("0"), false},
        {text(""), false},
        {text("on"), false},
        {Bytes{1}, false},
        {Date{1}, false},
        {PlistArray{true}, false},
        {PlistDictionary{}, false},
    };
    for (const auto& c : bools)
        EXPECT_EQ(PlistSupport::bool_(&c.value), c.expected);
    EXPECT_FALSE(PlistSupport::bool_(nullptr));

    const PlistValue name = text("iPhone"), empty = text(""), number = std::int64_t{7}, date = Date{12.5};
    EXPECT_EQ(PlistSupport::string(&name), "iPhone");
    // An empty string is reported like an absent one, so callers need only one check for both.
    EXPECT_EQ(PlistSupport::string(&empty), std::nullopt);
    EXPECT_EQ(PlistSupport::string(&number), std::nullopt);
    EXPECT_EQ(PlistSupport::string(nullptr), std::nullopt);
    EXPECT_EQ(PlistSupport::date(&date), Date{12.5});
    EXPECT_EQ(PlistSupport::date(&name), std::nullopt);
    EXPECT_EQ(PlistSupport::date(nullptr), std::nullopt);

    const PlistDictionary dictionary{{"a", text("b")}};
    // The result points at the value inside the dictionary itself, not at a copy, so it may be
    // used only while that dictionary lives and keeps the entry.
    EXPECT_EQ(PlistSupport::find(dictionary, "a"), &dictionary.at("a"));
    // Keys are matched with regard to case, unlike the boolean words above.
    EXPECT_EQ(PlistSupport::find(dictionary, "A"), nullptr);
}

TEST(PlistSupport, DictionaryFailuresNameTheFile) {
    TempDir dir;
    const PlistValue array = PlistArray{text("x")};
    for (PlistFormat format : {PlistFormat::xml, PlistFormat::binary, PlistFormat::openStep}) {
        // Each format overwrites the same file, so the format has to be recognised from the
        // content, as the name never changes.
        PlistFixture::write(dir / "Info.plist", array, format);
        try {
            PlistSupport::dictionary(dir / "Info.plist");
            ADD_FAILURE() << "an array was accepted";
        } catch (const CorvaleError& e) {
            // The whole error is compared, so the message must carry just the last path component
            // and not the temporary folder, whose path would break the match.
            EXPECT_EQ(e, CorvaleError::ioFailure("\u201CInfo.plist\u201D is not a dictionary plist."));
        }
    }

    // Each input has a beginning typical of its format, so the three parsers are each made to fail
    // and all must report the same exception type.
    const std::pair<const char*, std::string> malformed[] = {
        {"xml", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"},
        {"binary", "bplist00\x01\x02garbage"},
        {"text", "{ a = "},
    };
    for (const auto& [kind, bytes] : malformed) {
        writeFile(dir / "Manifest.plist", bytes);
        try {
            PlistSupport::dictionary(dir / "Manifest.plist");
            ADD_FAILURE() << kind << " parsed";
        } catch (const PlistParseError& e) {
            EXPECT_NE(std::string(e.what()).find("\u201CManifest.plist\u201D"), std::string::npos)
                << e.what();
        }
    }

    EXPECT_THROW(PlistSupport::dictionary(dir / "missing.plist"), std::system_error);
    // A folder exists and so differs from a missing path, yet it has no bytes to read. It must
    // surface as a system error, not as an empty file that fails to parse.
    std::filesystem::create_directory(dir / "folder.plist");
    EXPECT_THROW(PlistSupport::dictionary(dir / "folder.plist"), std::system_error);

    PlistFixture::write(dir / "ok.plist", PlistDictionary{{"IsEncrypted", true}}, PlistFormat::xml);
    EXPECT_EQ(PlistSupport::dictionary(dir / "ok.plist"), (PlistDictionary{{"IsEncrypted", true}}));

    try {
        PlistSupport::parse("{");
        ADD_FAILURE();
    } catch (const PlistParseError& e) {
        // Without a file name the message must leave out the quoted part altogether, not print an
        // empty pair of quotes.
        EXPECT_EQ(std::string(e.what()).find("\u201C"), std::string::npos) << e.what();
    }
}

// Every cut of a valid list parses or fails with PlistParseError; the sanitizer build shows that no cut
// reads past the input.
TEST(PlistSupport, TruncatedInputFailsCleanly) {
    const PlistValue value = PlistDictionary{
        {"Name", text("caf\u00E9 \"x\"")},
        {"Data", Bytes{1, 2, 3, 4, 5}},
        {"List", PlistArray{text("a"), PlistDictionary{{"b", text("c")}}}},
        {"Flag", true},
        {"When", Date{1.6e9}},
    };
    PlistDictionary textual = *value.get<PlistDictionary>();
    // The text encoder throws on a date, and here that would end the test before any cut was
    // tried.
    textual.erase("When");
    textual.erase("Flag");
    const std::string inputs[] = {
        PlistFixture::encode(value, PlistFormat::xml),
        PlistFixture::encode(value, PlistFormat::binary),
        "/* c */ " + PlistFixture::encode(PlistValue(textual), PlistFormat::openStep) + " // end",
    };
    for (const std::string& input : inputs) {
        // Starts with empty input and stops one byte short of the whole, so each proper prefix is
        // tried once.
        for (std::size_t length = 0; length < input.size(); ++length) {
            // The prefix is copied into its own string, so a read past the cut leaves that string
            // instead of landing unnoticed on the rest of the input.
            const std::string cut = input.substr(0, length);
            try {
                // Either outcome is accepted because some prefixes are complete lists, such as the
                // text form without its closing comment. An exception of another type is not
                // caught and fails the test.
                PlistSupport::parse(cut, "cut.plist");
            } catch (const PlistParseError&) {
            }
        }
    }
}

} // namespace

namespace {

// One dictionary { "a": 1, "a": 2 } written by hand: binary lists may repeat keys, which libplist keeps.
std::string binaryPlistWithRepeatedKey() {
    const unsigned char bytes[] = {'b', 'p',  'l', 'i',  's', 't', '0', '0', 0xD2, 1, 1, 2, 3, 0x51,
                                   'a', 0x10, 1,   0x10, 2,   8,   13,  15,  17,   0, 0, 0, 0, 0,
                                   0,   1,    1,   0,    0,   0,   0,   0,   0,    0, 4, 0, 0, 0,
                                   0,   0,    0,   0,    0,   0,   0,   0,   0,    0, 0, 0, 19};
    // The length is passed because the bytes contain zeros, and a string built from the pointer
    // alone would end at the first of them.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

} // namespace

TEST(PlistSupport, DocumentReadsValuesAsTheConversionDoes) {
    const PlistValue value = PlistDictionary{
        {"Count", std::int64_t{-42}},
        {"Ratio", 0.125},
        {"Key", Bytes{0x10, 0x00, 0xFF}},
        {"Empty", Bytes{}},
        {"List", PlistArray{text("a"), PlistDictionary{{"n", std::int64_t{7}}}}},
        {"Ref", PlistUID{3}},
    };
    // The text format is left out of this loop because it would turn the numbers into strings. It
    // gets its own checks further down.
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        const PlistDocument document = PlistDocument::parse(PlistFixture::encode(value, format));
        const PlistNode root = document.root();
        ASSERT_TRUE(root.isDictionary());
        EXPECT_EQ(root["Count"].integer(), -42);
        // Number types are not converted into each other: an integer has no real reading, and a
        // real has no integer reading. 0.125 is a power of two, so it can be compared exactly.
        EXPECT_EQ(root["Count"].real(), std::nullopt);
        EXPECT_EQ(root["Ratio"].real(), 0.125);
        EXPECT_EQ(root["Ratio"].integer(), std::nullopt);
        const auto key = root["Key"].data();
        ASSERT_TRUE(key);
        EXPECT_EQ(Bytes(key->begin(), key->end()), (Bytes{0x10, 0x00, 0xFF}));
        // Empty data is present with a size of zero, which must stay distinct from the missing
        // result that a node of another type gives.
        ASSERT_TRUE(root["Empty"].data());
        EXPECT_TRUE(root["Empty"].data()->empty());
        // A UID holds a number but is a type of its own, so it must not be read as the integer 3.
        EXPECT_EQ(root["Ref"].integer(), std::nullopt);
        EXPECT_FALSE(root["Missing"]);
        // Looks up several keys in one call and returns the nodes in the order asked for, with a
        // false node for a key that is absent.
        const auto [list, missing] = root.entries<2>({"List", "missing"});
        EXPECT_FALSE(missing);
        ASSERT_TRUE(list.isArray());
        EXPECT_EQ(list.count(), 2u);
        EXPECT_EQ(list.item(1)["n"].integer(), 7);
        // With two items the valid indexes are 0 and 1. An index past the end, or a key looked up
        // on an array, gives a false node and does not throw, so lookups can be chained before
        // testing the result.
        EXPECT_FALSE(list.item(2));
        EXPECT_FALSE(list["n"]);
    }

    const PlistDocument textual = PlistDocument::parse("{ Key = <10 00ff>; List = (a, { n = 7; }); }");
    // In text form 7 is a string, so the same lookup that gave an integer above gives none here.
    EXPECT_EQ(textual.root()["List"].item(1)["n"].integer(), std::nullopt);
    EXPECT_EQ(textual.root()["Key"].data()->size(), 3u);

    // Of repeated keys, both readings keep the last.
    const std::string repeated = binaryPlistWithRepeatedKey();
    EXPECT_EQ(PlistSupport::parse(repeated), (PlistValue(PlistDictionary{{"a", std::int64_t{2}}})));
    EXPECT_EQ(PlistDocument::parse(repeated).root()["a"].integer(), 2);

    // Both fail alike on what the layer does not read.
    PlistValue deep = PlistArray{};
    // Wraps the empty array 300 times, giving 301 levels, well past the 200 that the text parser
    // is shown to accept. Moving the inner value avoids copying the whole chain on each pass.
    for (int i = 0; i < 300; ++i)
        deep = PlistArray{std::move(deep)};
    const std::string tooDeep = PlistFixture::encode(deep, PlistFormat::xml);
    EXPECT_THROW(PlistSupport::parse(tooDeep), PlistParseError);
    EXPECT_THROW(PlistDocument::parse(tooDeep), PlistParseError);
    // The header marks it as binary, but its 15 bytes are too few to hold the 32-byte trailer.
    EXPECT_THROW(PlistDocument::parse("bplist00garbage"), PlistParseError);
}
