#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "Support/Date.hpp"

/// The number, size and date texts that the views share, in the current locale (QLocale()).
namespace ViewFormatting {

/// An integer in the locale's number format, grouping separators included ("1,234").
QString countText(std::int64_t count);
/// A byte count as file sizes are shown: decimal units (powers of 1000), "Zero KB" for 0, "bytes" below
/// 1000, whole kilobytes, one decimal for megabytes and two above, without trailing zeros.
QString sizeText(std::int64_t bytes);
/// "count · size".
QString pairText(std::int64_t count, std::int64_t bytes);
/// A date in the locale's abbreviated date style and short time style ("Dec 19, 2026, 9:04 AM").
QString dateText(corvale::Date date);

} // namespace ViewFormatting
