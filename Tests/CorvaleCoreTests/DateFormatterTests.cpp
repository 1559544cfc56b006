#include <gtest/gtest.h>

#include "Support/DateFormatter.hpp"

using namespace corvale;

TEST(DateFormatter, FormatsInTheGivenZoneAndLocale) {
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
    EXPECT_EQ(DateFormatter::pattern(pattern, "UTC", "en_US").format(Date{-0.5}), "1969-12-31 23:59:59");

    using Style = DateFormatter::Style;
    EXPECT_EQ(DateFormatter::styles(Style::full, Style::none, "UTC", "en_US").format(date),
              "Wednesday, November 15, 2023");
    EXPECT_EQ(DateFormatter::styles(Style::none, Style::medium, "UTC", "en_US").format(date),
              "12:59:59\u202FAM");
    EXPECT_EQ(DateFormatter::styles(Style::none, Style::medium, "UTC", "pt_BR").format(date), "00:59:59");
}
