#include "Backup/OpenStepPlist.hpp"

namespace corvale::OpenStepPlist {

PlistValue parse(std::string_view, std::string_view sourceName) {
    throw PlistParseError(sourceName.empty() ? std::string("not a property list")
                                             : "\u201C" + std::string(sourceName) + "\u201D is not a property list");
}

} // namespace corvale::OpenStepPlist
