#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvale::testing {

/// Which column of each candidate list a fixture table declares: WhatsApp's current name or the older
/// (second-choice) name the readers fall back to.
enum class ColumnChoice { first, second };

/// Writes WhatsApp chat databases (ChatStorage.sqlite) from SQL. Tables carry the Core Data columns
/// (Z_PK, Z_ENT, Z_OPT) and the other columns real databases have, which the reader must ignore.
namespace ChatStorageFixture {

/// CREATE TABLE statements of ZWACHATSESSION, ZWAGROUPMEMBER, ZWAPROFILEPUSHNAME, ZWAMESSAGE and
/// ZWAMEDIAITEM (plus Core Data's Z_PRIMARYKEY and Z_METADATA), naming each field's column by `choice`.
/// With `ColumnChoice::second` the columns are ZJID, ZPARTNER (chats), ZNAME, ZJID (members),
/// ZCONTACTJID, ZNAME (push names), ZDATE, ZMESSAGETEXT, ZFROMME, ZSENDERJID (messages) and ZLOCALPATH
/// (media); fields with one candidate keep it.
std::string schema(ColumnChoice choice = ColumnChoice::first);

/// The names `schema(choice)` gives the columns that differ between the two choices, for INSERT statements.
struct Columns {
    std::string chatJID, partner;         // ZWACHATSESSION
    std::string memberName, memberJID;    // ZWAGROUPMEMBER
    std::string pushJID, pushName;        // ZWAPROFILEPUSHNAME
    std::string date, text, fromMe, from; // ZWAMESSAGE
    std::string path;                     // ZWAMEDIAITEM
};
Columns columns(ColumnChoice choice);

/// Creates the database file (replacing an old one) and runs `sql` in it; pass `schema()` followed by
/// INSERT statements, or tables of your own. Throws std::runtime_error when SQL fails.
void write(const std::filesystem::path& database, const std::string& sql);

/// A generated database at scale.
struct BulkScale {
    std::int64_t messages = 1'000'000;
    std::int64_t chats = 2'000;
    std::int64_t mediaItems = 100'000;
    /// Every n-th chat is a group (0: none); groups have `membersPerGroup` members who send its messages.
    std::int64_t groupEvery = 10;
    std::int64_t membersPerGroup = 8;
    /// Every n-th one-to-one chat is stored under a linked identity ("<digits>@lid"; 0: none).
    std::int64_t linkedIdentityEvery = 25;
    /// Every n-th message has no date (0: none).
    std::int64_t undatedEvery = 5'000;
};

/// What `writeBulk` wrote, for callers that lay out matching media files and contacts.
struct BulkContents {
    struct Chat {
        std::int64_t pk = 0;
        std::string jid;
        std::string name;
        bool isGroup = false;
    };
    struct Media {
        std::int64_t messagePK = 0;
        std::string chatJID;
        /// As ZMEDIALOCALPATH stores it: "Media/<chat jid>/<x>/<y>/<uuid>.<ext>"; the backup lists the file
        /// under "Message/" followed by this path.
        std::string localPath;
    };
    std::vector<Chat> chats;
    std::vector<Media> media;
    /// The people of the one-to-one chats and of the groups: phone JID, linked identity (may be empty)
    /// and display name, for a matching contacts database.
    struct Person {
        std::string phoneJID;
        std::string lid;
        std::string name;
    };
    std::vector<Person> people;
};

/// Writes a first-choice database of `scale`'s size in one transaction with prepared statements.
/// Messages of all chats are interleaved and their dates are not in row order, so that the reader's
/// grouping and sorting do real work. Deterministic for a given scale.
BulkContents writeBulk(const std::filesystem::path& database, const BulkScale& scale = {});

} // namespace ChatStorageFixture

} // namespace corvale::testing
