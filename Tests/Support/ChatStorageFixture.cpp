/*
 * Builds SQLite chat databases for tests, either from SQL the caller supplies or by generating
 * rows to a requested size. The schema text and the column list both follow a ColumnChoice and
 * have to agree on every name, so a change to one needs the same change in the other. Bulk
 * generation uses the first choice: it writes chats and group members, keeps them in memory, then
 * writes push names and finally messages that point back at those chats and members. Row contents
 * come from counters and hashes of the row number, so equal scales give equal rows.
 */
#include "ChatStorageFixture.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include <sqlite3.h>

#include "SQLiteFixture.hpp"

namespace corvale::testing::ChatStorageFixture {

namespace fs = std::filesystem;

namespace {

const char* pick(ColumnChoice choice, const char* first, const char* second) {
    return choice == ColumnChoice::first ? first : second;
}

// Core Data's bookkeeping tables, present in every WhatsApp store.
const char* const coreDataTables =
    "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, "
    "Z_SUPER INTEGER, Z_MAX INTEGER);\n"
    "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), "
    "Z_PLIST BLOB);\n";

// A prepared statement with positional binds, finalized on release.
class Statement {
public:
    // Compiles only the first statement in `sql`, since no tail pointer is passed on. If this
    // throws, the destructor does not run, but nothing leaks: SQLite leaves the statement null
    // when preparing fails.
    Statement(sqlite3* handle, const std::string& sql) : handle_(handle) {
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(handle) + " in: " + sql);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Positions count the question marks from 1, not the columns, so literals in a VALUES list
    // take no position. A plain int argument would be ambiguous between this overload and the
    // double one, hence the explicit std::int64_t at the call sites.
    Statement& bind(int position, std::int64_t value) {
        check(sqlite3_bind_int64(statement_, position, value));
        return *this;
    }
    Statement& bind(int position, double value) {
        check(sqlite3_bind_double(statement_, position, value));
        return *this;
    }
    Statement& bind(int position, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so `value` may be gone by the time the
        // statement runs. An empty string is stored as empty text, not as NULL.
        check(sqlite3_bind_text(statement_, position, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // An empty optional is stored as NULL; a filled one goes on to the overload for the type it
    // holds.
    template <typename T> Statement& bind(int position, const std::optional<T>& value) {
        if (value)
            return bind(position, *value);
        check(sqlite3_bind_null(statement_, position));
        return *this;
    }
    void run() {
        // Only statements that return no rows fit here, because a result row counts as a failure
        // too.
        if (sqlite3_step(statement_) != SQLITE_DONE)
            throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(handle_));
        // Resetting readies the statement for the next row but keeps its values, so they are
        // cleared separately; a position left unbound next time is then NULL instead of the
        // previous row's value.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK)
            throw std::runtime_error(std::string("bind failed: ") + sqlite3_errmsg(handle_));
    }
    sqlite3* handle_;
    sqlite3_stmt* statement_ = nullptr;
};

// Zero-pads to at least `width` characters and never shortens: padded(5, 3) gives "005",
// padded(1234, 3) gives "1234". The width has to stay below the 32 bytes of the buffer.
std::string padded(std::int64_t value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    return buffer;
}

// Lays the bits of both numbers out in the 8-4-4-4-12 shape of a UUID, 36 characters long. The
// last group mixes the two: for a = 1 and b = 1 it is 1 ^ 128 = 0x81, giving
// "00000001-0000-0001-0000-000000000081". Swapping the arguments gives another ID, which keeps
// stanza IDs apart from media file names made from the same hash.
std::string hexID(std::uint64_t a, std::uint64_t b) {
    char buffer[48];
    std::snprintf(
        buffer, sizeof buffer, "%08llX-%04llX-%04llX-%04llX-%012llX",
        static_cast<unsigned long long>(a & 0xFFFFFFFF), static_cast<unsigned long long>((a >> 32) & 0xFFFF),
        static_cast<unsigned long long>(b & 0xFFFF), static_cast<unsigned long long>((b >> 16) & 0xFFFF),
        static_cast<unsigned long long>((a ^ (b << 7)) & 0xFFFFFFFFFFFF));
    return buffer;
}

// Each step can be undone (the multipliers are odd), so different inputs give different results.
// Zero maps to zero.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

const char* const words[] = {"hello",   "see",   "you",     "tomorrow", "at",      "the",
                             "station", "ok",    "great",   "thanks",   "dinner",  "tonight",
                             "photo",   "lunch", "meeting", "later",    "sure",    "perfect",
                             "call",    "me",    "when",    "home",     "arrived", "bom dia"};

// Makes a text of 3 to 11 entries from `words`, the same one for the same index. Each entry is
// chosen by the hash shifted 5 bits further: a hash of 10 gives 3 + 10 % 9 = 4 entries, at places
// 10, 0, 0 and 0, so "dinner hello hello hello". The i % 12 bounds the shift at 55, below the 64
// bits of the hash.
std::string messageText(std::int64_t index) {
    std::uint64_t h = mix(static_cast<std::uint64_t>(index));
    const int count = 3 + static_cast<int>(h % 9);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ' ';
        text += words[(h >> (5 * (i % 12))) % (sizeof words / sizeof *words)];
    }
    return text;
}

} // namespace

std::string schema(ColumnChoice c) {
    std::string sql = coreDataTables;
    sql +=
        std::string("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                    "ZARCHIVED INTEGER, ZCONTACTABID INTEGER, ZFLAGS INTEGER, ZHIDDEN INTEGER, "
                    "ZMESSAGECOUNTER INTEGER, ZREMOVED INTEGER, ZSESSIONTYPE INTEGER, ZUNREADCOUNT INTEGER, "
                    "ZGROUPINFO INTEGER, ZLASTMESSAGE INTEGER, ZPROPERTIES INTEGER, ZLASTMESSAGEDATE "
                    "TIMESTAMP, ") +
        pick(c, "ZCONTACTJID", "ZJID") + " VARCHAR, ZETAG VARCHAR, ZLASTMESSAGETEXT VARCHAR, " +
        pick(c, "ZPARTNERNAME", "ZPARTNER") + " VARCHAR, ZSAVEDINPUT VARCHAR);\n";
    sql += std::string("CREATE TABLE ZWAGROUPMEMBER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                       "ZCONTACTABID INTEGER, ZISACTIVE INTEGER, ZISADMIN INTEGER, ZSENDERKEYSENT INTEGER, "
                       "ZCHATSESSION INTEGER, ZRECENTGROUPCHAT INTEGER, ") +
           pick(c, "ZCONTACTNAME", "ZNAME") + " VARCHAR, ZFIRSTNAME VARCHAR, " +
           pick(c, "ZMEMBERJID", "ZJID") + " VARCHAR);\n";
    // ZJID is the first-choice name here but the second-choice name in the chat and member tables,
    // so a column name alone does not tell which choice a table follows.
    sql += std::string("CREATE TABLE ZWAPROFILEPUSHNAME (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, "
                       "Z_OPT INTEGER, ") +
           pick(c, "ZJID", "ZCONTACTJID") + " VARCHAR, " + pick(c, "ZPUSHNAME", "ZNAME") + " VARCHAR);\n";
    // ZSENTDATE and this table's ZPUSHNAME keep their names under both choices; only the message
    // date and the push name table's own column vary.
    sql += std::string("CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                       "ZCHILDMESSAGESDELIVEREDCOUNT INTEGER, ZDOCID INTEGER, ZENCRETRYCOUNT INTEGER, "
                       "ZFLAGS INTEGER, ZGROUPEVENTTYPE INTEGER, ") +
           pick(c, "ZISFROMME", "ZFROMME") +
           " INTEGER, ZMESSAGEERRORSTATUS INTEGER, ZMESSAGESTATUS INTEGER, ZMESSAGETYPE INTEGER, "
           "ZSORT INTEGER, ZSPOTLIGHTSTATUS INTEGER, ZSTARRED INTEGER, ZCHATSESSION INTEGER, "
           "ZGROUPMEMBER INTEGER, ZLASTSESSION INTEGER, ZMEDIAITEM INTEGER, ZMESSAGEINFO INTEGER, "
           "ZPARENTMESSAGE INTEGER, " +
           pick(c, "ZMESSAGEDATE", "ZDATE") + " TIMESTAMP, ZSENTDATE TIMESTAMP, " +
           pick(c, "ZFROMJID", "ZSENDERJID") +
           " VARCHAR, ZMEDIASECTIONID VARCHAR, ZPHASH VARCHAR, "
           "ZPUSHNAME VARCHAR, ZSTANZAID VARCHAR, " +
           pick(c, "ZTEXT", "ZMESSAGETEXT") + " VARCHAR, ZTOJID VARCHAR);\n";
    sql +=
        std::string("CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                    "ZCLOUDSTATUS INTEGER, ZFILESIZE INTEGER, ZMEDIAORIGIN INTEGER, ZMOVIEDURATION INTEGER, "
                    "ZMESSAGE INTEGER, ZASPECTRATIO FLOAT, ZLATITUDE FLOAT, ZLONGITUDE FLOAT, "
                    "ZMEDIAURLDATE TIMESTAMP, ZAUTHORNAME VARCHAR, ZCOLLECTIONNAME VARCHAR, ") +
        pick(c, "ZMEDIALOCALPATH", "ZLOCALPATH") +
        " VARCHAR, ZMEDIAURL VARCHAR, ZTHUMBNAILLOCALPATH VARCHAR, ZTITLE VARCHAR, ZVCARDNAME VARCHAR, "
        "ZVCARDSTRING VARCHAR, ZXMPPTHUMBPATH VARCHAR, ZMEDIAKEY BLOB, ZMETADATA BLOB);\n";
    // These entity numbers are the Z_ENT values that writeBulk puts in its rows, from 1 for chats
    // to 5 for push names; the two have to change together.
    sql += "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (1, 'WAChatSession', 0, 0), "
           "(2, 'WAGroupMember', 0, 0), (3, 'WAMediaItem', 0, 0), (4, 'WAMessage', 0, 0), "
           "(5, 'WAProfilePushName', 0, 0);\n";
    return sql;
}

void write(const fs::path& database, const std::string& sql) { replaceDatabase(database, sql); }

// The order of the steps matters: messages pick their chat and sender from what the first block
// recorded. `scale.chats` must be above zero if there are messages, because the chat index is a
// remainder of it.
BulkContents writeBulk(const fs::path& database, const BulkScale& scale) {
    BulkContents contents;
    // The CREATE TABLE statements would fail on tables left by an earlier run. Removing a file
    // that does not exist is no error.
    fs::remove(database);
    SQLiteConnection connection(database);
    sqlite3* db = connection.handle();
    // Set before BEGIN, since SQLite does not change these inside a transaction. Without a journal
    // there is no rollback, so a run that fails midway leaves a file to be generated again, not
    // used.
    connection.execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
    connection.execute(schema(ColumnChoice::first));
    connection.execute("BEGIN");

    // Chats and the people behind them.
    struct Member {
        std::int64_t pk;
        std::string jid;
        std::string name;
    };
    // Indexed by chat number from 0, which is the chat's key minus 1. The entry of a one-to-one
    // chat stays empty.
    std::vector<std::vector<Member>> membersOfChat(static_cast<std::size_t>(scale.chats));
    {
        Statement chat(db, "INSERT INTO ZWACHATSESSION (Z_PK, Z_ENT, Z_OPT, ZSESSIONTYPE, ZUNREADCOUNT, "
                           "ZCONTACTJID, ZPARTNERNAME, ZLASTMESSAGEDATE) VALUES (?, 1, 3, ?, 0, ?, ?, ?)");
        Statement member(db,
                         "INSERT INTO ZWAGROUPMEMBER (Z_PK, Z_ENT, Z_OPT, ZISACTIVE, ZISADMIN, ZCHATSESSION, "
                         "ZCONTACTNAME, ZFIRSTNAME, ZMEMBERJID) VALUES (?, 2, 1, 1, 0, ?, ?, ?, ?)");
        // `memberPK` runs on across all groups, so member keys stay unique in the table.
        // `oneToOne` skips groups, so linked identities are spaced among one-to-one chats only.
        std::int64_t oneToOne = 0, memberPK = 0;
        for (std::int64_t c = 0; c < scale.chats; ++c) {
            BulkContents::Chat record{c + 1, {}, {}, scale.groupEvery > 0 && c % scale.groupEvery == 0};
            if (record.isGroup) {
                record.jid = "120363" + padded(c, 12) + "@g.us";
                record.name = "Group " + std::to_string(c);
                for (std::int64_t m = 0; m < scale.membersPerGroup; ++m) {
                    // Braces evaluate from left to right, so the JID and the name see the raised
                    // key: the first member gets key 1, the digits 5521000000001 and "Member 1".
                    Member person{++memberPK, "5521" + padded(memberPK, 9) + "@s.whatsapp.net",
                                  "Member " + std::to_string(memberPK)};
                    member.bind(1, person.pk)
                        .bind(2, record.pk)
                        .bind(3, person.name)
                        .bind(4, std::string("M"))
                        .bind(5, person.jid)
                        .run();
                    contents.people.push_back({person.jid, "", person.name});
                    // `person` is moved from here, so this has to stay after the binds and the
                    // entry in `people`.
                    membersOfChat[static_cast<std::size_t>(c)].push_back(std::move(person));
                }
            } else {
                // For chat 3 the digits are 5511900000003, and its number-like partner name below,
                // "+55 11 900000003", spells the same number.
                const std::string phone = "5511" + padded(900000000 + c, 9) + "@s.whatsapp.net";
                // The count is taken before it is raised, so the first one-to-one chat is linked.
                // With the default scale these are chats 1 and 28 first, as chats 0, 10 and 20 are
                // groups.
                const bool linked =
                    scale.linkedIdentityEvery > 0 && oneToOne % scale.linkedIdentityEvery == 0;
                const std::string lid = linked ? padded(100000000000000 + c, 15) : std::string();
                record.jid = linked ? lid + "@lid" : phone;
                // Some partner names only spell the number, as WhatsApp stores them for unsaved people.
                record.name = c % 7 == 3 ? "+55 11 9" + padded(c, 8) : "Person " + std::to_string(c);
                // Records the phone JID and a proper name even where the chat row holds only the
                // linked identity or a number, so a contacts database built from this can supply
                // what the chat lacks.
                contents.people.push_back({phone, lid, "Person " + std::to_string(c)});
                ++oneToOne;
            }
            chat.bind(1, record.pk)
                .bind(2, std::int64_t{record.isGroup ? 1 : 0})
                .bind(3, record.jid)
                .bind(4, record.name)
                .bind(5, 700000000.0 + static_cast<double>(c))
                .run();
            contents.chats.push_back(std::move(record));
        }
    }

    {
        // Z_PK is left out, so SQLite numbers these rows itself. The key is the phone JID even for
        // people whose chat uses a linked identity.
        Statement push(db,
                       "INSERT INTO ZWAPROFILEPUSHNAME (Z_ENT, Z_OPT, ZJID, ZPUSHNAME) VALUES (5, 1, ?, ?)");
        for (const auto& person : contents.people)
            push.bind(1, person.phoneJID).bind(2, "~" + person.name).run();
    }

    // Messages, with every chat's messages spread over the whole table.
    const std::int64_t mediaStep =
        scale.mediaItems > 0 ? std::max<std::int64_t>(1, scale.messages / scale.mediaItems) : 0;
    {
        Statement message(
            db, "INSERT INTO ZWAMESSAGE (Z_PK, Z_ENT, Z_OPT, ZISFROMME, ZMESSAGESTATUS, ZMESSAGETYPE, "
                "ZSORT, ZCHATSESSION, ZGROUPMEMBER, ZMEDIAITEM, ZMESSAGEDATE, ZSENTDATE, ZFROMJID, "
                "ZPUSHNAME, ZSTANZAID, ZTEXT, ZTOJID) "
                "VALUES (?, 4, 2, ?, 8, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Statement media(db,
                        "INSERT INTO ZWAMEDIAITEM (Z_PK, Z_ENT, Z_OPT, ZFILESIZE, ZMESSAGE, ZMEDIALOCALPATH, "
                        "ZTHUMBNAILLOCALPATH) VALUES (?, 3, 1, ?, ?, ?, ?)");
        std::int64_t mediaPK = 0;
        for (std::int64_t i = 0; i < scale.messages; ++i) {
            const std::int64_t pk = i + 1;
            const std::uint64_t h = mix(static_cast<std::uint64_t>(pk) * 0x9E3779B97F4A7C15ULL);
            // Steps through the chats instead of filling one after another: with 2,000 chats the
            // first messages go to chats 0, 1919 and 1838, and each chat gets one message in every
            // 2,000.
            const std::size_t chatIndex = static_cast<std::size_t>((i * 7919) % scale.chats);
            const auto& chat = contents.chats[chatIndex];
            const bool fromMe = h % 3 == 0;
            // The step is rounded down, so the count also needs a cap: 10 messages and 4 items
            // give step 2, which fits messages 0, 2, 4, 6 and 8, and the cap leaves out the last.
            const bool hasMedia = mediaStep > 0 && i % mediaStep == 0 && mediaPK < scale.mediaItems;
            // Dates advance 10 per row but shift by -1000 to +999, so rows up to 199 apart can be
            // out of order.
            std::optional<double> date;
            // The last message of each run is the undated one: with 5,000 that is i = 4999, key
            // 5000. A value of 1 leaves every message undated.
            if (scale.undatedEvery <= 0 || i % scale.undatedEvery != scale.undatedEvery - 1)
                date = 700000000.0 + static_cast<double>(i) * 10.0 + static_cast<double>(h % 2000) - 1000.0;
            std::optional<std::int64_t> memberPK;
            std::optional<std::string> fromJID, pushName;
            if (!fromMe) {
                const auto& members = membersOfChat[chatIndex];
                // A group message carries the group's JID as its origin and names the person
                // through the member key and push name. A group without members falls to the other
                // branch and gets the JID alone.
                if (chat.isGroup && !members.empty()) {
                    const Member& sender = members[(h >> 8) % members.size()];
                    memberPK = sender.pk;
                    fromJID = chat.jid;
                    pushName = "~" + sender.name;
                } else {
                    fromJID = chat.jid;
                }
            }
            std::optional<std::int64_t> mediaItem;
            if (hasMedia) {
                mediaItem = ++mediaPK;
                static const char* const extensions[] = {"jpg", "jpg", "jpg", "mp4", "opus", "pdf"};
                // The two folders are the last two hex digits of the media key, lowest first: key
                // 35 is 0x23 and goes under "3/2".
                std::string path = "Media/" + chat.jid + "/" + "0123456789abcdef"[mediaPK % 16] + "/" +
                                   "0123456789abcdef"[(mediaPK / 16) % 16] + "/" + hexID(h, mix(h)) + "." +
                                   extensions[h % 6];
                media.bind(1, mediaPK)
                    .bind(2, static_cast<std::int64_t>(10000 + h % 900000))
                    .bind(3, pk)
                    .bind(4, path)
                    .bind(5, path + ".thumb")
                    .run();
                // Moves `path` away, so it has to follow the binds that use it.
                contents.media.push_back({pk, chat.jid, std::move(path)});
            }
            // The optionals make opposites here: a received message has a from JID and no to JID,
            // a sent one the reverse, and a media message has no text. An undated message has NULL
            // in both date columns.
            message.bind(1, pk)
                .bind(2, std::int64_t{fromMe ? 1 : 0})
                .bind(3, std::int64_t{hasMedia ? 1 : 0})
                .bind(4, pk)
                .bind(5, chat.pk)
                .bind(6, memberPK)
                .bind(7, mediaItem)
                .bind(8, date)
                .bind(9, date)
                .bind(10, fromJID)
                .bind(11, pushName)
                .bind(12, hexID(mix(h), h))
                .bind(13,
                      hasMedia ? std::optional<std::string>() : std::optional<std::string>(messageText(pk)))
                .bind(14, fromMe ? std::optional<std::string>(chat.jid) : std::nullopt)
                .run();
        }
    }
    connection.execute("COMMIT");
    return contents;
}

Columns columns(ColumnChoice choice) {
    const bool first = choice == ColumnChoice::first;
    // Filled by position, so the order must be that of the fields in Columns. All are strings, so
    // a swapped pair would still compile.
    return {first ? "ZCONTACTJID" : "ZJID",          first ? "ZPARTNERNAME" : "ZPARTNER",
            first ? "ZCONTACTNAME" : "ZNAME",        first ? "ZMEMBERJID" : "ZJID",
            first ? "ZJID" : "ZCONTACTJID",          first ? "ZPUSHNAME" : "ZNAME",
            first ? "ZMESSAGEDATE" : "ZDATE",        first ? "ZTEXT" : "ZMESSAGETEXT",
            first ? "ZISFROMME" : "ZFROMME",         first ? "ZFROMJID" : "ZSENDERJID",
            first ? "ZMEDIALOCALPATH" : "ZLOCALPATH"};
}

} // namespace corvale::testing::ChatStorageFixture
