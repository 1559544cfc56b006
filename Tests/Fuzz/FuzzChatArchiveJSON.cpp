// The archive's script-data reader on arbitrary files: it finds a value or throws CorvaleError::ioFailure,
// and whatever it reads is written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Archive/ChatArchiveJSON.hpp"
#include "Model/CorvaleError.hpp"
#include "FuzzCheck.hpp"

using namespace corvale;

namespace {

constexpr std::string_view kIdentifiers[] = {"CHATS", "ARCHIVE", "ARCHIVE_BASE", "__CHAT_PAYLOAD"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view identifier : kIdentifiers) {
        nlohmann::json value;
        try {
            value = ChatArchiveJSON::parseAssignment(text, identifier);
        } catch (const CorvaleError& error) {
            FUZZ_REQUIRE(error.errorCase() == CorvaleError::Case::ioFailure);
            continue;
        }
        FUZZ_REQUIRE(value.is_object() || value.is_array());
        const std::string line = ChatArchiveJSON::assignment(identifier, value);
        FUZZ_REQUIRE(ChatArchiveJSON::parseAssignment(line, identifier) == value);
    }
    return 0;
}
