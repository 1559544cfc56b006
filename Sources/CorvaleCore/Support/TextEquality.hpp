/*
 * Reduces the comparison of optional strings and of string lists to that of two plain strings; two
 * absent optionals are equal, and lists must match in length and order.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Support/Text.hpp"

/// Canonical-equivalence equality for the text fields of value records.
namespace corvale::Text {

// Identical bytes answer at once; the canonical comparison runs only when they differ.
inline bool same(const std::string& a, const std::string& b) { return a == b || equal(a, b); }
inline bool same(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}
inline bool same(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

} // namespace corvale::Text
