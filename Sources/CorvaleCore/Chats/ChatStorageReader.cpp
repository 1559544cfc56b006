#include "Chats/ChatStorageReader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "Backup/Constants.hpp"
#include "Backup/CorvaleError.hpp"
#include "Backup/SQLiteDB.hpp"
#include "Chats/ColumnProbe.hpp"
#include "Chats/NameResolver.hpp"

namespace corvale::ChatStorageReader {

namespace {

using ColumnProbe::firstPresent;
using Candidates = std::vector<std::string_view>;
using Picked = std::optional<std::string>;

// A number in the C locale's notation, as a whole: an optional sign, then decimal (with an optional
// exponent) or hexadecimal digits; "inf" and "nan" parse but are not finite, so they never count.
std::optional<double> parseNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        format = std::chars_format::hex;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

// Seconds since 2001-01-01 UTC in an integer, a real or a numeric text; a value that is not finite
// counts as no date, so that nothing non-finite ever reaches the sort.
std::optional<Date> dateValue(const SQLiteRow& row, std::string_view column) {
    const SQLiteValue* value = row.value(column);
    if (!value)
        return std::nullopt;
    std::optional<double> seconds;
    if (const auto* integer = value->get<std::int64_t>())
        seconds = static_cast<double>(*integer);
    else if (const auto* real = value->get<double>())
        seconds = *real;
    else if (const auto* text = value->get<std::string>())
        seconds = parseNumber(*text);
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    const double unix = *seconds + appleReferenceDateUnixOffset;
    if (!std::isfinite(unix))
        return std::nullopt;
    return Date{unix};
}

std::optional<std::int64_t> keyValue(const SQLiteRow& row, const Picked& column) {
    return column ? row.int_(*column) : std::nullopt;
}

std::optional<std::string> textValue(const SQLiteRow& row, const Picked& column) {
    return column ? row.text(*column) : std::nullopt;
}

std::optional<std::string> nameValue(const SQLiteRow& row, const Picked& column) {
    return column ? ColumnProbe::nameValue(row, *column) : std::nullopt;
}

// "Z_PK", then every picked column once, in field order.
std::vector<std::string> selectList(const std::vector<Picked>& picked) {
    std::vector<std::string> list{"Z_PK"};
    for (const auto& column : picked)
        if (column && std::find(list.begin(), list.end(), *column) == list.end())
            list.push_back(*column);
    return list;
}

std::map<std::int64_t, ChatRecord> loadChats(SQLiteDB& db) {
    std::map<std::int64_t, ChatRecord> chats;
    const auto columns = db.columns("ZWACHATSESSION");
    if (!columns.contains("Z_PK"))
        return chats;
    const Picked jid = firstPresent(columns, {"ZCONTACTJID", "ZJID", "ZPARTNERJID"});
    const Picked name = firstPresent(columns, {"ZPARTNERNAME", "ZPARTNER", "ZCONTACTNAME"});
    db.forEachRow(ColumnProbe::selectSQL(selectList({jid, name}), "ZWACHATSESSION"), {},
                  [&](const SQLiteRow& row) {
                      const auto pk = row.int_("Z_PK");
                      if (!pk)
                          return;
                      chats.insert_or_assign(*pk, ChatRecord{*pk, textValue(row, jid).value_or(std::string()),
                                                             textValue(row, name).value_or(std::string())});
                  });
    return chats;
}

std::map<std::int64_t, GroupMemberRecord> loadGroupMembers(SQLiteDB& db) {
    std::map<std::int64_t, GroupMemberRecord> members;
    const auto columns = db.columns("ZWAGROUPMEMBER");
    if (!columns.contains("Z_PK"))
        return members;
    const Picked contactName = firstPresent(columns, {"ZCONTACTNAME", "ZNAME", "ZMEMBERNAME"});
    const Picked firstName = firstPresent(columns, {"ZFIRSTNAME"});
    const Picked jid = firstPresent(columns, {"ZMEMBERJID", "ZJID"});
    db.forEachRow(ColumnProbe::selectSQL(selectList({contactName, firstName, jid}), "ZWAGROUPMEMBER"), {},
                  [&](const SQLiteRow& row) {
                      const auto pk = row.int_("Z_PK");
                      if (!pk)
                          return;
                      members.insert_or_assign(*pk, GroupMemberRecord{*pk, textValue(row, jid),
                                                                      nameValue(row, contactName),
                                                                      nameValue(row, firstName)});
                  });
    return members;
}

TextMap<std::string> loadProfilePushNames(SQLiteDB& db) {
    TextMap<std::string> pushNames;
    const auto columns = db.columns("ZWAPROFILEPUSHNAME");
    const Picked jid = firstPresent(columns, {"ZJID", "ZCONTACTJID"});
    const Picked name = firstPresent(columns, {"ZPUSHNAME", "ZNAME"});
    if (!jid || !name)
        return pushNames;
    db.forEachRow(ColumnProbe::selectSQL({*jid, *name}, "ZWAPROFILEPUSHNAME"), {}, [&](const SQLiteRow& row) {
        const auto rowJID = textValue(row, jid);
        const auto rowName = nameValue(row, name);
        if (!rowJID || !rowName || rowJID->empty() || !NameResolver::isPlausibleDisplayName(*rowName))
            return;
        // The exact JID takes the last row's name; a derived key keeps the first name stored under it.
        pushNames.insertOrAssign(*rowJID, *rowName);
        for (const auto& key : NameResolver::lookupKeys(*rowJID))
            pushNames.insertIfAbsent(key, *rowName);
    });
    return pushNames;
}

// Reads ZWAMESSAGE and appends each message with a chat key to its chat's list, in row order, so the
// messages are held once (a message without a chat key is dropped here, as the grouping would).
std::map<std::int64_t, std::vector<MessageRecord>> loadMessagesByChat(SQLiteDB& db) {
    std::map<std::int64_t, std::vector<MessageRecord>> byChat;
    const auto columns = db.columns("ZWAMESSAGE");
    if (!columns.contains("Z_PK"))
        return byChat;
    const Picked chatPK = firstPresent(columns, {"ZCHATSESSION"});
    const Picked date = firstPresent(columns, {"ZMESSAGEDATE", "ZDATE"});
    const Picked text = firstPresent(columns, {"ZTEXT", "ZMESSAGETEXT"});
    const Picked isFromMe = firstPresent(columns, {"ZISFROMME", "ZFROMME"});
    const Picked fromJID = firstPresent(columns, {"ZFROMJID", "ZSENDERJID"});
    const Picked pushName = firstPresent(columns, {"ZPUSHNAME"});
    const Picked groupMemberPK = firstPresent(columns, {"ZGROUPMEMBER"});
    const auto sql = ColumnProbe::selectSQL(
        selectList({chatPK, date, text, isFromMe, fromJID, pushName, groupMemberPK}), "ZWAMESSAGE");

    std::int64_t lastChat = 0;
    std::vector<MessageRecord>* lastList = nullptr;
    db.forEachRow(sql, {}, [&](const SQLiteRow& row) {
        const auto pk = row.int_("Z_PK");
        if (!pk)
            return;
        const auto chat = keyValue(row, chatPK);
        if (!chat)
            return;
        MessageRecord message{*pk,
                              chat,
                              date ? dateValue(row, *date) : std::nullopt,
                              textValue(row, text),
                              keyValue(row, isFromMe).value_or(0) != 0,
                              textValue(row, fromJID),
                              nameValue(row, pushName),
                              keyValue(row, groupMemberPK),
                              std::nullopt};
        if (!lastList || lastChat != *chat) {
            lastList = &byChat[*chat];
            lastChat = *chat;
        }
        lastList->push_back(std::move(message));
    });
    return byChat;
}

// Stable order by date with undated messages first: sorting (date, row position) pairs gives the stable
// order without moving whole records more than once.
void sortByDate(std::vector<MessageRecord>& messages) {
    constexpr double undated = -std::numeric_limits<double>::infinity();
    const auto keyOf = [](const MessageRecord& m) { return m.date ? m.date->secondsSince1970 : undated; };
    if (std::is_sorted(messages.begin(), messages.end(),
                       [&](const MessageRecord& a, const MessageRecord& b) { return keyOf(a) < keyOf(b); }))
        return;
    std::vector<std::pair<double, std::size_t>> order(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        order[i] = {keyOf(messages[i]), i};
    std::sort(order.begin(), order.end());
    // Apply the permutation in place, cycle by cycle.
    std::vector<bool> placed(messages.size(), false);
    for (std::size_t start = 0; start < messages.size(); ++start) {
        if (placed[start])
            continue;
        MessageRecord held = std::move(messages[start]);
        std::size_t target = start;
        while (true) {
            placed[target] = true;
            const std::size_t source = order[target].second;
            if (source == start) {
                messages[target] = std::move(held);
                break;
            }
            messages[target] = std::move(messages[source]);
            target = source;
        }
    }
}

void attachMediaPaths(SQLiteDB& db, ChatStorageSnapshot& snapshot) {
    const auto columns = db.columns("ZWAMEDIAITEM");
    const Picked path = firstPresent(columns, {"ZMEDIALOCALPATH", "ZLOCALPATH"});
    const Picked message = firstPresent(columns, {"ZMESSAGE"});
    if (!path || !message)
        return;

    // Message key to the message in its chat's list: one lookup per media row instead of a search.
    std::vector<std::pair<std::int64_t, MessageRecord*>> index;
    for (auto& [chat, messages] : snapshot.messagesByChat)
        for (auto& m : messages)
            index.emplace_back(m.pk, &m);
    std::stable_sort(index.begin(), index.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    db.forEachRow("SELECT " + *message + ", " + *path + " FROM ZWAMEDIAITEM WHERE " + *path +
                      " LIKE 'Media/%'",
                  {}, [&](const SQLiteRow& row) {
                      const auto key = keyValue(row, message);
                      auto localPath = textValue(row, path);
                      if (!key || !localPath)
                          return;
                      const std::string relativePath = "Message/" + *localPath;
                      const auto found =
                          std::lower_bound(index.begin(), index.end(), *key,
                                           [](const auto& entry, std::int64_t k) { return entry.first < k; });
                      if (found != index.end() && found->first == *key) {
                          found->second->mediaLocalPath = std::move(localPath);
                          snapshot.mediaByRelativePath.insertOrAssign(relativePath, *found->second);
                      } else {
                          MessageRecord placeholder;
                          placeholder.pk = *key;
                          placeholder.mediaLocalPath = std::move(localPath);
                          snapshot.mediaByRelativePath.insertOrAssign(relativePath, std::move(placeholder));
                      }
                  });
}

} // namespace

ChatStorageSnapshot load(const std::filesystem::path& copiedDatabaseAt) {
    std::unique_ptr<SQLiteDB> db;
    try {
        db = SQLiteDB::open(copiedDatabaseAt.string(), SQLiteDB::OpenMode::writableCopy);
    } catch (const CorvaleError& openFailure) {
        throw CorvaleError::chatStorageUnreadable(openFailure.errorDescription());
    }

    ChatStorageSnapshot snapshot;
    if (db->tableExists("ZWACHATSESSION")) {
        snapshot.chats = loadChats(*db);
        for (const auto& [pk, chat] : snapshot.chats)
            if (!chat.jid.empty())
                snapshot.chatsByJID.insertOrAssign(chat.jid, chat);
    }
    if (db->tableExists("ZWAGROUPMEMBER"))
        snapshot.directory.groupMembers = loadGroupMembers(*db);
    if (db->tableExists("ZWAPROFILEPUSHNAME"))
        snapshot.directory.profilePushName = loadProfilePushNames(*db);
    if (db->tableExists("ZWAMESSAGE")) {
        snapshot.messagesByChat = loadMessagesByChat(*db);
        for (auto& [chat, messages] : snapshot.messagesByChat) {
            messages.shrink_to_fit();
            sortByDate(messages);
        }
    }
    if (db->tableExists("ZWAMEDIAITEM"))
        attachMediaPaths(*db, snapshot);
    return snapshot;
}

} // namespace corvale::ChatStorageReader
