#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Support/Date.hpp"

namespace corvale {

/// Formats points in time through ICU in one time zone (IANA identifier) and one locale (ICU locale
/// identifier); the locale's calendar, numbering system and wording apply. An unknown time zone formats
/// as UTC. Not for concurrent use: make one per thread or per call.
class DateFormatter {
public:
    enum class Style { none, short_, medium, long_, full };

    /// A formatter for a Unicode date pattern such as "yyyy-MM-dd HH:mm:ss".
    static DateFormatter pattern(std::string_view pattern, std::string_view timeZone,
                                 std::string_view locale);
    /// A formatter for the locale's own date and time styles (`none` leaves that part out; not both).
    static DateFormatter styles(Style date, Style time, std::string_view timeZone, std::string_view locale);

    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    /// The formatted text; never fails (a formatter that ICU could not build gives empty texts).
    std::string format(Date date) const;
    /// The same text as `format`, written over `out` (whose storage is reused).
    void formatInto(std::string& out, Date date) const;

private:
    struct Impl;
    explicit DateFormatter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace corvale
