#include "Backup/PlistSupport.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include <plist/plist.h>

#include "Model/Constants.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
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
        if (plist_get_node_type(node) == PLIST_STRING) {
            // The text with its length: a binary list's UTF-16 text may hold U+0000, on which libplist's
            // copying accessor aborts.
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            return PlistValue(s ? Text::repairUTF8(std::string_view(s, static_cast<std::size_t>(length)))
                                : std::string());
        }
        char* s = nullptr;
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
        // Through the iterator: libplist finds an item by index by walking the list from its start, which
        // makes reading a long array by index quadratic.
        PlistArray array;
        array.reserve(plist_array_get_size(node));
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        std::unique_ptr<void, void (*)(void*)> ownedIter(iter, std::free);
        while (iter) {
            plist_t item = nullptr;
            plist_array_next_item(node, iter, &item);
            if (!item)
                break;
            array.push_back(convert(item, sourceName));
        }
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

// libplist 2.2 trusts its input more than a file from a backup deserves: its binary reader reads an object
// anew for every reference to it (a few shared references expand exponentially) and recurses once per
// nesting level, its key accessor aborts the process on a key holding U+0000, and its XML reader recurses
// once per nesting level. The checks below refuse such lists before libplist sees them.

// A list whose expanded tree holds more values than this, or more bytes of texts and data than a fixed
// allowance plus a few times its own size, is treated as malformed rather than risking memory.
constexpr std::uint64_t kMaxValues = 1'000'000;
constexpr std::uint64_t kExpandedBytesAllowance = 64 * 1024 * 1024;
constexpr std::uint64_t kExpandedBytesPerByte = 4;

std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Walks the object graph of a binary list from its top object, as libplist will, checking every offset,
// count and reference against the bytes, and measuring the nesting and the size of the expanded tree.
class BinaryListCheck {
public:
    BinaryListCheck(std::string_view bytes, std::string_view sourceName)
        : bytes_(bytes), sourceName_(sourceName) {}

    void run() {
        constexpr std::size_t headerSize = 8, trailerSize = 32;
        if (bytes_.size() < headerSize + trailerSize)
            malformed();
        const std::size_t trailer = bytes_.size() - trailerSize;
        offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
        referenceSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
        objectCount_ = readBigEndian(bytes_, trailer + 8, 8);
        const std::uint64_t top = readBigEndian(bytes_, trailer + 16, 8);
        tableOffset_ = readBigEndian(bytes_, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8 ||
            objectCount_ == 0 || top >= objectCount_ || tableOffset_ < headerSize || tableOffset_ > trailer ||
            (trailer - tableOffset_) / offsetSize_ < objectCount_)
            malformed();
        // The object count is bounded by the table that lies within the bytes.
        // Keyed archives have a few dozen objects: their state lives on the stack. A heap block per blob
        // would, between libplist's many small frees, make the allocator consolidate on every parse.
        const auto count = static_cast<std::size_t>(objectCount_);
        if (count <= inlineState_.size()) {
            std::fill_n(inlineState_.begin(), count, State{});
            state_ = std::span<State>(inlineState_.data(), count);
        } else {
            heapState_.assign(count, State{});
            state_ = heapState_;
        }
        maxBytes_ = kExpandedBytesAllowance + kExpandedBytesPerByte * bytes_.size();
        visit(top, 0);
        const State& root = state_[static_cast<std::size_t>(top)];
        if (root.values > kMaxValues || root.bytes > maxBytes_)
            fail(sourceName_, "property list too large");
    }

private:
    struct State {
        bool open = false;
        bool done = false;
        bool checkedAsKey = false; // a key text may be shared by many dictionaries; it is read once
        int height = 0;            // nesting below the object
        std::uint64_t values = 0;  // values in the expanded tree of the object, capped above kMaxValues
        std::uint64_t bytes = 0;   // bytes of its texts and data, capped above maxBytes_
    };

    struct Object {
        unsigned type = 0;
        std::size_t content = 0; // offset of the references or characters
        std::uint64_t count = 0; // entries (pairs for a dictionary) or characters
    };

    [[noreturn]] void malformed() const { fail(sourceName_, "malformed binary property list"); }

    Object object(std::uint64_t index) const {
        const std::uint64_t at = readBigEndian(bytes_, tableOffset_ + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableOffset_)
            malformed();
        const unsigned marker = static_cast<unsigned char>(bytes_[at]);
        Object result{marker >> 4u, static_cast<std::size_t>(at) + 1, marker & 0x0Fu};
        const bool sized = result.type == 0x4 || result.type == 0x5 || result.type == 0x6 ||
                           result.type == 0xA || result.type == 0xC || result.type == 0xD;
        if (!sized)
            return result;
        if (result.count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (result.content >= tableOffset_)
                malformed();
            const auto countMarker = static_cast<unsigned char>(bytes_[result.content]);
            if ((countMarker >> 4u) != 0x1 || (countMarker & 0x0Fu) > 3)
                malformed();
            const std::size_t width = std::size_t{1} << (countMarker & 0x0Fu);
            if (tableOffset_ - result.content - 1 < width)
                malformed();
            result.count = readBigEndian(bytes_, result.content + 1, width);
            result.content += 1 + width;
        }
        std::uint64_t unit = referenceSize_;
        if (result.type == 0x4 || result.type == 0x5)
            unit = 1;
        else if (result.type == 0x6)
            unit = 2;
        else if (result.type == 0xD)
            unit = 2 * referenceSize_;
        if ((tableOffset_ - result.content) / unit < result.count)
            malformed();
        return result;
    }

    std::uint64_t reference(const Object& container, std::uint64_t k) const {
        const std::uint64_t index =
            readBigEndian(bytes_, container.content + k * referenceSize_, referenceSize_);
        if (index >= objectCount_)
            malformed();
        return index;
    }

    void checkKey(std::uint64_t index) {
        bool& checked = state_[static_cast<std::size_t>(index)].checkedAsKey;
        if (checked)
            return;
        checked = true;
        const Object key = object(index);
        if (key.type == 0x5 && bytes_.substr(key.content, key.count).find('\0') != std::string_view::npos)
            fail(sourceName_, "a dictionary key holds U+0000");
        if (key.type == 0x6)
            for (std::uint64_t k = 0; k < key.count; ++k)
                if (bytes_[key.content + 2 * k] == 0 && bytes_[key.content + 2 * k + 1] == 0)
                    fail(sourceName_, "a dictionary key holds U+0000");
    }

    void visit(std::uint64_t index, int level) {
        if (level > kMaxDepth)
            fail(sourceName_, "property list nested too deeply");
        State& here = state_[static_cast<std::size_t>(index)];
        if (here.done) {
            if (level + here.height > kMaxDepth)
                fail(sourceName_, "property list nested too deeply");
            return;
        }
        if (here.open)
            fail(sourceName_, "binary property list refers to itself");
        here.open = true;
        const Object container = object(index);
        int height = 0;
        std::uint64_t values = 1;
        std::uint64_t bytes = 0;
        if (container.type == 0x4 || container.type == 0x5)
            bytes = container.count;
        else if (container.type == 0x6)
            bytes = 3 * container.count; // a UTF-16 unit may take three bytes as UTF-8
        if (container.type == 0xA || container.type == 0xC || container.type == 0xD) {
            const std::uint64_t references = container.type == 0xD ? 2 * container.count : container.count;
            for (std::uint64_t k = 0; k < references; ++k) {
                const std::uint64_t child = reference(container, k);
                if (container.type == 0xD && k < container.count)
                    checkKey(child);
                visit(child, level + 1);
                const State& visited = state_[static_cast<std::size_t>(child)];
                height = std::max(height, visited.height + 1);
                values = std::min(values + visited.values, kMaxValues + 1);
                bytes = std::min(bytes + visited.bytes, maxBytes_ + 1);
            }
        }
        State& finished = state_[static_cast<std::size_t>(index)];
        finished.open = false;
        finished.done = true;
        finished.height = height;
        finished.values = values;
        finished.bytes = bytes;
    }

    std::string_view bytes_;
    std::string_view sourceName_;
    unsigned offsetSize_ = 0;
    unsigned referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t maxBytes_ = 0;
    std::array<State, 128> inlineState_;
    std::vector<State> heapState_;
    std::span<State> state_;
};

// XML forbids U+0000 (libplist keeps it in a text with a wrong length), and the nesting of arrays and
// dictionaries must stay within kMaxDepth. Comments, CDATA sections, declarations and processing
// instructions are skipped, so that a closing tag inside one cannot hide real nesting.
void checkXMLList(std::string_view bytes, std::string_view sourceName) {
    if (bytes.find('\0') != std::string_view::npos)
        fail(sourceName, "malformed XML property list");
    auto isNameEnd = [&](std::size_t at) {
        return at >= bytes.size() || bytes[at] == '>' || bytes[at] == '/' || bytes[at] == ' ' ||
               bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n';
    };
    int depth = 0;
    std::size_t at = bytes.find('<');
    while (at != std::string_view::npos) {
        const std::string_view rest = bytes.substr(at);
        std::string_view terminator = ">";
        if (rest.starts_with("<!--"))
            terminator = "-->";
        else if (rest.starts_with("<![CDATA["))
            terminator = "]]>";
        else if (rest.starts_with("<?"))
            terminator = "?>";
        const std::size_t end = bytes.find(terminator, at + 1);
        if (end == std::string_view::npos)
            return; // unterminated: libplist refuses it
        const bool opens = (rest.starts_with("<array") && isNameEnd(at + 6)) ||
                           (rest.starts_with("<dict") && isNameEnd(at + 5));
        const bool closes = (rest.starts_with("</array") && isNameEnd(at + 7)) ||
                            (rest.starts_with("</dict") && isNameEnd(at + 6));
        if (opens && bytes[end - 1] != '/' && ++depth > kMaxDepth)
            fail(sourceName, "property list nested too deeply");
        if (closes)
            --depth;
        at = bytes.find('<', end + terminator.size());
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
    // libplist trusts the lengths, counts and references it reads and expands shared objects for every
    // reference; check the list first so a hostile file ends in an error, not in a crash or a blow-up.
    if (binary)
        BinaryListCheck(bytes, sourceName).run();
    else
        checkXMLList(bytes, sourceName);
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
    throw FailureMessages::ioFailure(FailureMessages::Id::notADictionaryPlist, {name});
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
