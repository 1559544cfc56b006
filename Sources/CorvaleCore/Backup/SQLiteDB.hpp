#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;

namespace corvale {

using Bytes = std::vector<std::uint8_t>;

/// SQLite's NULL (also a zero-length blob and any storage class we do not know).
struct SQLiteNull {
    friend bool operator==(SQLiteNull, SQLiteNull) = default;
};

/// One column value of a result row. Blobs are never empty. Doubles compare as numbers, so a NaN
/// payload is unequal to itself.
struct SQLiteValue {
    using Storage = std::variant<std::int64_t, double, std::string, Bytes, SQLiteNull>;
    Storage storage;

    SQLiteValue() : storage(SQLiteNull{}) {}
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, SQLiteValue>) SQLiteValue(T&& value)
        : storage(std::forward<T>(value)) {}

    template <typename T> bool is() const { return std::holds_alternative<T>(storage); }
    template <typename T> const T* get() const { return std::get_if<T>(&storage); }

    /// The integer and text conversions of `SQLiteRow::int_` and `SQLiteRow::text` for this value.
    std::optional<std::int64_t> int_() const {
        if (const auto* integer = get<std::int64_t>())
            return *integer;
        return convertedInt();
    }
    std::optional<std::string> text() const;

    friend bool operator==(const SQLiteValue&, const SQLiteValue&) = default;

private:
    std::optional<std::int64_t> convertedInt() const;
};

/// Orders column names ignoring ASCII letter case, as SQLite itself compares identifiers.
struct SQLiteColumnNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/// One result row: column name to value. Look-ups ignore ASCII case, so a row answers "fileID" whether
/// the table declares FILEID or fileID; of two columns with the same name the later one's value is kept.
struct SQLiteRow {
    std::map<std::string, SQLiteValue, SQLiteColumnNameLess> values;

    /// The value of a column, or null when the row has none of that name.
    const SQLiteValue* value(std::string_view column) const;
    /// Integer of the column: an integer; a text that is exactly an optional sign and ASCII digits within
    /// the 64-bit range; a finite double truncated toward zero within that range. Otherwise absent.
    std::optional<std::int64_t> int_(std::string_view column) const;
    /// Text of the column: a text; an integer's decimal text; a double's shortest round-trip text
    /// ("3.0" for a whole number). Blob, null or no column: absent.
    std::optional<std::string> text(std::string_view column) const;

    friend bool operator==(const SQLiteRow&, const SQLiteRow&) = default;
};

/// One SQLite connection, closed when the object is released. Every statement runs with bound
/// parameters and is finalized before the call returns, whatever the outcome.
class SQLiteDB {
public:
    enum class OpenMode {
        /// READONLY | FULLMUTEX on the file as immutable (SQLite creates no side files and reads no log
        /// beside it), then "PRAGMA query_only = ON;". Only for a file that `needsPrivateCopy` refuses.
        readOnly,
        /// READWRITE | FULLMUTEX (the file must exist), then "PRAGMA journal_mode = DELETE;" (which folds a
        /// "-wal" beside the file into it) and "PRAGMA query_only = ON;".
        writableCopy,
    };

    /// One statement parameter: text (cut at an embedded NUL), a 64-bit integer or bytes (an empty byte
    /// string binds a zero-length blob, not NULL).
    struct Bind {
        std::variant<std::string, std::int64_t, Bytes> value;

        static Bind text(std::string value) { return Bind{std::move(value)}; }
        static Bind int_(std::int64_t value) { return Bind{value}; }
        static Bind blob(Bytes value) { return Bind{std::move(value)}; }

        friend bool operator==(const Bind&, const Bind&) = default;
    };

    using RowBody = std::function<void(const SQLiteRow&)>;

    /// Opens the database at `path` in `mode`. The mode's statements run after opening; their failure is
    /// ignored. Throws CorvaleError::databaseOpenFailed with `stage` (else the mode's default stage text),
    /// the path as given and SQLite's message.
    static std::unique_ptr<SQLiteDB> open(const std::string& path, OpenMode mode,
                                          const std::optional<std::string>& stage = {});

    /// Whether the database at `path` cannot be read where it lies without SQLite writing beside it: its
    /// header says write-ahead-log mode (bytes 18 and 19 are 2), or a "-wal" file lies beside it. Such a
    /// database is read through a private copy (with its "-wal") in `writableCopy` mode. A file that
    /// cannot be read answers false, so that opening it reports the failure.
    static bool needsPrivateCopy(const std::filesystem::path& path);

    ~SQLiteDB();
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    /// Whether a table (not a view or index) of exactly this name exists. Throws
    /// CorvaleError::invalidDatabase for an unsafe name (before anything reaches SQLite) or a failing query.
    bool tableExists(const std::string& table);

    /// The table's column names, each as `foldedName` folds it; empty for a table that does not exist.
    /// Throws as `tableExists`.
    std::set<std::string> columns(const std::string& table);

    /// A column name as SQLite matches identifiers: ASCII letters upper-cased and every other byte kept,
    /// so that no name matches one SQLite would not find (a dotless ı is no I, a long ſ no S).
    static std::string foldedName(std::string_view name);

    /// Runs the first statement of `sql` with `binds` at positions 1, 2, ... and calls `body` once per
    /// result row. `body` gets the same row object for every row of the statement, its entries made once
    /// from the column names: a pointer from `SQLiteRow::value` stays valid, showing the current row's
    /// value, until this call returns. Throws CorvaleError::invalidDatabase with SQLite's message when
    /// preparing, binding or stepping fails; a failure of `body` passes through unchanged.
    void forEachRow(const std::string& sql, const std::vector<Bind>& binds, const RowBody& body);

    /// The mode's default stage text for open failures.
    static std::string_view defaultStage(OpenMode mode);

private:
    explicit SQLiteDB(sqlite3* handle) : handle_(handle) {}

    sqlite3* handle_ = nullptr;
};

} // namespace corvale
