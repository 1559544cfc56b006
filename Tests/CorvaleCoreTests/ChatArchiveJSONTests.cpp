/*
 * Pins the text format of the archive's data files from both sides: trees go out through
 * stringify, assignment and appendString, and come back through parseAssignment. Most checks are
 * tables of input and expected result, with the input streamed into the failure message. Failed
 * reads and ill-formed UTF-8 are compared by message through ioFailureOf, while trees that JSON
 * cannot express must throw EncodingError. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Archive/ChatArchiveJSON.hpp"
#include "Model/CorvaleError.hpp"

using namespace corvale;
using nlohmann::json;

namespace {

// The message of the ioFailure that `body` throws, or "" when it throws nothing.
template <typename Body> std::string ioFailureOf(Body body) {
    // Only CorvaleError is caught. An exception of another type leaves the helper and fails the
    // running test, so it cannot pass for "threw nothing".
    try {
        body();
    } catch (const CorvaleError& error) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(error.errorCase(), CorvaleError::Case::ioFailure);
        return error.text();
    }
    return "";
}

// nested(2) is "[[]]": depth counts the brackets open at the innermost point.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

} // namespace

TEST(ChatArchiveJSON, WritesCompactSortedScriptSafeJSON) {
    EXPECT_EQ(ChatArchiveJSON::assignment("CHATS", json::array()), "window.CHATS = [];\n");
    // The name goes into the text as given; it is neither quoted nor checked for being a
    // JavaScript identifier.
    EXPECT_EQ(ChatArchiveJSON::assignment("we[ird", json::object()), "window.we[ird = {};\n");

    // The keys go in as b, a, c and must come out as a, b, c, on the inner level too (z, y becomes
    // y, z). The braces around true, false, "x" make an array, since they are not key and value
    // pairs.
    const json tree = {{"b", 1}, {"a", {true, false, "x"}}, {"c", {{"z", -5}, {"y", nullptr}}}};
    EXPECT_EQ(ChatArchiveJSON::stringify(tree), R"({"a":[true,false,"x"],"b":1,"c":{"y":null,"z":-5}})");

    // Escaped are "/", "<", U+2028, U+2029, the quote, the backslash and control characters. ">",
    // "&", the accented letter and the emoji pass through as raw UTF-8. With "<" and "/" escaped,
    // a text holding </script> cannot end a script element.
    const json text = json::array({"a/b </script> \u2028\u2029 > & \"q\" \\ \n\t\x01 \u00E9\U0001F600"});
    EXPECT_EQ(
        ChatArchiveJSON::stringify(text),
        "[\"a\\/b \\u003c\\/script> \\u2028\\u2029 > & \\\"q\\\" \\\\ \\n\\t\\u0001 \u00E9\U0001F600\"]");
}

TEST(ChatArchiveJSON, ReadsBackWhatItWrites) {
    const json archive = {{"language", "pt-BR"},
                          {"strings", {{"title", "Arquivo </ \u2028 \u2029"}}},
                          {"count", 9007199254740993LL},
                          {"negative", -42},
                          {"flag", true},
                          {"empty", json::object()}};
    // Brackets, braces and escaped quotes inside a string must not mislead the search for the end
    // of the value. Both assignments also share one text, so reading ARCHIVE has to stop at its
    // own closing brace.
    const json chats =
        json::array({{{"id", "a/b"}, {"name", "[x] {y} \"z\""}, {"lastTs", 1700000000}}, json::array()});
    const std::string file =
        ChatArchiveJSON::assignment("ARCHIVE", archive) + ChatArchiveJSON::assignment("CHATS", chats);

    const json readArchive = ChatArchiveJSON::parseAssignment(file, "ARCHIVE");
    EXPECT_EQ(readArchive, archive);
    // The count is 2^53 + 1, which a double cannot hold. Comparing the trees would not reveal a
    // detour through double, because nlohmann compares an integer with a float as doubles; hence
    // the separate checks of type and exact value.
    EXPECT_TRUE(readArchive["count"].is_number_integer());
    EXPECT_EQ(readArchive["count"].get<long long>(), 9007199254740993LL);
    EXPECT_EQ(ChatArchiveJSON::parseAssignment(file, "CHATS"), chats);
    EXPECT_EQ(ioFailureOf([&] { ChatArchiveJSON::parseAssignment(file, "__CHAT_PAYLOAD"); }),
              "Missing window.__CHAT_PAYLOAD assignment.");
}

TEST(ChatArchiveJSON, ReadsHandWrittenForms) {
    // A braced {1} becomes the JSON array [1]. The literal with \xFF is split in two because a hex
    // escape takes in every hex digit that follows, and "b" is one.
    const struct {
        std::string text;
        json value;
    } cases[] = {
        {"window.CHATS = [1];", {1}},
        {"window.CHATS=[1]", {1}},
        {"window.CHATS =[1];", {1}},
        {"window['CHATS'] = [1];", {1}},
        {"window[\"CHATS\"] = [1];", {1}},
        {"window.CHATS\n\n  = [1];\n", {1}}, // sixth form: line breaks before the operator
        {"// note\nvar x = 1;\n  window.CHATS = \t\n [1] ;;", {1}}, // anywhere in the text
        {"window.CHATS=[2];\nwindow.CHATS = [1];", {1}},            // the order of forms decides
        {"window.CHATSX = [2];\nwindow.CHATS=[1];", {1}},
        {R"(window.CHATS = [{"a":"]}\"[{"},"\\"];)", json::array({{{"a", "]}\"[{"}}, "\\"})},
        {"window.CHATS = {\"k\":[1,{\"n\":[]}]}   trailing garbage", {{"k", {1, {{"n", json::array()}}}}}},
        {"\xEF\xBB\xBFwindow.CHATS = [\"caf\xC3\xA9\"];\n", {"caf\u00E9"}},
        {"window.CHATS = [\"a\xFF"
         "b\"];",
         {"a\uFFFDb"}}, // ill-formed UTF-8 reads as U+FFFD
        {"window.CHATS = [0.5, -1e3, 18446744073709551615];", {0.5, -1000.0, 18446744073709551615ULL}},
    };
    // Two rows hold a decoy. "window.CHATS=[2]" comes first in its text, yet the spaced form after
    // it wins and gives 1; CHATSX merely begins with the wanted name and must not match. The
    // number row ends with 2^64 - 1, which fits only an unsigned 64-bit integer.
    for (const auto& c : cases)
        EXPECT_EQ(ChatArchiveJSON::parseAssignment(c.text, "CHATS"), c.value) << c.text;
}

TEST(ChatArchiveJSON, ReportsMissingAndUndecodableAssignments) {
    // "Missing" means that no assignment form was found; "Could not parse" means that one was
    // found but its value is absent, unterminated, not strict JSON, or neither array nor object.
    // The check after the loop picks the unterminated array by its index, 9, so a row inserted
    // before it shifts that check.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Missing window.CHATS assignment."},
        {"window.ARCHIVE = {};\n", "Missing window.CHATS assignment."},
        {"window.CHATSX = [1];\n", "Missing window.CHATS assignment."},
        {"window.CHATS;\n", "Missing window.CHATS assignment."},
        {"window.CHATS = ", "Could not parse window.CHATS."},
        {"window.CHATS = \"text\";", "Could not parse window.CHATS."},
        {"window.CHATS = 42;", "Could not parse window.CHATS."},
        {"window.CHATS = true;", "Could not parse window.CHATS."},
        {"window.CHATS = null;", "Could not parse window.CHATS."},
        {"window.CHATS = [1, 2;\nwindow.ARCHIVE = {\"a\":[3]};\n", "Could not parse window.CHATS."},
        {"window.CHATS = [1,];", "Could not parse window.CHATS."},
        {"window.CHATS = {'a':1};", "Could not parse window.CHATS."},
        {"window.CHATS = [NaN];", "Could not parse window.CHATS."},
        {"window.CHATS = [1 /* comment */];", "Could not parse window.CHATS."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ioFailureOf([&] { ChatArchiveJSON::parseAssignment(c.text, "CHATS"); }), c.message)
            << c.text;

    // The unterminated value above leaves the next line's assignment readable.
    EXPECT_EQ(ChatArchiveJSON::parseAssignment(cases[9].text, "ARCHIVE"), json({{"a", {3}}}));
}

TEST(ChatArchiveJSON, RefusesNestingBeyondTheLimit) {
    const int limit = ChatArchiveJSON::maximumDepth;
    // The limit itself is still allowed; the next check, one bracket deeper, must fail.
    EXPECT_NO_THROW(ChatArchiveJSON::parseAssignment("window.D = " + nested(limit) + ";", "D"));
    EXPECT_EQ(
        ioFailureOf([&] { ChatArchiveJSON::parseAssignment("window.D = " + nested(limit + 1) + ";", "D"); }),
        "Could not parse window.D.");
    // Recursion with one stack frame per bracket could exhaust the stack at this depth, so the
    // refusal has to come as the ordinary error.
    EXPECT_EQ(
        ioFailureOf([&] { ChatArchiveJSON::parseAssignment("window.D = " + nested(200000) + ";", "D"); }),
        "Could not parse window.D.");
    // Here nothing is ever closed, so a search for the matching brace runs to the end of the text.
    EXPECT_EQ(
        ioFailureOf([&] { ChatArchiveJSON::parseAssignment("window.D = " + std::string(200000, '{'), "D"); }),
        "Could not parse window.D.");
    // Brackets inside strings do not count towards the depth.
    EXPECT_NO_THROW(
        ChatArchiveJSON::parseAssignment("window.D = [\"" + std::string(2000, '[') + "\"];", "D"));
}

TEST(ChatArchiveJSON, RefusesTreesItCannotWrite) {
    // The bare string, the 7 and the null convert to json implicitly. All three are valid JSON
    // values, but only an array or object is accepted at the top.
    EXPECT_THROW(ChatArchiveJSON::stringify("bare"), ChatArchiveJSON::EncodingError);
    EXPECT_THROW(ChatArchiveJSON::stringify(7), ChatArchiveJSON::EncodingError);
    EXPECT_THROW(ChatArchiveJSON::stringify(json()), ChatArchiveJSON::EncodingError);
    // JSON has no notation for NaN or infinity, and both are caught inside containers too.
    EXPECT_THROW(ChatArchiveJSON::stringify(json::array({std::nan("")})), ChatArchiveJSON::EncodingError);
    EXPECT_THROW(ChatArchiveJSON::assignment("X", {{"a", {std::numeric_limits<double>::infinity()}}}),
                 ChatArchiveJSON::EncodingError);
    // nlohmann's binary type exists only in memory and has no JSON text form.
    EXPECT_THROW(ChatArchiveJSON::stringify(json::array({json::binary({1, 2})})),
                 ChatArchiveJSON::EncodingError);

    // Ill-formed text is reported as an ioFailure instead, for keys as well as values: \xC3 opens
    // a two-byte sequence that the key then lacks.
    EXPECT_EQ(ioFailureOf([] { ChatArchiveJSON::stringify(json::array({"a\xFF"})); }),
              "Could not encode Chat Archive data as UTF-8.");
    EXPECT_EQ(ioFailureOf([] {
                  ChatArchiveJSON::assignment("X", {{"k\xC3", 1}});
              }),
              "Could not encode Chat Archive data as UTF-8.");
}

TEST(ChatArchiveJSON, AppendsAStringAsTheWriterWritesIt) {
    // The two explicit lengths matter: 13 counts the control characters, and 12 carries the text
    // past its NUL, where a plain literal would end. U+2027 and U+202A surround the two escaped
    // separators and share their first two bytes, so a test of those bytes alone would escape too
    // much.
    const std::string cases[] = {
        "",
        "plain text, digits 0123 and marks !#$%&'()*+,-.:;=>?@[]^_`{|}~",
        "a/b </script> <!-- \u2028\u2029 > & \"q\" \\ \\/",
        std::string("\x01\x02\x07\b\t\n\x0B\f\r\x0E\x1B\x1F\x7F", 13),
        std::string("nul \0 inside", 12),
        "\u00E9\u00DF \u20AC \U0001F600 \U0001F1E7\U0001F1F7 e\u0301 \uFFFF \U0010FFFF",
        "\u2027\u202A \xE2\x80\xA8x\xE2\x80\xA9",
        "\\u2028 written out, and \\u003c",
    };
    for (const std::string& text : cases) {
        // The prefix shows that appendString adds to the text it is given and does not replace it.
        std::string out = "prefix:";
        ChatArchiveJSON::appendString(out, text);
        // Cutting the first and last character removes the array brackets: ["x"] leaves "x" with
        // its quotes, which appendString writes itself.
        const std::string whole = ChatArchiveJSON::stringify(json::array({text}));
        EXPECT_EQ(out, "prefix:" + whole.substr(1, whole.size() - 2)) << text;
    }

    // Long texts are scanned several bytes at a time: each kind of byte that needs care at every offset.
    const std::string filler = "abcdefgh ijklmnop 0123456789";
    // The filler has 28 bytes, so each special text is tried at 29 positions, from before the
    // first byte to after the last. The space is there as the neighbour of \x1F: 0x20 is the first
    // value that is no longer a control character.
    for (const std::string special :
         {"\"", "\\", "/", "<", "\x01", "\x1F", " ", "\u00E9", "\u2028", "\U0001F600"})
        for (std::size_t at = 0; at <= filler.size(); ++at) {
            const std::string text = filler.substr(0, at) + special + filler.substr(at);
            std::string out;
            ChatArchiveJSON::appendString(out, text);
            const std::string whole = ChatArchiveJSON::stringify(json::array({text}));
            EXPECT_EQ(out, whole.substr(1, whole.size() - 2)) << text;
        }

    // Ill-formed UTF-8 fails as the tree writer fails: a lone continuation byte, a truncated sequence, an
    // overlong form, an encoded surrogate and a scalar beyond U+10FFFF.
    const std::string illFormed[] = {"a\x80",
                                     "\xC3",
                                     "ab\xE2\x82",
                                     "\xC0\xAF",
                                     "\xED\xA0\x80",
                                     "\xF4\x90\x80\x80",
                                     "\xF8\x88\x80\x80\x80",
                                     "a long text, then \xE2\x80 cut short"};
    // Each text must fail with the same message on both paths. \xF8 is a byte that occurs nowhere
    // in UTF-8, and the last row hides its fault behind 18 plain bytes, well past the start of a
    // block-wise scan.
    for (const std::string& text : illFormed) {
        EXPECT_EQ(ioFailureOf([&] { ChatArchiveJSON::stringify(json::array({text})); }),
                  "Could not encode Chat Archive data as UTF-8.");
        std::string out;
        EXPECT_EQ(ioFailureOf([&] { ChatArchiveJSON::appendString(out, text); }),
                  "Could not encode Chat Archive data as UTF-8.");
    }
}
