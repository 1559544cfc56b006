#pragma once

#include <string_view>

#include "Backup/PlistSupport.hpp"

/// Reader of the older text ("OpenStep") property-list format, which libplist does not read:
/// dictionaries, arrays, quoted and unquoted strings, <hex> data and comments. Every scalar is a text.
namespace corvale::OpenStepPlist {

/// Parses the whole text (a single value, or the "key = value;" pairs of a strings file). Quoted strings
/// take the escapes \a \b \f \n \r \t \v, \U or \u with up to four hex digits (UTF-16 units, surrogate pairs
/// joined), one to three octal digits (the code point of that value) and a backslash before any other
/// character for the character itself. Throws PlistParseError (naming `sourceName` when given) on
/// malformed input.
PlistValue parse(std::string_view text, std::string_view sourceName = {});

} // namespace corvale::OpenStepPlist
