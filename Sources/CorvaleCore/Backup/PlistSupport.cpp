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
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    std::unique_ptr<char, void (*)(char*)> owned(bin, plist_to_bin_free);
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

// Fails as the conversion would, in the same order (depth first, then the kind of value), so a tree
// that passes can be read in place or converted without further checks.
void validate(plist_t node, int depth, std::string_view sourceName) {
    if (depth > kMaxDepth)
        fail(sourceName, "property list nested too deeply");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL:
    case PLIST_STRING:
    case PLIST_KEY:
    case PLIST_DATA:
    case PLIST_DATE:
    case PLIST_UID:
        return;
    case PLIST_ARRAY: {
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        const std::unique_ptr<void, void (*)(void*)> ownedIter(iter, std::free);
        for (uint32_t n = plist_array_get_size(node); n > 0; --n) {
            plist_t item = nullptr;
            plist_array_next_item(node, iter, &item);
            if (item)
                validate(item, depth + 1, sourceName);
        }
        return;
    }
    case PLIST_DICT: {
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        const std::unique_ptr<void, void (*)(void*)> ownedIter(iter, std::free);
        for (uint32_t n = plist_dict_get_size(node); n > 0; --n) {
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, nullptr, &value);
            if (value)
                validate(value, depth + 1, sourceName);
        }
        return;
    }
    default:
        fail(sourceName, "unsupported property-list value");
    }
}

// `node` has passed `validate`.
PlistValue convert(plist_t node, std::string_view sourceName) {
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
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &s);
        else
            plist_get_key_val(node, &s);
        std::string text = s ? Text::repairUTF8(s) : std::string();
        std::free(s);
        return PlistValue(std::move(text));
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &d, &length);
        Bytes bytes;
        if (d && length)
            bytes.assign(reinterpret_cast<const std::uint8_t*>(d),
                         reinterpret_cast<const std::uint8_t*>(d) + length);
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
            array.push_back(convert(plist_array_get_item(node, i), sourceName));
        return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
        PlistDictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        while (iter) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key)
                break;
            std::string k = Text::repairUTF8(key);
            std::free(key);
            if (value)
                dict.insert_or_assign(std::move(k), convert(value, sourceName));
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

// libplist's validated tree of a binary or XML list; null for the text format, which libplist does not read.
PlistHandle parseWithLibplist(std::string_view bytes, std::string_view sourceName) {
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        fail(sourceName, "property list too large");
    const bool binary = bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0;
    if (!binary && !startsWithXML(bytes))
        return nullptr;
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        fail(sourceName, binary ? "malformed binary property list" : "malformed XML property list");
    PlistHandle handle(root);
    validate(root, 0, sourceName);
    return handle;
}

plist_t nodeOf(void* node) { return static_cast<plist_t>(node); }

} // namespace

bool PlistNode::isDictionary() const {
    return libplist_ ? plist_get_node_type(nodeOf(libplist_)) == PLIST_DICT
                     : value_ && value_->is<PlistDictionary>();
}

bool PlistNode::isArray() const {
    return libplist_ ? plist_get_node_type(nodeOf(libplist_)) == PLIST_ARRAY
                     : value_ && value_->is<PlistArray>();
}

std::optional<std::int64_t> PlistNode::integer() const {
    if (libplist_) {
        if (plist_get_node_type(nodeOf(libplist_)) != PLIST_UINT)
            return std::nullopt;
        uint64_t v = 0;
        plist_get_uint_val(nodeOf(libplist_), &v);
        return static_cast<std::int64_t>(v);
    }
    if (const auto* v = value_ ? value_->get<std::int64_t>() : nullptr)
        return *v;
    return std::nullopt;
}

std::optional<double> PlistNode::real() const {
    if (libplist_) {
        if (plist_get_node_type(nodeOf(libplist_)) != PLIST_REAL)
            return std::nullopt;
        double v = 0;
        plist_get_real_val(nodeOf(libplist_), &v);
        return v;
    }
    if (const auto* v = value_ ? value_->get<double>() : nullptr)
        return *v;
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> PlistNode::data() const {
    if (libplist_) {
        if (plist_get_node_type(nodeOf(libplist_)) != PLIST_DATA)
            return std::nullopt;
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(nodeOf(libplist_), &length);
        if (!bytes || !length)
            return std::span<const std::uint8_t>();
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes),
                                             static_cast<std::size_t>(length));
    }
    if (const auto* v = value_ ? value_->get<Bytes>() : nullptr)
        return std::span<const std::uint8_t>(*v);
    return std::nullopt;
}

PlistNode PlistNode::operator[](const char* key) const {
    PlistNode found;
    findEntries(&key, &found, 1);
    return found;
}

void PlistNode::findEntries(const char* const* keys, PlistNode* found, std::size_t count) const {
    if (libplist_) {
        const plist_t dict = nodeOf(libplist_);
        if (plist_get_node_type(dict) != PLIST_DICT)
            return;
        // A walk instead of libplist's own look-up, which stops at the first of repeated keys (binary
        // lists may repeat them; the conversion keeps the last).
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(dict, &iter);
        const std::unique_ptr<void, void (*)(void*)> ownedIter(iter, std::free);
        for (uint32_t n = plist_dict_get_size(dict); n > 0; --n) {
            plist_t value = nullptr;
            plist_dict_next_item(dict, iter, nullptr, &value);
            if (!value)
                break;
            const plist_t keyNode = plist_dict_item_get_key(value);
            for (std::size_t i = 0; keyNode && i < count; ++i)
                if (plist_key_val_compare(keyNode, keys[i]) == 0)
                    found[i] = PlistNode(static_cast<void*>(value));
        }
        return;
    }
    const auto* dict = value_ ? value_->get<PlistDictionary>() : nullptr;
    for (std::size_t i = 0; dict && i < count; ++i)
        if (const PlistValue* entry = PlistSupport::find(*dict, keys[i]))
            found[i] = PlistNode(entry);
}

std::size_t PlistNode::count() const {
    if (libplist_)
        return plist_get_node_type(nodeOf(libplist_)) == PLIST_ARRAY ? plist_array_get_size(nodeOf(libplist_))
                                                                     : 0;
    const auto* array = value_ ? value_->get<PlistArray>() : nullptr;
    return array ? array->size() : 0;
}

PlistNode PlistNode::item(std::size_t index) const {
    if (index >= count())
        return {};
    if (libplist_)
        return PlistNode(
            static_cast<void*>(plist_array_get_item(nodeOf(libplist_), static_cast<uint32_t>(index))));
    return PlistNode(&(*value_->get<PlistArray>())[index]);
}

void PlistDocument::Free::operator()(void* node) const { plist_free(nodeOf(node)); }

PlistDocument PlistDocument::parse(std::string_view bytes, std::string_view sourceName) {
    PlistDocument document;
    if (PlistHandle tree = parseWithLibplist(bytes, sourceName))
        document.tree_.reset(tree.release());
    else
        document.converted_ = std::make_unique<PlistValue>(OpenStepPlist::parse(bytes, sourceName));
    return document;
}

PlistNode PlistDocument::root() const { return tree_ ? PlistNode(tree_.get()) : PlistNode(converted_.get()); }

namespace PlistSupport {

PlistValue parse(std::string_view bytes, std::string_view sourceName) {
    if (const PlistHandle tree = parseWithLibplist(bytes, sourceName))
        return convert(tree.get(), sourceName);
    return OpenStepPlist::parse(bytes, sourceName);
}

PlistDictionary dictionary(const std::filesystem::path& at) {
    const std::string bytes = FileSystem::readFile(at);
    const std::string name = PathText::lastPathComponent(at.string());
    PlistValue value = parse(bytes, name);
    if (auto* dict = std::get_if<PlistDictionary>(&value.storage))
        return std::move(*dict);
    throw CorvaleError::ioFailure("\u201C" + name + "\u201D is not a dictionary plist.");
}

bool bool_(const PlistValue* value) {
    if (!value)
        return false;
    if (auto* b = value->get<bool>())
        return *b;
    if (auto* d = value->get<double>())
        return *d != 0;
    if (auto* i = value->get<std::int64_t>())
        return *i != 0;
    if (auto* s = value->get<std::string>()) {
        const std::string lowered = Text::lower(*s);
        return lowered == "1" || lowered == "true" || lowered == "yes";
    }
    return false;
}

std::optional<std::string> string(const PlistValue* value) {
    if (value)
        if (auto* s = value->get<std::string>(); s && !s->empty())
            return *s;
    return std::nullopt;
}

std::optional<Date> date(const PlistValue* value) {
    if (value)
        if (auto* d = value->get<Date>())
            return *d;
    return std::nullopt;
}

const PlistValue* find(const PlistDictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(std::string(key));
    return it == dictionary.end() ? nullptr : &it->second;
}

} // namespace PlistSupport

} // namespace corvale
