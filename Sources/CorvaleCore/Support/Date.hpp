#pragma once

#include <compare>

namespace corvale {

/// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 = 0;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date& a, const Date& b) {
        return a.secondsSince1970 <=> b.secondsSince1970;
    }
};

} // namespace corvale
