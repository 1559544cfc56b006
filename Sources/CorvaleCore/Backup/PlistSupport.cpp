#include "Backup/PlistSupport.hpp"

#include <cstring>
#include <limits>
#include <memory>

#include <plist/plist.h>

#include "Backup/Constants.hpp"
#include "Backup/CorvaleError.hpp"
#include "Backup/OpenStepPlist.hpp"
#include "Support/FileSystem.hpp"
#include "Support/PathText.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace {

// Deeper nesting than this is treated as malformed rather than risking the stack.
constexpr int kMaxDepth = 256;

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

[[noreturn]] void fail(std::string_view sourceName, std::string_view what) {
    if (sourceName.empty())
        throw PlistParseError(std::string(what));
    throw PlistParseError("\u201C" + std::string(sourceName) + "\u201D: " + std::string(what));
}

// The seconds since 2001-01-01 that a date node holds. libplist 2.2 hands dates out only as 32-bit
// seconds and unsigned microseconds, which loses the sign of the fraction before 2001 and wraps after
// 2069; its binary writer, however, stores the exact double (marker 0x33, then eight big-endian bytes
// right after the "bplist00" header for a one-object list), so the value is taken from there.
double dateSinceReferenceDate(plist_t node) {
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    std::unique_ptr<char, void (*)(char *)> owned(bin, plist_to_bin_free);
    if (bin && length >= 17 && std::memcmp(bin, "bplist00", 8) == 0 &&
        static_cast<unsigned char>(bin[8]) == 0x33) {
        std::uint64_t bits = 0;
        for (int i = 9; i < 17; ++i)
            bits = (bits << 8) | static_cast<unsigned char>(bin[i]);
        double seconds = 0;
        static_assert(sizeof seconds == sizeof bits);
        std::memcpy(&seconds, &bits, sizeof seconds);
        return seconds;
    }
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    return static_cast<double>(sec) + static_cast<double>(usec) / 1e6;
}

PlistValue convert(plist_t node, int depth, std::string_view sourceName) {
    if (depth > kMaxDepth)
        fail(sourceName, "property list nested too deeply");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return PlistValue(v != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PlistValue(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char *s = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &s);
        else
            plist_get_key_val(node, &s);
        std::string text = s ? Text::repairUTF8(s) : std::string();
        std::free(s);
        return PlistValue(std::move(text));
    }
    case PLIST_DATA: {
        char *d = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &d, &length);
        Bytes bytes;
        if (d && length)
            bytes.assign(reinterpret_cast<const std::uint8_t *>(d),
                         reinterpret_cast<const std::uint8_t *>(d) + length);
        std::free(d);
        return PlistValue(std::move(bytes));
    }
    case PLIST_DATE:
        return PlistValue(Date{dateSinceReferenceDate(node) + appleReferenceDateUnixOffset});
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PlistValue(PlistUID{v});
    }
    case PLIST_ARRAY: {
        PlistArray array;
        const uint32_t n = plist_array_get_size(node);
        array.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            array.push_back(convert(plist_array_get_item(node, i), depth + 1, sourceName));
        return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
        PlistDictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        while (iter) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key)
                break;
            std::string k = Text::repairUTF8(key);
            std::free(key);
            if (value)
                dict.insert_or_assign(std::move(k), convert(value, depth + 1, sourceName));
        }
        std::free(iter);
        return PlistValue(std::move(dict));
    }
    default:
        fail(sourceName, "unsupported property-list value");
    }
}

bool startsWithXML(std::string_view bytes) {
    std::size_t i = 0;
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    // "<?xml", "<!DOCTYPE", "<!--" or "<plist"; the text format's data values start with "<" followed by
    // a hex digit, white space or ">".
    return bytes.substr(i, 2) == "<?" || bytes.substr(i, 2) == "<!" || bytes.substr(i, 6) == "<plist";
}

} // namespace

namespace PlistSupport {

PlistValue parse(std::string_view bytes, std::string_view sourceName) {
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        fail(sourceName, "property list too large");
    const bool binary = bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0;
    if (binary || startsWithXML(bytes)) {
        plist_t root = nullptr;
        if (binary)
            plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        else
            plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        if (!root)
            fail(sourceName, binary ? "malformed binary property list" : "malformed XML property list");
        PlistHandle handle(root);
        return convert(root, 0, sourceName);
    }
    return OpenStepPlist::parse(bytes, sourceName);
}

PlistDictionary dictionary(const std::filesystem::path &at) {
    const std::string bytes = FileSystem::readFile(at);
    const std::string name = PathText::lastPathComponent(at.string());
    PlistValue value = parse(bytes, name);
    if (auto *dict = std::get_if<PlistDictionary>(&value.storage))
        return std::move(*dict);
    throw CorvaleError::ioFailure("\u201C" + name + "\u201D is not a dictionary plist.");
}

bool bool_(const PlistValue *value) {
    if (!value)
        return false;
    if (auto *b = value->get<bool>())
        return *b;
    if (auto *d = value->get<double>())
        return *d != 0;
    if (auto *i = value->get<std::int64_t>())
        return *i != 0;
    if (auto *s = value->get<std::string>()) {
        const std::string lowered = Text::lower(*s);
        return lowered == "1" || lowered == "true" || lowered == "yes";
    }
    return false;
}

std::optional<std::string> string(const PlistValue *value) {
    if (value)
        if (auto *s = value->get<std::string>(); s && !s->empty())
            return *s;
    return std::nullopt;
}

std::optional<Date> date(const PlistValue *value) {
    if (value)
        if (auto *d = value->get<Date>())
            return *d;
    return std::nullopt;
}

const PlistValue *find(const PlistDictionary &dictionary, std::string_view key) {
    auto it = dictionary.find(std::string(key));
    return it == dictionary.end() ? nullptr : &it->second;
}

} // namespace PlistSupport

} // namespace corvale
