#pragma once

#include <filesystem>
#include <optional>

#include <QByteArrayView>
#include <QString>

/// Paths travel as the file system's bytes; text is only for showing them. A name that is not UTF-8 (an
/// old disk's "caf\xE9") must reach the core unchanged, or it names another folder.
namespace pellmoor::PathText {

/// The path as text to show: its bytes read as UTF-8, each sequence that is not UTF-8 shown as U+FFFD.
QString display(const std::filesystem::path& path);

/// The item that a path shown as text names. Dialogs hand paths over as text, so a name that is not UTF-8
/// arrives repaired; each component that does not exist as given is matched with the one entry of its
/// folder that shows as that text. Without such an entry (none, or several) the text's UTF-8 bytes are the
/// path.
std::filesystem::path fromShownText(const QString& text);

/// The item a dialog chose, from the URI it gives (which keeps a name's bytes where the dialog had them, as a
/// desktop portal does) and the text it shows: the URI's path when that item exists, else the item the text
/// names (`fromShownText`).
std::filesystem::path fromDialog(QByteArrayView uri, const QString& text);

/// The local path of a file URI ("file:///…", "file://localhost/…" or this machine's host name), its
/// percent-encoded bytes decoded as they are; nothing for another scheme or host, or for an empty path.
std::optional<std::filesystem::path> fromFileUri(QByteArrayView uri);

/// The first entry of a "text/uri-list" (comment lines skipped) as a local path, when it is a local file.
std::optional<std::filesystem::path> firstPathOfUriList(QByteArrayView list);

} // namespace pellmoor::PathText
