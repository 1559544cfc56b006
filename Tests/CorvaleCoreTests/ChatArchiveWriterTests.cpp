/*
 * Checks the writer that turns a list of chats into a browsable folder: an index page, fixed
 * viewer assets, a chat list file and one data file per chat. Small tests pin ids, rounding,
 * previews, order and digests against literal values. Larger ones write into temporary directories
 * and compare trees, bytes and modification times. The helpers chat and message build the input,
 * and ViewedMessages offers the same messages as views for the form of write that fetches them
 * chat by chat. Some larger tests compute their expectation with the writer's own order and id
 * functions, so they rely on the small tests for those.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Archive/ChatArchiveAssets.hpp"
#include "Archive/ChatArchiveJSON.hpp"
#include "Archive/ChatArchiveStrings.hpp"
#include "Archive/ChatArchiveWriter.hpp"
#include "Archive/MessageView.hpp"
#include "DestinationTreeFixture.hpp"
#include "Model/CorvaleError.hpp"
#include "TempDir.hpp"

using namespace corvale;
namespace fs = std::filesystem;
using corvale::testing::TempDir;
using nlohmann::json;

namespace {

// An absent text and an empty one are different inputs: an absent text leaves the "text" key out
// of the data file, while "" is written as an empty string.
ArchiveMessage message(std::int64_t id, std::optional<double> ts, std::optional<std::string> text = {},
                       std::optional<ArchiveMedia> media = {}, bool fromMe = false,
                       std::string sender = "Ana") {
    return ArchiveMessage{id, fromMe, std::move(sender), ts, std::move(text), std::move(media)};
}

// The name doubles as the folder, and the jid is the id with a suffix. A test can therefore tell
// in the output which values follow the id made unique and which stay as given.
ArchiveChat chat(std::string id, std::string name, std::vector<ArchiveMessage> messages, bool group = false,
                 std::optional<std::string> avatar = {}) {
    return ArchiveChat{id, name, id + "@s.whatsapp.net", name, group, std::move(messages), std::move(avatar)};
}

// Folders are listed as well as files, with forward slashes on every platform, so an unexpected
// empty folder shows up too.
std::set<std::string> treeOf(const fs::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(entry.path(), root).generic_string());
    return entries;
}

// Archive messages given as views: records, senders and exported paths that the views point into, made so
// that each view stands for its message again (`ChatArchiveWriter::message`).
struct ViewedMessages {
    // The views hold raw pointers into the three vectors before them. Moving the struct keeps the
    // vectors' buffers and so the pointers, which lets a growing std::vector<ViewedMessages>
    // relocate it. A copy's views would still point into the original.
    std::vector<MessageRecord> records;
    std::vector<std::string> senders;
    std::vector<std::optional<std::string>> paths;
    std::vector<MessageView> views;

    explicit ViewedMessages(const std::vector<ArchiveMessage>& messages) {
        // The reserves are required, not a matter of speed: without them a later emplace_back
        // could reallocate and leave the earlier views with dangling pointers.
        records.reserve(messages.size());
        senders.reserve(messages.size());
        paths.reserve(messages.size());
        for (const ArchiveMessage& message : messages) {
            MessageRecord& record = records.emplace_back();
            record.pk = message.id;
            record.isFromMe = message.fromMe;
            record.text = message.text;
            // An undated message leaves the record's date unset, so that it stays distinct from
            // one dated at zero.
            if (message.timestamp)
                record.date = Date{*message.timestamp};
            MessageView view{&record, &senders.emplace_back(message.sender)};
            std::optional<std::string>& path = paths.emplace_back();
            if (const auto& media = message.media) {
                // The view gets no file name of its own; the name travels as the last part of this
                // path, as "p.jpg" does in "Media/chat/p.jpg".
                record.mediaLocalPath = "Media/chat/" + media->fileName.value_or("file");
                view.kind = media->kind;
                path = media->relativePath;
                // Null stands for "no exported path". Otherwise the pointer goes to the copy in
                // paths, not to the argument's media, so the views do not depend on how long the
                // input lives.
                view.exportedPath = path ? &*path : nullptr;
                view.exported = media->exported;
            }
            views.push_back(view);
            // Turns each view back into a message, so a fixture that misstates its input fails
            // here and not later as a puzzling difference between files.
            EXPECT_EQ(ChatArchiveWriter::message(view), message);
        }
    }
};

json readAssignment(const fs::path& file, std::string_view name) {
    return ChatArchiveJSON::parseAssignment(corvale::testing::readFile(file), name);
}

} // namespace

TEST(ChatArchiveWriter, SafeIDKeepsLettersNumbersAndThreeMarks) {
    // Characters that may not stay become "_", and dots and underscores at the ends are trimmed:
    // "..__a b__.." gives "a_b". If nothing is left, the id is "chat-" and the key, with 0 for a
    // missing key; a negative key keeps its sign, hence "chat--5". Letters and digits of any
    // script stay, as do combining accents.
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
    // Each round adds one visible character of two code points and three bytes. Of the 100
    // characters 80 remain, which is 240 bytes; a limit of 80 bytes would keep fewer than 27.
    for (int i = 0; i < 100; ++i)
        longJID += "e\u0301";
    EXPECT_EQ(Text::graphemeCount(ChatArchiveWriter::safeID(longJID, 1)), 80u);
}

TEST(ChatArchiveWriter, RoundsTimestampsHalfAwayFromZero) {
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(1.5), 2);
    // Adding 0.5 and rounding down would give -1 here, so negative halves need their own check.
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(-1.5), -2);
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(1700000000.4), 1700000000);
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(std::nan("")), std::nullopt);
    // Finite, but beyond the roughly 9.22e18 that a signed 64-bit integer can hold. Converting
    // such a double is undefined behaviour in C++, so the range has to be checked first.
    EXPECT_EQ(ChatArchiveWriter::roundedSeconds(1e19), std::nullopt);
}

TEST(ChatArchiveWriter, PreviewComesFromTheLastMessageOnly) {
    const auto& en = TranscriptStyle::english();
    const auto& pt = TranscriptStyle::brazilianPortuguese();
    const ArchiveMedia voice{MediaKind::voiceNotes, "A/x.opus", "x.opus", true};

    EXPECT_EQ(ChatArchiveWriter::preview(chat("a", "A", {}), en), "");
    // The last message's text is only white space, so its media label stands in. The text of the
    // older message is not considered.
    EXPECT_EQ(ChatArchiveWriter::preview(
                  chat("a", "A", {message(1, 1, "older"), message(2, 2, " \n\t", voice)}), en),
              "Voice note");
    EXPECT_EQ(ChatArchiveWriter::preview(chat("a", "A", {message(2, 2, " ", voice)}), pt), "\u00C1udio");
    // With neither text nor media in the last message the preview is empty, even though an earlier
    // message has text.
    EXPECT_EQ(ChatArchiveWriter::preview(chat("a", "A", {message(1, 1, "older"), message(2, 2)}), en), "");
    // White space decides only whether a text counts as blank; a text that is shown keeps its
    // spaces and line breaks.
    EXPECT_EQ(ChatArchiveWriter::preview(chat("a", "A", {message(1, 1, "  line\nnext ")}), en),
              "  line\nnext ");

    std::string text;
    for (int i = 0; i < 119; ++i)
        text += "x";
    text += "\U0001F1E7\U0001F1F7"; // one flag: one character
    text += std::string(80, 'y');
    // The limit is 120 characters as a reader sees them: 119 times x and the flag, which is two
    // code points and eight bytes. Counting code points would cut the flag in half, and counting
    // bytes would end inside it.
    const std::string shown = ChatArchiveWriter::preview(chat("a", "A", {message(1, 1, text)}), en);
    EXPECT_EQ(shown, std::string(119, 'x') + "\U0001F1E7\U0001F1F7");
}

TEST(ChatArchiveWriter, OrdersByNewestDatedMessageThenNameThenInput) {
    // bravo's undated last message is passed over, so it ties with alpha at 500 and the name
    // decides. "Twin" and "twin" count as equal names, which leaves them in input order. Chats
    // without a dated message follow all dated ones, by name: Anna, whose message is undated,
    // before Zed, who has none.
    const std::vector<ArchiveChat> chats = {
        chat("none", "Zed", {}),
        chat("old", "Old", {message(1, 100)}),
        chat("bravo", "bravo", {message(1, 500), message(2, std::nullopt)}),
        chat("alpha", "Alpha", {message(1, 500)}),
        chat("undated", "Anna", {message(1, std::nullopt)}),
        chat("twin1", "Twin", {message(1, 50)}),
        chat("twin2", "twin", {message(1, 50)}),
    };
    // The result holds indices into the input, not chats, so it can be used with every list that
    // runs parallel to the input.
    const auto order = ChatArchiveWriter::sortedByActivity(chats, TranscriptStyle::english());
    std::vector<std::string> ids;
    for (auto index : order)
        ids.push_back(chats[index].id);
    EXPECT_EQ(ids, (std::vector<std::string>{"alpha", "bravo", "old", "twin1", "twin2", "undated", "none"}));
}

TEST(ChatArchiveWriter, UniqueIDsFollowArchiveOrderAndStayParallelToTheInput) {
    // Ids that differ only in letter case clash, since they would name one file on a file system
    // that ignores case. The chat that comes first in archive order keeps its id: First (20)
    // before Second (10), and Later before Other by name.
    const std::vector<ArchiveChat> chats = {
        chat("12345_X.y", "Second", {message(1, 10)}),
        chat("12345_x.y", "First", {message(1, 20)}),
        chat("other", "Other", {}),
        chat("OTHER", "Later", {}),
    };
    // Listed by input position. The number goes in before the last dot, so 12345_X.y becomes
    // 12345_X-2.y.
    EXPECT_EQ(ChatArchiveWriter::uniqueIDs(chats, TranscriptStyle::english()),
              (std::vector<std::string>{"12345_X-2.y", "12345_x.y", "other-2", "OTHER"}));
}

TEST(ChatArchiveWriter, WritesTheTreeAndEveryDataFieldOfASmallArchive) {
    TempDir root;
    const ArchiveMedia photo{MediaKind::photos, "Ana/p.jpg", "p.jpg", true};
    const ArchiveMedia lost{MediaKind::documents, std::nullopt, "report.pdf", false};
    // The two ids clash on purpose. Team holds an infinite timestamp, a message without text and
    // an empty avatar; Ana ends with an undated message whose text is empty.
    const std::vector<ArchiveChat> input = {
        chat("12345_X.y", "Ana", {message(1, 1000.5, "hello", photo, false), message(2, std::nullopt, "")},
             false, "avatars/12345_X.y.jpg"),
        chat("12345_x.y", "Team",
             {message(7, -1.5, std::nullopt, lost, true, "You"), message(8, 2000, "newest"),
              message(9, std::numeric_limits<double>::infinity())},
             true, ""),
        chat("empty", "Nobody", {}),
    };
    // The ids made unique go only into the output; the caller's chats must keep the ones they came
    // with.
    const std::vector<ArchiveChat> before = input;
    ChatArchiveWriter::write(root.path(), input, TranscriptStyle::english());
    EXPECT_EQ(input, before);

    // The sets must match exactly, so a leftover temporary file would fail here as much as a
    // missing one.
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

    // These checks read the raw text, because parseAssignment finds a name anywhere and would not
    // notice if CHATS came before ARCHIVE.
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
    // "id" and "file" carry the unique id, while "jid" keeps the original one. Keys without a
    // value are left out rather than set to null: Team's empty avatar counts as none, and the chat
    // without messages has no "lastTs". Ana's preview is empty because her last message has an
    // empty text.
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

    // 1000.5 is written as 1001, the same rounding as "lastTs" in the chat list. The second
    // message has no "ts" but does have a "text", since its text is empty and not absent.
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
    // Media that was not exported keeps its kind and name but has no "path". Message 9 loses its
    // infinite timestamp and is otherwise written as usual.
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
    // A chat without messages still gets its file, with an empty array and not a missing key or
    // null.
    EXPECT_EQ(corvale::testing::readFile(data / "chat-empty.js"),
              "window.__CHAT_PAYLOAD = {\"id\":\"empty\",\"messages\":[]};\n");
}

TEST(ChatArchiveWriter, ChoosesTheTextSetByTheStylesLanguage) {
    TempDir root;
    // The code is spelled with an underscore. ARCHIVE must pass it on unchanged, while the page's
    // lang attribute takes the hyphenated "pt-BR" of the chosen text set.
    const TranscriptStyle style{"Eu", "?", "pt_BR"};
    ChatArchiveWriter::write(
        root.path(),
        {chat("a", "A", {message(1, 5, std::nullopt, ArchiveMedia{MediaKind::stickers, {}, {}, false})})},
        style);
    const json archive = readAssignment(root / "messages/_viewer/data/chats.js", "ARCHIVE");
    EXPECT_EQ(archive.at("language"), "pt_BR");
    EXPECT_EQ(archive.at("you"), "Eu");
    EXPECT_EQ(archive.at("title"), "Arquivo de Conversas");
    // Without a text the preview is the media label, and that comes from the Portuguese set as
    // well.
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
    // One file goes inside the viewer folder, which the writer owns and cleans, and two go beside
    // it, where media and avatars live and must survive.
    corvale::testing::writeFile(root / "messages/_viewer/by-hand.txt", "stale");
    corvale::testing::writeFile(root / "messages/Kept/photo.jpg", "media");
    corvale::testing::writeFile(root / "messages/avatars/kept.jpg", "avatar");
    // Maps each file's relative path to its content, so comparing two snapshots covers added, lost
    // and changed files at once.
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

    // A chat that is no longer passed in loses its data file; the input is the whole archive, not
    // an addition to it.
    ChatArchiveWriter::write(root.path(), {first[1]}, TranscriptStyle::english());
    EXPECT_FALSE(fs::exists(root / "messages/_viewer/data/chat-gone.js"));
    EXPECT_TRUE(fs::exists(root / "messages/_viewer/data/chat-kept.js"));

    // An empty list is a valid archive: the index and a chat list holding [] are still written,
    // and the old chat files go.
    ChatArchiveWriter::write(root.path(), {}, TranscriptStyle::english());
    EXPECT_EQ(readAssignment(root / "messages/_viewer/data/chats.js", "CHATS"), json::array());
    EXPECT_EQ(treeOf(root / "messages/_viewer/data"), std::set<std::string>{"chats.js"});
    EXPECT_TRUE(fs::exists(root / "index.html"));
}

TEST(ChatArchiveWriter, PassesFileSystemFailuresOn) {
    TempDir root;
    // A regular file named "messages" keeps the folder of that name from being created. The index
    // page must not exist afterwards, or it would open onto a viewer that was never written.
    corvale::testing::writeFile(root / "messages", "a file where the content root belongs");
    EXPECT_THROW(ChatArchiveWriter::write(root.path(), {}, TranscriptStyle::english()), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(root / "index.html"));
}

TEST(ChatArchiveWriter, DigestKeepsWhatTheChatListReads) {
    // No messages give the default digest, with a count of 0.
    EXPECT_EQ(ChatArchiveWriter::digest({}), ArchiveChatDigest{});
    EXPECT_EQ(ChatArchiveWriter::digest({}).messageCount, 0);

    // The newest timestamp is the last dated one, not the largest: the list is in display order.
    const std::vector<ArchiveMessage> messages = {message(1, 300, "a"), message(2, 100, "b"),
                                                  message(3, std::nullopt, "c")};
    // The count includes the undated message. The timestamp is 100, from message 2, as message 3
    // has none and the 300 comes earlier in the list. The last message is kept whole even though
    // it is undated, because the preview is made from it.
    EXPECT_EQ(ChatArchiveWriter::digest(messages), (ArchiveChatDigest{3, 100.0, messages.back()}));
}

TEST(ChatArchiveWriter, WritingChatByChatWritesTheSameFiles) {
    const ArchiveMedia photo{MediaKind::photos, "Ana/p.jpg", "p.jpg", true};
    const ArchiveMedia voice{MediaKind::voiceNotes, std::nullopt, "v.opus", false};
    // In the row of equal ids two chats have the same id and their names differ only in case, so
    // the position in the input is the one reliable key. That is why the callback receives an
    // index.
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

        // The digest has to be taken before the messages are cleared. After that, count, newest
        // timestamp and preview can come only from the digest, and the messages only from the
        // callback.
        std::vector<ArchiveChat> digested = c.chats;
        for (ArchiveChat& chat : digested) {
            chat.digest = ChatArchiveWriter::digest(chat.messages);
            chat.messages.clear();
        }
        // Built in input order, because the callback's index refers to the input and not to the
        // order of writing.
        std::vector<ViewedMessages> viewed;
        for (const ArchiveChat& chat : c.chats)
            viewed.emplace_back(chat.messages);
        std::vector<std::size_t> calls;
        // The returned span only borrows the views, so viewed has to outlive the whole call.
        // Recording each index shows both how often and in what order the chats are asked for.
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

namespace {

// The ARCHIVE value of a style, as the chat list file holds it.
json archiveTree(const TranscriptStyle& style) {
    // The title stands in the tree twice: as its own key and within the strings that dictionary()
    // returns, if the set lists it there.
    const ChatArchiveStrings& strings = ChatArchiveStrings::forStyle(style);
    return json{{"base", "messages/"},
                {"language", style.languageCode},
                {"strings", strings.dictionary()},
                {"title", strings.title},
                {"you", style.youLabel}};
}

// Every regular file below `root` with its modification time.
std::map<std::string, fs::file_time_type> fileTimes(const fs::path& root) {
    // The iterator does not enter linked folders, so files behind such a link are missing from the
    // map. Callers have to check for a name before they look it up.
    std::map<std::string, fs::file_time_type> times;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            times[fs::relative(entry.path(), root).generic_string()] = entry.last_write_time();
    return times;
}

// Moves every regular file below `root` a long way into the past, so that a rewrite shows.
void ageFiles(const fs::path& root) {
    // Links are skipped because setting a modification time follows the link and would change a
    // file outside the tree. Moving the times back by 400 days makes a rewrite visible even where
    // the file system's clock is coarse.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && !entry.is_symlink())
            fs::last_write_time(entry.path(), entry.last_write_time() - std::chrono::hours(24 * 400));
}

} // namespace

TEST(ChatArchiveWriter, DataFilesHoldExactlyTheBytesOfTheirTrees) {
    const ArchiveMedia photo{MediaKind::photos, "Ana </b>/p\u2028.jpg", "p\u2028.jpg", true};
    const ArchiveMedia lost{MediaKind::documents, std::nullopt, "a\\b \"c\".pdf", false};
    const ArchiveMedia sticker{MediaKind::stickers, "S/s.webp", "s.webp", false};
    // The length is given so that all eight bytes count: \x01, \x1F, \x7F, tab, carriage return,
    // line feed, backspace and form feed.
    const std::string controls("\x01\x1F\x7F\t\r\n\b\f", 8);
    // The rows put characters that need escaping into names, texts, paths, avatars and the "you"
    // label. They also cover the largest 64-bit id, negative ids and times, clashing ids, and a
    // text of 300 characters, beyond the preview's 120.
    const struct {
        const char* label;
        TranscriptStyle style;
        std::vector<ArchiveChat> chats;
    } cases[] = {
        {"no chats", TranscriptStyle::english(), {}},
        {"marks and escapes",
         TranscriptStyle{"Me </script>", "?", "en"},
         {chat("a.b", "Ana </b> & \"co\" \u2029", {message(1, 1e9, "x</script>" + controls, photo)}, false,
               "avatars/a\u2028.jpg"),
          chat("\u00E9t\u00E9\U0001F600", "\u00C9t\u00E9 \U0001F1E7\U0001F1F7",
               {message(-3, -0.5, "", lost, true, "Eu"),
                message(std::numeric_limits<std::int64_t>::max(), std::nullopt, std::nullopt, sticker)},
               true, "")}},
        {"portuguese texts, ids that clash, undated and infinite",
         TranscriptStyle::brazilianPortuguese(),
         {chat("same", "Twin", {message(1, 10, " \n", sticker)}),
          chat("SAME", "twin", {message(1, 10, "two")}),
          chat("u", "Undated", {message(1, std::nullopt, "late")}),
          chat("i", "Infinite",
               {message(1, std::numeric_limits<double>::infinity(), std::string(300, 'z'))})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root;
        ChatArchiveWriter::write(root.path(), c.chats, c.style);
        const fs::path data = root / "messages/_viewer/data";

        // Both lists are used together: order gives the sequence of the chats, while ids is
        // indexed by input position, hence ids[index] throughout.
        const auto order = ChatArchiveWriter::sortedByActivity(c.chats, c.style);
        const auto ids = ChatArchiveWriter::uniqueIDs(c.chats, c.style);
        // Has to start as an array: a default json is null, and without chats it would stay null
        // instead of giving [].
        json summaries = json::array();
        for (const std::size_t index : order)
            summaries.push_back(ChatArchiveWriter::summaryDictionary(c.chats[index], ids[index], c.style));
        // Compares bytes rather than parsed values, so the order of keys, the escapes and the line
        // ends all count.
        EXPECT_EQ(corvale::testing::readFile(data / "chats.js"),
                  ChatArchiveJSON::assignment("ARCHIVE", archiveTree(c.style)) +
                      ChatArchiveJSON::assignment("CHATS", summaries));
        for (const std::size_t index : order) {
            json messages = json::array();
            for (const ArchiveMessage& m : c.chats[index].messages)
                messages.push_back(ChatArchiveWriter::dictionary(m));
            EXPECT_EQ(corvale::testing::readFile(data / ("chat-" + ids[index] + ".js")),
                      ChatArchiveJSON::assignment("__CHAT_PAYLOAD",
                                                  json{{"id", ids[index]}, {"messages", messages}}))
                << ids[index];
        }
    }
}

TEST(ChatArchiveWriter, RefusesTextsThatAreNotUTF8LikeTheTreeWriter) {
    // Each row puts the fault into another field and in another way: a sequence cut short, a byte
    // UTF-8 never uses, an encoded surrogate and a lone continuation byte.
    const struct {
        const char* label;
        ArchiveChat chat;
    } cases[] = {
        {"chat name", chat("a", "bad \xC3", {})},
        {"sender", chat("a", "A", {message(1, 1, "x", {}, false, "\xFF")})},
        {"text", chat("a", "A", {message(1, 1, "\xED\xA0\x80")})},
        {"media path",
         chat("a", "A", {message(1, 1, {}, ArchiveMedia{MediaKind::photos, "A/\x80", "x", true})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root;
        // Written as a try block because EXPECT_THROW would check only the type, and the message
        // matters too. ADD_FAILURE covers a write that goes through without an error.
        try {
            ChatArchiveWriter::write(root.path(), {c.chat}, TranscriptStyle::english());
            ADD_FAILURE() << "no error";
        } catch (const CorvaleError& error) {
            EXPECT_EQ(error.text(), "Could not encode Chat Archive data as UTF-8.");
        }
    }
}

TEST(ChatArchiveWriter, UpdatesTheViewerInPlaceToWhatAFreshWriteGives) {
    // Between the two lists one chat disappears, one stays the same, one changes its text and one
    // is new, so a single update has to delete, keep, rewrite and add.
    const std::vector<ArchiveChat> first = {chat("gone", "Gone", {message(1, 1, "x")}),
                                            chat("kept", "Kept", {message(1, 2, "y")}),
                                            chat("changed", "Changed", {message(1, 3, "before")})};
    const std::vector<ArchiveChat> second = {chat("kept", "Kept", {message(1, 2, "y")}),
                                             chat("changed", "Changed", {message(1, 3, "after")}),
                                             chat("new", "New", {message(1, 4, "z")})};
    // The links below lead here. The folder must come out unchanged, which shows that the writer
    // neither writes through a link nor deletes what lies behind it.
    TempDir outside;
    corvale::testing::writeFile(outside / "elsewhere.js", "not the archive's");
    // What an earlier export, a crash or a hand may have left in the viewer folder.
    const struct {
        const char* label;
        std::function<void(const fs::path& viewer)> leave;
    } cases[] = {
        {"nothing else", [](const fs::path&) {}},
        {"stray files, folders and a half-written file",
         [](const fs::path& viewer) {
             // Besides plain strays this leaves a hidden file, a nested folder and a name that
             // differs from a wanted file only in case. Where the file system ignores case, that
             // last name is the wanted file itself with the wrong content.
             corvale::testing::writeFile(viewer / "by-hand.txt", "stale");
             corvale::testing::writeFile(viewer / ".corvale-tmp-0123456789abcdef", "half");
             corvale::testing::writeFile(viewer / "data/old/inner.js", "old");
             corvale::testing::writeFile(viewer / "data/chat-Kept.js", "another letter case");
         }},
        {"a folder where a file belongs",
         [](const fs::path& viewer) {
             // The folder gets a file inside it, so simply renaming a new app.js over it would
             // fail; it has to be removed with its contents first.
             fs::remove(viewer / "app.js");
             corvale::testing::writeFile(viewer / "app.js/inner", "x");
         }},
        {"a file where the data folder belongs",
         [](const fs::path& viewer) {
             fs::remove_all(viewer / "data");
             corvale::testing::writeFile(viewer / "data", "x");
         }},
        {"links to files elsewhere",
         [&](const fs::path& viewer) {
             // One link takes the place of a file that is still wanted and the other is a stray.
             // The first must become a regular file with the chat's data, the second must vanish,
             // and the target of both must stay.
             fs::remove(viewer / "data/chat-kept.js");
             fs::create_symlink(outside / "elsewhere.js", viewer / "data/chat-kept.js");
             fs::create_symlink(outside / "elsewhere.js", viewer / "data/chat-stray.js");
         }},
        {"a viewer folder that is a link",
         [&](const fs::path& viewer) {
             // The link itself has to be replaced by a real folder. Cleaning the viewer through it
             // would delete elsewhere.js.
             fs::remove_all(viewer);
             fs::create_directory_symlink(outside.path(), viewer);
         }},
    };
    TempDir fresh;
    ChatArchiveWriter::write(fresh.path(), second, TranscriptStyle::english());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root;
        ChatArchiveWriter::write(root.path(), first, TranscriptStyle::english());
        c.leave(root / "messages/_viewer");
        // Ageing comes after the damage, so that files left by the row are old as well and before
        // holds the times the update really starts from.
        ageFiles(root.path());
        const auto before = fileTimes(root.path());

        ChatArchiveWriter::write(root.path(), second, TranscriptStyle::english());
        // The result of the update must equal a write into an empty folder, whatever was there
        // before.
        EXPECT_EQ(corvale::testing::snapshotTree(root.path()), corvale::testing::snapshotTree(fresh.path()));
        EXPECT_EQ(corvale::testing::snapshotTree(outside.path()),
                  (std::map<std::string, std::string>{{"elsewhere.js", "not the archive's"}}));
        // A file whose bytes stay is not written again; one whose bytes change is.
        const auto after = fileTimes(root.path());
        // The check for the name is needed because a linked viewer folder is not entered, so
        // app.css is then missing from before and at() would throw.
        for (const char* same : {"index.html", "messages/_viewer/app.css"})
            if (before.contains(same))
                EXPECT_EQ(after.at(same), before.at(same)) << same;
        // The file is missing from before in two rows: where data was replaced by a file, and
        // where the viewer is a link.
        if (const char* changed = "messages/_viewer/data/chat-changed.js"; before.contains(changed))
            EXPECT_NE(after.at(changed), before.at(changed));
    }

    // Written again with the same chats, nothing at all is written.
    TempDir root;
    ChatArchiveWriter::write(root.path(), second, TranscriptStyle::english());
    ageFiles(root.path());
    const auto before = fileTimes(root.path());
    // The maps compare names as well as times, so this also shows that no file was added or
    // dropped. The index, the assets and the chat list are covered along with the chat files.
    ChatArchiveWriter::write(root.path(), second, TranscriptStyle::english());
    EXPECT_EQ(fileTimes(root.path()), before);
}

TEST(ChatArchiveWriter, LeavesTheFilesTheCallerWritesIntoTheViewer) {
    const std::vector<ArchiveChat> chats = {chat("a", "A", {message(1, 1, "x")})};
    const std::vector<ArchiveChat> digested = {
        [&] {
            // Works on a copy, since the test still needs the full messages for the first write
            // and for the views. The digest comes before the clear, or it would describe an empty
            // chat.
            ArchiveChat c = chats[0];
            c.digest = ChatArchiveWriter::digest(c.messages);
            c.messages.clear();
            return c;
        }(),
    };
    const ViewedMessages viewed(chats[0].messages);
    // The index is ignored because there is only one chat. The span borrows from viewed, which
    // therefore lives until the end of the test.
    const auto views = [&](std::size_t) { return std::span<const MessageView>(viewed.views); };
    TempDir root;
    ChatArchiveWriter::write(root.path(), chats, TranscriptStyle::english());
    corvale::testing::writeFile(root / "messages/_viewer/folders.json", "{}");
    corvale::testing::writeFile(root / "messages/_viewer/other.json", "{}");

    // The names are relative to the viewer folder. Only the listed file is spared; other.json
    // beside it is cleared away as a stray.
    const std::string_view callerFiles[] = {"folders.json"};
    ChatArchiveWriter::write(root.path(), digested, TranscriptStyle::english(), views, callerFiles);
    EXPECT_EQ(corvale::testing::readFile(root / "messages/_viewer/folders.json"), "{}");
    EXPECT_FALSE(fs::exists(root / "messages/_viewer/other.json"));

    // The exemption holds for one call and is not remembered: a write without the list removes
    // folders.json, so a caller has to name its files every time.
    ChatArchiveWriter::write(root.path(), digested, TranscriptStyle::english(), views);
    EXPECT_FALSE(fs::exists(root / "messages/_viewer/folders.json"));
}
