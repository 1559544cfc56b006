#pragma once

#include <QString>

#include "Model/TranscriptStyle.hpp"

namespace pellmoor {

/// The transcript labels of the current language, handed to each export.
struct TranscriptStyleBridge {
    QString you;
    QString unknown;
    QString language;

    /// The core's record, field by field.
    corvale::TranscriptStyle toTranscriptStyle() const;
    friend bool operator==(const TranscriptStyleBridge&, const TranscriptStyleBridge&) = default;
};

namespace L10n {
/// For a locale name beginning with "pt" (case-sensitive): "Você", "Desconhecido", "pt-BR"; otherwise the
/// translated "You" and "Unknown" with "en".
TranscriptStyleBridge transcriptStyle(const QString& localeName);
/// The same for the current locale.
TranscriptStyleBridge transcriptStyle();
/// The time left of an export in words of the current language ("About 3 minutes left"): the largest unit
/// (hours, minutes, seconds) the time reaches, the count rounded to whole units and never below 1. Worded as
/// the core words it, so both read alike in English.
QString timeLeft(double seconds);
} // namespace L10n

} // namespace pellmoor
