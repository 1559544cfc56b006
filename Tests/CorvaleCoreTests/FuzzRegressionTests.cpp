// Inputs that the fuzz targets (Tests/Fuzz) found to crash, hang or exhaust memory, and close relatives
// built to show each fault at its limit. Each must now end in a result or the parser's own error. Inputs
// that used to take quadratic time are sized so that the old code would run past the test's timeout.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Archive/ChatArchiveJSON.hpp"
#include "Model/CorvaleError.hpp"
#include "Backup/PlistSupport.hpp"

using namespace corvale;
using namespace std::literals;

namespace {

std::string bytesOf(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A binary property list from its objects (marker and content each; references two bytes wide), the
// offset table four bytes wide, and the trailer.
std::string binaryList(const std::vector<std::string>& objects, std::uint64_t top = 0) {
    std::string out = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out += object;
    }
    const auto tableOffset = static_cast<std::uint64_t>(out.size());
    auto appendBigEndian = [&](std::uint64_t value, int width) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            out += static_cast<char>((value >> shift) & 0xFF);
    };
    for (std::uint32_t offset : offsets)
        appendBigEndian(offset, 4);
    out += std::string(6, '\0');
    out += '\x04';
    out += '\x02';
    appendBigEndian(objects.size(), 8);
    appendBigEndian(top, 8);
    appendBigEndian(tableOffset, 8);
    return out;
}

std::string reference(std::size_t index) {
    return {static_cast<char>(index >> 8), static_cast<char>(index & 0xFF)};
}

std::string array(const std::vector<std::size_t>& references) {
    std::string out(1, static_cast<char>(0xA0 | references.size()));
    for (std::size_t r : references)
        out += reference(r);
    return out;
}

std::string utf16(std::u16string_view text) {
    std::string out(1, static_cast<char>(0x60 | text.size()));
    for (char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

// A chain of `depth` arrays, each holding the next, around one text.
std::string nestedBinaryArrays(std::size_t depth) {
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < depth; ++i)
        objects.push_back(array({i + 1}));
    objects.push_back("\x51x");
    return binaryList(objects);
}

std::string parseFailure(std::string_view bytes) {
    try {
        PlistSupport::parse(bytes);
    } catch (const PlistParseError& error) {
        return error.what();
    }
    return "";
}

} // namespace

// libplist aborted the process when asked for a text or key holding U+0000, which a binary list's UTF-16
// text can carry.
TEST(FuzzRegression, BinaryTextHoldingNulIsReadWhole) {
    // Found by FuzzPlist: a dictionary whose offset table was shifted so that a key names odd bytes.
    const std::string found = bytesOf({
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd8, 0x01, 0x06, 0x08, 0x0a, 0x0c, 0x0e, 0x10,
        0x12, 0x02, 0x07, 0x09, 0x0b, 0x0d, 0x0f, 0x11, 0x13, 0x55, 0x61, 0x72, 0x72, 0x61, 0x79, 0xa3,
        0x03, 0x04, 0x05, 0x51, 0x61, 0xa0, 0xd0, 0x54, 0x64, 0x61, 0x74, 0x61, 0x44, 0x00, 0x01, 0xfe,
        0xff, 0x54, 0x64, 0x61, 0x74, 0x65, 0x33, 0x3f, 0xd0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54,
        0x66, 0x6c, 0x61, 0x67, 0x09, 0x57, 0x69, 0x6e, 0x74, 0x65, 0x67, 0x65, 0x72, 0x13, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xd6, 0x54, 0x72, 0x65, 0x61, 0x6c, 0x22, 0x40, 0x20, 0x00, 0x00,
        0x54, 0x74, 0x65, 0x78, 0x74, 0x67, 0x00, 0x63, 0x00, 0x61, 0x00, 0x66, 0x00, 0xe9, 0x00, 0x20,
        0xd8, 0x3d, 0xde, 0x00, 0x53, 0x75, 0x69, 0x64, 0x80, 0x07, 0x08, 0x19, 0x1f, 0x23, 0x25, 0x26,
        0x27, 0x2c, 0x33, 0x32, 0x3f, 0x44, 0x45, 0x4d, 0x56, 0x5b, 0x60, 0x65, 0x74, 0x78, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7a,
    });
    const PlistValue value = PlistSupport::parse(found);
    const auto* dictionary = value.get<PlistDictionary>();
    ASSERT_NE(dictionary, nullptr);
    const PlistValue* odd = PlistSupport::find(*dictionary, "\u7465");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->storage, PlistValue::Storage(std::string("\u6174\u6533\u3FD0\0"sv)));
    EXPECT_EQ(PlistSupport::find(*dictionary, "text")->storage,
              PlistValue::Storage(std::string("caf\u00E9 \U0001F600")));

    const std::string inArray = binaryList({array({1}), utf16(u"a\0b"sv)});
    EXPECT_EQ(PlistSupport::parse(inArray), PlistValue(PlistArray{std::string("a\0b"sv)}));

    const std::string asKey = binaryList({"\xD1\x00\x01\x00\x02"s, utf16(u"a\0b"sv), "\x51v"});
    EXPECT_EQ(parseFailure(asKey), "a dictionary key holds U+0000");
}

// libplist reads a shared object anew for every reference to it, so a short list of arrays that each
// refer twice to the next expands to 2^40 values; it also recursed once per level of a long chain.
TEST(FuzzRegression, BinaryListsThatExpandOrNestWithoutBoundFail) {
    std::vector<std::string> doubling;
    for (std::size_t i = 0; i < 40; ++i)
        doubling.push_back(array({i + 1, i + 1}));
    doubling.push_back("\x51x");
    EXPECT_EQ(parseFailure(binaryList(doubling)), "property list too large");

    // Sharing within the limit is read whole, each reference as its own copy.
    std::vector<std::string> small(doubling.end() - 5, doubling.end());
    for (std::size_t i = 0; i + 1 < small.size(); ++i)
        small[i] = array({i + 1, i + 1});
    const PlistValue expanded = PlistSupport::parse(binaryList(small));
    const auto* level = expanded.get<PlistArray>();
    for (int depth = 0; depth < 3; ++depth) {
        ASSERT_TRUE(level && level->size() == 2);
        EXPECT_EQ((*level)[0], (*level)[1]);
        level = (*level)[0].get<PlistArray>();
    }

    // A text read once per reference: 2,000 references to 60,000 bytes would expand to 120 MB.
    const auto sharedText = [](std::size_t length, std::size_t references) {
        std::string text = "\x5F\x11"s + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF);
        text += std::string(length, 't');
        std::string items =
            "\xAF\x11"s + static_cast<char>(references >> 8) + static_cast<char>(references & 0xFF);
        for (std::size_t i = 0; i < references; ++i)
            items += reference(1);
        return binaryList({items, text});
    };
    EXPECT_EQ(parseFailure(sharedText(60000, 2000)), "property list too large");
    EXPECT_EQ(PlistSupport::parse(sharedText(1000, 2000)).get<PlistArray>()->size(), 2000u);

    EXPECT_NO_THROW(PlistSupport::parse(nestedBinaryArrays(256)));
    EXPECT_EQ(parseFailure(nestedBinaryArrays(257)), "property list nested too deeply");
    EXPECT_EQ(parseFailure(nestedBinaryArrays(60000)), "property list nested too deeply");
    EXPECT_EQ(parseFailure(binaryList({array({1}), array({0})})), "binary property list refers to itself");
}

TEST(FuzzRegression, LongBinaryArraysAreReadInOnePass) {
    constexpr std::size_t count = 600000;
    std::string items = "\xAF\x12"s + static_cast<char>(count >> 24) +
                        static_cast<char>((count >> 16) & 0xFF) + static_cast<char>((count >> 8) & 0xFF) +
                        static_cast<char>(count & 0xFF);
    for (std::size_t i = 0; i < count; ++i)
        items += reference(1);
    const PlistValue value = PlistSupport::parse(binaryList({items, "\x51x"}));
    const auto* array = value.get<PlistArray>();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->size(), count);
    EXPECT_EQ(array->back(), PlistValue(std::string("x")));
}

TEST(FuzzRegression, BinaryListsWithOutOfRangeTablesFail) {
    const std::string valid = binaryList({array({1}), "\x51x"});
    ASSERT_NO_THROW(PlistSupport::parse(valid));
    struct Case {
        std::size_t fromEnd; // position counted from the end of the bytes
        char byte;
    };
    const Case cases[] = {
        {26, '\0'},
        {26, '\x09'},
        {25, '\0'},                 // offset or reference width 0 or above 8
        {9, '\x05'},                // top object beyond the object count
        {1, '\x7F'},                // offset table past the trailer
        {17, '\x7F'},               // more objects than the table holds
        {33, '\x7F'},               // second object's offset beyond the objects
        {37, '\x02'},               // first object's offset inside the header
        {valid.size() - 8, '\xAF'}, // an array whose count marker is missing
        {valid.size() - 9, '\x07'}, // a reference beyond the objects
    };
    for (const Case& c : cases) {
        std::string broken = valid;
        broken[broken.size() - c.fromEnd] = c.byte;
        EXPECT_EQ(parseFailure(broken), "malformed binary property list") << c.fromEnd;
    }
}

// libplist's XML reader recursed once per level and kept a raw U+0000 inside a text with a wrong length.
TEST(FuzzRegression, XMLListsNestingDeeplyOrHoldingNulFail) {
    // Arrays nested `depth` deep, after `before`.
    const auto nested = [](std::size_t depth, std::string_view before = "") {
        std::string out = "<plist>" + std::string(before);
        for (std::size_t i = 0; i < depth; ++i)
            out += "<array>";
        for (std::size_t i = 0; i < depth; ++i)
            out += "</array>";
        return out + "</plist>";
    };
    EXPECT_NO_THROW(PlistSupport::parse(nested(256)));
    EXPECT_EQ(parseFailure(nested(257)), "property list nested too deeply");
    EXPECT_EQ(parseFailure(nested(200000)), "property list nested too deeply");
    // Closing tags inside a comment or a CDATA section do not hide the real nesting.
    std::string closings;
    for (int i = 0; i < 200000; ++i)
        closings += "</array>";
    EXPECT_EQ(parseFailure(nested(200000, "<!-- " + closings + " -->")), "property list nested too deeply");
    EXPECT_EQ(parseFailure(nested(200000, "<string><![CDATA[" + closings + "]]></string>")),
              "property list nested too deeply");
    // Empty arrays written as one tag do not nest.
    std::string flat = "<plist><array>";
    for (int i = 0; i < 300; ++i)
        flat += i % 2 ? "<array/>" : "<dict />";
    EXPECT_EQ(PlistSupport::parse(flat + "</array></plist>").get<PlistArray>()->size(), 300u);

    EXPECT_EQ(parseFailure(
                  "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>x\0y</string></dict></plist>"sv),
              "malformed XML property list");
}

// The reader took the trailing semicolons off one at a time, trimming a copy of the rest after each.
TEST(FuzzRegression, ScriptDataEndingInManySemicolonsIsReadInOnePass) {
    const auto failure = [](const std::string& text) {
        try {
            ChatArchiveJSON::parseAssignment(text, "CHATS");
        } catch (const CorvaleError& error) {
            return error.text();
        }
        return std::string();
    };
    EXPECT_EQ(failure("window.CHATS = " + std::string(1000000, ';')), "Could not parse window.CHATS.");
    std::string spaced = "window.CHATS = [";
    for (int i = 0; i < 500000; ++i)
        spaced += " ;";
    EXPECT_EQ(failure(spaced), "Could not parse window.CHATS.");
}
