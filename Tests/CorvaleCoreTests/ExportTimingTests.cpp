/*
 * Checks an export's time estimate in two steps: the seconds left, worked out from the progress so
 * far, and the sentence that words them. Both tests run a table of inputs that includes NaN and
 * negative values.
 */
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "Export/ExportTiming.hpp"

using namespace corvale;

namespace {

TEST(ExportTiming, RemainingAtTheRateSoFar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Time per finished item times the items left: 10 s for 25 of 100 gives 10 / 25 * 75 = 30 s.
    // At 0.79 s it is too early for an estimate, at 0.8 s it is not.
    const struct {
        double elapsed;
        std::int64_t completed, total;
        std::optional<double> left;
    } cases[] = {
        {10, 25, 100, 30.0},           {0.8, 1, 3, 1.6},
        {0.79, 10, 100, std::nullopt}, {nan, 10, 100, std::nullopt},
        {-1, 10, 100, std::nullopt},   {10, 0, 100, std::nullopt},
        {10, -3, 100, std::nullopt},   {10, 100, 100, std::nullopt},
        {10, 100, 50, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> left = ExportTiming::remaining(c.elapsed, c.completed, c.total);
        ASSERT_EQ(left.has_value(), c.left.has_value()) << c.elapsed << " " << c.completed << " " << c.total;
        if (left) {
            EXPECT_DOUBLE_EQ(*left, *c.left);
        }
    }
}

TEST(ExportTiming, WordsEachRangeWithItsSingular) {
    // The unit is picked before rounding, so 59.6 stays in seconds as 60 and 3599 in minutes as
    // 60. Halves round up (90 s is 1.5 minutes, worded as 2), and huge values stop at the largest
    // 64-bit count.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "About 1 second left"},
        {0.4, "About 1 second left"},
        {1, "About 1 second left"},
        {1.5, "About 2 seconds left"},
        {59.4, "About 59 seconds left"},
        {59.6, "About 60 seconds left"},
        {60, "About 1 minute left"},
        {89.9, "About 1 minute left"},
        {90, "About 2 minutes left"},
        {3599, "About 60 minutes left"},
        {3600, "About 1 hour left"},
        {5399, "About 1 hour left"},
        {5400, "About 2 hours left"},
        {86400, "About 24 hours left"},
        {-5, "About 1 second left"},
        {std::numeric_limits<double>::quiet_NaN(), "About 1 second left"},
        {std::numeric_limits<double>::infinity(), "About 9223372036854775807 hours left"},
        {1e30, "About 9223372036854775807 hours left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportTiming::formatRemaining(c.seconds), c.text) << c.seconds;
}

} // namespace
