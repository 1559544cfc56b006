#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Backup/SQLiteDB.hpp"

/// What the chat and contacts readers share when they read WhatsApp's tables, whose columns differ
/// between WhatsApp versions.
namespace corvale::ColumnProbe {

/// The first candidate, as the list writes it, that names one of the table's columns as SQLite matches
/// names (`SQLiteDB::columns`, `SQLiteDB::foldedName`); absent when none is.
std::optional<std::string> firstPresent(const std::set<std::string>& columns,
                                        const std::vector<std::string_view>& candidates);

/// A name column's value: a text as stored; a blob that is valid UTF-8 and a plausible display name;
/// anything else absent.
std::optional<std::string> nameValue(const SQLiteRow& row, std::string_view column);
std::optional<std::string> nameValue(const SQLiteValue* value);

/// "SELECT " + the columns joined with ", " + " FROM " + table.
std::string selectSQL(const std::vector<std::string>& columns, std::string_view table);

} // namespace corvale::ColumnProbe
