#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Archive/ChatArchiveAssets.hpp"
#include "Archive/ChatArchiveJSON.hpp"
#include "Archive/ChatArchiveStrings.hpp"
#include "Archive/ChatArchiveWriter.hpp"
#include "Archive/MessageView.hpp"
#include "DestinationTreeFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
namespace fs = std::filesystem;
using corvale::testing::TempDir;
using nlohmann::json;

namespace {

ArchiveMessage message(std::int64_t id, std::optional<double> ts, std::optional<std::string> text = {},
                       std::optional<ArchiveMedia> media = {}, bool fromMe = false,
                       std::string sender = "Ana") {
    return ArchiveMessage{id, fromMe, std::move(sender), ts, std::move(text), std::move(media)};
}

ArchiveChat chat(std::string id, std::string name, std::vector<ArchiveMessage> messages, bool group = false,
                 std::optional<std::string> avatar = {}) {
    return ArchiveChat{id, name, id + "@s.whatsapp.net", name, group, std::move(messages), std::move(avatar)};
}

std::set<std::string> treeOf(const fs::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(entry.path(), root).generic_string());
    return entries;
}

// Archive messages given as views: records, senders and exported paths that the views point into, made so
// that each view stands for its message again (`ChatArchiveWriter::message`).
struct ViewedMessages {
    std::vector<MessageRecord> records;
    std::vector<std::string> senders;
    std::vector<std::optional<std::string>> paths;
    std::vector<MessageView> views;

    explicit ViewedMessages(const std::vector<ArchiveMessage>& messages) {
        records.reserve(messages.size());
        senders.reserve(messages.size());
        paths.reserve(messages.size());
        for (const ArchiveMessage& message : messages) {
            MessageRecord& record = records.emplace_back();
            record.pk = message.id;
            record.isFromMe = message.fromMe;
            record.text = message.text;
            if (message.timestamp)
                record.date = Date{*message.timestamp};
            MessageView view{&record, &senders.emplace_back(message.sender)};
            std::optional<std::string>& path = paths.emplace_back();
            if (const auto& media = message.media) {
                record.mediaLocalPath = "Media/chat/" + media->fileName.value_or("file");
                view.kind = media->kind;
                path = media->relativePath;
                view.exportedPath = path ? &*path : nullptr;
                view.exported = media->exported;
            }
            views.push_back(view);
            EXPECT_EQ(ChatArchiveWriter::message(view), message);
        }
    }
};

json readAssignment(const fs::path& file, std::string_view name) {
    return ChatArchiveJSON::parseAssignment(corvale::testing::readFile(file), name);
}

} // namespace

TEST(ChatArchiveWriter, SafeIDKeepsLettersNumbersAndThreeMarks) {
    const struct {
        const char* jid;
        std::optional<std::int64_t> pk;
        const char* id;
    } cases[] = {
        {"4915112345678@s.whatsapp.net", 1, "4915112345678_s.whatsapp.net"},
        {"120363-1612@g.us", 7, "120363-1612_g.us"},
        {"..__a b__..", 3, "a_b"},
        {"!!!@@@", 42, "chat-42"},
        {"", std::nullopt, "chat-0"},
        {"", 17, "chat-17"},
        {"", -5, "chat--5"},
        {"Élan😀x", 1, "Élan_x"},
        {"٣٤", 1, "٣٤"},
        {"e\u0301t\u00e9", 1, "e\u0301t\u00e9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatArchiveWriter::safeID(c.jid, c.pk), c.id) << c.jid;

    // 80 characters, not bytes: a long accented identifier keeps 80 clusters.
    std::string longJID;
    for (int i = 0; i < 100; ++i)
        longJID += "e\u0301";
    EXPECT_EQ(Text::graphemeCount(ChatArchiveWriter::safeID(longJID, 1)), 80u);
}

TEST(ChatArchiveWriter, RoundsTimestampsHalfAwayFromZero) {
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(1.5), 2);
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(-1.5), -2);
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(1700000000.4), 1700000000);
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(std::nan("")), std::nullopt);
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(1e19), std::nullopt);
}

TEST(ChatArchiveWriter, PreviewComesFromTheLastMessageOnly) {
    const auto& en = TranscriptStyle::english();
    const auto& pt = TranscriptStyle::brazilianPortuguese();
    const ArchiveMedia voice{MediaKind::voiceNotes, "A/x.opus", "x.opus", true};

    EXPECT_EQ(ChatArchiveWriter::preview(chat("a", "A", {}), en), "");
    EXPECT_EQ(ChatArchiveWriter::preview(
                  chat("a", "A", {message(1, 1, "older"), message(2, 2, " \n\t", voice)}), en),
              "Voice note");
    EXPECT_EQ(ChatArchiveWriter::preview(chat("a", "A", {message(2, 2, " ", voice)}), pt), "\u00C1udio");
    EXPECT_EQ(ChatArchiveWriter::preview(chat("a", "A", {message(1, 1, "older"), message(2, 2)}), en), "");
    EXPECT_EQ(ChatArchiveWriter::preview(chat("a", "A", {message(1, 1, "  line\nnext ")}), en),
              "  line\nnext ");

    std::string text;
    for (int i = 0; i < 119; ++i)
        text += "x";
    text += "\U0001F1E7\U0001F1F7"; // one flag: one character
    text += std::string(80, 'y');
    const std::string shown = ChatArchiveWriter::preview(chat("a", "A", {message(1, 1, text)}), en);
    EXPECT_EQ(shown, std::string(119, 'x') + "\U0001F1E7\U0001F1F7");
}

TEST(ChatArchiveWriter, OrdersByNewestDatedMessageThenNameThenInput) {
    const std::vector<ArchiveChat> chats = {
        chat("none", "Zed", {}),
        chat("old", "Old", {message(1, 100)}),
        chat("bravo", "bravo", {message(1, 500), message(2, std::nullopt)}),
        chat("alpha", "Alpha", {message(1, 500)}),
        chat("undated", "Anna", {message(1, std::nullopt)}),
        chat("twin1", "Twin", {message(1, 50)}),
        chat("twin2", "twin", {message(1, 50)}),
    };
    const auto order = ChatArchiveWriter::sortedByActivity(chats, TranscriptStyle::english());
    std::vector<std::string> ids;
    for (auto index : order)
        ids.push_back(chats[index].id);
    EXPECT_EQ(ids, (std::vector<std::string>{"alpha", "bravo", "old", "twin1", "twin2", "undated", "none"}));
}

TEST(ChatArchiveWriter, UniqueIDsFollowArchiveOrderAndStayParallelToTheInput) {
    const std::vector<ArchiveChat> chats = {
        chat("12345_X.y", "Second", {message(1, 10)}),
        chat("12345_x.y", "First", {message(1, 20)}),
        chat("other", "Other", {}),
        chat("OTHER", "Later", {}),
    };
    EXPECT_EQ(ChatArchiveWriter::uniqueIDs(chats, TranscriptStyle::english()),
              (std::vector<std::string>{"12345_X-2.y", "12345_x.y", "other-2", "OTHER"}));
}

TEST(ChatArchiveWriter, WritesTheTreeAndEveryDataFieldOfASmallArchive) {
    TempDir root;
    const ArchiveMedia photo{MediaKind::photos, "Ana/p.jpg", "p.jpg", true};
    const ArchiveMedia lost{MediaKind::documents, std::nullopt, "report.pdf", false};
    const std::vector<ArchiveChat> input = {
        chat("12345_X.y", "Ana", {message(1, 1000.5, "hello", photo, false), message(2, std::nullopt, "")},
             false, "avatars/12345_X.y.jpg"),
        chat("12345_x.y", "Team",
             {message(7, -1.5, std::nullopt, lost, true, "You"), message(8, 2000, "newest"),
              message(9, std::numeric_limits<double>::infinity())},
             true, ""),
        chat("empty", "Nobody", {}),
    };
    const std::vector<ArchiveChat> before = input;
    ChatArchiveWriter::write(root.path(), input, TranscriptStyle::english());
    EXPECT_EQ(input, before);

    EXPECT_EQ(treeOf(root.path()),
              (std::set<std::string>{
                  "index.html", "messages", "messages/_viewer", "messages/_viewer/app.css",
                  "messages/_viewer/app.js", "messages/_viewer/data", "messages/_viewer/data/chats.js",
                  "messages/_viewer/data/chat-12345_x.y.js", "messages/_viewer/data/chat-12345_X-2.y.js",
                  "messages/_viewer/data/chat-empty.js"}));
    const fs::path data = root / "messages/_viewer/data";
    EXPECT_EQ(corvale::testing::readFile(root / "messages/_viewer/app.js"), ChatArchiveAssets::appJS());
    EXPECT_EQ(corvale::testing::readFile(root / "messages/_viewer/app.css"), ChatArchiveAssets::appCSS());
    EXPECT_EQ(corvale::testing::readFile(root / "index.html"),
              ChatArchiveAssets::indexHTML(ChatArchiveStrings::english(), "messages/"));

    const std::string chatsJS = corvale::testing::readFile(data / "chats.js");
    EXPECT_TRUE(chatsJS.starts_with("window.ARCHIVE = {"));
    EXPECT_NE(chatsJS.find(";\nwindow.CHATS = ["), std::string::npos);
    EXPECT_TRUE(chatsJS.ends_with("];\n"));

    const json archive = readAssignment(data / "chats.js", "ARCHIVE");
    EXPECT_EQ(archive, (json{{"base", "messages/"},
                             {"language", "en"},
                             {"strings", ChatArchiveStrings::english().dictionary()},
                             {"title", "Chat Archive"},
                             {"you", "You"}}));

    // Team's newest timestamp is infinite: it sorts first, and "lastTs" is left out rather than taken from
    // an earlier message.
    const json summaries = readAssignment(data / "chats.js", "CHATS");
    const json expected = json::array({
        {{"id", "12345_x.y"},
         {"name", "Team"},
         {"jid", "12345_x.y@s.whatsapp.net"},
         {"folder", "Team"},
         {"group", true},
         {"preview", ""},
         {"count", 3},
         {"file", "chat-12345_x.y.js"}},
        {{"id", "12345_X-2.y"},
         {"name", "Ana"},
         {"jid", "12345_X.y@s.whatsapp.net"},
         {"folder", "Ana"},
         {"group", false},
         {"preview", ""},
         {"count", 2},
         {"file", "chat-12345_X-2.y.js"},
         {"lastTs", 1001},
         {"avatar", "avatars/12345_X.y.jpg"}},
        {{"id", "empty"},
         {"name", "Nobody"},
         {"jid", "empty@s.whatsapp.net"},
         {"folder", "Nobody"},
         {"group", false},
         {"preview", ""},
         {"count", 0},
         {"file", "chat-empty.js"}},
    });
    EXPECT_EQ(summaries, expected);

    EXPECT_EQ(
        readAssignment(data / "chat-12345_X-2.y.js", "__CHAT_PAYLOAD"),
        (json{{"id", "12345_X-2.y"},
              {"messages",
               json::array(
                   {{{"id", 1},
                     {"me", false},
                     {"sender", "Ana"},
                     {"ts", 1001},
                     {"text", "hello"},
                     {"media",
                      {{"kind", "photos"}, {"exported", true}, {"path", "Ana/p.jpg"}, {"name", "p.jpg"}}}},
                    {{"id", 2}, {"me", false}, {"sender", "Ana"}, {"text", ""}}})}}));
    EXPECT_EQ(
        readAssignment(data / "chat-12345_x.y.js", "__CHAT_PAYLOAD"),
        (json{{"id", "12345_x.y"},
              {"messages",
               json::array({{{"id", 7},
                             {"me", true},
                             {"sender", "You"},
                             {"ts", -2},
                             {"media", {{"kind", "documents"}, {"exported", false}, {"name", "report.pdf"}}}},
                            {{"id", 8}, {"me", false}, {"sender", "Ana"}, {"ts", 2000}, {"text", "newest"}},
                            {{"id", 9}, {"me", false}, {"sender", "Ana"}}})}}));
    EXPECT_EQ(corvale::testing::readFile(data / "chat-empty.js"),
              "window.__CHAT_PAYLOAD = {\"id\":\"empty\",\"messages\":[]};\n");
}

TEST(ChatArchiveWriter, ChoosesTheTextSetByTheStylesLanguage) {
    TempDir root;
    const TranscriptStyle style{"Eu", "?", "pt_BR"};
    ChatArchiveWriter::write(
        root.path(),
        {chat("a", "A", {message(1, 5, std::nullopt, ArchiveMedia{MediaKind::stickers, {}, {}, false})})},
        style);
    const json archive = readAssignment(root / "messages/_viewer/data/chats.js", "ARCHIVE");
    EXPECT_EQ(archive.at("language"), "pt_BR");
    EXPECT_EQ(archive.at("you"), "Eu");
    EXPECT_EQ(archive.at("title"), "Arquivo de Conversas");
    EXPECT_EQ(readAssignment(root / "messages/_viewer/data/chats.js", "CHATS").at(0).at("preview"),
              "Figurinha");
    EXPECT_NE(corvale::testing::readFile(root / "index.html").find("<html lang=\"pt-BR\">"),
              std::string::npos);
}

TEST(ChatArchiveWriter, EveryWriteRebuildsTheViewerFolderWhole) {
    TempDir root;
    const std::vector<ArchiveChat> first = {chat("gone", "Gone", {message(1, 1, "x")}),
                                            chat("kept", "Kept", {message(1, 2, "y")})};
    ChatArchiveWriter::write(root.path(), first, TranscriptStyle::english());
    corvale::testing::writeFile(root / "messages/_viewer/by-hand.txt", "stale");
    corvale::testing::writeFile(root / "messages/Kept/photo.jpg", "media");
    corvale::testing::writeFile(root / "messages/avatars/kept.jpg", "avatar");
    const auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root.path()))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), root.path()).generic_string()] =
                    corvale::testing::readFile(entry.path());
        return files;
    };

    ChatArchiveWriter::write(root.path(), first, TranscriptStyle::english());
    const auto again = snapshot();
    EXPECT_EQ(again.count("messages/_viewer/by-hand.txt"), 0u);
    EXPECT_EQ(again.at("messages/Kept/photo.jpg"), "media");
    EXPECT_EQ(again.at("messages/avatars/kept.jpg"), "avatar");
    ChatArchiveWriter::write(root.path(), first, TranscriptStyle::english());
    EXPECT_EQ(snapshot(), again);

    ChatArchiveWriter::write(root.path(), {first[1]}, TranscriptStyle::english());
    EXPECT_FALSE(fs::exists(root / "messages/_viewer/data/chat-gone.js"));
    EXPECT_TRUE(fs::exists(root / "messages/_viewer/data/chat-kept.js"));

    ChatArchiveWriter::write(root.path(), {}, TranscriptStyle::english());
    EXPECT_EQ(readAssignment(root / "messages/_viewer/data/chats.js", "CHATS"), json::array());
    EXPECT_EQ(treeOf(root / "messages/_viewer/data"), std::set<std::string>{"chats.js"});
    EXPECT_TRUE(fs::exists(root / "index.html"));
}

TEST(ChatArchiveWriter, PassesFileSystemFailuresOn) {
    TempDir root;
    corvale::testing::writeFile(root / "messages", "a file where the content root belongs");
    EXPECT_THROW(ChatArchiveWriter::write(root.path(), {}, TranscriptStyle::english()), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(root / "index.html"));
}

TEST(ChatArchiveWriter, DigestKeepsWhatTheChatListReads) {
    EXPECT_EQ(ChatArchiveWriter::digest({}), ArchiveChatDigest{});
    EXPECT_EQ(ChatArchiveWriter::digest({}).messageCount, 0);

    // The newest timestamp is the last dated one, not the largest: the list is in display order.
    const std::vector<ArchiveMessage> messages = {message(1, 300, "a"), message(2, 100, "b"),
                                                  message(3, std::nullopt, "c")};
    EXPECT_EQ(ChatArchiveWriter::digest(messages), (ArchiveChatDigest{3, 100.0, messages.back()}));
}

TEST(ChatArchiveWriter, WritingChatByChatWritesTheSameFiles) {
    const ArchiveMedia photo{MediaKind::photos, "Ana/p.jpg", "p.jpg", true};
    const ArchiveMedia voice{MediaKind::voiceNotes, std::nullopt, "v.opus", false};
    const struct {
        const char* label;
        std::vector<ArchiveChat> chats;
    } cases[] = {
        {"no chats", {}},
        {"undated chats",
         {chat("a", "Zed", {message(1, std::nullopt, "x")}), chat("b", "Anna", {}),
          chat("c", "Bo", {message(1, std::nullopt), message(2, std::nullopt, "late")})}},
        {"equal names and ids",
         {chat("same", "Twin", {message(1, 10, "one")}), chat("same", "twin", {message(1, 10, "two")}),
          chat("SAME", "Twin", {message(1, 20, "three")})}},
        {"media and a last message without text",
         {chat("m", "Media", {message(1, 5, "caption", photo), message(2, 6, " \n", voice)}, true,
               "avatars/m.jpg"),
          chat("n", "Nothing", {message(1, 7, "hi"), message(2, std::nullopt)}),
          chat("i", "Infinite", {message(1, std::numeric_limits<double>::infinity(), std::nullopt, photo)})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir whole;
        TempDir byChat;
        ChatArchiveWriter::write(whole.path(), c.chats, TranscriptStyle::english());

        std::vector<ArchiveChat> digested = c.chats;
        for (ArchiveChat& chat : digested) {
            chat.digest = ChatArchiveWriter::digest(chat.messages);
            chat.messages.clear();
        }
        std::vector<ViewedMessages> viewed;
        for (const ArchiveChat& chat : c.chats)
            viewed.emplace_back(chat.messages);
        std::vector<std::size_t> calls;
        ChatArchiveWriter::write(byChat.path(), digested, TranscriptStyle::english(), [&](std::size_t index) {
            calls.push_back(index);
            return std::span<const MessageView>(viewed.at(index).views);
        });

        EXPECT_EQ(corvale::testing::snapshotTree(byChat.path()),
                  corvale::testing::snapshotTree(whole.path()));
        // Once per chat, in the order the files are written.
        EXPECT_EQ(calls, ChatArchiveWriter::sortedByActivity(c.chats, TranscriptStyle::english()));
    }
}
