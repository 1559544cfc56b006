#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "Support/Date.hpp"

namespace corvale {

using Bytes = std::vector<std::uint8_t>;

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;

/// A binary property list's dedicated object-reference value (used by keyed archives).
struct PlistUID {
    std::uint64_t index = 0;
    friend bool operator==(const PlistUID&, const PlistUID&) = default;
};

/// One property-list value of any type. Integers and reals stay apart; texts are valid UTF-8.
struct PlistValue {
    using Storage = std::variant<std::string, std::int64_t, double, bool, Date, Bytes, PlistArray, PlistDictionary,
                                 PlistUID>;
    Storage storage;

    PlistValue() : storage(std::string()) {}
    template <typename T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, PlistValue>)
    PlistValue(T&& value) : storage(std::forward<T>(value)) {}

    template <typename T> bool is() const { return std::holds_alternative<T>(storage); }
    template <typename T> const T* get() const { return std::get_if<T>(&storage); }

    friend bool operator==(const PlistValue&, const PlistValue&) = default;
};

/// Failure to parse a property list; the message names the file when there is one.
class PlistParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reading of property lists (XML, binary and the older text format) with typed look-ups.
namespace PlistSupport {

/// Parses a property list of any of the three formats. Throws PlistParseError (naming `sourceName`
/// when it is given) when the bytes are none of them.
PlistValue parse(std::string_view bytes, std::string_view sourceName = {});

/// Reads and parses a whole file; its top level must be a dictionary. A read failure passes through
/// as std::system_error / std::filesystem::filesystem_error, a parse failure as PlistParseError,
/// another top level as CorvaleError::ioFailure("“<name>” is not a dictionary plist.").
PlistDictionary dictionary(const std::filesystem::path& at);

/// A boolean; a number or integer other than zero; a text whose lower case is "1", "true" or "yes".
bool bool_(const PlistValue* value);
/// A text that is not empty.
std::optional<std::string> string(const PlistValue* value);
/// A date value.
std::optional<Date> date(const PlistValue* value);

/// The value under `key`, or null.
const PlistValue* find(const PlistDictionary& dictionary, std::string_view key);

} // namespace PlistSupport

} // namespace corvale
