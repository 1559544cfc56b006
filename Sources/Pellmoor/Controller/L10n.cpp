/*
 * Picks the transcript labels for a locale and words the time an export still needs. The overload
 * without arguments passes the name of the default QLocale to the one that decides, and the
 * resulting Qt strings become the core's std::string record through toTranscriptStyle.
 */
#include "Controller/L10n.hpp"

#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QLocale>

#include "Support/Numbers.hpp"

namespace pellmoor {

corvale::TranscriptStyle TranscriptStyleBridge::toTranscriptStyle() const {
    return corvale::TranscriptStyle{you.toStdString(), unknown.toStdString(), language.toStdString()};
}

TranscriptStyleBridge L10n::transcriptStyle(const QString& localeName) {
    // Only the prefix counts, so "pt_PT" gets the same labels and "pt-BR" as "pt_BR".
    if (localeName.startsWith(QStringLiteral("pt")))
        return {QStringLiteral("Você"), QStringLiteral("Desconhecido"), QStringLiteral("pt-BR")};
    return {QCoreApplication::translate("Pellmoor", "You"),
            QCoreApplication::translate("Pellmoor", "Unknown"), QStringLiteral("en")};
}

TranscriptStyleBridge L10n::transcriptStyle() { return transcriptStyle(QLocale().name()); }

QString L10n::timeLeft(double seconds) {
    // NaN and negative estimates become 0, which the singular branch below words as "About 1
    // second left".
    const double s = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
    // The unit is fixed before rounding: 5400 s gives 1.5 hours and reads 2 hours, while 3599 s
    // stays in minutes and reads 60.
    const double unit = s >= 3600 ? 3600 : s >= 60 ? 60 : 1;
    // A count beyond the 64-bit range (an endless estimate) reads as the largest one.
    const qint64 n = corvale::Numbers::truncatedInt64(std::round(s / unit))
                         .value_or(std::numeric_limits<std::int64_t>::max());
    const QString count = QString::number(n);
    if (unit == 3600)
        return n <= 1 ? QCoreApplication::translate("Pellmoor", "About 1 hour left")
                      : QCoreApplication::translate("Pellmoor", "About %1 hours left").arg(count);
    if (unit == 60)
        return n <= 1 ? QCoreApplication::translate("Pellmoor", "About 1 minute left")
                      : QCoreApplication::translate("Pellmoor", "About %1 minutes left").arg(count);
    return n <= 1 ? QCoreApplication::translate("Pellmoor", "About 1 second left")
                  : QCoreApplication::translate("Pellmoor", "About %1 seconds left").arg(count);
}

} // namespace pellmoor
