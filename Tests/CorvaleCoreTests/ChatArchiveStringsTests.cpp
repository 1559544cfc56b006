/*
 * Checks the English and Brazilian Portuguese interface texts of the chat archive against a table
 * typed out here by hand. The same table is held against the fields of the C++ sets, their
 * dictionaries and the embedded JSON resource, so a text changed in one place alone makes a test
 * fail. The remaining tests cover how a set is chosen by language code or transcript style, how
 * media kinds get their labels and what equality compares.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "Archive/ChatArchiveStrings.hpp"

using namespace corvale;

namespace corvale::Resources {
// Without extern, const would give this name internal linkage and it would not refer to the
// program's shared resource.
extern const std::string_view archive_strings_json;
}

namespace {

// One text in both languages. The rows must stand in the order of textFields(), because the first
// test pairs them by index; a new text needs a row at the matching place.
struct Row {
    // The name under which the text appears in the dictionary and in the resource.
    const char* key;
    // A placeholder such as {n} is part of the text and is compared as it stands, with no number
    // filled in.
    const char* english;
    const char* portuguese;
};

// The interface texts as the archive must show them, typed out independently of the resource file.
const Row kTable[] = {
    {"title", "Chat Archive", "Arquivo de Conversas"},
    {"chats", "Chats", "Conversas"},
    {"messages", "Messages", "Mensagens"},
    {"search", "Search", "Buscar"},
    {"filterChats", "Filter chats", "Filtrar conversas"},
    {"searchMessages", "Search all messages", "Buscar em todas as mensagens"},
    {"searchHint", "Type to search message text across chats.",
     "Digite para buscar o texto das mensagens nas conversas."},
    {"searchMinChars", "Enter at least two characters.", "Digite pelo menos dois caracteres."},
    {"searching", "Searching\u2026", "Buscando\u2026"},
    {"noMessagesFound", "No messages found.", "Nenhuma mensagem encontrada."},
    {"searchFailed", "Search failed.", "A busca falhou."},
    {"back", "Back", "Voltar"},
    {"close", "Close", "Fechar"},
    {"selectChat", "Select a chat", "Selecione uma conversa"},
    {"group", "Group", "Grupo"},
    {"groupCount", "Group \u00B7 {n} messages", "Grupo \u00B7 {n} mensagens"},
    {"messageCount", "{n} messages", "{n} mensagens"},
    {"noChatsMatch", "No chats match.", "Nenhuma conversa corresponde."},
    {"noChats", "No chats in this archive.", "Nenhuma conversa neste arquivo."},
    {"noMessages", "No messages in this chat.", "Nenhuma mensagem nesta conversa."},
    {"couldNotOpen", "Could not open this chat.", "N\u00E3o foi poss\u00EDvel abrir esta conversa."},
    {"couldNotLoad", "Could not load chat", "N\u00E3o foi poss\u00EDvel carregar a conversa"},
    {"photo", "Photo", "Foto"},
    {"video", "Video", "V\u00EDdeo"},
    {"voiceNote", "Voice note", "\u00C1udio"},
    {"sticker", "Sticker", "Figurinha"},
    {"document", "Document", "Documento"},
    {"downloadAudio", "Download audio", "Baixar \u00E1udio"},
    {"photoNotExported", "[photo not exported]", "[foto n\u00E3o exportada]"},
    {"videoNotExported", "[video not exported]", "[v\u00EDdeo n\u00E3o exportado]"},
    {"stickerNotExported", "[sticker not exported]", "[figurinha n\u00E3o exportada]"},
    {"voiceNoteNotExported", "[voice note not exported]", "[\u00E1udio n\u00E3o exportado]"},
    {"documentNotExported", "[document not exported]", "[documento n\u00E3o exportado]"},
    {"missingImage", "[missing image]", "[imagem ausente]"},
    {"missingVideo", "[missing video]", "[v\u00EDdeo ausente]"},
    {"missingVoiceNote", "[missing voice note]", "[\u00E1udio ausente]"},
    {"missingSticker", "[missing sticker]", "[figurinha ausente]"},
    {"missingFile", "[missing file]", "[arquivo ausente]"},
};

} // namespace

TEST(ChatArchiveStrings, BuiltInSetsHoldTheInterfaceTexts) {
    const ChatArchiveStrings& en = ChatArchiveStrings::english();
    const ChatArchiveStrings& pt = ChatArchiveStrings::brazilianPortuguese();
    EXPECT_EQ(en.language, "en");
    EXPECT_EQ(pt.language, "pt-BR");
    EXPECT_EQ(en.title, "Chat Archive");
    EXPECT_EQ(pt.missingFile, "[arquivo ausente]");

    const auto& fields = ChatArchiveStrings::textFields();
    // Ends the test when the counts differ, so the loop does not read past the end of the table.
    ASSERT_EQ(std::size(kTable), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& [key, field] = fields[i];
        EXPECT_EQ(key, kTable[i].key);
        // Each field is a pointer to a member, so the same list reads the text from either set.
        EXPECT_EQ(en.*field, kTable[i].english) << key;
        EXPECT_EQ(pt.*field, kTable[i].portuguese) << key;
    }
}

TEST(ChatArchiveStrings, DictionaryIsTheViewersTextTable) {
    for (const ChatArchiveStrings* set :
         {&ChatArchiveStrings::english(), &ChatArchiveStrings::brazilianPortuguese()}) {
        const auto table = set->dictionary();
        // The table above has 38 rows with distinct keys. An equal size, together with a hit for
        // each row below, rules out any extra entry.
        EXPECT_EQ(table.size(), 38u);
        // The language code belongs to the set but is no text to show, so it stays out of the
        // dictionary.
        EXPECT_EQ(table.count("language"), 0u);
        for (const Row& row : kTable)
            EXPECT_EQ(table.at(row.key),
                      set == &ChatArchiveStrings::english() ? row.english : row.portuguese);
    }
}

TEST(ChatArchiveStrings, EmbeddedResourceHoldsExactlyTheTwoTables) {
    // The viewer script reads the same file, so it must hold nothing more or less than these texts.
    const auto tables = nlohmann::json::parse(Resources::archive_strings_json);
    // With exactly two entries and both languages found by name below, there is no room for a
    // third.
    ASSERT_EQ(tables.size(), 2u);
    for (const char* language : {"en", "pt-BR"}) {
        const auto& table = tables.at(language);
        ASSERT_EQ(table.size(), 38u) << language;
        // A key that is absent makes the lookup throw, so a missing text fails the test as surely
        // as a wrong one.
        for (const Row& row : kTable)
            EXPECT_EQ(table.at(row.key), std::string(language) == "en" ? row.english : row.portuguese);
    }
}

TEST(ChatArchiveStrings, ChoosesTheSetByLanguageCode) {
    // The code pt counts in any letter case, alone or followed by a region after a hyphen or an
    // underscore. Addresses are compared, as the choice must return the shared built-in set and
    // not a copy.
    for (const char* code : {"pt", "PT", "pt-BR", "pt_PT", "pt-AO", "Pt_br"})
        EXPECT_EQ(&ChatArchiveStrings::forLanguageCode(code), &ChatArchiveStrings::brazilianPortuguese())
            << code;
    // Everything else falls back to English, including longer words such as ptx, codes with spaces
    // around them, the empty code and en-PT, where PT is only the region.
    for (const char* code : {"en", "es", "ptx", " pt", "pt ", "", "p", "br", "en-PT"})
        EXPECT_EQ(&ChatArchiveStrings::forLanguageCode(code), &ChatArchiveStrings::english()) << code;

    EXPECT_EQ(&ChatArchiveStrings::forStyle(TranscriptStyle::brazilianPortuguese()),
              &ChatArchiveStrings::brazilianPortuguese());
    EXPECT_EQ(&ChatArchiveStrings::forStyle(TranscriptStyle::english()), &ChatArchiveStrings::english());
    // For a style made by hand, the code pt_PT in its third place decides, by the same rule as
    // above.
    EXPECT_EQ(&ChatArchiveStrings::forStyle({"Eu", "?", "pt_PT"}),
              &ChatArchiveStrings::brazilianPortuguese());
}

// The label comes from the set that is asked, not from a fixed table by language.
TEST(ChatArchiveStrings, LabelsMediaKindsFromItsOwnSet) {
    const struct {
        MediaKind kind;
        const char* english;
        const char* portuguese;
    } cases[] = {
        {MediaKind::photos, "Photo", "Foto"},
        {MediaKind::videos, "Video", "V\u00EDdeo"},
        {MediaKind::voiceNotes, "Voice note", "\u00C1udio"},
        {MediaKind::stickers, "Sticker", "Figurinha"},
        {MediaKind::documents, "Document", "Documento"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatArchiveStrings::english().mediaLabel(c.kind), c.english);
        EXPECT_EQ(ChatArchiveStrings::brazilianPortuguese().mediaLabel(c.kind), c.portuguese);
    }
    // Changing the copy's sticker text must change its label, which shows that the field is read
    // at the time of the call.
    ChatArchiveStrings custom = ChatArchiveStrings::english();
    custom.sticker = "Autocollant";
    EXPECT_EQ(custom.mediaLabel(MediaKind::stickers), "Autocollant");
}

// One changed field is enough to make two sets unequal, be it a shown text or the language code.
TEST(ChatArchiveStrings, ComparesEveryField) {
    const ChatArchiveStrings& en = ChatArchiveStrings::english();
    EXPECT_EQ(en, ChatArchiveStrings::english());
    EXPECT_FALSE(en == ChatArchiveStrings::brazilianPortuguese());

    ChatArchiveStrings changed = en;
    changed.missingFile = "[gone]";
    EXPECT_FALSE(changed == en);
    // Undoes the first change, so that the language is the only difference in the next check.
    changed = en;
    changed.language = "en-GB";
    EXPECT_FALSE(changed == en);

    ChatArchiveStrings decomposed = ChatArchiveStrings::brazilianPortuguese();
    // Here the accented letter is written as i followed by a combining acute accent, while the
    // built-in text uses the single character U+00ED. The bytes differ but the texts are
    // canonically equivalent, and equality must treat them as the same.
    decomposed.video = "Vi\u0301deo";
    EXPECT_EQ(decomposed, ChatArchiveStrings::brazilianPortuguese());
}
