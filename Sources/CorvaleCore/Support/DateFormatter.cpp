#include "Support/DateFormatter.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace corvale {

struct DateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
};

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
    case DateFormatter::Style::none:
        return icu::DateFormat::kNone;
    case DateFormatter::Style::short_:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::long_:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::full:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

std::unique_ptr<icu::DateFormat> inZone(icu::DateFormat* format, std::string_view timeZone) {
    std::unique_ptr<icu::DateFormat> owned(format);
    if (owned)
        owned->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(timeZone)));
    return owned;
}

} // namespace

DateFormatter::DateFormatter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

DateFormatter DateFormatter::pattern(std::string_view pattern, std::string_view timeZone,
                                     std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(unicode(pattern),
                                                          icu::Locale(std::string(locale).c_str()), status);
    auto impl = std::make_unique<Impl>();
    if (U_SUCCESS(status))
        impl->format = inZone(format.release(), timeZone);
    return DateFormatter(std::move(impl));
}

DateFormatter DateFormatter::styles(Style date, Style time, std::string_view timeZone,
                                    std::string_view locale) {
    const icu::Locale icuLocale(std::string(locale).c_str());
    icu::DateFormat* format = nullptr;
    if (time == Style::none)
        format = icu::DateFormat::createDateInstance(icuStyle(date), icuLocale);
    else if (date == Style::none)
        format = icu::DateFormat::createTimeInstance(icuStyle(time), icuLocale);
    else
        format = icu::DateFormat::createDateTimeInstance(icuStyle(date), icuStyle(time), icuLocale);
    auto impl = std::make_unique<Impl>();
    impl->format = inZone(format, timeZone);
    return DateFormatter(std::move(impl));
}

std::string DateFormatter::format(Date date) const {
    std::string out;
    if (!impl_ || !impl_->format)
        return out;
    icu::UnicodeString text;
    impl_->format->format(static_cast<UDate>(date.secondsSince1970 * 1000.0), text);
    text.toUTF8String(out);
    return out;
}

} // namespace corvale
