#include "Chats/FileNaming.hpp"

#include <cmath>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "Chats/NameResolver.hpp"
#include "Model/Constants.hpp"
#include "Support/PathText.hpp"
#include "Support/Text.hpp"

namespace corvale::FileNaming {

namespace {

constexpr std::size_t nameByteBudget = maxNameBytes - suffixRoomBytes;
// Longest extension kept whole when a file name must be cut to fit its byte budget.
constexpr std::size_t keptExtensionBytes = 16;

bool isReplaced(char32_t c) {
    return c == U'/' || c == U':' || c == U'\\' || Text::isControl(c) || NameResolver::isBidiOrFormatMark(c);
}

// What volumes shared with Windows refuse beyond what every name avoids.
bool isRefusedByPortableVolumes(char32_t c) {
    return c == U'"' || c == U'*' || c == U'<' || c == U'>' || c == U'?' || c == U'|';
}

// Windows drops a trailing dot or blank when it opens a name, so a name that ends in one cannot be reached.
std::string withoutTrailingDotsAndBlanks(std::string text) {
    const std::size_t end = text.find_last_not_of(". ");
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string replaceUnsafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : Text::toUTF32(text))
        Text::appendUTF8(out, isReplaced(c) ? U'-' : c);
    return out;
}

// Cuts a file name to `maxBytes` at a cluster boundary, keeping a short extension so the cut file
// still opens with the right program.
std::string byteCappedFileName(const std::string& name, std::size_t maxBytes) {
    if (name.size() <= maxBytes)
        return name;
    const std::string extension = PathText::pathExtension(name);
    if (!extension.empty() && extension.size() <= keptExtensionBytes && extension.size() + 1 < maxBytes) {
        const std::string stem = Text::byteCappedPrefix(PathText::deletingPathExtensionKeepingFolders(name),
                                                        maxBytes - extension.size() - 1);
        if (!stem.empty())
            return PathText::appendingPathExtension(stem, extension);
    }
    return Text::byteCappedPrefix(name, maxBytes);
}

// The clean file name within a byte budget; "file" when even the first character does not fit.
std::string cleanFileName(std::string_view nameOrPath, std::size_t maxBytes) {
    const std::string last = PathText::lastPathComponent(nameOrPath);
    if (last.empty())
        return "file";
    const std::string trimmed = Text::trim(replaceUnsafe(last));
    if (trimmed.empty())
        return "file";
    std::string capped = byteCappedFileName(Text::graphemePrefix(trimmed, fileNameCharacterLimit), maxBytes);
    return capped.empty() ? "file" : capped;
}

} // namespace

// Lower-casing can turn a composed sequence into one that NFC composes further ("J\u030C" becomes
// "j\u030C", whose NFC form is "\u01F0"), so the lower-cased form is normalised once more: names that are
// equal by the text rules then always give byte-equal keys.
std::string normalizedKey(std::string_view name) { return Text::nfc(Text::lower(Text::nfc(name))); }

bool namesMatch(std::string_view a, std::string_view b) {
    return a == b || normalizedKey(a) == normalizedKey(b);
}

std::string variant(std::string_view of, std::int64_t index) {
    if (index <= 1)
        return std::string(of);
    const std::string suffix = "-" + std::to_string(index);
    const std::string extension = PathText::pathExtension(of);
    if (extension.empty())
        return std::string(of) + suffix;
    return PathText::appendingPathExtension(PathText::deletingPathExtensionKeepingFolders(of) + suffix,
                                            extension);
}

bool UsedKeys::insert(std::string_view name) { return keys_.insert(normalizedKey(name)).second; }

bool UsedKeys::contains(std::string_view name) const { return keys_.count(normalizedKey(name)) != 0; }

std::string uniquify(std::string_view desired, UsedKeys& used) {
    // The keys of the variants of a name depend only on the name's key: NFC and per-code-point lower
    // case never add, drop or move a "." or "/", and "-", digits and "." compose with nothing. So the
    // variants found used for one spelling stay used for every spelling with the same key, and since
    // the set only grows, probing may resume where the last call for that key stopped.
    const auto hint = used.firstUnprobed_.try_emplace(normalizedKey(desired), 1).first;
    for (std::int64_t index = hint->second;; ++index) {
        std::string candidate = variant(desired, index);
        if (used.keys_.insert(normalizedKey(candidate)).second) {
            hint->second = index + 1;
            return candidate;
        }
    }
}

std::vector<std::string> collisionVariants(std::string_view of, std::int64_t limit) {
    std::vector<std::string> out;
    for (std::int64_t index = 1; index <= limit; ++index)
        out.push_back(variant(of, index));
    return out;
}

std::optional<std::string> existingName(const std::vector<std::string>& in, std::string_view matching) {
    const std::string key = normalizedKey(matching);
    for (const std::string& name : in)
        if (normalizedKey(name) == key)
            return name;
    return std::nullopt;
}

std::string portableName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char32_t c : Text::toUTF32(name))
        Text::appendUTF8(out, isReplaced(c) || isRefusedByPortableVolumes(c) ? U'-' : c);
    return withoutTrailingDotsAndBlanks(std::move(out));
}

std::string sanitizeFileName(std::string_view nameOrPath) {
    return cleanFileName(nameOrPath, nameByteBudget);
}

std::string sanitizeFolderName(std::string_view titleOrIdentifier) {
    const std::string trimmed = Text::trim(replaceUnsafe(titleOrIdentifier));
    const std::size_t begin = trimmed.find_first_not_of(".-");
    if (begin == std::string::npos)
        return "Untitled";
    const std::size_t end = trimmed.find_last_not_of(".-") + 1;
    const std::string stripped = trimmed.substr(begin, end - begin);
    std::string capped =
        Text::byteCappedPrefix(Text::graphemePrefix(stripped, folderNameCharacterLimit), nameByteBudget);
    return capped.empty() ? "Untitled" : capped;
}

std::string sanitizeFolderName(std::string_view titleOrIdentifier, NameForm form) {
    if (form == NameForm::asGiven)
        return sanitizeFolderName(titleOrIdentifier);
    // Replaced first, so that a "?" at an end goes with the dashes the rule removes there ("Quem vem?"); then
    // until nothing changes, since removing a blank can leave a dash at the end and the other way round.
    std::string name = portableName(titleOrIdentifier);
    for (std::string previous;; previous = name) {
        name = portableName(sanitizeFolderName(name));
        if (name.empty())
            return "Untitled";
        if (name == previous)
            return name;
    }
}

struct StampFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

StampFormatter::StampFormatter(std::string_view timeZone, std::string_view locale)
    : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string localeID(locale);
    impl_->format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString("yyyy-MM-dd_HHmmss", -1, US_INV), icu::Locale(localeID.c_str()), status);
    if (U_FAILURE(status)) {
        // Only a broken ICU data set gets here; the root locale always has the pattern's symbols.
        status = U_ZERO_ERROR;
        impl_->format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString("yyyy-MM-dd_HHmmss", -1, US_INV), icu::Locale::getRoot(), status);
    }
    impl_->format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
}

StampFormatter::~StampFormatter() = default;
StampFormatter::StampFormatter(StampFormatter&&) noexcept = default;
StampFormatter& StampFormatter::operator=(StampFormatter&&) noexcept = default;

std::string StampFormatter::format(Date date) const {
    const double milliseconds = date.secondsSince1970 * 1000.0;
    if (!impl_ || !std::isfinite(milliseconds))
        return {};
    icu::UnicodeString text;
    icu::FieldPosition position;
    impl_->format->format(static_cast<UDate>(milliseconds), text, position);
    std::string out;
    text.toUTF8String(out);
    return out;
}

StampFormatter stampFormatter(std::string_view timeZone, std::string_view locale) {
    return StampFormatter(timeZone, locale);
}

std::string stamp(const std::optional<Date>& date, const StampFormatter& formatter) {
    if (!date)
        return "undated";
    std::string text = formatter.format(*date);
    return text.empty() ? "undated" : text;
}

std::string stamp(const std::optional<Date>& date, std::string_view timeZone, std::string_view locale) {
    return stamp(date, StampFormatter(timeZone, locale));
}

std::string exportFileName(const std::optional<Date>& date, std::string_view original,
                           const StampFormatter& formatter) {
    // Some locales put a direction mark before the minus of a negative year; such marks must not
    // reach a file name, so the stamp goes through the same replacements as the name.
    const std::string prefix = replaceUnsafe(stamp(date, formatter)) + "_";
    const std::size_t budget = prefix.size() < nameByteBudget ? nameByteBudget - prefix.size() : 1;
    return prefix + cleanFileName(original, budget);
}

std::string exportFileName(const std::optional<Date>& date, std::string_view original,
                           const StampFormatter& formatter, NameForm form) {
    std::string name = exportFileName(date, original, formatter);
    return form == NameForm::asGiven ? name : portableName(name);
}

std::string exportFileName(const std::optional<Date>& date, std::string_view original,
                           std::string_view timeZone, std::string_view locale) {
    return exportFileName(date, original, StampFormatter(timeZone, locale));
}

std::optional<std::string> chatJID(std::string_view fromMediaRelativePath) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= fromMediaRelativePath.size() && components.size() < 3) {
        std::size_t slash = fromMediaRelativePath.find('/', start);
        if (slash == std::string_view::npos)
            slash = fromMediaRelativePath.size();
        if (slash > start)
            components.push_back(fromMediaRelativePath.substr(start, slash - start));
        start = slash + 1;
    }
    if (components.size() < 3 || components[0] != "Message" || components[1] != "Media")
        return std::nullopt;
    return std::string(components[2]);
}

Date date(double fromAppleTimestamp) { return Date{fromAppleTimestamp + appleReferenceDateUnixOffset}; }

} // namespace corvale::FileNaming
