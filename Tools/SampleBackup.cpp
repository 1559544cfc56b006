// SampleBackup: writes a complete synthetic device backup, plain or encrypted, at a chosen scale, for the
// benchmarks and the application's first-run demonstration.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "SampleBackupFixture.hpp"

using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// The defaults in this text repeat those of SampleBackupScale and have to change with them.
const char* const kUsage =
    "usage: SampleBackup <folder> [--encrypted --password P --iterations N] [--files N --file-size B]\n"
    "                    [--manifest-rows N] [--messages N --chats N]\n"
    "  --encrypted       encrypt the backup with --password (required with it)\n"
    "  --iterations N    PBKDF2-HMAC-SHA256 rounds of the key bag (default 10000000, as Finder);\n"
    "                    the PBKDF2-HMAC-SHA1 stage gets N/1000 rounds (at least 1)\n"
    "  --files N         media files (default 200), each --file-size B bytes (default 4096)\n"
    "  --manifest-rows N rows of Manifest.db in all; rows beyond WhatsApp's belong to other domains\n"
    "                    (default: WhatsApp's rows and 100 more)\n"
    "  --messages N      messages in ChatStorage.sqlite (default 2000), over --chats N chats (default 20)\n"
    "The folder must be missing or empty.\n";

// Not derived from std::exception, so a wrong command line stays apart from a failure while
// writing and gets its own exit code.
struct UsageError {
    std::string message;
};

// Reads a decimal number and accepts it only if it lies within both limits, which are themselves
// allowed.
std::int64_t number(std::string_view option, std::string_view text, std::int64_t minimum,
                    std::int64_t maximum) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters, so 12x fails although 12 was read. Empty text, a
    // leading plus sign or space, and numbers too large for 64 bits fail through the error code.
    if (ec != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
        throw UsageError{std::string(option) + " needs a whole number from " + std::to_string(minimum) +
                         " to " + std::to_string(maximum)};
    return value;
}

struct Arguments {
    fs::path folder;
    SampleBackupScale scale;
};

// Goes through the arguments once and checks how they fit together only afterwards, so options may
// come in any order and before or after the folder. A repeated option keeps its last value.
Arguments parse(int argc, char** argv) {
    Arguments out;
    bool encrypted = false;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Moves the loop's index on, so the value is not read again as an option. It takes the
        // next argument whatever it looks like: --password --files makes --files the password. The
        // option's name was copied before, so messages still show it.
        auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size())
                throw UsageError{std::string(arg) + " needs a value"};
            return args[++i];
        };
        // The upper limit for the iterations is the largest 32-bit value, so the cast loses
        // nothing. A second folder ends in the unknown argument branch, because the first one has
        // already filled the path.
        if (arg == "--encrypted")
            encrypted = true;
        else if (arg == "--password")
            out.scale.password = std::string(value());
        else if (arg == "--iterations")
            out.scale.iterations = static_cast<std::uint32_t>(number(arg, value(), 1, UINT32_MAX));
        else if (arg == "--files")
            out.scale.files = number(arg, value(), 0, 10'000'000);
        else if (arg == "--file-size")
            out.scale.fileSize = number(arg, value(), 0, 1LL << 32);
        else if (arg == "--manifest-rows")
            out.scale.manifestRows = number(arg, value(), 0, 100'000'000);
        else if (arg == "--messages")
            out.scale.messages = number(arg, value(), 0, 100'000'000);
        else if (arg == "--chats")
            out.scale.chats = number(arg, value(), 1, 10'000'000);
        else if (arg.starts_with("--") || !out.folder.empty())
            throw UsageError{"unknown argument " + std::string(arg)};
        else
            out.folder = fs::path(std::string(arg));
    }
    if (out.folder.empty())
        throw UsageError{"no backup folder given"};
    // An empty password is refused here, since its mere presence would count as a password later
    // on.
    if (encrypted && (!out.scale.password || out.scale.password->empty()))
        throw UsageError{"--encrypted needs a --password that is not empty"};
    // The writer encrypts whenever a password is present and never sees the flag, so a password
    // alone would silently give an encrypted backup.
    if (!encrypted && out.scale.password)
        throw UsageError{"--password needs --encrypted"};
    return out;
}

} // namespace

// Returns 0 on success, 1 when writing fails and 2 for a wrong command line.
int main(int argc, char** argv) {
    Arguments arguments;
    try {
        arguments = parse(argc, argv);
    } catch (const UsageError& e) {
        // The usage text is passed as an argument and not as the format, and it goes to the error
        // stream with the reason above it.
        std::fprintf(stderr, "SampleBackup: %s\n%s", e.message.c_str(), kUsage);
        return 2;
    }
    try {
        const SampleBackupContents written = SampleBackupFixture::write(arguments.folder, arguments.scale);
        // The casts match %lld exactly, since std::int64_t is plain long on some platforms. The
        // counts come from the writer's result and not from the options, so the row total is the
        // real one even when fewer were asked for.
        std::printf("Wrote %s backup to %s: %lld Manifest.db rows (%lld of WhatsApp), %lld media files, "
                    "%lld thumbnails, %lld profile pictures, %lld messages in %lld chats\n",
                    arguments.scale.password ? "an encrypted" : "a plain", arguments.folder.string().c_str(),
                    static_cast<long long>(written.manifestRows),
                    static_cast<long long>(written.whatsAppRows), static_cast<long long>(written.mediaFiles),
                    static_cast<long long>(written.thumbnails),
                    static_cast<long long>(written.profilePictures), static_cast<long long>(written.messages),
                    static_cast<long long>(written.chats));
    } catch (const std::exception& e) {
        // Takes the refusal of a folder with content as well as file system errors, whose messages
        // name the cause; files already written stay in the folder.
        std::fprintf(stderr, "SampleBackup: %s\n", e.what());
        return 1;
    }
    return 0;
}
