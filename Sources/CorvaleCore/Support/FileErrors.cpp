/*
 * Turns error codes into English for the user. The switch in reason picks a clause by errno value,
 * and sentence builds on that clause, so a wording changed there shows in both. The out-of-space
 * test reads the code itself, not the words. Nothing here keeps state.
 */
#include "Support/FileErrors.hpp"

#include <cerrno>

#include "Model/FailureMessages.hpp"

namespace corvale::FileErrors {

std::string reason(const std::error_code& code) {
    using FailureMessages::Id;
    const auto words = [](Id id) { return std::string(FailureMessages::of(id).english); };
    // The errno constants below have meaning only in these two categories; the same number from
    // another category must fall through to its own message.
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        switch (code.value()) {
        case EACCES:
        case EPERM:
            return words(Id::reasonAccessRefused);
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return words(Id::reasonDiskFull);
        case EROFS:
            return words(Id::reasonReadOnly);
        case ENOENT:
            return words(Id::reasonMissing);
        case ENOTDIR:
        case EEXIST:
            return words(Id::reasonFileInTheWay);
        case EISDIR:
            return words(Id::reasonIsFolder);
        case EINVAL:
            return words(Id::reasonNotRegularFile);
        case EIO:
            return words(Id::reasonDiskIO);
        case ENAMETOOLONG:
            return words(Id::reasonNameTooLong);
        case EMFILE:
        case ENFILE:
            return words(Id::reasonTooManyOpenFiles);
        default:
            break;
        }
    std::string text = code.message();
    // Only an ASCII capital is lowered: "Invalid argument" would become "invalid argument". The
    // empty check comes first because front() needs a character.
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z')
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    return text;
}

std::string sentence(const std::error_code& code) {
    std::string text = reason(code);
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    // An empty reason still gives ".".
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
    // A plain std::system_error carries no path, so the cast yields null; a second path is not
    // consulted.
    if (const auto* named = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        if (!named->path1().empty())
            return named->path1();
    return std::nullopt;
}

} // namespace corvale::FileErrors
