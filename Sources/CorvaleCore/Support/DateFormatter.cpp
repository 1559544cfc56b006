#include "Support/DateFormatter.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <unicode/basictz.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/fpositer.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

namespace corvale {

namespace {

constexpr double kMillisPerDay = 86'400'000.0;
// Far beyond any message date, and small enough that the local day number and the offsets stay exact.
constexpr double kCachedRangeMillis = 1e15;

// A field of the pattern whose value changes within a day and is written as a number: the hour in one of
// its four forms, the minute or the second.
struct TimeField {
    char16_t letter = 0;
    int minDigits = 1;
    std::array<std::string, 10> digits; // UTF-8 digit symbols of the field's numbering system
};

// A piece of a formatted text: literal text, or the slot of one time field.
struct Segment {
    std::string literal;
    int field = -1;
};

struct LocalTime {
    std::int64_t day = 0;
    int hour = 0, minute = 0, second = 0;
};

// The same arithmetic ICU's calendar applies to an instant and the zone's offsets at it.
LocalTime localTime(UDate when, std::int32_t rawOffset, std::int32_t dstOffset) {
    const double local = when + (rawOffset + dstOffset);
    const double day = std::floor(local / kMillisPerDay);
    const auto millisInDay = static_cast<std::int32_t>(local - day * kMillisPerDay);
    return {static_cast<std::int64_t>(day), millisInDay / 3'600'000, millisInDay / 60'000 % 60,
            millisInDay / 1000 % 60};
}

bool isTimeLetter(char16_t c) {
    return c == u'H' || c == u'k' || c == u'K' || c == u'h' || c == u'm' || c == u's';
}

char16_t letterOf(std::int32_t field) {
    switch (field) {
    case UDAT_HOUR_OF_DAY0_FIELD:
        return u'H';
    case UDAT_HOUR_OF_DAY1_FIELD:
        return u'k';
    case UDAT_HOUR0_FIELD:
        return u'K';
    case UDAT_HOUR1_FIELD:
        return u'h';
    case UDAT_MINUTE_FIELD:
        return u'm';
    case UDAT_SECOND_FIELD:
        return u's';
    default:
        return 0;
    }
}

// Fields whose text is the same all through one local day in one pair of zone offsets, given the
// half-day or hour a day period depends on.
bool isSteadyWithinDay(std::int32_t field) {
    switch (field) {
    case UDAT_ERA_FIELD:
    case UDAT_YEAR_FIELD:
    case UDAT_MONTH_FIELD:
    case UDAT_DATE_FIELD:
    case UDAT_DAY_OF_WEEK_FIELD:
    case UDAT_DAY_OF_YEAR_FIELD:
    case UDAT_DAY_OF_WEEK_IN_MONTH_FIELD:
    case UDAT_WEEK_OF_YEAR_FIELD:
    case UDAT_WEEK_OF_MONTH_FIELD:
    case UDAT_AM_PM_FIELD:
    case UDAT_YEAR_WOY_FIELD:
    case UDAT_DOW_LOCAL_FIELD:
    case UDAT_EXTENDED_YEAR_FIELD:
    case UDAT_JULIAN_DAY_FIELD:
    case UDAT_STANDALONE_DAY_FIELD:
    case UDAT_STANDALONE_MONTH_FIELD:
    case UDAT_QUARTER_FIELD:
    case UDAT_STANDALONE_QUARTER_FIELD:
    case UDAT_YEAR_NAME_FIELD:
    case UDAT_RELATED_YEAR_FIELD:
    case UDAT_AM_PM_MIDNIGHT_NOON_FIELD:
    case UDAT_FLEXIBLE_DAY_PERIOD_FIELD:
    case UDAT_TIME_SEPARATOR_FIELD:
        return true;
    default:
        return false;
    }
}

std::string utf8(const icu::UnicodeString& text, std::int32_t start, std::int32_t limit) {
    std::string out;
    text.tempSubStringBetween(start, limit).toUTF8String(out);
    return out;
}

} // namespace

// What a day template is kept under: the local day, the zone's offsets, and the part of the day that the
// pattern's texts depend on.
struct TemplateKey {
    std::int64_t day = 0;
    std::int32_t raw = 0, dst = 0;
    int period = 0;

    friend bool operator==(const TemplateKey&, const TemplateKey&) = default;
};

struct TemplateKeyHash {
    std::size_t operator()(const TemplateKey& key) const noexcept {
        std::uint64_t h = static_cast<std::uint64_t>(key.day) * 0x9E3779B97F4A7C15ULL;
        h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.raw)) << 32 |
              static_cast<std::uint32_t>(key.dst)) +
             0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h ^ static_cast<std::uint64_t>(key.period) * 0xC2B2AE3D27D4EB4FULL);
    }
};

// Day templates kept at most; past that the kept ones are dropped and the next days build theirs anew.
constexpr std::size_t kMaxTemplates = 4096;

// Formatting through ICU costs microseconds, and a transcript formats every message's date. So the
// formatter keeps the text of each local day it formatted as a template, split where the hour, minute
// and second stand, and fills in those numbers for further instants of that day: the chats of one export
// mostly share their days, and a chat written after another comes back to days already seen. Patterns
// with fields that change otherwise within a day (fractions of a second, zone names) always go through
// ICU.
struct DateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
    mutable icu::UnicodeString buffer;

    bool cacheable = false;
    // The key of a day template also holds the half-day for an AM/PM field, and the hour and whether it
    // is a full hour for a day period (which can say "noon" for 12:00:00 only).
    bool keysHalfDay = false, keysHour = false;
    std::vector<TimeField> timeFields; // in pattern order

    // The zone's offsets hold all through [offsetsFrom, offsetsUntil), so that most instants need no
    // look-up in the zone's rules.
    mutable std::int32_t rawOffset = 0, dstOffset = 0;
    mutable UDate offsetsFrom = 0, offsetsUntil = 0;

    mutable std::unordered_map<TemplateKey, std::vector<Segment>, TemplateKeyHash> templates;
    // The template used last, which the next instant most often needs again.
    mutable const std::vector<Segment>* current = nullptr;
    mutable TemplateKey currentKey;

    void prepareCache();
    bool offsetsAt(UDate when) const;
    void formatWithICU(UDate when, std::string& out) const;
    void appendNumber(std::string& out, const TimeField& field, int value) const;
    int valueOf(const TimeField& field, const LocalTime& time) const;
    void render(const std::vector<Segment>& segments, const LocalTime& time, std::string& out) const;
    bool buildTemplate(UDate when, const LocalTime& time, std::vector<Segment>& segments,
                       std::string& out) const;
};

void DateFormatter::Impl::prepareCache() {
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get());
    if (!simple)
        return;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    bool quoted = false;
    for (std::int32_t i = 0; i < pattern.length();) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            quoted = !quoted; // a doubled quote toggles twice and leaves one quote as text
            ++i;
            continue;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (quoted || !letter) {
            ++i;
            continue;
        }
        std::int32_t count = 0;
        while (i < pattern.length() && pattern.charAt(i) == c) {
            ++i;
            ++count;
        }
        if (c == u'a')
            keysHalfDay = true;
        if (c == u'b' || c == u'B')
            keysHour = true;
        if (!isTimeLetter(c))
            continue;
        const auto* numbers = dynamic_cast<const icu::DecimalFormat*>(simple->getNumberFormatForField(c));
        if (!numbers || !numbers->getDecimalFormatSymbols() || count > 10)
            return;
        TimeField field;
        field.letter = c;
        field.minDigits = count;
        const icu::DecimalFormatSymbols& symbols = *numbers->getDecimalFormatSymbols();
        field.digits[0] =
            utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol), 0, INT32_MAX);
        for (int d = 1; d <= 9; ++d) {
            const auto key = static_cast<icu::DecimalFormatSymbols::ENumberFormatSymbol>(
                icu::DecimalFormatSymbols::kOneDigitSymbol + d - 1);
            field.digits[static_cast<std::size_t>(d)] = utf8(symbols.getConstSymbol(key), 0, INT32_MAX);
        }
        timeFields.push_back(std::move(field));
    }
    cacheable = true;
}

bool DateFormatter::Impl::offsetsAt(UDate when) const {
    if (when >= offsetsFrom && when < offsetsUntil)
        return true;
    const icu::TimeZone& zone = format->getTimeZone();
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(when, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status)) {
        offsetsFrom = offsetsUntil = 0;
        return false;
    }
    offsetsFrom = offsetsUntil = when; // this instant only, unless the zone tells its transitions
    if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone)) {
        // A second's margin on each side keeps the instants right at a transition with ICU's own look-up.
        constexpr double kMargin = 1000;
        icu::TimeZoneTransition transition;
        const UDate from = basic->getPreviousTransition(when, true, transition)
                               ? transition.getTime() + kMargin
                               : -kCachedRangeMillis;
        const UDate until = basic->getNextTransition(when, false, transition) ? transition.getTime() - kMargin
                                                                              : kCachedRangeMillis;
        if (from <= when && when < until) {
            offsetsFrom = from;
            offsetsUntil = until;
        }
    }
    return true;
}

void DateFormatter::Impl::formatWithICU(UDate when, std::string& out) const {
    buffer.remove();
    format->format(when, buffer);
    buffer.toUTF8String(out);
}

int DateFormatter::Impl::valueOf(const TimeField& field, const LocalTime& time) const {
    switch (field.letter) {
    case u'H':
        return time.hour;
    case u'k':
        return time.hour == 0 ? 24 : time.hour;
    case u'K':
        return time.hour % 12;
    case u'h':
        return time.hour % 12 == 0 ? 12 : time.hour % 12;
    case u'm':
        return time.minute;
    default:
        return time.second;
    }
}

void DateFormatter::Impl::appendNumber(std::string& out, const TimeField& field, int value) const {
    const int digits = value >= 10 ? 2 : 1;
    for (int pad = digits; pad < field.minDigits; ++pad)
        out += field.digits[0];
    if (value >= 10)
        out += field.digits[static_cast<std::size_t>(value / 10)];
    out += field.digits[static_cast<std::size_t>(value % 10)];
}

void DateFormatter::Impl::render(const std::vector<Segment>& segments, const LocalTime& time,
                                 std::string& out) const {
    for (const Segment& segment : segments) {
        if (segment.field < 0) {
            out += segment.literal;
        } else {
            const TimeField& field = timeFields[static_cast<std::size_t>(segment.field)];
            appendNumber(out, field, valueOf(field, time));
        }
    }
}

// Formats `when` through ICU into `out` and keeps its day template; false (and no template) when the
// text does not split as the pattern says, which leaves this formatter to ICU from then on.
bool DateFormatter::Impl::buildTemplate(UDate when, const LocalTime& time, std::vector<Segment>& segments,
                                        std::string& out) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::FieldPositionIterator positions;
    buffer.remove();
    format->format(when, buffer, &positions, status);
    buffer.toUTF8String(out);
    if (U_FAILURE(status))
        return false;
    segments.clear();
    std::size_t nextField = 0;
    std::int32_t textStart = 0;
    icu::FieldPosition position;
    while (positions.next(position)) {
        const std::int32_t field = position.getField();
        if (isSteadyWithinDay(field))
            continue;
        const char16_t letter = letterOf(field);
        if (letter == 0 || nextField >= timeFields.size() || timeFields[nextField].letter != letter ||
            position.getBeginIndex() < textStart)
            return false;
        segments.push_back({utf8(buffer, textStart, position.getBeginIndex()), -1});
        segments.push_back({{}, static_cast<int>(nextField++)});
        textStart = position.getEndIndex();
    }
    if (nextField != timeFields.size())
        return false;
    segments.push_back({utf8(buffer, textStart, buffer.length()), -1});
    std::string check;
    render(segments, time, check);
    return check == out;
}

DateFormatter::DateFormatter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    if (impl_->format)
        impl_->prepareCache();
}
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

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
    formatInto(out, date);
    return out;
}

void DateFormatter::formatInto(std::string& out, Date date) const {
    out.clear();
    if (!impl_ || !impl_->format)
        return;
    Impl& impl = *impl_;
    const auto when = static_cast<UDate>(date.secondsSince1970 * 1000.0);
    if (!impl.cacheable || !std::isfinite(when) || std::fabs(when) > kCachedRangeMillis ||
        !impl.offsetsAt(when)) {
        impl.formatWithICU(when, out);
        return;
    }
    const std::int32_t rawOffset = impl.rawOffset, dstOffset = impl.dstOffset;
    const LocalTime time = localTime(when, rawOffset, dstOffset);
    const int period = impl.keysHour      ? time.hour * 2 + (time.minute == 0 && time.second == 0 ? 1 : 0)
                       : impl.keysHalfDay ? (time.hour >= 12 ? 1 : 0)
                                          : 0;
    const TemplateKey key{time.day, rawOffset, dstOffset, period};
    if (!impl.current || !(impl.currentKey == key)) {
        const auto found = impl.templates.find(key);
        if (found == impl.templates.end()) {
            std::vector<Segment> segments;
            if (!impl.buildTemplate(when, time, segments, out)) {
                impl.cacheable = false;
                impl.templates.clear();
                impl.current = nullptr;
                return;
            }
            if (impl.templates.size() >= kMaxTemplates)
                impl.templates.clear();
            impl.current = &impl.templates.emplace(key, std::move(segments)).first->second;
            impl.currentKey = key;
            return;
        }
        impl.current = &found->second;
        impl.currentKey = key;
    }
    impl.render(*impl.current, time, out);
}

} // namespace corvale
