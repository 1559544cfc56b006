#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

/// Script-data lines of the Chat Archive: "window.NAME = JSON;" plus a line feed, and reading such a
/// value back out of a whole file.
namespace corvale::ChatArchiveJSON {

/// Thrown when a tree cannot be written as JSON: a top level that is not an object or an array, a
/// number that is not finite, or a binary or discarded value.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Compact JSON with sorted keys, "/" written as "\/", and "<", U+2028 and U+2029 as "\u" escapes, so
/// the text can stand inside a script element. Throws EncodingError for a tree that cannot be written,
/// CorvaleError::ioFailure when a text in it is not valid UTF-8.
std::string stringify(const nlohmann::json& value);

/// Appends `text` as the JSON string that `stringify` writes for it, quotation marks included, so a writer
/// can put a value together part by part with the same bytes. Throws CorvaleError::ioFailure when the
/// text is not valid UTF-8.
void appendString(std::string& out, std::string_view text);

/// The most bytes that `writeString` writes for a text of `size` bytes.
constexpr std::size_t maximumStringLength(std::size_t size) { return 6 * size + 2; }

/// Writes what `appendString` appends at `out`, which must have room for `maximumStringLength` of the
/// text's size; answers the end of what it wrote. Throws as `appendString` does (having written part).
char* writeString(char* out, std::string_view text);

/// "window." + name + " = " + stringify(value) + ";\n"; the name is inserted unchecked.
/// Throws what `stringify` throws.
std::string assignment(std::string_view name, const nlohmann::json& value);

/// The object or array assigned to window.<identifier> anywhere in `text` (also hand-written forms such
/// as "window.ID=", "window['ID'] = " and "window[\"ID\"] = "). Ill-formed UTF-8 in the text is read as
/// U+FFFD. Throws CorvaleError::ioFailure "Missing window.ID assignment." when there is no assignment,
/// "Could not parse window.ID." when its value does not decode (or nests deeper than `maximumDepth`).
nlohmann::json parseAssignment(std::string_view text, std::string_view identifier);

/// Deepest nesting of objects and arrays that `parseAssignment` accepts.
inline constexpr int maximumDepth = 512;

} // namespace corvale::ChatArchiveJSON
