#pragma once

#include <filesystem>
#include <string>

#include "Backup/PlistSupport.hpp"

namespace corvale::testing {

/// The three on-disk forms of a property list that backups use.
enum class PlistFormat { xml, binary, openStep };

/// Writes property lists described as PlistValue trees.
namespace PlistFixture {

/// The bytes of `value` in `format`. XML and binary come from libplist. The text form has only texts, data,
/// arrays and dictionaries: integers and reals are written as their decimal text, booleans as YES / NO, and
/// a date or UID throws std::invalid_argument. Dates must lie within libplist's 32-bit range around 2001.
std::string encode(const PlistValue& value, PlistFormat format);

/// Writes `encode(value, format)` to `path`, creating parent folders.
void write(const std::filesystem::path& path, const PlistValue& value, PlistFormat format);

} // namespace PlistFixture

} // namespace corvale::testing
