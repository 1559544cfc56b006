/*
 * Turns counts, byte sizes and dates into text for the views. The default QLocale and the system
 * time zone are read on each call, so a change shows the next time a text is made. Nothing is
 * cached.
 */
#include "Views/ViewFormatting.hpp"

#include <array>
#include <cmath>

#include <QCoreApplication>
#include <QLocale>
#include <QTimeZone>

#include "Support/DateFormatter.hpp"

namespace ViewFormatting {

QString countText(std::int64_t count) { return QLocale().toString(static_cast<qlonglong>(count)); }

QString sizeText(std::int64_t bytes) {
    if (bytes == 0)
        return QCoreApplication::translate("Pellmoor", "Zero KB");
    const QLocale locale;
    const std::int64_t magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude < 1000) {
        // The magnitude picks the singular form, while the signed number is what gets printed.
        if (magnitude == 1)
            return QCoreApplication::translate("Pellmoor", "%1 byte").arg(locale.toString(qlonglong(bytes)));
        return QCoreApplication::translate("Pellmoor", "%1 bytes").arg(locale.toString(qlonglong(bytes)));
    }
    static constexpr std::array<const char*, 6> units = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Move up a unit once the rounded figure would read 1000 or more.
    while (unit + 1 < units.size()) {
        const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
        const double scale = std::pow(10.0, decimals);
        // Tests the figure as it will be shown. 999,999 bytes are 999.999 KB, which rounds to 1000
        // without decimals, so the loop moves on and the text is "1 MB"; 999,499 bytes stay at
        // "999 KB".
        if (std::round(std::abs(value) * scale) / scale < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    QString number = locale.toString(value, 'f', decimals);
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        // Strips zeros only after the decimal point: "1.50" becomes "1.5", and "20.00" becomes
        // "20." and then loses the point below. The zero and the point come from the locale, as
        // they are not the same everywhere.
        while (number.endsWith(locale.zeroDigit()) && number.contains(point))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return QStringLiteral("%1 %2").arg(number, QString::fromLatin1(units[unit]));
}

QString pairText(std::int64_t count, std::int64_t bytes) {
    return QCoreApplication::translate("Pellmoor", "%1 · %2").arg(countText(count), sizeText(bytes));
}

QString dateText(corvale::Date date) {
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const QString locale = QLocale().name();
    const auto formatter = corvale::DateFormatter::styles(corvale::DateFormatter::Style::medium,
                                                          corvale::DateFormatter::Style::short_,
                                                          zone.toStdString(), locale.toStdString());
    return QString::fromStdString(formatter.format(date));
}

} // namespace ViewFormatting
