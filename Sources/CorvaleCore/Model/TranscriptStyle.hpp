#pragma once

#include <string>
#include <string_view>

#include "Support/TextEquality.hpp"

namespace corvale {

/// Labels and language of the transcripts and of the Chat Archive.
struct TranscriptStyle {
    std::string youLabel;
    std::string unknownSenderLabel;
    std::string languageCode;

    /// ("You", "Unknown", "en").
    static const TranscriptStyle& english();
    /// ("Você", "Desconhecido", "pt-BR").
    static const TranscriptStyle& brazilianPortuguese();
    /// Brazilian Portuguese for a Portuguese locale (ICU identifier such as "pt_BR"), else English.
    static const TranscriptStyle& matching(std::string_view localeIdentifier);
    /// Whether the locale identifier names Portuguese, by language code or by identifier prefix.
    static bool prefersPortuguese(std::string_view localeIdentifier);

    friend bool operator==(const TranscriptStyle& a, const TranscriptStyle& b) {
        return Text::same(a.youLabel, b.youLabel) && Text::same(a.unknownSenderLabel, b.unknownSenderLabel) &&
               Text::same(a.languageCode, b.languageCode);
    }
};

} // namespace corvale
