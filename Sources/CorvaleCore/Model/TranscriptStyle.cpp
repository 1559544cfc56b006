/*
 * Chooses between two fixed label sets by locale identifier. Both sets are function-local statics,
 * built on first use, so the returned references stay valid for later calls.
 */
#include "Model/TranscriptStyle.hpp"

#include <unicode/uloc.h>

#include "Support/Text.hpp"

namespace corvale {

const TranscriptStyle& TranscriptStyle::english() {
    static const TranscriptStyle style{"You", "Unknown", "en"};
    return style;
}

const TranscriptStyle& TranscriptStyle::brazilianPortuguese() {
    static const TranscriptStyle style{"Voc\u00EA", "Desconhecido", "pt-BR"};
    return style;
}

bool TranscriptStyle::prefersPortuguese(std::string_view localeIdentifier) {
    // ICU takes a null-terminated string, which a string_view does not guarantee.
    const std::string id(localeIdentifier);
    char language[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_getLanguage(id.c_str(), language, ULOC_LANG_CAPACITY, &status);
    if (U_SUCCESS(status) && length > 0 && Text::lower(std::string_view(language, length)) == "pt")
        return true;
    // Second test, for when ICU fails or reports another language: "PT_br" becomes "pt-br" and
    // matches the prefix.
    std::string normalized = Text::lower(localeIdentifier);
    for (char& c : normalized)
        if (c == '_')
            c = '-';
    // The hyphen keeps out longer codes that merely begin with "pt".
    return normalized == "pt" || normalized.rfind("pt-", 0) == 0;
}

const TranscriptStyle& TranscriptStyle::matching(std::string_view localeIdentifier) {
    return prefersPortuguese(localeIdentifier) ? brazilianPortuguese() : english();
}

} // namespace corvale
