#include "Archive/ChatArchiveJSON.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include <unicode/utf8.h>

#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
#include "Support/ByteRuns.hpp"
#include "Support/Text.hpp"

namespace corvale::ChatArchiveJSON {

namespace {

using nlohmann::json;

// nlohmann writes non-finite numbers as null and accepts any top-level value; the archive's readers
// expect neither, so such trees are refused instead of being written changed.
void checkWritable(const json& value) {
    switch (value.type()) {
    case json::value_t::object:
        for (const auto& item : value.items())
            checkWritable(item.value());
        break;
    case json::value_t::array:
        for (const json& element : value)
            checkWritable(element);
        break;
    case json::value_t::number_float: {
        const double number = value.get<double>();
        if (std::isnan(number))
            throw EncodingError("Invalid number value (NaN) in JSON write");
        if (std::isinf(number))
            throw EncodingError("Invalid number value (infinite) in JSON write");
        break;
    }
    case json::value_t::binary:
    case json::value_t::discarded:
        throw EncodingError("Invalid type in JSON write");
    default:
        break;
    }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = text.find(from);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t start = 0;
    for (; at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

std::optional<std::string> remainderAfterAssignment(std::string_view text, std::string_view id) {
    const std::string name(id);
    const std::string forms[] = {
        "window." + name + " = ",    "window." + name + "=",        "window." + name + " =",
        "window['" + name + "'] = ", "window[\"" + name + "\"] = ",
    };
    // The order of the forms decides, not their position in the text.
    for (const std::string& form : forms) {
        const std::size_t at = text.find(form);
        if (at != std::string_view::npos)
            return std::string(text.substr(at + form.size()));
    }
    // Hand-edited files may put line breaks between the name and the operator.
    const std::string bare = "window." + name;
    const std::size_t at = text.find(bare);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string rest = Text::trim(text.substr(at + bare.size()));
    if (rest.empty() || rest.front() != '=')
        return std::nullopt;
    return rest.substr(1);
}

// Offset of the first scalar that is not white space or a line break (the text's size when none).
std::size_t firstNonSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0 || !Text::isTrimmable(static_cast<char32_t>(c)))
            return static_cast<std::size_t>(start);
    }
    return text.size();
}

// The balanced value at the start of the text. Every delimiter is ASCII and no byte of a multi-byte
// UTF-8 sequence equals an ASCII byte, so the scan can go byte by byte.
std::optional<std::string> extractJSONValue(std::string_view text) {
    const std::size_t start = firstNonSpace(text);
    if (start == text.size())
        return std::nullopt;
    const std::string_view value = text.substr(start);
    const char first = value.front();
    if (first != '"' && first != '[' && first != '{')
        return std::string(value.substr(0, value.find(';')));

    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
                if (depth == 0 && first == '"')
                    return std::string(value.substr(0, i + 1));
            }
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0)
                return std::string(value.substr(0, i + 1));
        } else if (c == '"') {
            inString = true;
        }
    }
    return std::nullopt;
}

// Whether objects and arrays nest deeper than the limit: deeper trees are refused before parsing so
// that nothing later (copies, comparisons, writing) recurses without bound on hostile input.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximumDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<json> decodeJSON(std::string_view text) {
    const std::string trimmed = Text::trim(text);
    if (trimmed.empty() || nestsTooDeep(trimmed))
        return std::nullopt;
    json value = json::parse(trimmed, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object() && !value.is_array())
        return std::nullopt;
    return value;
}

// Offset just past the last scalar that is not white space or a line break (0 when none).
std::size_t endOfNonSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto offset = static_cast<int32_t>(text.size());
    while (offset > 0) {
        const int32_t end = offset;
        UChar32 c;
        U8_PREV(bytes, 0, offset, c);
        if (c < 0 || !Text::isTrimmable(static_cast<char32_t>(c)))
            return static_cast<std::size_t>(end);
    }
    return 0;
}

std::string fallbackJSON(std::string_view text) {
    std::string result = Text::trim(text);
    const std::size_t nextLine = result.find("\nwindow.");
    if (nextLine != std::string::npos)
        result = Text::trim(std::string_view(result).substr(0, nextLine));
    // Semicolons and the space between them come off the end in one pass: trimming a copy after each
    // one made a long run of them quadratic.
    std::string_view rest = result;
    while (!rest.empty() && rest.back() == ';')
        rest = rest.substr(0, endOfNonSpace(rest.substr(0, rest.size() - 1)));
    return std::string(rest);
}

} // namespace

std::string stringify(const nlohmann::json& value) {
    if (!value.is_object() && !value.is_array())
        throw EncodingError("Invalid top-level type in JSON write");
    checkWritable(value);
    std::string text;
    try {
        text = value.dump();
    } catch (const json::type_error& error) {
        if (error.id == 316) // invalid UTF-8 in a text
            throw FailureMessages::ioFailure(FailureMessages::Id::archiveDataNotUTF8);
        throw;
    }
    // A solidus only ever occurs inside strings, so escaping every one keeps the value and keeps "</"
    // out of the script text.
    replaceAll(text, "/", "\\/");
    replaceAll(text, "<", "\\u003c");
    replaceAll(text, "\u2028", "\\u2028");
    replaceAll(text, "\u2029", "\\u2029");
    return text;
}

namespace {

// What a byte of a text needs in a JSON string: nothing, an escape of its own, or a look at the UTF-8
// sequence it begins.
enum class ByteClass : std::uint8_t { plain, escaped, multiByte };

constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (std::size_t b = 0; b < 0x20; ++b)
        classes[b] = ByteClass::escaped;
    for (const char c : {'"', '\\', '/', '<'})
        classes[static_cast<unsigned char>(c)] = ByteClass::escaped;
    for (std::size_t b = 0x80; b < 0x100; ++b)
        classes[b] = ByteClass::multiByte;
    return classes;
}();

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when it is ill-formed: the same
// sequences the JSON writer refuses.
std::size_t sequenceLength(std::string_view text) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() <= need)
        return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return 0;
    }
    return need + 1;
}

template <std::size_t N> char* put(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* writeEscape(char* out, char c) {
    switch (c) {
    case '"':
        return put(out, "\\\"");
    case '\\':
        return put(out, "\\\\");
    case '/':
        return put(out, "\\/");
    case '<':
        return put(out, "\\u003c");
    case '\b':
        return put(out, "\\b");
    case '\t':
        return put(out, "\\t");
    case '\n':
        return put(out, "\\n");
    case '\f':
        return put(out, "\\f");
    case '\r':
        return put(out, "\\r");
    default: {
        static constexpr char hex[] = "0123456789abcdef";
        const auto b = static_cast<unsigned char>(c);
        const char escape[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 0x0F]};
        std::memcpy(out, escape, sizeof escape);
        return out + sizeof escape;
    }
    }
}

} // namespace

char* writeString(char* out, std::string_view text) {
    *out++ = '"';
    std::size_t runStart = 0;
    const auto flush = [&](std::size_t until) {
        std::memcpy(out, text.data() + runStart, until - runStart);
        out += until - runStart;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (i + 8 <= text.size()) {
            const std::uint64_t word = ByteRuns::load(text.data() + i);
            if (!(ByteRuns::hasByteBelow(word, 0x20) | ByteRuns::hasHighByte(word) |
                  ByteRuns::hasByte(word, '"') | ByteRuns::hasByte(word, '\\') |
                  ByteRuns::hasByte(word, '/') | ByteRuns::hasByte(word, '<'))) {
                i += 8;
                continue;
            }
        }
        const ByteClass kind = byteClasses[static_cast<unsigned char>(text[i])];
        if (kind == ByteClass::plain) {
            ++i;
            continue;
        }
        flush(i);
        if (kind == ByteClass::escaped) {
            out = writeEscape(out, text[i]);
            ++i;
        } else {
            const std::size_t length = sequenceLength(text.substr(i));
            if (length == 0)
                throw FailureMessages::ioFailure(FailureMessages::Id::archiveDataNotUTF8);
            // The two separators end a line in older script engines, inside strings too.
            if (length == 3 && text[i] == '\xE2' && text[i + 1] == '\x80' &&
                (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                out = text[i + 2] == '\xA8' ? put(out, "\\u2028") : put(out, "\\u2029");
            } else {
                std::memcpy(out, text.data() + i, length);
                out += length;
            }
            i += length;
        }
        runStart = i;
    }
    flush(text.size());
    *out++ = '"';
    return out;
}

void appendString(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.resize(start + maximumStringLength(text.size()));
    out.resize(static_cast<std::size_t>(writeString(out.data() + start, text) - out.data()));
}

std::string assignment(std::string_view name, const nlohmann::json& value) {
    std::string line = "window.";
    line += name;
    line += " = ";
    line += stringify(value);
    line += ";\n";
    return line;
}

nlohmann::json parseAssignment(std::string_view text, std::string_view identifier) {
    std::string repaired;
    if (!Text::isValidUTF8(text)) {
        repaired = Text::repairUTF8(text);
        text = repaired;
    }
    const std::string id(identifier);
    const std::optional<std::string> remainder = remainderAfterAssignment(text, identifier);
    if (!remainder)
        throw FailureMessages::ioFailure(FailureMessages::Id::archiveAssignmentMissing, {id});
    if (const auto extracted = extractJSONValue(*remainder))
        if (auto value = decodeJSON(*extracted))
            return std::move(*value);
    if (auto value = decodeJSON(fallbackJSON(*remainder)))
        return std::move(*value);
    throw FailureMessages::ioFailure(FailureMessages::Id::archiveAssignmentUnparsable, {id});
}

} // namespace corvale::ChatArchiveJSON
