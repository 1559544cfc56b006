/*
 * Turns the embedded JSON tables into two complete text sets on first use and picks one by
 * language code. A single list pairing each key with a member pointer drives the loading, the
 * dictionary and the comparison, so the three cannot disagree about the fields. Both sets live in
 * one function-local static, and the static accessors return references into it, not copies.
 */
#include "Archive/ChatArchiveStrings.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Support/Text.hpp"
#include "Support/TextEquality.hpp"

namespace corvale::Resources {
extern const std::string_view archive_strings_json;
}

namespace corvale {

namespace {

using S = ChatArchiveStrings;

struct BuiltInSets {
    ChatArchiveStrings english;
    ChatArchiveStrings brazilianPortuguese;
};

// A missing or misspelt entry is a defect of the embedded file; fail loudly rather than show blanks.
ChatArchiveStrings loadSet(const nlohmann::json& tables, const std::string& language) {
    const nlohmann::json& table = tables.at(language);
    // The listed keys are distinct, so an equal count plus a successful at() for each key means an
    // exact match. A table with one misspelt key still counts 38 and passes here, but at() then
    // throws in the loop below.
    if (table.size() != S::textFields().size())
        throw std::logic_error("archive-strings.json: table " + language + " has extra or missing texts");
    ChatArchiveStrings set;
    set.language = language;
    for (const auto& [key, field] : S::textFields())
        set.*field = table.at(std::string(key)).get<std::string>();
    return set;
}

const BuiltInSets& builtInSets() {
    // Built once, on the first call, even when threads race for it. If parsing or loading throws,
    // the static stays uninitialised and the next call tries again, so a fault in either table
    // blocks both languages.
    static const BuiltInSets sets = [] {
        const nlohmann::json tables = nlohmann::json::parse(Resources::archive_strings_json);
        return BuiltInSets{loadSet(tables, "en"), loadSet(tables, "pt-BR")};
    }();
    return sets;
}

} // namespace

const std::array<S::TextField, 38>& ChatArchiveStrings::textFields() {
    // A new text needs its member, an entry here, a larger array size and a value in both JSON
    // tables. Too few entries would still compile, padding the array with an empty key and a null
    // member pointer.
    static const std::array<TextField, 38> fields = {{
        {"title", &S::title},
        {"chats", &S::chats},
        {"messages", &S::messages},
        {"search", &S::search},
        {"filterChats", &S::filterChats},
        {"searchMessages", &S::searchMessages},
        {"searchHint", &S::searchHint},
        {"searchMinChars", &S::searchMinChars},
        {"searching", &S::searching},
        {"noMessagesFound", &S::noMessagesFound},
        {"searchFailed", &S::searchFailed},
        {"back", &S::back},
        {"close", &S::close},
        {"selectChat", &S::selectChat},
        {"group", &S::group},
        {"groupCount", &S::groupCount},
        {"messageCount", &S::messageCount},
        {"noChatsMatch", &S::noChatsMatch},
        {"noChats", &S::noChats},
        {"noMessages", &S::noMessages},
        {"couldNotOpen", &S::couldNotOpen},
        {"couldNotLoad", &S::couldNotLoad},
        {"photo", &S::photo},
        {"video", &S::video},
        {"voiceNote", &S::voiceNote},
        {"sticker", &S::sticker},
        {"document", &S::document},
        {"downloadAudio", &S::downloadAudio},
        {"photoNotExported", &S::photoNotExported},
        {"videoNotExported", &S::videoNotExported},
        {"stickerNotExported", &S::stickerNotExported},
        {"voiceNoteNotExported", &S::voiceNoteNotExported},
        {"documentNotExported", &S::documentNotExported},
        {"missingImage", &S::missingImage},
        {"missingVideo", &S::missingVideo},
        {"missingVoiceNote", &S::missingVoiceNote},
        {"missingSticker", &S::missingSticker},
        {"missingFile", &S::missingFile},
    }};
    return fields;
}

const ChatArchiveStrings& ChatArchiveStrings::english() { return builtInSets().english; }

const ChatArchiveStrings& ChatArchiveStrings::brazilianPortuguese() {
    return builtInSets().brazilianPortuguese;
}

const ChatArchiveStrings& ChatArchiveStrings::forLanguageCode(std::string_view code) {
    std::string normalized = Text::lower(code);
    for (char& c : normalized)
        if (c == '_')
            c = '-';
    // The hyphen keeps out codes that merely begin with the same letters: "PT_br" becomes "pt-br"
    // and matches, as does "pt-PT", while "ptx" gets English.
    const bool portuguese = normalized == "pt" || normalized.starts_with("pt-");
    return portuguese ? brazilianPortuguese() : english();
}

const ChatArchiveStrings& ChatArchiveStrings::forStyle(const TranscriptStyle& style) {
    return forLanguageCode(style.languageCode);
}

std::map<std::string, std::string> ChatArchiveStrings::dictionary() const {
    std::map<std::string, std::string> table;
    for (const auto& [key, field] : textFields())
        table.emplace(key, this->*field);
    return table;
}

const std::string& ChatArchiveStrings::mediaLabel(MediaKind for_) const {
    // Without a default case, compilers can warn about a new kind left unhandled; the return after
    // the switch covers values outside the enumerators.
    switch (for_) {
    case MediaKind::photos:
        return photo;
    case MediaKind::videos:
        return video;
    case MediaKind::voiceNotes:
        return voiceNote;
    case MediaKind::stickers:
        return sticker;
    case MediaKind::documents:
        return document;
    }
    return document;
}

bool operator==(const ChatArchiveStrings& a, const ChatArchiveStrings& b) {
    // The field list leaves out language, so it is compared separately.
    if (!Text::same(a.language, b.language))
        return false;
    for (const auto& [key, field] : ChatArchiveStrings::textFields())
        if (!Text::same(a.*field, b.*field))
            return false;
    return true;
}

} // namespace corvale
