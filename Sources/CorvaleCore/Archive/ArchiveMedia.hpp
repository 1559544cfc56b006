#pragma once

#include <optional>
#include <string>

#include "Model/MediaKind.hpp"
#include "Support/TextEquality.hpp"

namespace corvale {

/// The attachment of one archived message.
struct ArchiveMedia {
    MediaKind kind = MediaKind::documents;
    /// Place of the file in the export, relative to the content root ("<chat folder>/<file name>");
    /// absent when the export gives the file no place.
    std::optional<std::string> relativePath;
    /// Name to show: the last component of `relativePath`, else the file's name in the backup.
    std::optional<std::string> fileName;
    /// Whether the file is present at its place in the chat folder.
    bool exported = false;

    friend bool operator==(const ArchiveMedia& a, const ArchiveMedia& b) {
        return a.kind == b.kind && Text::same(a.relativePath, b.relativePath) &&
               Text::same(a.fileName, b.fileName) && a.exported == b.exported;
    }
};

} // namespace corvale
