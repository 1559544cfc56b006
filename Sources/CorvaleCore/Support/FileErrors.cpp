#include "Support/FileErrors.hpp"

#include <cerrno>

namespace corvale::FileErrors {

std::string reason(const std::error_code& code) {
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        switch (code.value()) {
        case EACCES:
        case EPERM:
            return "access to it was refused";
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "the disk is full";
        case EROFS:
            return "the volume is read-only";
        case ENOENT:
            return "it does not exist";
        case ENOTDIR:
        case EEXIST:
            return "a file stands where a folder should be";
        case EISDIR:
            return "it is a folder";
        case EINVAL:
            return "it is not a regular file";
        case EIO:
            return "the disk could not be read or written";
        case ENAMETOOLONG:
            return "its name is too long";
        case EMFILE:
        case ENFILE:
            return "too many files are open";
        default:
            break;
        }
    std::string text = code.message();
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z')
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    return text;
}

std::string sentence(const std::error_code& code) {
    std::string text = reason(code);
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text + ".";
}

bool isOutOfSpace(const std::error_code& code) {
    if (code.category() != std::generic_category() && code.category() != std::system_category())
        return false;
#ifdef EDQUOT
    if (code.value() == EDQUOT)
        return true;
#endif
    return code.value() == ENOSPC;
}

std::optional<std::filesystem::path> pathOf(const std::system_error& error) {
    if (const auto* named = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        if (!named->path1().empty())
            return named->path1();
    return std::nullopt;
}

} // namespace corvale::FileErrors
