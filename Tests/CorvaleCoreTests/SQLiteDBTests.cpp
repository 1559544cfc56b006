#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Backup/SQLiteDB.hpp"
#include "Model/CorvaleError.hpp"
#include "SQLiteFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
using corvale::testing::executeSQL;
using corvale::testing::SQLiteConnection;
using corvale::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs the action and returns the CorvaleError it throws, so that a test can compare the whole
// error. An exception of another type passes through and fails the test.
template <typename F> CorvaleError caught(F&& f) {
    try {
        f();
    } catch (const CorvaleError& e) {
        return e;
    }
    // Records the failure without ending the test; the value returned after it merely satisfies
    // the return type.
    ADD_FAILURE() << "no CorvaleError was thrown";
    return CorvaleError::cancelled();
}

// Collects copies of the rows. The copying matters because forEachRow reuses one row object, so a
// kept reference would show later values.
std::vector<SQLiteRow> rows(SQLiteDB& db, const std::string& sql,
                            const std::vector<SQLiteDB::Bind>& binds = {}) {
    std::vector<SQLiteRow> result;
    db.forEachRow(sql, binds, [&](const SQLiteRow& row) { result.push_back(row); });
    return result;
}

// Builds a row with the single column "v" and no database behind it, to test the conversions
// alone.
SQLiteRow rowWith(SQLiteValue value) {
    SQLiteRow row;
    row.values.emplace("v", std::move(value));
    return row;
}

} // namespace

// Covers both modes with and without a stage text. A given stage replaces the mode's default
// wording, and path and SQLite message stay the same.
TEST(SQLiteDB, OpenFailureNamesStagePathAndSQLiteMessageAndCreatesNothing) {
    TempDir dir;
    const std::string path = (dir / "absent.sqlite").string();
    struct Case {
        SQLiteDB::OpenMode mode;
        std::optional<std::string> stage;
        std::string expectedStage;
    };
    const Case cases[] = {
        {SQLiteDB::OpenMode::readOnly, std::nullopt, "open Manifest.db read-only"},
        {SQLiteDB::OpenMode::writableCopy, std::nullopt, "open writable SQLite copy"},
        {SQLiteDB::OpenMode::readOnly, "open Manifest.db", "open Manifest.db"},
        {SQLiteDB::OpenMode::writableCopy, "open decrypted Manifest.db", "open decrypted Manifest.db"},
    };
    for (const auto& c : cases) {
        const CorvaleError e = caught([&] { SQLiteDB::open(path, c.mode, c.stage); });
        EXPECT_EQ(e, CorvaleError::databaseOpenFailed(c.expectedStage, path, "unable to open database file"));
        // SQLite's plain open call would create a missing file. Neither mode may do so, the
        // writable one included, or a wrong path would look like an empty database.
        EXPECT_FALSE(fs::exists(path));
    }
}

// A database in write-ahead mode can keep recent changes outside its main file. Opening the copy
// has to bring them in, after which the connection reads but no longer changes anything.
TEST(SQLiteDB, WritableCopyFoldsTheWriteAheadLogAndThenRefusesChanges) {
    TempDir dir;
    const fs::path original = dir / "original" / "ChatStorage.sqlite";
    const fs::path copy = dir / "copy" / "ChatStorage.sqlite";
    fs::create_directories(original.parent_path());
    fs::create_directories(copy.parent_path());
    {
        // The writer has to stay open while the files are copied, since the last connection to
        // close normally moves the log into the database and deletes it.
        SQLiteConnection writer(original);
        // With automatic checkpoints off, SQLite does not move the log into the main file by
        // itself before the copy is made.
        writer.execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                       "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('in the log');");
        // Copied while the writer is open, so the content sits only in the "-wal" file beside the copy.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::copy_file(original.string() + suffix, copy.string() + suffix);
    }
    // Makes sure that the log was copied; without it the check for its disappearance below would
    // prove nothing.
    ASSERT_TRUE(fs::exists(copy.string() + "-wal"));
    {
        auto db = SQLiteDB::open(copy.string(), SQLiteDB::OpenMode::writableCopy);
        EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
        const auto found = rows(*db, "SELECT v FROM t");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].text("v"), "in the log");
        // The mode's name refers to folding in the log. Ordinary statements that change data are
        // refused here as in read-only mode.
        const CorvaleError e = caught([&] { rows(*db, "INSERT INTO t VALUES ('change')"); });
        EXPECT_EQ(e.errorCase(), CorvaleError::Case::invalidDatabase);
    }
    SQLiteConnection check(copy);
    // Write-ahead mode is stored in the database file and outlives its connections, so "delete"
    // shows that the copy itself was switched back.
    EXPECT_EQ(check.scalar("PRAGMA journal_mode"), "delete");
    // The single value also shows that the refused insert left nothing behind.
    EXPECT_EQ(check.scalar("SELECT group_concat(v) FROM t"), "in the log");
}

// Adding a row, creating a table and deleting rows are each refused with an error, and a separate
// connection then finds the one original row.
TEST(SQLiteDB, ReadOnlyRefusesEveryChange) {
    TempDir dir;
    const fs::path path = dir / "Manifest.db";
    executeSQL(path, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);");
    auto db = SQLiteDB::open(path.string(), SQLiteDB::OpenMode::readOnly);
    for (const char* sql : {"INSERT INTO t VALUES (2)", "CREATE TABLE u (v)", "DELETE FROM t"}) {
        const CorvaleError e = caught([&] { rows(*db, sql); });
        EXPECT_EQ(e.errorCase(), CorvaleError::Case::invalidDatabase) << sql;
    }
    EXPECT_EQ(SQLiteConnection(path).scalar("SELECT count(*) FROM t"), "1");
}

TEST(SQLiteDB, UnsafeIdentifiersAreRejectedBeforeAnythingReachesSQLite) {
    TempDir dir;
    const fs::path path = dir / "db.sqlite";
    executeSQL(path, "CREATE TABLE \"Ñandú_2\" (\"größe\" INTEGER, id TEXT);");
    // While another connection holds an exclusive lock, any statement of ours fails with "database is
    // locked"; an unsafe name must fail with its own message instead, so it never got that far.
    // (A read-only connection treats its file as immutable and takes no locks, so the writable-copy mode
    // stands in for it: the statement loop is the same.)
    auto locker = std::make_unique<SQLiteConnection>(path);
    locker->execute("BEGIN EXCLUSIVE; INSERT INTO \"Ñandú_2\" VALUES (1, 'x');");
    auto db = SQLiteDB::open(path.string(), SQLiteDB::OpenMode::writableCopy);

    for (const std::string& name :
         std::vector<std::string>{"", "a b", "Files.x", "a'b", "a\"b", "a;b", "a-b",
                                  "Files; DROP TABLE Files", std::string("a\0b", 3)}) {
        const CorvaleError expected = CorvaleError::invalidDatabase("Unsafe identifier: " + name);
        EXPECT_EQ(caught([&] { db->tableExists(name); }), expected) << name;
        EXPECT_EQ(caught([&] { db->columns(name); }), expected) << name;
    }
    EXPECT_EQ(caught([&] { db->tableExists("Ñandú_2"); }),
              CorvaleError::invalidDatabase("database is locked"));

    locker.reset();
    EXPECT_TRUE(db->tableExists("Ñandú_2"));
    // Only ASCII letters fold, as SQLite matches names.
    EXPECT_EQ(db->columns("Ñandú_2"), (std::set<std::string>{"GRößE", "ID"}));
}

// The name must match in letter case, although SQLite's own statements would accept "files" for
// "Files". Views and indexes sit in the same schema table as tables and must not be taken for
// them.
TEST(SQLiteDB, TableExistsOnlyForTablesOfExactlyThatName) {
    TempDir dir;
    const fs::path path = dir / "db.sqlite";
    executeSQL(path, "CREATE TABLE Files (fileID TEXT, Domain TEXT, relativePath TEXT);"
                     "CREATE VIEW FileView AS SELECT * FROM Files;"
                     "CREATE INDEX FileIndex ON Files (fileID);");
    auto db = SQLiteDB::open(path.string(), SQLiteDB::OpenMode::readOnly);
    EXPECT_TRUE(db->tableExists("Files"));
    EXPECT_FALSE(db->tableExists("files"));
    EXPECT_FALSE(db->tableExists("FileView"));
    EXPECT_FALSE(db->tableExists("FileIndex"));
    EXPECT_FALSE(db->tableExists("Absent"));
    EXPECT_EQ(db->columns("Files"), (std::set<std::string>{"FILEID", "DOMAIN", "RELATIVEPATH"}));
    // A missing table yields an empty set and not an error.
    EXPECT_TRUE(db->columns("Absent").empty());
}

// Values are looked up without regard to letter case, so callers need not know how a table spells
// its columns.
TEST(SQLiteDB, RowsFindColumnsWhateverCaseTheTableDeclares) {
    TempDir dir;
    const fs::path path = dir / "db.sqlite";
    corvale::testing::executeSQL(
        path, "CREATE TABLE Files (FILEID TEXT, File BLOB); INSERT INTO Files VALUES ('ab', X'01');");
    auto db = SQLiteDB::open(path.string(), SQLiteDB::OpenMode::readOnly);
    const auto found = rows(*db, "SELECT fileID, file FROM Files");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text("fileID"), "ab");
    EXPECT_EQ(found[0].text("FileId"), "ab");
    // Stops the test if the column is not found, as the next line dereferences the pointer.
    ASSERT_NE(found[0].value("file"), nullptr);
    EXPECT_EQ(*found[0].value("file"), SQLiteValue(Bytes{1}));

    // Of two result columns with the same name, whatever their case, the later one counts.
    for (const char* sql : {"SELECT 1 AS a, 2 AS a", "SELECT 1 AS a, 2 AS A"}) {
        // Names that differ only in case share one entry, so "SELECT 1 AS a, 2 AS A" leaves a
        // single value, 2.
        const auto same = rows(*db, sql);
        ASSERT_EQ(same.size(), 1u);
        EXPECT_EQ(same[0].values.size(), 1u);
        EXPECT_EQ(same[0].int_("a"), 2) << sql;
    }
}

TEST(SQLiteDB, ReadsEachStorageClassAndBindsEachKind) {
    TempDir dir;
    const fs::path path = dir / "db.sqlite";
    // Column v has no declared type, so SQLite stores each value in the class it was given. The
    // casts put bytes into text values that an ordinary string literal could not hold.
    corvale::testing::executeSQL(
        path, "CREATE TABLE t (id INTEGER, v);"
              "INSERT INTO t VALUES (1, 42), (2, 2.5), (3, 'text'), (4, X'00FF'), (5, NULL), (6, X''),"
              "(7, CAST(X'61FF62' AS TEXT)), (8, CAST(X'6100620063' AS TEXT))");
    auto db = SQLiteDB::open(path.string(), SQLiteDB::OpenMode::readOnly);
    // In row 7 the byte FF is not valid UTF-8 and becomes U+FFFD between "a" and "b". Row 8 holds
    // 61 00 62 00 63 and ends at its first zero byte, leaving "a".
    const SQLiteValue expected[] = {
        SQLiteValue(std::int64_t{42}),
        SQLiteValue(2.5),
        SQLiteValue(std::string("text")),
        SQLiteValue(Bytes{0x00, 0xFF}),
        SQLiteValue(),
        SQLiteValue(), // a zero-length blob reads as null
        SQLiteValue(std::string("a\uFFFDb")),
        SQLiteValue(std::string("a")), // repaired; cut at the first NUL
    };
    // The order by id lines the rows up with the array above.
    const auto found = rows(*db, "SELECT v FROM t ORDER BY id");
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(*found[i].value("v"), expected[i]) << i;

    // Bindings: text is cut at an embedded NUL, an empty blob stays a zero-length blob.
    const auto bound = rows(
        *db, "SELECT ? AS t, typeof(?) AS k, length(?) AS n, ? AS i, typeof(?) AS e",
        {SQLiteDB::Bind::text(std::string("ab\0cd", 5)), SQLiteDB::Bind::blob({}), SQLiteDB::Bind::blob({}),
         SQLiteDB::Bind::int_(std::numeric_limits<std::int64_t>::min()), SQLiteDB::Bind::blob({1, 2})});
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].text("t"), "ab");
    EXPECT_EQ(bound[0].text("k"), "blob");
    // An empty blob bound as NULL would give the type "null" and no length; "blob" and 0 show that
    // the two stay distinct when binding, unlike when reading.
    EXPECT_EQ(bound[0].int_("n"), 0);
    EXPECT_EQ(bound[0].int_("i"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(bound[0].text("e"), "blob");
}

// Values of different kinds are unequal even if their numbers agree, so the integer 1 differs from
// 1.0 and from the text "1". NaN differs from itself, as in ordinary floating-point comparison, so
// a row holding it does not equal its own copy.
TEST(SQLiteDB, ValuesCompareByCaseAndPayloadWithNaNUnequal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(SQLiteValue(nan), SQLiteValue(nan));
    EXPECT_EQ(SQLiteValue(1.5), SQLiteValue(1.5));
    EXPECT_NE(SQLiteValue(std::int64_t{1}), SQLiteValue(1.0));
    EXPECT_NE(SQLiteValue(std::string("1")), SQLiteValue(std::int64_t{1}));
    EXPECT_EQ(SQLiteValue(), SQLiteValue(SQLiteNull{}));
}

// Text must be a whole decimal number with at most one sign and no blanks; floating-point values
// lose their fraction towards zero, so -3.9 gives -3. Whatever lies outside the 64-bit range gives
// nothing instead of the nearest limit.
TEST(SQLiteDB, IntegerConversionIsLenientButStrictAboutRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        SQLiteValue value;
        std::optional<std::int64_t> expected;
    };
    // The floating-point limits are not symmetrical: -2^63 is exactly the smallest integer and
    // passes, while 2^63 is one above the largest and fails. The largest integer has no exact
    // double and rounds up to 2^63, so a test for "not greater than max" in doubles would let it
    // through.
    const Case cases[] = {
        {std::int64_t{-7}, -7},
        {std::string("+42"), 42},
        {std::string("-0"), 0},
        {std::string("007"), 7},
        {std::string("-9223372036854775808"), min},
        {std::string("9223372036854775807"), max},
        {std::string("9223372036854775808"), std::nullopt},
        {std::string("-9223372036854775809"), std::nullopt},
        {std::string("9999999999999999999"), std::nullopt},
        {std::string(" 42"), std::nullopt},
        {std::string("42 "), std::nullopt},
        {std::string("4.2"), std::nullopt},
        {std::string("1e3"), std::nullopt},
        {std::string("0x1F"), std::nullopt},
        {std::string(""), std::nullopt},
        {std::string("-"), std::nullopt},
        {std::string("+-1"), std::nullopt},
        {3.9, 3},
        {-3.9, -3},
        {-9223372036854775808.0, min},
        {9223372036854775808.0, std::nullopt},
        {1e19, std::nullopt},
        {-1e19, std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {Bytes{1}, std::nullopt},
        {SQLiteNull{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rowWith(cases[i].value).int_("v"), cases[i].expected) << "case " << i;
    // An absent column gives nothing, so it cannot be mistaken for a stored 0.
    EXPECT_EQ(rowWith(std::int64_t{1}).int_("other"), std::nullopt);
}

// A whole floating-point number keeps its ".0" and negative zero its sign, so 3.0 reads "3.0" and
// not "3". Blobs and nulls have no text, not even an empty one.
TEST(SQLiteDB, TextConversion) {
    struct Case {
        SQLiteValue value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::string("as is"), "as is"},
        {std::int64_t{-42}, "-42"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {3.0, "3.0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {Bytes{1, 2}, std::nullopt},
        {SQLiteNull{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rowWith(cases[i].value).text("v"), cases[i].expected) << "case " << i;
    EXPECT_EQ(rowWith(std::string("x")).text("other"), std::nullopt);
}

TEST(SQLiteDB, FailuresOfTheStatementLoopReleaseTheStatement) {
    TempDir dir;
    const fs::path path = dir / "db.sqlite";
    executeSQL(path, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    // The writable-copy mode takes locks (a read-only connection treats its file as immutable and takes
    // none): an unfinished statement would keep its read lock, and no other connection could write.
    auto db = SQLiteDB::open(path.string(), SQLiteDB::OpenMode::writableCopy);
    // Takes an exclusive lock on a fresh connection and gives it up at once. This fails while a
    // statement of "db" still holds its read lock.
    const auto canWrite = [&] {
        SQLiteConnection other(path);
        other.execute("BEGIN EXCLUSIVE; ROLLBACK;");
    };

    // A type known only to this test: catching it shows that the callback's own exception passes
    // through forEachRow without being turned into a CorvaleError.
    struct BodyFailure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    int calls = 0;
    EXPECT_THROW(db->forEachRow("SELECT v FROM t", {},
                                [&](const SQLiteRow&) {
                                    ++calls;
                                    throw BodyFailure("stop");
                                }),
                 BodyFailure);
    // Three rows were there to read, so one call means that the loop ended with the exception.
    EXPECT_EQ(calls, 1);
    EXPECT_NO_THROW(canWrite());

    EXPECT_EQ(
        caught([&] {
            // Two values for one placeholder: the second has no place to go, and binding fails
            // before any row is read.
            rows(*db, "SELECT v FROM t WHERE v = ?", {SQLiteDB::Bind::int_(1), SQLiteDB::Bind::int_(2)});
        }),
        CorvaleError::invalidDatabase("column index out of range"));
    EXPECT_NO_THROW(canWrite());

    const CorvaleError syntax = caught([&] { rows(*db, "SELEC v FROM t"); });
    EXPECT_EQ(syntax.errorCase(), CorvaleError::Case::invalidDatabase);
    // Looks for just a part of the message, because SQLite adds the offending word to it.
    EXPECT_NE(syntax.text().find("syntax error"), std::string::npos) << syntax.text();
    // SQLite accepts a text that holds only a comment but produces no statement from it. That must
    // be reported as an error and not pass for a query without rows.
    EXPECT_EQ(caught([&] { rows(*db, "-- no statement"); }).errorCase(), CorvaleError::Case::invalidDatabase);

    // A step that fails mid-way (abs of the minimum integer overflows) reports SQLite's message.
    executeSQL(path, "INSERT INTO t VALUES (-9223372036854775808);");
    // The scan gets through 1, 2 and 3 before it fails on the fourth row, so an error can arrive
    // after the callback has already received rows.
    EXPECT_EQ(caught([&] { rows(*db, "SELECT abs(v) FROM t"); }),
              CorvaleError::invalidDatabase("integer overflow"));
    EXPECT_NO_THROW(canWrite());
}

// The row object is reused across the rows of one statement; each row must show only its own values,
// whatever kinds the rows before it held.
TEST(SQLiteDB, ReusedRowShowsEachRowsOwnValues) {
    TempDir dir;
    const fs::path path = dir / "db.sqlite";
    // The order of kinds is chosen to expose leftovers: a short text follows a long one, one byte
    // follows two, and a null follows a blob.
    corvale::testing::executeSQL(path,
                                 "CREATE TABLE t (n, v); INSERT INTO t VALUES"
                                 " (1, 'a long text of forty characters.........'), (2, 'short'), (3, 7),"
                                 " (4, X'0102'), (5, X'03'), (6, NULL), (7, 2.5), (8, 'tail');");
    auto db = SQLiteDB::open(path.string(), SQLiteDB::OpenMode::readOnly);
    std::vector<SQLiteValue> seen;
    const SQLiteValue* first = nullptr;
    db->forEachRow("SELECT n, v FROM t ORDER BY n", {}, [&](const SQLiteRow& row) {
        if (!first)
            first = row.value("v");
        // The value keeps its address from row to row, so a pointer or reference taken in the
        // callback shows the next row's value later on. What is to outlive the call has to be
        // copied, as the next line does.
        EXPECT_EQ(first, row.value("v"));
        seen.push_back(*row.value("v"));
    });
    EXPECT_EQ(seen, (std::vector<SQLiteValue>{std::string("a long text of forty characters........."),
                                              std::string("short"), std::int64_t{7}, Bytes{1, 2}, Bytes{3},
                                              SQLiteNull{}, 2.5, std::string("tail")}));
    // The conversions work on a value by itself too, without a row around it.
    EXPECT_EQ(SQLiteValue(std::string("12")).int_(), 12);
    EXPECT_EQ(SQLiteValue(2.5).text(), "2.5");
}
