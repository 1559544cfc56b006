#include "Archive/ChatArchiveJSON.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

#include <unicode/utf8.h>

#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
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
