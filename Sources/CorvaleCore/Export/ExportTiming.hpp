#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The estimate of a running export's time left, and its English wording.
namespace corvale::ExportTiming {

/// Seconds left at the rate so far; nothing when no step is done yet, all are done, or less than 0.8
/// seconds (or not a number) have passed.
std::optional<double> remaining(double elapsed, std::int64_t completed, std::int64_t total);

/// "About N hours left" from an hour on, "About N minutes left" from a minute on, else "About N seconds
/// left", N rounded half away from zero and singular ("1 hour") when N is 0 or 1; a negative or
/// not-a-number time is 0 seconds.
std::string formatRemaining(double seconds);

} // namespace corvale::ExportTiming
