#include "Chats/ChatStorageReader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "Backup/SQLiteDB.hpp"
#include "Chats/ColumnProbe.hpp"
#include "Chats/NameResolver.hpp"
#include "Model/Constants.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/Numbers.hpp"
#include "Support/Text.hpp"

namespace corvale::ChatStorageReader {

namespace {

using ColumnProbe::firstPresent;
using Picked = std::optional<std::string>;

// Seconds since 2001-01-01 UTC in an integer, a real or a numeric text; a value that is not finite
// counts as no date, so that nothing non-finite ever reaches the sort.
std::optional<Date> dateValue(const SQLiteValue* value) {
    if (!value)
        return std::nullopt;
    std::optional<double> seconds;
    if (const auto* integer = value->get<std::int64_t>())
        seconds = static_cast<double>(*integer);
    else if (const auto* real = value->get<double>())
        seconds = *real;
    else if (const auto* text = value->get<std::string>())
        seconds = Numbers::parseCDouble(*text);
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    const double unix = *seconds + appleReferenceDateUnixOffset;
    if (!std::isfinite(unix))
        return std::nullopt;
    return Date{unix};
}

// Asks for a record's cache lines ahead of its use.
void prefetch(const MessageRecord* record) {
    const char* bytes = reinterpret_cast<const char*>(record);
    for (std::size_t line = 0; line < sizeof(MessageRecord); line += 64)
        __builtin_prefetch(bytes + line);
}

// The value slots of a statement's picked columns, found on its first row: the row object is the
// same for every row of one statement, so a million rows cost no further name lookups.
class Slots {
public:
    explicit Slots(std::vector<Picked> columns) : columns_(std::move(columns)) {}

    // The slots of every picked column, in field order; null for a column that is absent.
    const SQLiteValue* const* of(const SQLiteRow& row) {
        if (!resolved_) [[unlikely]] {
            for (const auto& column : columns_)
                slots_.push_back(column ? row.value(*column) : nullptr);
            resolved_ = true;
        }
        return slots_.data();
    }
    const SQLiteValue* operator()(const SQLiteRow& row, std::size_t field) { return of(row)[field]; }

private:
    std::vector<Picked> columns_;
    std::vector<const SQLiteValue*> slots_;
    bool resolved_ = false;
};

std::optional<std::int64_t> keyOf(const SQLiteValue* value) { return value ? value->int_() : std::nullopt; }
std::optional<std::string> textOf(const SQLiteValue* value) { return value ? value->text() : std::nullopt; }

// The textual rule written straight into a record's field, without an intermediate text.
void assignText(std::optional<std::string>& field, const SQLiteValue* value) {
    if (!value)
        field.reset();
    else if (const auto* text = value->get<std::string>())
        field.emplace(*text);
    else
        field = value->text();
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

// Hands messages to their chats' lists in batches. Chats' messages are interleaved in the table, and a
// record appended straight to its chat's list would land in one of thousands of places in memory for
// every row. A batch is filled in row order, in one place, and then moved into the lists chat by chat,
// each chat's records still in row order.
class MessageBatches {
public:
    explicit MessageBatches(std::map<std::int64_t, std::vector<MessageRecord>>& byChat) : byChat_(byChat) {
        batch_.reserve(batchSize);
        listOfRecord_.reserve(batchSize);
        next_.resize(batchSize);
    }

    // A new record of the chat, to be filled in before the next call.
    MessageRecord& add(std::int64_t chat) {
        if (batch_.size() == batchSize)
            flush();
        listOfRecord_.push_back(listFor(chat));
        return batch_.emplace_back();
    }

    void flush() {
        // Links each record to the batch's next record of the same list, then moves list by list.
        touched_.clear();
        for (std::uint32_t i = 0; i < batch_.size(); ++i) {
            const std::uint32_t list = listOfRecord_[i];
            next_[i] = none;
            if (first_[list] == none) {
                first_[list] = i;
                touched_.push_back(list);
            } else {
                next_[last_[list]] = i;
            }
            last_[list] = i;
        }
        for (const std::uint32_t list : touched_) {
            std::vector<MessageRecord>& target = *lists_[list];
            for (std::uint32_t i = first_[list]; i != none; i = next_[i])
                target.push_back(std::move(batch_[i]));
            first_[list] = none;
        }
        batch_.clear();
        listOfRecord_.clear();
    }

private:
    static constexpr std::uint32_t batchSize = 4096;
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    // Core Data's keys are small: they index a table directly; any other key is hashed.
    static constexpr std::int64_t directKeys = 1 << 20;

    std::uint32_t listFor(std::int64_t chat) {
        std::uint32_t* slot = nullptr;
        if (chat >= 0 && chat < directKeys) {
            const auto at = static_cast<std::size_t>(chat);
            if (at >= listAt_.size())
                listAt_.resize(std::min<std::size_t>(std::max(at + 1, listAt_.size() * 2), directKeys), none);
            slot = &listAt_[at];
        } else {
            slot = &listOfChat_.try_emplace(chat, none).first->second;
        }
        if (*slot == none) {
            *slot = static_cast<std::uint32_t>(lists_.size());
            lists_.push_back(&byChat_[chat]);
            first_.push_back(none);
            last_.push_back(none);
        }
        return *slot;
    }

    std::map<std::int64_t, std::vector<MessageRecord>>& byChat_;
    std::vector<std::vector<MessageRecord>*> lists_; // by list number, in order of first appearance
    std::vector<std::uint32_t> listAt_;              // chat key to list number
    std::unordered_map<std::int64_t, std::uint32_t> listOfChat_;
    std::vector<MessageRecord> batch_;
    std::vector<std::uint32_t> listOfRecord_;
    std::vector<std::uint32_t> next_;
    std::vector<std::uint32_t> first_, last_; // by list number: the batch's first and last of that list
    std::vector<std::uint32_t> touched_;
};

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

    enum Field : std::size_t {
        pkField,
        chatField,
        dateField,
        textField,
        fromMeField,
        fromField,
        pushField,
        memberField
    };
    Slots slot({"Z_PK", chatPK, date, text, isFromMe, fromJID, pushName, groupMemberPK});
    MessageBatches lists(byChat);
    db.forEachRow(sql, {}, [&](const SQLiteRow& row) {
        const SQLiteValue* const* values = slot.of(row);
        const auto pk = keyOf(values[pkField]);
        if (!pk)
            return;
        const auto chat = keyOf(values[chatField]);
        if (!chat)
            return;
        MessageRecord& m = lists.add(*chat);
        m.pk = *pk;
        m.chatPK = chat;
        m.date = dateValue(values[dateField]);
        assignText(m.text, values[textField]);
        m.isFromMe = keyOf(values[fromMeField]).value_or(0) != 0;
        assignText(m.fromJID, values[fromField]);
        m.pushName = ColumnProbe::nameValue(values[pushField]);
        m.groupMemberPK = keyOf(values[memberField]);
    });
    lists.flush();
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

// The message's fields for a media entry, without the path that the entry sets itself.
MessageRecord entryFor(const MessageRecord& owner) {
    MessageRecord entry;
    entry.pk = owner.pk;
    entry.chatPK = owner.chatPK;
    entry.date = owner.date;
    entry.text = owner.text;
    entry.isFromMe = owner.isFromMe;
    entry.fromJID = owner.fromJID;
    entry.pushName = owner.pushName;
    entry.groupMemberPK = owner.groupMemberPK;
    return entry;
}

// ZWAMEDIAITEM's rows and the messages they name. The rows are read before the messages, so that each
// chat's list can be searched for the messages it owns while it is still in the cache from its sort.
class MediaRows {
public:
    // Null when the table lacks a path or a message column.
    static std::optional<MediaRows> read(SQLiteDB& db) {
        const auto columns = db.columns("ZWAMEDIAITEM");
        const Picked path = firstPresent(columns, {"ZMEDIALOCALPATH", "ZLOCALPATH"});
        const Picked message = firstPresent(columns, {"ZMESSAGE"});
        if (!path || !message)
            return std::nullopt;
        MediaRows media;
        Slots slot({message, path});
        db.forEachRow("SELECT " + *message + ", " + *path + " FROM ZWAMEDIAITEM WHERE " + *path +
                          " LIKE 'Media/%'",
                      {}, [&](const SQLiteRow& row) {
                          auto key = keyOf(slot(row, 0));
                          auto localPath = textOf(slot(row, 1));
                          if (key && localPath)
                              media.rows_.push_back({*key, std::move(*localPath)});
                      });
        media.claims_.reserve(media.rows_.size());
        for (std::size_t i = 0; i < media.rows_.size(); ++i)
            media.claims_[media.rows_[i].key].lastRow = i;
        return media;
    }

    // Each message key the rows name goes to the first message of that key in the chats' lists, which
    // takes the path of the last row naming it. Called for every list in the snapshot's order, each list
    // in its final order.
    void claim(std::vector<MessageRecord>& messages) {
        for (auto& m : messages)
            if (const auto found = claims_.find(m.pk); found != claims_.end() && !found->second.owner) {
                found->second.owner = &m;
                m.mediaLocalPath = rows_[found->second.lastRow].path;
            }
    }

    // Each map key holds the message as the last row of that key left it: the message with that row's
    // path (only the path changes from row to row), or a placeholder. Rows are visited in key order so
    // that the map's insertions follow one warm path instead of missing the cache at every level.
    void attach(ChatStorageSnapshot& snapshot) {
        std::vector<const MessageRecord*> ownerOfRow(rows_.size(), nullptr);
        for (std::size_t i = 0; i < rows_.size(); ++i)
            ownerOfRow[i] = claims_.at(rows_[i].key).owner;
        claims_.clear();

        std::vector<std::string> normalized(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (!Text::isASCII(rows_[i].path))
                normalized[i] = Text::key(rows_[i].path);
        struct Keyed {
            std::string_view key;
            std::size_t row;
        };
        std::vector<Keyed> order(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i)
            order[i] = {
                normalized[i].empty() ? std::string_view(rows_[i].path) : std::string_view(normalized[i]), i};
        std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
            const int c = a.key.compare(b.key);
            return c != 0 ? c < 0 : a.row < b.row;
        });
        // The owners are met in the order of their paths, which is random in memory: each is fetched a few
        // rows ahead of its copy.
        constexpr std::size_t ahead = 8;
        for (std::size_t n = 0; n < order.size(); ++n) {
            if (n + ahead < order.size())
                if (const MessageRecord* later = ownerOfRow[order[n + ahead].row])
                    prefetch(later);
            // Halfway there, the record has arrived and the texts it points to can be fetched.
            if (n + ahead / 2 < order.size())
                if (const MessageRecord* soon = ownerOfRow[order[n + ahead / 2].row]) {
                    if (soon->text)
                        __builtin_prefetch(soon->text->data());
                    if (soon->fromJID)
                        __builtin_prefetch(soon->fromJID->data());
                }
            if (n + 1 < order.size() && order[n + 1].key == order[n].key)
                continue;
            const std::size_t i = order[n].row;
            MessageRecord entry;
            if (const MessageRecord* owner = ownerOfRow[i])
                entry = entryFor(*owner);
            else
                entry.pk = rows_[i].key;
            std::string relativePath;
            relativePath.reserve(8 + order[n].key.size());
            relativePath.append("Message/").append(order[n].key);
            entry.mediaLocalPath = std::move(rows_[i].path);
            snapshot.mediaByRelativePath.insertOrAssignInOrder(std::move(relativePath), std::move(entry));
        }
    }

private:
    struct Row {
        std::int64_t key;
        std::string path;
    };
    struct Claim {
        MessageRecord* owner = nullptr;
        std::size_t lastRow = 0;
    };

    std::vector<Row> rows_;
    std::unordered_map<std::int64_t, Claim> claims_;
};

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
    std::optional<MediaRows> media;
    if (db->tableExists("ZWAMEDIAITEM"))
        media = MediaRows::read(*db);
    if (db->tableExists("ZWAMESSAGE")) {
        snapshot.messagesByChat = loadMessagesByChat(*db);
        for (auto& [chat, messages] : snapshot.messagesByChat) {
            messages.shrink_to_fit();
            sortByDate(messages);
            if (media)
                media->claim(messages);
        }
    }
    if (media)
        media->attach(snapshot);
    return snapshot;
}

} // namespace corvale::ChatStorageReader
