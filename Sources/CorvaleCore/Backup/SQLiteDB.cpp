#include "Backup/SQLiteDB.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include <sqlite3.h>

#include "Model/CorvaleError.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Numbers.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Holds the connection's lock for one statement, from its preparation to its finalization. The lock is
// recursive, so every call into SQLite meanwhile only re-enters it instead of taking it anew: a read of a
// million rows makes millions of such calls. Null in SQLite's single-thread modes, where it does nothing.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* handle) : mutex_(handle ? sqlite3_db_mutex(handle) : nullptr) {
        sqlite3_mutex_enter(mutex_);
    }
    ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* mutex_;
};

std::string errorMessage(sqlite3* handle) {
    if (!handle)
        return "SQLite error";
    const char* message = sqlite3_errmsg(handle);
    return message ? Text::repairUTF8(message) : std::string("SQLite error");
}

// The identifier check: the only text ever spliced into SQL is a table name that passes it.
void assertSafeIdent(const std::string& name) {
    bool safe = !name.empty();
    if (safe)
        for (char32_t c : Text::toUTF32(name))
            if (c != U'_' && !Text::isAlphanumeric(c)) {
                safe = false;
                break;
            }
    if (!safe)
        throw CorvaleError::invalidDatabase("Unsafe identifier: " + Text::repairUTF8(name));
}

void bindValues(sqlite3* handle, sqlite3_stmt* statement, const std::vector<SQLiteDB::Bind>& binds) {
    int position = 1;
    for (const auto& bind : binds) {
        int rc = SQLITE_OK;
        if (auto* text = std::get_if<std::string>(&bind.value)) {
            rc = sqlite3_bind_text(statement, position, text->c_str(), -1, SQLITE_TRANSIENT);
        } else if (auto* integer = std::get_if<std::int64_t>(&bind.value)) {
            rc = sqlite3_bind_int64(statement, position, *integer);
        } else if (auto* bytes = std::get_if<Bytes>(&bind.value)) {
            if (bytes->empty())
                rc = sqlite3_bind_zeroblob(statement, position, 0);
            else
                rc = sqlite3_bind_blob64(statement, position, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw CorvaleError::invalidDatabase(errorMessage(handle));
        ++position;
    }
}

// Stores the column's value into `out`, reusing the text or blob buffer it already holds: the row
// object lives for the whole statement, so large reads do not allocate per row. The value is read through
// its own handle, which enters the connection's lock once per column instead of once per call; the
// connection is only ever used by the thread of the operation that opened it.
void readColumn(sqlite3_stmt* statement, int column, SQLiteValue& out) {
    sqlite3_value* value = sqlite3_column_value(statement, column);
    switch (value ? sqlite3_value_type(value) : SQLITE_NULL) {
    case SQLITE_INTEGER:
        out.storage = static_cast<std::int64_t>(sqlite3_value_int64(value));
        return;
    case SQLITE_FLOAT:
        out.storage = sqlite3_value_double(value);
        return;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        if (!text) {
            out.storage = SQLiteNull{};
            return;
        }
        const std::string_view view(text, std::strlen(text));
        if (!std::holds_alternative<std::string>(out.storage))
            out.storage = std::string();
        auto& stored = std::get<std::string>(out.storage);
        if (Text::isASCII(view) || Text::isValidUTF8(view))
            stored.assign(view);
        else
            stored = Text::repairUTF8(view);
        return;
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
        const int count = sqlite3_value_bytes(value);
        if (!bytes || count <= 0) {
            out.storage = SQLiteNull{};
            return;
        }
        if (!std::holds_alternative<Bytes>(out.storage))
            out.storage = Bytes();
        std::get<Bytes>(out.storage).assign(bytes, bytes + count);
        return;
    }
    default:
        out.storage = SQLiteNull{};
        return;
    }
}

std::string doubleText(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

bool SQLiteColumnNameLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = asciiLower(a[i]), y = asciiLower(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

const SQLiteValue* SQLiteRow::value(std::string_view column) const {
    auto it = values.find(column);
    return it == values.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> SQLiteValue::convertedInt() const {
    if (auto* text = get<std::string>())
        return Numbers::parseInt64(*text);
    if (auto* real = get<double>())
        return Numbers::truncatedInt64(*real);
    return std::nullopt;
}

std::optional<std::string> SQLiteValue::text() const {
    if (auto* text = get<std::string>())
        return *text;
    if (auto* integer = get<std::int64_t>())
        return std::to_string(*integer);
    if (auto* real = get<double>())
        return doubleText(*real);
    return std::nullopt;
}

std::optional<std::int64_t> SQLiteRow::int_(std::string_view column) const {
    const SQLiteValue* v = value(column);
    return v ? v->int_() : std::nullopt;
}

std::optional<std::string> SQLiteRow::text(std::string_view column) const {
    const SQLiteValue* v = value(column);
    return v ? v->text() : std::nullopt;
}

std::string_view SQLiteDB::defaultStage(OpenMode mode) {
    switch (mode) {
    case OpenMode::readOnly:
        return "open Manifest.db read-only";
    case OpenMode::writableCopy:
        return "open writable SQLite copy";
    }
    return {};
}

namespace {

// A URI naming the file as immutable: without it, even a read-only connection may create "-wal" and
// "-shm" files beside a database, or fail when its folder cannot be written.
std::string immutableURI(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : std::filesystem::absolute(path).string()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0x0F];
        }
    }
    return uri + "?immutable=1";
}

} // namespace

bool SQLiteDB::needsPrivateCopy(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path.string() + "-wal", ec)))
        return true;
    char header[20] = {};
    try {
        const std::optional<FileSystem::ReadableFile> file = FileSystem::openForReading(path);
        if (!file || FileSystem::readBytes(file->descriptor.get(), header, sizeof header) != sizeof header)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return header[18] == 2 || header[19] == 2;
}

std::unique_ptr<SQLiteDB> SQLiteDB::open(const std::string& path, OpenMode mode,
                                         const std::optional<std::string>& stage) {
    const int flags = mode == OpenMode::readOnly
                          ? (SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI)
                          : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(mode == OpenMode::readOnly ? immutableURI(path).c_str() : path.c_str(),
                                   &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string detail =
            handle ? errorMessage(handle) : "SQLite open failed (" + std::to_string(rc) + ")";
        sqlite3_close(handle);
        throw CorvaleError::databaseOpenFailed(stage ? *stage : std::string(defaultStage(mode)), path,
                                               std::move(detail));
    }
    // Failures are ignored on purpose: a copy whose folder refuses the journal change is still readable.
    if (mode == OpenMode::writableCopy)
        sqlite3_exec(handle, "PRAGMA journal_mode = DELETE;", nullptr, nullptr, nullptr);
    sqlite3_exec(handle, "PRAGMA query_only = ON;", nullptr, nullptr, nullptr);
    return std::unique_ptr<SQLiteDB>(new SQLiteDB(handle));
}

SQLiteDB::~SQLiteDB() { sqlite3_close(handle_); }

bool SQLiteDB::tableExists(const std::string& table) {
    assertSafeIdent(table);
    bool found = false;
    forEachRow("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {Bind::text(table)},
               [&](const SQLiteRow& row) {
                   if (row.text("name"))
                       found = true;
               });
    return found;
}

std::set<std::string> SQLiteDB::columns(const std::string& table) {
    assertSafeIdent(table);
    std::set<std::string> names;
    forEachRow("PRAGMA table_info(" + table + ")", {}, [&](const SQLiteRow& row) {
        if (auto name = row.text("name"))
            names.insert(foldedName(*name));
    });
    return names;
}

std::string SQLiteDB::foldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    return folded;
}

void SQLiteDB::forEachRow(const std::string& sql, const std::vector<Bind>& binds, const RowBody& body) {
    const ConnectionLock lock(handle_);
    sqlite3_stmt* raw = nullptr;
    const int rc = handle_ ? sqlite3_prepare_v2(handle_, sql.c_str(), -1, &raw, nullptr) : SQLITE_MISUSE;
    Statement statement(raw);
    if (rc != SQLITE_OK || !statement)
        throw CorvaleError::invalidDatabase(errorMessage(handle_));
    bindValues(handle_, statement.get(), binds);

    // The row's map is built once per statement and only its values change from row to row, so a read of
    // many rows does not allocate every column name again for each of them.
    const int columnCount = sqlite3_column_count(statement.get());
    SQLiteRow row;
    for (int i = 0; i < columnCount; ++i) {
        const char* columnName = sqlite3_column_name(statement.get(), i);
        std::string name = columnName ? Text::repairUTF8(columnName) : std::string();
        // A later column of the same name wins, under its own spelling.
        row.values.erase(name);
        row.values.emplace(std::move(name), SQLiteValue());
    }
    std::vector<SQLiteValue*> slots;
    slots.reserve(static_cast<std::size_t>(columnCount));
    for (int i = 0; i < columnCount; ++i) {
        const char* columnName = sqlite3_column_name(statement.get(), i);
        slots.push_back(&row.values.find(columnName ? Text::repairUTF8(columnName) : std::string())->second);
    }

    while (true) {
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE)
            return;
        if (step != SQLITE_ROW)
            throw CorvaleError::invalidDatabase(errorMessage(handle_));
        for (int i = 0; i < columnCount; ++i)
            readColumn(statement.get(), i, *slots[static_cast<std::size_t>(i)]);
        body(row);
    }
}

} // namespace corvale
