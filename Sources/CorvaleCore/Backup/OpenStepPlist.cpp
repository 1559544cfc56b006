/*
 * Parses the old text form of property lists into PlistValue trees by recursive descent. parse
 * hands the text to a Parser, whose single position pos_ moves forward as parseValue picks the
 * reader for a dictionary, array, data or string by the first character. Readers call skipSpace
 * between tokens and leave pos_ just past what they consumed. Problems go through fail, which
 * throws and ends the parse. Scalars stay strings, so an unquoted 12 is the text "12", not a
 * number.
 */
#include "Backup/OpenStepPlist.hpp"

#include <cstdint>
#include <string>

#include "Support/Text.hpp"

namespace corvale::OpenStepPlist {

namespace {

// Deeper nesting than this is treated as malformed rather than risking the stack.
constexpr int kMaxDepth = 256;

// Slashes count as string characters, so a//b is one string; "//" begins a comment only where
// skipSpace meets it, between tokens.
bool isUnquotedCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
}

// Returns -1 for anything that is not a hex digit, which callers test before using the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Parser {
public:
    Parser(std::string_view text, std::string_view sourceName) : text_(text), sourceName_(sourceName) {}

    PlistValue parseDocument() {
        // A UTF-8 byte order mark is stepped over, and start is taken after it so that a second
        // reading skips it too.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        const std::size_t start = pos_;
        if (!skipSpace())
            fail("the text holds no value");
        PlistValue value = parseValue();
        if (!skipSpace())
            return value;
        // Like Foundation, a text that goes on after a first string is read as a "strings file":
        // the pairs of a dictionary without the surrounding braces.
        if (!value.is<std::string>())
            fail("unexpected text after the value");
        // Reading starts over so that the first string is taken as a key. For a = 1; b; the first
        // pass yields "a", and the second builds a dictionary where a is "1" and b is "b".
        pos_ = start;
        PlistDictionary dictionary;
        parseDictionaryContent(dictionary, /*closedByBrace=*/false);
        return PlistValue(std::move(dictionary));
    }

private:
    // The line is counted from the newlines before pos_, so callers leave pos_ at the spot to
    // report. An unterminated comment, for example, is reported at its opening.
    [[noreturn]] void fail(std::string_view what) const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i)
            if (text_[i] == '\n')
                ++line;
        std::string message =
            "malformed text property list at line " + std::to_string(line) + ": " + std::string(what);
        if (!sourceName_.empty())
            message = "\u201C" + std::string(sourceName_) + "\u201D: " + message;
        throw PlistParseError(message);
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    // U+2028 and U+2029, which Foundation counts as white space and as line ends of comments.
    std::size_t lineSeparatorLength() const {
        // Callers check atEnd first. With pos_ beyond the end, the unsigned subtraction would wrap
        // to a huge number and the reads would leave the text.
        if (text_.size() - pos_ >= 3 && text_[pos_] == '\xE2' && text_[pos_ + 1] == '\x80' &&
            (text_[pos_ + 2] == '\xA8' || text_[pos_ + 2] == '\xA9'))
            return 3;
        return 0;
    }

    // Skips white space and comments; answers whether anything is left.
    bool skipSpace() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                ++pos_;
            } else if (std::size_t n = lineSeparatorLength()) {
                pos_ += n;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                pos_ += 2;
                // The line end itself is left for the next round of the outer loop, which skips it
                // as white space.
                while (!atEnd() && peek() != '\n' && peek() != '\r' && lineSeparatorLength() == 0)
                    ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                const std::size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos)
                    fail("unterminated comment");
                pos_ = end + 2;
            } else {
                // A lone slash also ends up here, because it may begin an unquoted string.
                return true;
            }
        }
        return false;
    }

    PlistValue parseValue() {
        if (atEnd())
            fail("unexpected end of text");
        const char c = peek();
        if (c == '{') {
            DepthGuard guard(*this);
            ++pos_;
            PlistDictionary dictionary;
            parseDictionaryContent(dictionary, /*closedByBrace=*/true);
            return PlistValue(std::move(dictionary));
        }
        if (c == '(') {
            DepthGuard guard(*this);
            ++pos_;
            return PlistValue(parseArrayContent());
        }
        if (c == '<') {
            ++pos_;
            return PlistValue(parseData());
        }
        if (c == '"' || c == '\'' || isUnquotedCharacter(c))
            return PlistValue(parseString());
        // A byte outside ASCII is shown as '?', since one byte of a longer UTF-8 sequence would
        // make the message malformed.
        fail(std::string("unexpected character '") + (static_cast<unsigned char>(c) < 0x80 ? c : '?') + "'");
    }

    // Counts dictionaries and arrays together for as long as their content is being read, so 256
    // levels pass and the next one fails. The destructor lowers the count on return, which lets
    // siblings reuse the same depth.
    struct DepthGuard {
        explicit DepthGuard(Parser& parser) : parser(parser) {
            if (++parser.depth_ > kMaxDepth)
                parser.fail("nested too deeply");
        }
        ~DepthGuard() { --parser.depth_; }
        Parser& parser;
    };

    // The pairs "key = value;" (or "key;", which stands for "key = key;") up to the closing brace,
    // or up to the end of the text for a strings file.
    void parseDictionaryContent(PlistDictionary& dictionary, bool closedByBrace) {
        while (true) {
            if (!skipSpace()) {
                if (closedByBrace)
                    fail("unterminated dictionary");
                return;
            }
            if (peek() == '}') {
                if (!closedByBrace)
                    fail("unexpected '}'");
                ++pos_;
                return;
            }
            const char c = peek();
            if (c != '"' && c != '\'' && !isUnquotedCharacter(c))
                fail("a dictionary key must be a string");
            std::string key = parseString();
            if (!skipSpace())
                fail("missing '=' after a dictionary key");
            if (peek() == ';') {
                ++pos_;
                // The value copies key before key is moved into the dictionary on the next line;
                // the order matters.
                PlistValue value{key};
                dictionary.insert_or_assign(std::move(key), std::move(value));
                continue;
            }
            if (peek() != '=')
                fail("missing '=' after a dictionary key");
            ++pos_;
            if (!skipSpace())
                fail("missing value after '='");
            PlistValue value = parseValue();
            // The semicolon is required after the last pair too, so {a = 1} is rejected while {a =
            // 1;} is accepted.
            if (!skipSpace() || peek() != ';')
                fail("missing ';' after a dictionary value");
            ++pos_;
            // When a key occurs twice, the later value replaces the earlier one.
            dictionary.insert_or_assign(std::move(key), std::move(value));
        }
    }

    // Values separated by commas up to the closing parenthesis; a comma may follow the last one.
    PlistArray parseArrayContent() {
        PlistArray array;
        while (true) {
            if (!skipSpace())
                fail("unterminated array");
            if (peek() == ')') {
                ++pos_;
                return array;
            }
            array.push_back(parseValue());
            if (!skipSpace())
                fail("unterminated array");
            // A closing parenthesis is not consumed here but at the top of the loop, which also
            // makes (a, b,) a two-element array. A comma with no value before it fails in
            // parseValue.
            if (peek() == ',') {
                ++pos_;
            } else if (peek() != ')') {
                fail("missing ',' or ')' in an array");
            }
        }
    }

    // Pairs of hex digits up to '>'; white space and comments may stand between the pairs.
    Bytes parseData() {
        Bytes bytes;
        while (true) {
            if (!skipSpace())
                fail("unterminated data");
            if (peek() == '>') {
                ++pos_;
                return bytes;
            }
            // <0a 1b> gives the bytes 10 and 27. Space is skipped only before the first digit of a
            // pair, so <0 a> is reported as an odd number of digits.
            const int high = hexValue(peek());
            if (high < 0)
                fail("malformed data: not a hex digit");
            ++pos_;
            if (atEnd())
                fail("unterminated data");
            const int low = hexValue(peek());
            if (low < 0)
                fail(peek() == '>' || peek() == ' ' || (peek() >= '\t' && peek() <= '\r')
                         ? "malformed data: odd number of hex digits"
                         : "malformed data: not a hex digit");
            ++pos_;
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
    }

    // Callers have checked that pos_ is on a quote or an unquoted character, so the unquoted
    // branch takes at least one character. That branch handles no escapes.
    std::string parseString() {
        const char c = peek();
        if (c != '"' && c != '\'') {
            const std::size_t start = pos_;
            while (!atEnd() && isUnquotedCharacter(peek()))
                ++pos_;
            return std::string(text_.substr(start, pos_ - start));
        }
        const char quote = c;
        ++pos_;
        std::string out;
        // A high surrogate from a \U escape waits here for the low one that may follow.
        char32_t pendingHigh = 0;
        // Writes the replacement character for a high surrogate that found no partner. It has to
        // run before anything else is appended, or the output order would change.
        auto flushPending = [&] {
            if (pendingHigh) {
                Text::appendUTF8(out, 0xFFFD);
                pendingHigh = 0;
            }
        };
        while (true) {
            if (atEnd())
                fail("unterminated quoted string");
            const char ch = peek();
            if (ch == quote) {
                ++pos_;
                break;
            }
            if (ch != '\\') {
                flushPending();
                out += ch;
                ++pos_;
                continue;
            }
            ++pos_;
            if (atEnd())
                fail("unterminated quoted string");
            const char e = peek();
            if (e == 'U' || e == 'u') {
                ++pos_;
                char32_t value = 0;
                int digits = 0;
                // One to four digits are accepted, so \U41 followed by a quote is "A".
                while (digits < 4 && !atEnd() && hexValue(peek()) >= 0) {
                    value = value * 16 + static_cast<char32_t>(hexValue(peek()));
                    ++pos_;
                    ++digits;
                }
                if (digits == 0)
                    fail("malformed \\U escape");
                if (value >= 0xD800 && value <= 0xDBFF) {
                    flushPending();
                    pendingHigh = value;
                } else if (value >= 0xDC00 && value <= 0xDFFF) {
                    if (pendingHigh) {
                        // For \UD83D\UDE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600, a single
                        // code point built from both halves.
                        Text::appendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (value - 0xDC00));
                        pendingHigh = 0;
                    } else {
                        Text::appendUTF8(out, 0xFFFD);
                    }
                } else {
                    flushPending();
                    Text::appendUTF8(out, value);
                }
                continue;
            }
            flushPending();
            if (e >= '0' && e <= '7') {
                unsigned value = 0;
                // Up to three octal digits form a code point, not a raw byte: \351 is 233 and is
                // written as the two UTF-8 bytes of U+00E9.
                for (int digits = 0; digits < 3 && !atEnd() && peek() >= '0' && peek() <= '7'; ++digits) {
                    value = value * 8 + static_cast<unsigned>(peek() - '0');
                    ++pos_;
                }
                Text::appendUTF8(out, static_cast<char32_t>(value));
                continue;
            }
            ++pos_;
            switch (e) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            default:
                // Any other escaped character stands for itself ("\"", "\\", "\'" among them).
                out += e;
                break;
            }
        }
        // A high surrogate right before the closing quote is still waiting at this point.
        flushPending();
        // Unescaped bytes were copied one by one without checking, so the finished string is
        // repaired as a whole. Unquoted strings are pure ASCII and skip this.
        return Text::repairUTF8(out);
    }

    // Both views borrow the caller's memory, which has to stay valid until parsing ends; returned
    // strings are copies.
    std::string_view text_;
    std::string_view sourceName_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace

// Each call uses a new Parser, so position and depth start at zero.
PlistValue parse(std::string_view text, std::string_view sourceName) {
    return Parser(text, sourceName).parseDocument();
}

} // namespace corvale::OpenStepPlist
