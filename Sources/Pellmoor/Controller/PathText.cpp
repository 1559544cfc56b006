/*
 * Converts between file system paths and the forms a dialog or a drop delivers: shown text, a file
 * URI or a URI list. fromDialog tries the URI first because percent-encoding can carry bytes that
 * are not UTF-8, and falls back to fromShownText, which searches folders to recover such bytes.
 * The parsing of URIs looks at text alone; the other two also ask the disk what exists.
 */
#include "Controller/PathText.hpp"

#include <system_error>

#include <QByteArray>
#include <QList>
#include <QSysInfo>

namespace pellmoor::PathText {

namespace fs = std::filesystem;

QString display(const fs::path& path) {
    const auto& bytes = path.native();
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

namespace {

fs::path fromBytes(const QByteArray& bytes) { return fs::path(std::string(bytes.constData(), bytes.size())); }

/// The one entry of `folder` that shows as `shown`, when exactly one does.
std::optional<fs::path> uniqueEntryShownAs(const fs::path& folder, const QString& shown) {
    std::error_code error;
    std::optional<fs::path> found;
    // A folder that cannot be read ends the loop without throwing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path name = it->path().filename();
        if (display(name) != shown)
            continue;
        // Two different byte names can show as the same text, and picking either would be a guess.
        if (found)
            return std::nullopt;
        found = name;
    }
    return found;
}

bool isPresent(const fs::path& path) {
    std::error_code error;
    // The link itself is tested, not its target, so a dangling symbolic link counts as present.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

} // namespace

fs::path fromShownText(const QString& text) {
    const fs::path given = fromBytes(text.toUtf8());
    // Only a repaired name holds U+FFFD; any other text is the path's own bytes.
    if (!text.contains(QChar(QChar::ReplacementCharacter)) || isPresent(given))
        return given;
    fs::path built = given.root_path();
    for (const fs::path& component : given.relative_path()) {
        fs::path next = built / component;
        // A trailing slash yields an empty last component, which needs no lookup.
        if (!component.empty() && !isPresent(next)) {
            const auto match = uniqueEntryShownAs(built.empty() ? fs::path(".") : built, display(component));
            if (!match)
                return given;
            next = built / *match;
        }
        // Later components are looked up inside the folder just matched, so the order from the
        // root down matters.
        built = std::move(next);
    }
    return built;
}

fs::path fromDialog(QByteArrayView uri, const QString& text) {
    if (const auto path = fromFileUri(uri); path && isPresent(*path))
        return *path;
    return fromShownText(text);
}

std::optional<fs::path> fromFileUri(QByteArrayView uri) {
    const QByteArray text = uri.toByteArray().trimmed();
    if (!text.left(5).toLower().startsWith("file:"))
        return std::nullopt;
    QByteArray rest = text.mid(5);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0)
            return std::nullopt;
        const QByteArray host = rest.mid(2, slash - 2).toLower();
        if (!host.isEmpty() && host != "localhost" && host != QSysInfo::machineHostName().toUtf8().toLower())
            return std::nullopt;
        rest = rest.mid(slash);
    }
    if (!rest.startsWith('/'))
        return std::nullopt;
    // A query or fragment is no part of a file's path.
    qsizetype end = rest.size();
    // Cut before decoding, so an encoded "%3F" or "%23" stays part of the name.
    for (const char mark : {'?', '#'})
        if (const qsizetype at = rest.indexOf(mark); at >= 0 && at < end)
            end = at;
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest.left(end));
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    return fromBytes(bytes);
}

std::optional<fs::path> firstPathOfUriList(QByteArrayView list) {
    for (const QByteArray& line : list.toByteArray().split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith('#'))
            continue;
        // The first real entry decides: if it is not a local file, later ones are not tried.
        return fromFileUri(entry);
    }
    return std::nullopt;
}

} // namespace pellmoor::PathText
