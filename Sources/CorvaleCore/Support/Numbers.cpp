#include "Support/Numbers.hpp"

#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace corvale::Numbers {

std::optional<std::int64_t> truncatedInt64(double value) {
    // 2^63 is exactly representable; every double below it truncates into range, and NaN fails both tests.
    constexpr double bound = 9223372036854775808.0;
    if (!(value >= -bound && value < bound))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a magnitude so that the minimum, whose magnitude has no positive counterpart, fits.
    constexpr std::uint64_t minimumMagnitude = std::uint64_t(1) << 63;
    const std::uint64_t limit = negative ? minimumMagnitude : minimumMagnitude - 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative)
        return static_cast<std::int64_t>(magnitude);
    return magnitude == minimumMagnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseCDouble(std::string_view text) {
    // strtod itself skips leading white space, and a NUL would end its text early; both must fail here.
    if (text.empty() || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return std::nullopt;
    // The C locale's own notation, whatever locale the program runs in.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!cLocale)
        return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

} // namespace corvale::Numbers
