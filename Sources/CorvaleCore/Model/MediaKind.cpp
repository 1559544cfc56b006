/*
 * Sorts files into media kinds by extension, recognises thumbnail side files by name, and converts
 * kinds to and from text. The JSON functions rest on the raw-text pair toString and
 * mediaKindFromString, so changing a raw text also changes what JSON is written and accepted.
 * Display names are separate and are not read back.
 */
#include "Model/MediaKind.hpp"

#include <nlohmann/json.hpp>

#include "Support/PathText.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace MediaKinds {

const std::set<std::string>& skippedThumbnailExtensions() {
    static const std::set<std::string> extensions = {"thumb", "favicon", "mmsthumb"};
    return extensions;
}

MediaKind classify(std::string_view fileExtension) {
    struct Row {
        MediaKind kind;
        std::initializer_list<std::string_view> extensions;
    };
    // No extension stands in two rows, so row order does not affect the result. Being static, the
    // table also keeps the arrays behind its initializer lists alive between calls.
    static const Row rows[] = {
        {MediaKind::photos,
         {"jpg", "jpeg", "png", "heic", "heif", "gif", "tif", "tiff", "bmp", "raw", "dng"}},
        {MediaKind::videos, {"mp4", "mov", "m4v", "avi", "3gp", "3gpp", "mkv", "webm"}},
        {MediaKind::voiceNotes, {"opus", "m4a", "aac", "amr", "caf", "ogg", "mp3", "wav"}},
        {MediaKind::stickers, {"webp"}},
    };
    const std::string lowered = Text::lower(fileExtension);
    for (const Row& row : rows)
        for (std::string_view ext : row.extensions)
            if (lowered == ext)
                return row.kind;
    // "pdf" and an empty extension both end here.
    return MediaKind::documents;
}

bool isSkippedThumbnail(std::string_view fileName) {
    if (skippedThumbnailExtensions().count(Text::lower(PathText::pathExtension(fileName))))
        return true;
    // The suffix test does not depend on how pathExtension splits a name: a file called just
    // ".thumb" matches here in any case.
    const std::string lowered = Text::lower(fileName);
    auto endsWith = [&](std::string_view suffix) {
        // The size test must come first, since the unsigned subtraction would wrap for a name
        // shorter than the suffix.
        return lowered.size() >= suffix.size() &&
               lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".thumb") || endsWith(".mmsthumb") || endsWith(".favicon");
}

} // namespace MediaKinds

std::string_view toString(MediaKind kind) {
    switch (kind) {
    case MediaKind::photos:
        return "photos";
    case MediaKind::videos:
        return "videos";
    case MediaKind::voiceNotes:
        return "voiceNotes";
    case MediaKind::stickers:
        return "stickers";
    case MediaKind::documents:
        return "documents";
    }
    return {};
}

std::optional<MediaKind> mediaKindFromString(std::string_view text) {
    // Searching through toString avoids a second table, but a kind absent from allCases would
    // never be found.
    for (MediaKind kind : MediaKinds::allCases)
        if (toString(kind) == text)
            return kind;
    return std::nullopt;
}

std::string_view displayName(MediaKind kind) {
    switch (kind) {
    case MediaKind::photos:
        return "Photos";
    case MediaKind::videos:
        return "Videos";
    case MediaKind::voiceNotes:
        return "Voice notes";
    case MediaKind::stickers:
        return "Stickers";
    case MediaKind::documents:
        return "Documents";
    }
    return {};
}

void to_json(nlohmann::json& j, const MediaKind& kind) { j = std::string(toString(kind)); }

void from_json(const nlohmann::json& j, MediaKind& kind) {
    if (!j.is_string())
        throw nlohmann::json::type_error::create(302, "media kind must be a string", &j);
    auto parsed = mediaKindFromString(j.get_ref<const std::string&>());
    // Throwing before the assignment leaves the caller's kind unchanged on unknown text.
    if (!parsed)
        throw nlohmann::json::type_error::create(302, "unknown media kind \"" + j.get<std::string>() + "\"",
                                                 &j);
    kind = *parsed;
}

} // namespace corvale
