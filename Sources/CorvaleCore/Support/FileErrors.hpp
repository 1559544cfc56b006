#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

/// Plain words for the file system's failures, so that an error the user reads says what went wrong
/// without the system's own text.
namespace corvale::FileErrors {

/// Why an operation failed, as a lower-case clause: a reason of FailureMessages ("access to it was refused",
/// "the disk is full", "it is not a regular file", ...) for the failures it names, else the system's own
/// words. EINVAL reads as "it is not a regular file", which is how FileSystem refuses FIFOs and devices.
std::string reason(const std::error_code& code);

/// The reason as a sentence of its own: "It is not a regular file."
std::string sentence(const std::error_code& code);

/// Whether the failure says that the volume (or the user's quota on it) is full.
bool isOutOfSpace(const std::error_code& code);

/// The path a file-system error names, when it names one.
std::optional<std::filesystem::path> pathOf(const std::system_error& error);

} // namespace corvale::FileErrors
