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
} // namespace L10n

} // namespace pellmoor
