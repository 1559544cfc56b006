#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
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
    using Storage = std::variant<std::string, std::int64_t, double, bool, Date, Bytes, PlistArray,
                                 PlistDictionary, PlistUID>;
    Storage storage;

    PlistValue() : storage(std::string()) {}
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, PlistValue>) PlistValue(T&& value)
        : storage(std::forward<T>(value)) {}

    template <typename T> bool is() const { return std::holds_alternative<T>(storage); }
    template <typename T> const T* get() const { return std::get_if<T>(&storage); }

    friend bool operator==(const PlistValue&, const PlistValue&) = default;
};

/// Failure to parse a property list; the message names the file when there is one.
class PlistParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PlistDocument;

/// One value of a parsed `PlistDocument`, read in place without copying the tree; valid while its document
/// lives. Values count as `PlistSupport::parse` would convert them; a null node answers every question with
/// "no".
class PlistNode {
public:
    PlistNode() = default;

    explicit operator bool() const { return libplist_ || value_; }
    bool isDictionary() const;
    bool isArray() const;
    /// An integer value (not a real, not a UID).
    std::optional<std::int64_t> integer() const;
    /// A real value.
    std::optional<double> real() const;
    /// A data value's bytes (possibly none).
    std::optional<std::span<const std::uint8_t>> data() const;
    /// A dictionary's entry under `key` (of repeated keys the last, as the conversion keeps it); null when
    /// there is none or this is no dictionary.
    PlistNode operator[](const char* key) const;
    /// The entries under each of `keys` as `operator[]` finds them, in one walk of the dictionary.
    template <std::size_t N> std::array<PlistNode, N> entries(const std::array<const char*, N>& keys) const {
        std::array<PlistNode, N> found{};
        findEntries(keys.data(), found.data(), N);
        return found;
    }
    /// An array's length; 0 for anything else.
    std::size_t count() const;
    /// An array's item at `index`; null outside the array or for anything else.
    PlistNode item(std::size_t index) const;

private:
    friend class PlistDocument;
    explicit PlistNode(void* libplist) : libplist_(libplist) {}
    explicit PlistNode(const PlistValue* value) : value_(value) {}
    void findEntries(const char* const* keys, PlistNode* found, std::size_t count) const;

    // Exactly one is set: binary and XML lists stay in libplist's tree, the text format is converted.
    void* libplist_ = nullptr;
    const PlistValue* value_ = nullptr;
};

/// A parsed property list whose values are read in place through `PlistNode`s, for callers that need a
/// few values of many small lists. Move-only.
class PlistDocument {
public:
    /// Parses like `PlistSupport::parse`, with the same formats and failures (PlistParseError).
    static PlistDocument parse(std::string_view bytes, std::string_view sourceName = {});

    PlistNode root() const;

private:
    struct Free {
        void operator()(void* node) const;
    };
    PlistDocument() = default;

    std::unique_ptr<void, Free> tree_;
    std::unique_ptr<PlistValue> converted_;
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
