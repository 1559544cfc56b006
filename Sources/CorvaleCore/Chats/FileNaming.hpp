#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Support/Date.hpp"

/// Naming rules of exported files and folders: the key under which names are compared, unique names
/// with numbered suffixes, cleaning of file and folder names, date-stamped media names, the chat of a
/// backup media path and WhatsApp's timestamps. Nothing here fails.
namespace corvale::FileNaming {

/// Longest file or folder name the export writes, in bytes of UTF-8 (what Linux limits).
inline constexpr std::size_t maxNameBytes = 255;
/// Bytes kept free under `maxNameBytes` for the "-N" that `uniquify` may add later.
inline constexpr std::size_t suffixRoomBytes = 10;
/// Length limits of clean names, in user-perceived characters.
inline constexpr std::size_t fileNameCharacterLimit = 200;
inline constexpr std::size_t folderNameCharacterLimit = 180;

/// The name key: NFC, then every code point lower-cased on its own, then NFC again (so that equal names
/// give byte-equal keys). Nothing else changes.
std::string normalizedKey(std::string_view name);
/// Whether the two names have equal keys.
bool namesMatch(std::string_view a, std::string_view b);

/// Variant `index` of a name: "-N" before the "." of its extension, or at its end without one.
/// An index of 1 or lower gives the name itself.
std::string variant(std::string_view of, std::int64_t index);

/// The caller's set of used name keys for one folder (or one id space). It stores keys, never names,
/// and only grows, which lets `uniquify` remember how far each desired name has been numbered.
class UsedKeys {
public:
    /// Adds the key of `name`; true when that key was new.
    bool insert(std::string_view name);
    /// Whether the key of `name` is in the set.
    bool contains(std::string_view name) const;
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }

private:
    friend std::string uniquify(std::string_view desired, UsedKeys& used);
    std::unordered_set<std::string> keys_;
    // Per key of a desired name: every variant below this index is known to be used.
    std::unordered_map<std::string, std::int64_t> firstUnprobed_;
};

/// The first of variant 1, 2, 3, ... of `desired` whose key is not in `used`, as built (not
/// lower-cased); its key is added to `used`.
std::string uniquify(std::string_view desired, UsedKeys& used);

/// Variants 1 to `limit` of the name in order; empty for a limit below 1.
std::vector<std::string> collisionVariants(std::string_view of, std::int64_t limit);

/// The first name of `in` whose key equals the key of `matching`, as `in` writes it.
std::optional<std::string> existingName(const std::vector<std::string>& in, std::string_view matching);

/// How the file and folder names of one export are spelled: as the rules below give them, or portable to
/// volumes that refuse some characters in names (FAT and exFAT drives, shares of Windows computers).
enum class NameForm { asGiven, portable };

/// The portable form of a name: each of `" * : < > ? \ |`, "/" and every control, format or bidirectional
/// mark becomes "-" (as the rules below replace ":"), then trailing dots and blanks are removed. Empty when
/// nothing remains. A portable name keeps this form when it gets a "-N" variant.
std::string portableName(std::string_view name);

/// Clean file name of the last path component: "/", ":", "\", control and format characters and the
/// bidirectional marks become "-", then trimmed, at most 200 characters and 245 bytes (an extension of
/// up to 16 bytes is kept when the byte cap cuts); "file" when nothing remains. May be "." or "..":
/// use it only behind a stamp, as `exportFileName` does.
std::string sanitizeFileName(std::string_view nameOrPath);
/// Clean folder name of a chat title or identifier: the same replacements over the whole text, trimmed,
/// leading and trailing "." and "-" removed, at most 180 characters and 245 bytes; "Untitled" when
/// nothing remains. Never empty, ".", ".." or holding "/".
std::string sanitizeFolderName(std::string_view titleOrIdentifier);
/// As above in the given form: the portable form also ends in neither a dot nor a blank ("Untitled" when
/// nothing remains).
std::string sanitizeFolderName(std::string_view titleOrIdentifier, NameForm form);

/// Formats dates with the pattern "yyyy-MM-dd_HHmmss" in one time zone and locale (ICU, with the
/// locale's calendar and digits). Used by one thread at a time.
class StampFormatter {
public:
    /// `timeZone` is an IANA id ("America/Sao_Paulo"), `locale` an ICU locale id ("th_TH"). An unknown
    /// zone formats as UTC and an unknown locale as the root locale, as ICU does.
    StampFormatter(std::string_view timeZone, std::string_view locale);
    ~StampFormatter();
    StampFormatter(StampFormatter&&) noexcept;
    StampFormatter& operator=(StampFormatter&&) noexcept;
    StampFormatter(const StampFormatter&) = delete;
    StampFormatter& operator=(const StampFormatter&) = delete;

    /// The formatted date; empty when the date cannot be formatted (not finite in milliseconds).
    std::string format(Date date) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// A new formatter for the stamp pattern; the export makes one and reuses it for every file.
StampFormatter stampFormatter(std::string_view timeZone, std::string_view locale);

/// "undated" without a date (or with one that cannot be formatted), else the formatted date.
std::string stamp(const std::optional<Date>& date, const StampFormatter& formatter);
std::string stamp(const std::optional<Date>& date, std::string_view timeZone, std::string_view locale);

/// The stamp, "_" and `sanitizeFileName(original)`, within `maxNameBytes - suffixRoomBytes` bytes.
/// Never empty, ".", ".." or holding "/".
std::string exportFileName(const std::optional<Date>& date, std::string_view original,
                           const StampFormatter& formatter);
/// As above in the given form: the portable form is `portableName` of that name (never empty, since the
/// stamp stays).
std::string exportFileName(const std::optional<Date>& date, std::string_view original,
                           const StampFormatter& formatter, NameForm form);
std::string exportFileName(const std::optional<Date>& date, std::string_view original,
                           std::string_view timeZone, std::string_view locale);

/// The third component of a "Message/Media/{jid}/..." path (empty components ignored, exact case).
std::optional<std::string> chatJID(std::string_view fromMediaRelativePath);

/// The date `fromAppleTimestamp` seconds after 2001-01-01 00:00:00 UTC.
Date date(double fromAppleTimestamp);

} // namespace corvale::FileNaming
