/*
 * Checks date formatting in two ways: against fixed texts for a given zone, locale and style, and
 * by comparing one long-lived formatter with a new one made for each instant. The comparison is
 * needed because a formatter keeps results between calls, so a wrong reuse shows only after other
 * instants have been formatted. The order of the instants is therefore part of what is tested.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Support/DateFormatter.hpp"

using namespace corvale;

TEST(DateFormatter, FormatsInTheGivenZoneAndLocale) {
    // The fraction .9 is there to show that seconds are cut and not rounded: rounding would give
    // 01:00:00 instead of 00:59:59.
    const Date date{1700009999.9}; // 2023-11-15 00:59:59.9 UTC
    const char* pattern = "yyyy-MM-dd HH:mm:ss";
    EXPECT_EQ(DateFormatter::pattern(pattern, "UTC", "en_US").format(date), "2023-11-15 00:59:59");
    EXPECT_EQ(DateFormatter::pattern(pattern, "Asia/Tokyo", "en_US").format(date), "2023-11-15 09:59:59");
    EXPECT_EQ(DateFormatter::pattern(pattern, "America/Sao_Paulo", "pt_BR").format(date),
              "2023-11-14 21:59:59");
    // The locale's calendar applies, and an unknown zone formats as UTC.
    EXPECT_EQ(DateFormatter::pattern(pattern, "UTC", "th_TH").format(date), "2566-11-15 00:59:59");
    EXPECT_EQ(DateFormatter::pattern(pattern, "Nowhere/Unknown", "en_US").format(date),
              "2023-11-15 00:59:59");
    // Before 1970 the cut still goes towards the earlier second: -0.5 becomes second -1, which is
    // 23:59:59. Cutting towards zero would give midnight of 1970-01-01.
    EXPECT_EQ(DateFormatter::pattern(pattern, "UTC", "en_US").format(Date{-0.5}), "1969-12-31 23:59:59");

    using Style = DateFormatter::Style;
    EXPECT_EQ(DateFormatter::styles(Style::full, Style::none, "UTC", "en_US").format(date),
              "Wednesday, November 15, 2023");
    // ICU separates the time from AM with U+202F, a narrow no-break space, so an ordinary space in
    // the expected text would not match.
    EXPECT_EQ(DateFormatter::styles(Style::none, Style::medium, "UTC", "en_US").format(date),
              "12:59:59\u202FAM");
    EXPECT_EQ(DateFormatter::styles(Style::none, Style::medium, "UTC", "pt_BR").format(date), "00:59:59");
}

TEST(DateFormatter, FormatsASeriesOfInstantsAsAFreshFormatterWould) {
    // A formatter reuses what it worked out for earlier instants; the first text of a new formatter is
    // ICU's alone. The series crosses New York's clock changes (01:59:59 EST to 03:00:00 EDT, and 01:30
    // twice), local midnight and noon, fractions of a second and instants before 1970.
    const std::vector<double> instants = {
        1678604399,     1678604400,   1678604400.5, 1699156799, 1699156799.999, 1699156800,
        1699162200,     1699165800,   1699165801,   1699203599, 1699203600,     1699203600.25,
        1699203601,     1699203660,   1699207200,   1699246799, -0.5,           -86400.25,
        1678604399.999, 1699162200.5, 1699156801,   1699156830,
    };
    using Style = DateFormatter::Style;
    using Make = DateFormatter (*)(const char* zone, const char* locale);
    // The lambdas capture nothing and so convert to plain function pointers. Calling one twice
    // with the same arguments gives two separate formatters, which is what the comparison below
    // relies on.
    const Make makers[] = {
        [](const char* z, const char* l) { return DateFormatter::pattern("yyyy-MM-dd HH:mm:ss", z, l); },
        [](const char* z, const char* l) { return DateFormatter::styles(Style::full, Style::none, z, l); },
        [](const char* z, const char* l) { return DateFormatter::styles(Style::none, Style::medium, z, l); },
        [](const char* z, const char* l) {
            return DateFormatter::styles(Style::medium, Style::medium, z, l);
        },
        [](const char* z, const char* l) {
            // Two quotes inside quoted pattern text stand for one apostrophe, so this prints
            // o'clock. The letters k and K count hours from 1 to 24 and from 0 to 11, so they
            // change at other moments than h does.
            return DateFormatter::pattern("h:mm:ss a, k K 'o''clock' B b", z, l);
        },
        [](const char* z, const char* l) { return DateFormatter::pattern("HH:mm:ss.SSS zzzz", z, l); },
    };
    // Lord Howe Island moves its clocks by half an hour, so reuse that assumes whole-hour offsets
    // would fail there. The unknown zone covers the fallback to UTC.
    const char* const zones[] = {"America/New_York", "Australia/Lord_Howe", "Nowhere/Unknown"};
    const char* const locales[] = {"en_US", "pt_BR", "ar_EG", "zh_Hant_TW"};
    for (const char* zone : zones)
        for (const char* locale : locales)
            for (std::size_t m = 0; m < std::size(makers); ++m) {
                // Made once for both passes, so the backward pass starts with whatever the forward
                // pass left in the formatter.
                const DateFormatter reused = makers[m](zone, locale);
                for (int pass = 0; pass < 2; ++pass) // forwards, then backwards
                    for (std::size_t i = 0; i < instants.size(); ++i) {
                        const Date date{instants[pass == 0 ? i : instants.size() - 1 - i]};
                        ASSERT_EQ(reused.format(date), makers[m](zone, locale).format(date))
                            << zone << " " << locale << " format " << m << " at " << date.secondsSince1970;
                    }
            }

    // Fixed texts back up the comparison above, which would also pass if the reused and the new
    // formatter were wrong in the same way.
    const DateFormatter stamp = DateFormatter::pattern("yyyy-MM-dd HH:mm:ss", "America/New_York", "en_US");
    EXPECT_EQ(stamp.format(Date{1678604399}), "2023-03-12 01:59:59");
    EXPECT_EQ(stamp.format(Date{1678604400}), "2023-03-12 03:00:00");
    // This instant and the next are 3600 seconds apart and still read the same, because the clock
    // goes back one hour between them.
    EXPECT_EQ(stamp.format(Date{1699162200}), "2023-11-05 01:30:00");
    EXPECT_EQ(stamp.format(Date{1699165800}), "2023-11-05 01:30:00");
    EXPECT_EQ(stamp.format(Date{1699156799.999}), "2023-11-04 23:59:59");
    std::string reusedBuffer = "left over";
    // The buffer starts with text in it to show that formatInto replaces the content and does not
    // append.
    stamp.formatInto(reusedBuffer, Date{1699156800});
    EXPECT_EQ(reusedBuffer, "2023-11-05 00:00:00");
}

TEST(DateFormatter, ComesBackToDaysItFormattedBeforeAndPastTheDaysItKeeps) {
    // Chats of one export share their days: a formatter meets each day again, chat after chat, and an
    // export over years meets more days than a formatter keeps.
    std::vector<double> instants;
    // Three rounds over the same 40 days, each 3607 seconds later than the one before. The term
    // with day % 5 adds up to 160000 seconds, so the instants also jump ahead and back by a day or
    // more within a round.
    for (int chat = 0; chat < 3; ++chat)
        for (int day = 0; day < 40; ++day)
            instants.push_back(1699156800 + day * 86400.0 + chat * 3607 + (day % 5) * 40000);
    // 4200 days in a row, more than eleven years, to push earlier days out of what the formatter
    // keeps.
    for (int day = 0; day < 4200; day += 1)
        instants.push_back(1e9 + day * 86400.0 + 43210);
    // Returns to the first 60 of those days at other hours, after thousands of later days have
    // been formatted in between.
    for (int day = 0; day < 60; ++day)
        instants.push_back(1e9 + day * 86400.0 + 3600 * (day % 24));
    const DateFormatter reused =
        DateFormatter::pattern("EEEE d MMMM y, h:mm:ss a", "America/New_York", "en_US");
    for (const double at : instants)
        ASSERT_EQ(
            reused.format(Date{at}),
            DateFormatter::pattern("EEEE d MMMM y, h:mm:ss a", "America/New_York", "en_US").format(Date{at}))
            << at;
}
