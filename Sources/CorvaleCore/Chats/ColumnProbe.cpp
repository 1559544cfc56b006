/*
 * Picks the columns a table really has, builds the query that reads them, and turns the cells of
 * name columns into optional text.
 */
#include "Chats/ColumnProbe.hpp"

#include "Chats/NameResolver.hpp"
#include "Support/Text.hpp"

namespace corvale::ColumnProbe {

std::optional<std::string> firstPresent(const std::set<std::string>& columns,
                                        const std::vector<std::string_view>& candidates) {
    // Only the candidate is folded here, so the set must already hold folded names; list order
    // sets the preference.
    for (const auto candidate : candidates)
        if (columns.contains(SQLiteDB::foldedName(candidate)))
            return std::string(candidate);
    return std::nullopt;
}

std::optional<std::string> nameValue(const SQLiteRow& row, std::string_view column) {
    return nameValue(row.value(column));
}

std::optional<std::string> nameValue(const SQLiteValue* value) {
    if (!value)
        return std::nullopt;
    // Text returns unchecked, even when empty; only blobs must pass the tests below.
    if (const auto* text = value->get<std::string>())
        return *text;
    if (const auto* bytes = value->get<Bytes>()) {
        std::string decoded(bytes->begin(), bytes->end());
        if (Text::isValidUTF8(decoded) && NameResolver::isPlausibleDisplayName(decoded))
            return decoded;
    }
    return std::nullopt;
}

// Needs at least one column: an empty list leaves nothing between SELECT and FROM, which SQLite
// rejects.
std::string selectSQL(const std::vector<std::string>& columns, std::string_view table) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            sql += ", ";
        sql += columns[i];
    }
    sql += " FROM ";
    sql += table;
    return sql;
}

} // namespace corvale::ColumnProbe
