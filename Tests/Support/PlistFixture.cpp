/*
 * Turns a PlistValue tree into property-list bytes by one of two paths. XML and binary go through
 * toNode, which builds a libplist tree that the library then serialises. The text form is written
 * by appendOpenStep, a recursive printer that passes strings and dictionary keys to appendText for
 * quoting. Both paths start in encode, and write only adds storing the result.
 */
#include "PlistFixture.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include <plist/plist.h>

#include "Model/Constants.hpp"
#include "TempDir.hpp"

namespace corvale::testing {

namespace {

// Frees the whole tree from its root. The pointer type below is void because plist_t is itself a
// void pointer.
struct NodeFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

// Children are handed to their parent, which then owns them, so only the outermost node needs
// freeing by the caller. Strings and keys pass as C strings and end at their first zero byte.
plist_t toNode(const PlistValue& value) {
    if (auto* s = value.get<std::string>())
        return plist_new_string(s->c_str());
    if (auto* i = value.get<std::int64_t>())
        return plist_new_uint(static_cast<std::uint64_t>(*i));
    if (auto* d = value.get<double>())
        return plist_new_real(*d);
    if (auto* b = value.get<bool>())
        return plist_new_bool(*b ? 1 : 0);
    if (auto* date = value.get<Date>()) {
        const double sinceReference = date->secondsSince1970 - appleReferenceDateUnixOffset;
        // Rounding down keeps the fraction from being negative for dates before the reference
        // date: -0.25 seconds becomes -1 whole second plus 750000 microseconds.
        const double whole = std::floor(sinceReference);
        // Tested while still a double, because converting an out-of-range double to a 32-bit
        // integer is undefined.
        if (whole < std::numeric_limits<std::int32_t>::min() ||
            whole > std::numeric_limits<std::int32_t>::max())
            throw std::invalid_argument("date outside libplist's range");
        const auto usec = static_cast<std::int32_t>(std::llround((sinceReference - whole) * 1e6));
        return plist_new_date(static_cast<std::int32_t>(whole), usec);
    }
    if (auto* bytes = value.get<Bytes>())
        return plist_new_data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto* uid = value.get<PlistUID>())
        return plist_new_uid(uid->index);
    if (auto* array = value.get<PlistArray>()) {
        plist_t node = plist_new_array();
        for (const PlistValue& item : *array)
            plist_array_append_item(node, toNode(item));
        return node;
    }
    // The remaining case relies on the value being a dictionary; a new kind of value needs its own
    // branch above this line.
    plist_t node = plist_new_dict();
    for (const auto& [key, item] : *value.get<PlistDictionary>())
        plist_dict_set_item(node, key.c_str(), toNode(item));
    return node;
}

bool isUnquotedCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
}

void appendText(std::string& out, const std::string& text) {
    // Starts false for empty text, which must be written as "" to be visible at all.
    bool bare = !text.empty();
    for (char c : text)
        bare = bare && isUnquotedCharacter(c);
    // "//" or "/*" inside a bare word would read back as the start of a comment in other readers.
    if (bare && text.find("//") == std::string::npos && text.find("/*") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // The cast keeps bytes of 0x80 and above out of this branch where char is signed, so
            // UTF-8 passes through unchanged. Three octal digits, such as \001, stop a digit that
            // follows from being read as part of the escape.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The caller has already written the indentation of the first line, so pad is used only for the
// lines inside a container and its closing bracket.
void appendOpenStep(std::string& out, const PlistValue& value, int indent) {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    if (auto* s = value.get<std::string>()) {
        appendText(out, *s);
    } else if (auto* i = value.get<std::int64_t>()) {
        out += std::to_string(*i);
    } else if (auto* d = value.get<double>()) {
        char text[64];
        // Seventeen significant digits are enough to read back the same double, though 0.1 appears
        // as 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", *d);
        out += text;
    } else if (auto* b = value.get<bool>()) {
        out += *b ? "YES" : "NO";
    } else if (auto* bytes = value.get<Bytes>()) {
        static const char* hex = "0123456789abcdef";
        out += '<';
        for (std::size_t k = 0; k < bytes->size(); ++k) {
            // Puts a space between groups of four bytes: 01 to 06 come out as <01020304 0506>.
            if (k > 0 && k % 4 == 0)
                out += ' ';
            out += hex[(*bytes)[k] >> 4];
            out += hex[(*bytes)[k] & 0x0F];
        }
        out += '>';
    } else if (auto* array = value.get<PlistArray>()) {
        out += "(\n";
        for (std::size_t k = 0; k < array->size(); ++k) {
            out += pad + "    ";
            appendOpenStep(out, (*array)[k], indent + 1);
            // Array items are separated by commas with none after the last, while each dictionary
            // entry below ends in a semicolon.
            out += k + 1 < array->size() ? ",\n" : "\n";
        }
        out += pad + ")";
    } else if (auto* dictionary = value.get<PlistDictionary>()) {
        out += "{\n";
        for (const auto& [key, item] : *dictionary) {
            out += pad + "    ";
            appendText(out, key);
            out += " = ";
            appendOpenStep(out, item, indent + 1);
            out += ";\n";
        }
        out += pad + "}";
    } else {
        throw std::invalid_argument("the text property-list format has no dates or UIDs");
    }
}

} // namespace

namespace PlistFixture {

std::string encode(const PlistValue& value, PlistFormat format) {
    if (format == PlistFormat::openStep) {
        std::string out;
        appendOpenStep(out, value, 0);
        out += '\n';
        return out;
    }
    // Owning the root here frees the tree on the error path as well.
    Node root(toNode(value));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml)
        plist_to_xml(root.get(), &bytes, &length);
    else
        plist_to_bin(root.get(), &bytes, &length);
    if (!bytes)
        throw std::runtime_error("libplist could not write the property list");
    // Copied by length, since binary output may contain zero bytes. The buffer belongs to libplist
    // and goes back through the free function that matches its writer.
    std::string out(bytes, length);
    if (format == PlistFormat::xml)
        plist_to_xml_free(bytes);
    else
        plist_to_bin_free(bytes);
    return out;
}

void write(const std::filesystem::path& path, const PlistValue& value, PlistFormat format) {
    // Encoding finishes before writeFile is called, so a value that cannot be encoded leaves the
    // path untouched.
    writeFile(path, encode(value, format));
}

} // namespace PlistFixture

} // namespace corvale::testing
