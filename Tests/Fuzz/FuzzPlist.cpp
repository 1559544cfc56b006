// The property-list layer on arbitrary bytes (XML, binary and the text format, chosen by the bytes
// themselves): malformed input ends in PlistParseError, and every text of a parsed list is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Backup/OpenStepPlist.hpp"
#include "Backup/PlistSupport.hpp"
#include "FuzzCheck.hpp"
#include "Support/Text.hpp"

using namespace corvale;

namespace {

void check(const PlistValue& value) {
    if (const auto* text = value.get<std::string>()) {
        FUZZ_REQUIRE(Text::isValidUTF8(*text));
    } else if (const auto* array = value.get<PlistArray>()) {
        for (const PlistValue& item : *array)
            check(item);
    } else if (const auto* dictionary = value.get<PlistDictionary>()) {
        for (const auto& [key, item] : *dictionary) {
            FUZZ_REQUIRE(Text::isValidUTF8(key));
            check(item);
        }
        (void)PlistSupport::bool_(PlistSupport::find(*dictionary, "IsEncrypted"));
        (void)PlistSupport::string(PlistSupport::find(*dictionary, "Device Name"));
        (void)PlistSupport::date(PlistSupport::find(*dictionary, "Date"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        check(PlistSupport::parse(bytes, "Fuzz.plist"));
    } catch (const PlistParseError&) {
    }
    // The text reader also sees bytes that the format detection would hand to libplist.
    try {
        check(OpenStepPlist::parse(bytes));
    } catch (const PlistParseError&) {
    }
    return 0;
}
