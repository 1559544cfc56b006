#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// Conversions of outside numbers: to 64-bit integers that never overflow, and C-notation floating point.
namespace corvale::Numbers {

/// A finite double truncated toward zero when the result lies in the signed 64-bit range; NaN, an
/// infinity or anything outside gives no value.
std::optional<std::int64_t> truncatedInt64(double value);

/// Base-10 text: an optional "+" or "-", then one or more ASCII digits and nothing else, within the
/// signed 64-bit range (the minimum included). Anything else gives no value.
std::optional<std::int64_t> parseInt64(std::string_view text);

/// A floating-point number written as C's strtod reads it in the C locale, the whole text and nothing
/// else: no white space before or after it, decimal or hexadecimal notation; a value too small to
/// represent gives what strtod gives (0 or a subnormal), one too large an infinity. Anything else, an
/// embedded NUL included, gives no value.
std::optional<double> parseCDouble(std::string_view text);

} // namespace corvale::Numbers
