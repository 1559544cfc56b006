/*
 * Chooses the transcript labels and language tag from a locale name and converts them to the
 * core's UTF-8 strings.
 */
#include "Controller/L10n.hpp"

#include <QCoreApplication>
#include <QLocale>

namespace pellmoor {

corvale::TranscriptStyle TranscriptStyleBridge::toTranscriptStyle() const {
    return corvale::TranscriptStyle{you.toStdString(), unknown.toStdString(), language.toStdString()};
}

TranscriptStyleBridge L10n::transcriptStyle(const QString& localeName) {
    // A prefix test: pt, pt_BR and pt_PT all get the pt-BR labels, which are fixed and bypass the
    // translator.
    if (localeName.startsWith(QStringLiteral("pt")))
        return {QStringLiteral("Você"), QStringLiteral("Desconhecido"), QStringLiteral("pt-BR")};
    return {QCoreApplication::translate("Pellmoor", "You"),
            QCoreApplication::translate("Pellmoor", "Unknown"), QStringLiteral("en")};
}

TranscriptStyleBridge L10n::transcriptStyle() { return transcriptStyle(QLocale().name()); }

} // namespace pellmoor
