/*
 * Estimates how long a running job still needs from its average speed so far, and words such a
 * time in English in a single unit.
 */
#include "Export/ExportTiming.hpp"

#include <cmath>
#include <limits>

#include "Support/Numbers.hpp"

namespace corvale::ExportTiming {

std::optional<double> remaining(double elapsed, std::int64_t completed, std::int64_t total) {
    if (completed <= 0 || total <= completed || std::isnan(elapsed) || elapsed < 0.8)
        return std::nullopt;
    // The rate is the average since the start: 30 of 120 steps in 10 seconds is 3 a second, so the
    // other 90 take 30 seconds.
    const double rate = static_cast<double>(completed) / elapsed;
    // An infinite elapsed time gives a rate of 0, which must not become a divisor.
    if (!(rate > 0))
        return std::nullopt;
    return static_cast<double>(total - completed) / rate;
}

std::string formatRemaining(double seconds) {
    struct Unit {
        double length;
        const char* singular;
        const char* plural;
    };
    static constexpr Unit hours{3600, "hour", "hours"};
    static constexpr Unit minutes{60, "minute", "minutes"};
    static constexpr Unit secondsUnit{1, "second", "seconds"};
    const double s = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
    // The unit is chosen before rounding, so 3599 seconds reads "About 60 minutes left", not 1
    // hour.
    const Unit& unit = s >= hours.length ? hours : s >= minutes.length ? minutes : secondsUnit;
    // So many hours that the count leaves the 64-bit range (an infinite estimate included) are worded as
    // the largest count rather than as nonsense.
    const std::int64_t n = Numbers::truncatedInt64(std::round(s / unit.length))
                               .value_or(std::numeric_limits<std::int64_t>::max());
    if (n <= 1)
        return std::string("About 1 ") + unit.singular + " left";
    return "About " + std::to_string(n) + " " + unit.plural + " left";
}

} // namespace corvale::ExportTiming
