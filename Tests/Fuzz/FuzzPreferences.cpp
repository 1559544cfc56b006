// "preferences.json" on arbitrary bytes: loading a file that holds them gives what decoding them gives,
// the decoded value encodes to a text that decodes to the same value (and encodes to the same text
// again), and saving it writes that text, which loads back as the value.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Export/ExportPreferences.hpp"
#include "FuzzCheck.hpp"
#include "FuzzScratch.hpp"
#include "Support/FileSystem.hpp"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

// Preferences are a few hundred bytes; larger inputs only slow the run down.
constexpr std::size_t kMaximumInput = 16 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaximumInput)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ExportPreferences value = ExportPreferences::decoded(bytes);

    const fs::path file = fuzzing::scratchFolder() / "preferences.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FUZZ_REQUIRE(out.good());
    }
    FUZZ_REQUIRE(ExportPreferences::load(file) == value);

    // Every text of a decoded value came out of a JSON reader, so encoding it never fails.
    const std::string text = value.encoded();
    const ExportPreferences again = ExportPreferences::decoded(text);
    FUZZ_REQUIRE(again == value);
    FUZZ_REQUIRE(again.encoded() == text);

    const fs::path saved = ExportPreferences::fileURL(fuzzing::scratchFolder());
    value.save(saved);
    FUZZ_REQUIRE(FileSystem::readFile(saved) == text);
    FUZZ_REQUIRE(ExportPreferences::load(saved) == value);
    return 0;
}
