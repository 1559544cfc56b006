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

/// The first candidate, as the list writes it, whose upper-cased form is one of the table's upper-cased
/// column names (`SQLiteDB::columns`); absent when none is.
std::optional<std::string> firstPresent(const std::set<std::string>& columns,
                                        const std::vector<std::string_view>& candidates);

/// A name column's value: a text as stored; a blob that is valid UTF-8 and a plausible display name;
/// anything else absent.
std::optional<std::string> nameValue(const SQLiteRow& row, std::string_view column);

/// "SELECT " + the columns joined with ", " + " FROM " + table.
std::string selectSQL(const std::vector<std::string>& columns, std::string_view table);

} // namespace corvale::ColumnProbe
