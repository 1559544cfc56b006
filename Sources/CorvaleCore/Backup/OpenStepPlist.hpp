#pragma once

#include <string_view>

#include "Backup/PlistSupport.hpp"

/// Reader of the older text ("OpenStep") property-list format, which libplist does not read:
/// dictionaries, arrays, quoted and unquoted strings, <hex> data and comments.
namespace corvale::OpenStepPlist {

/// Parses the whole text; throws PlistParseError (naming `sourceName` when given) on malformed input.
PlistValue parse(std::string_view text, std::string_view sourceName = {});

} // namespace corvale::OpenStepPlist
