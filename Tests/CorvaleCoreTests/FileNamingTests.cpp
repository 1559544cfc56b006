#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Chats/FileNaming.hpp"
#include "Support/Text.hpp"

using namespace corvale;

namespace {

std::string repeat(std::string_view part, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += part;
    return out;
}

// 2023-06-15 12:34:56 UTC.
constexpr Date juneDate{1686832496.0};

struct MatchCase {
    const char* a;
    const char* b;
    bool match;
};

TEST(FileNaming, KeysIgnoreCaseAndCanonicalForm) {
    const MatchCase cases[] = {
        {"Caf\u00E9.JPG", "CAFE\u0301.jpg", true}, // precomposed against combining accent, other case
        {"\u212Bngstr\u00F6m", "\u00E5NGSTRO\u0308M", true}, // Angstrom sign is canonically Å
        {"stra\u00DFe", "strasse", false},                   // lower-casing only, no case folding
        {"\uFB01le", "file", false},                         // no compatibility mapping
        {" photo", "photo", false},                          // no trimming
        {"\u0391\u03A3", "\u03B1\u03C3", true},              // no final-sigma rule
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNaming::namesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
    // A key is the lower-cased name in composed form: E plus combining acute becomes the single
    // letter U+00E9.
    EXPECT_EQ(FileNaming::normalizedKey("CAFE\u0301 Photo.JPG"), "caf\u00E9 photo.jpg");
    // Lower-casing may lengthen a name: this one capital becomes "i" plus a combining dot, and the
    // two have no composed form.
    EXPECT_EQ(FileNaming::normalizedKey("\u0130"), "i\u0307");
}

// Lower-casing a composed name can leave a letter and mark that NFC composes again ("J\u030C" gives
// "j\u030C", whose NFC form is "\u01F0"); equal names must still give byte-equal keys.
TEST(FileNaming, KeysAreStableUnderTheirOwnRule) {
    const struct {
        const char* upper;
        const char* lower;
    } pairs[] = {
        {"J\u030C", "\u01F0"},      // J with caron: no capital precomposed form
        {"\u03AA\u0301", "\u0390"}, // Greek capital iota with dialytika, acute
        {"H\u0331", "\u1E96"},      // H with line below
        {"\u03A5\u0313", "\u1F50"}, // Greek capital upsilon with psili
    };
    for (const auto& pair : pairs) {
        const std::string a = std::string(pair.upper) + ".pdf";
        const std::string b = std::string(pair.lower) + ".pdf";
        EXPECT_EQ(FileNaming::normalizedKey(a), FileNaming::normalizedKey(b)) << a;
        EXPECT_TRUE(FileNaming::namesMatch(a, b)) << a;
        // The result is the spelling in the list, not the one asked for, so a caller can use it to
        // reach the file that exists.
        EXPECT_EQ(FileNaming::existingName({"other.pdf", b}, a), b) << a;
        FileNaming::UsedKeys used;
        // The lower-case spelling claims the key first. The capital spelling then has to take
        // number 2, yet keeps its own letters in the result.
        EXPECT_EQ(FileNaming::uniquify(b, used), b);
        EXPECT_EQ(FileNaming::uniquify(a, used), std::string(pair.upper) + "-2.pdf") << a;
    }
    // Every key is its own key and in NFC, for each letter below U+2000 followed by a mark.
    std::size_t unstable = 0;
    // Stopping below U+2000 keeps the encoder short: no code point here needs four bytes, and the
    // surrogate range is not reached.
    for (char32_t code = 0x41; code < 0x2000; ++code) {
        for (const char* mark : {"\u0301", "\u0308", "\u030A", "\u030C", "\u0313", "\u0331"}) {
            std::string name;
            // Encodes the code point as UTF-8 by hand, in one, two or three bytes. U+00E9, for
            // example, gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            if (code < 0x80) {
                name += static_cast<char>(code);
            } else if (code < 0x800) {
                name += static_cast<char>(0xC0 | (code >> 6));
                name += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                name += static_cast<char>(0xE0 | (code >> 12));
                name += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                name += static_cast<char>(0x80 | (code & 0x3F));
            }
            name += mark;
            const std::string key = FileNaming::normalizedKey(name);
            // Two demands on a key: composing it changes nothing, and taking the key of a key
            // returns it unchanged. If either failed, equal names could end up with different
            // bytes and pass as distinct.
            if (Text::nfc(key) != key || FileNaming::normalizedKey(key) != key) {
                // Prints the first five cases at most but counts them all, so one broken rule does
                // not flood the output.
                if (++unstable <= 5)
                    ADD_FAILURE() << "unstable key for U+" << std::hex << static_cast<std::uint32_t>(code)
                                  << " + " << mark;
            }
        }
    }
    EXPECT_EQ(unstable, 0u);
}

struct VariantCase {
    const char* name;
    std::int64_t index;
    const char* expected;
};

TEST(FileNaming, VariantsNumberBeforeTheLastExtension) {
    // The number goes before the last dot, whatever follows it, which is why "Mr. Smith" is split
    // as well. A dot at the very start or end does not begin an extension, so the number is
    // appended there. An index below 2 stands for the plain name.
    const VariantCase cases[] = {
        {"photo.jpg", 2, "photo-2.jpg"},
        {"photo", 3, "photo-3"},
        {"archive.tar.gz", 2, "archive.tar-2.gz"},
        {"Mr. Smith", 2, "Mr-2. Smith"},
        {".hidden", 2, ".hidden-2"},
        {"ends.", 2, "ends.-2"},
        {"folder/clip.mp4", 12, "folder/clip-12.mp4"},
        {"photo.jpg", 1, "photo.jpg"},
        {"photo.jpg", 0, "photo.jpg"},
        {"photo.jpg", -4, "photo.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNaming::variant(c.name, c.index), c.expected) << c.name << " " << c.index;

    using Names = std::vector<std::string>;
    // The count includes the plain name, so 3 gives it and the numbers 2 and 3. Zero or less gives
    // an empty list.
    EXPECT_EQ(FileNaming::collisionVariants("a.txt", 3), (Names{"a.txt", "a-2.txt", "a-3.txt"}));
    EXPECT_EQ(FileNaming::collisionVariants("a.txt", 1), (Names{"a.txt"}));
    EXPECT_EQ(FileNaming::collisionVariants("a.txt", 0), Names{});
    EXPECT_EQ(FileNaming::collisionVariants("a.txt", -2), Names{});
}

TEST(FileNaming, ExistingNameIsTakenFromTheList) {
    // Two entries that differ only in an accent: keys ignore case but keep accents, so each
    // request must find its own entry and not just the first similar one.
    const std::vector<std::string> onDisk = {"Other", "Fam\u00EDlia Silva", "familia silva"};
    EXPECT_EQ(FileNaming::existingName(onDisk, "FAMI\u0301LIA SILVA"), "Fam\u00EDlia Silva");
    EXPECT_EQ(FileNaming::existingName(onDisk, "Familia Silva"), "familia silva");
    EXPECT_EQ(FileNaming::existingName(onDisk, "Familia"), std::nullopt);
    EXPECT_EQ(FileNaming::existingName({}, "x"), std::nullopt);
}

TEST(FileNaming, UniquifyNumbersByKey) {
    FileNaming::UsedKeys used;
    EXPECT_EQ(FileNaming::uniquify("Photo.JPG", used), "Photo.JPG");
    // contains() is asked with a finished key, while uniquify takes the name as written.
    EXPECT_TRUE(used.contains("photo.jpg"));
    EXPECT_EQ(FileNaming::uniquify("Photo.JPG", used), "Photo-2.JPG");
    EXPECT_EQ(FileNaming::uniquify("photo.jpg", used), "photo-3.jpg"); // returned as built, not lower-cased
    // A name that already looks numbered gets no special treatment. Its key was taken by the line
    // above, so it receives a number of its own: "Photo-2" becomes "Photo-2-2".
    EXPECT_EQ(FileNaming::uniquify("Photo-2.JPG", used), "Photo-2-2.JPG");
    EXPECT_EQ(used.size(), 4u);

    FileNaming::UsedKeys upper;
    // insert() normalises the name itself and tells whether its key was new, hence false for the
    // second spelling.
    EXPECT_TRUE(upper.insert("CLIP.MP4"));
    EXPECT_FALSE(upper.insert("clip.mp4"));
    EXPECT_EQ(FileNaming::uniquify("clip.mp4", upper), "clip-2.mp4");
    // Keys added by the caller between calls are respected, also above the numbers already handed out.
    upper.insert("clip-3.mp4");
    // Number 2 was handed out by the call above and 3 was added by the caller, so the next free
    // one is 4.
    EXPECT_EQ(FileNaming::uniquify("clip.mp4", upper), "clip-4.mp4");

    FileNaming::UsedKeys accents;
    accents.insert("Caf\u00E9");
    EXPECT_EQ(FileNaming::uniquify("cafe\u0301", accents), "cafe\u0301-2");
}

// The rule without any memory between calls: probe from 1 upward every time.
std::string plainUniquify(const std::string& desired, std::set<std::string>& keys) {
    // Index 1 is the name itself. The loop ends because the set is finite while the numbers go on,
    // and a successful insert both finds the free key and reserves it.
    for (std::int64_t index = 1;; ++index) {
        std::string candidate = FileNaming::variant(desired, index);
        if (keys.insert(FileNaming::normalizedKey(candidate)).second)
            return candidate;
    }
}

TEST(FileNaming, UniquifyEqualsThePlainRule) {
    // Spellings that share keys, names that collide with other names' variants, names without
    // extension, and keys the caller adds along the way.
    const std::vector<std::string> desired = {
        "IMG.jpg", "img.JPG", "IMG-2.jpg", "IMG.jpg", "Caf\u00E9", "CAFE\u0301", "img-3.jpg",  "notes",
        "NOTES",   "notes-2", "IMG.jpg",   "a.b.c",   "A.B-2.c",   "a.b.c",      "IMG-2-2.jpg"};
    const std::vector<std::string> seeded = {"img-5.jpg", "notes-3", "a.b-3.c"};
    FileNaming::UsedKeys used;
    std::set<std::string> keys;
    // The first round already mixes the cases: "IMG.jpg" stays, "img.JPG" becomes "img-2.JPG", and
    // "IMG-2.jpg", now taken, becomes "IMG-2-2.jpg". Later rounds repeat the list against an ever
    // fuller set.
    for (std::size_t round = 0; round < 40; ++round) {
        if (round == 3)
            for (const auto& name : seeded) {
                // Both sides must receive the same names at the same moment, or the comparison
                // would drift apart for no fault of uniquify.
                used.insert(name);
                keys.insert(FileNaming::normalizedKey(name));
            }
        for (const auto& name : desired)
            ASSERT_EQ(FileNaming::uniquify(name, used), plainUniquify(name, keys))
                << name << " round " << round;
    }
    // Equal sizes, together with each plain key being present, mean that the two sets are the
    // same.
    EXPECT_EQ(used.size(), keys.size());
    for (const auto& key : keys)
        EXPECT_TRUE(used.contains(key)) << key;
}

TEST(FileNaming, UniquifyOverThousandsOfEqualNames) {
    constexpr std::int64_t many = 5000;
    constexpr std::int64_t sample = 300;
    FileNaming::UsedKeys used;
    std::vector<std::string> fast;
    for (std::int64_t i = 0; i < many; ++i)
        fast.push_back(FileNaming::uniquify(i % 2 ? "VOICE.opus" : "voice.opus", used));
    // The plain rule starts from 1 for every name, so the name at index i costs i + 1 probes:
    // 45,150 for 300 names, but about 12.5 million for all 5000. Hence it is compared over a
    // sample only.
    std::set<std::string> keys;
    for (std::int64_t i = 0; i < sample; ++i)
        ASSERT_EQ(fast[i], plainUniquify(i % 2 ? "VOICE.opus" : "voice.opus", keys)) << i;
    // Past the sample, the plain rule can only give the next number each time.
    for (std::int64_t i = sample; i < many; ++i)
        ASSERT_EQ(FileNaming::normalizedKey(fast[i]), "voice-" + std::to_string(i + 1) + ".opus");
    EXPECT_EQ(used.size(), static_cast<std::size_t>(many));
}

struct CleanCase {
    std::string input;
    std::string expected;
};

TEST(FileNaming, SanitizeFileNameCleansTheLastComponent) {
    // The order of steps shows in the results. The last path component is taken first, then each
    // control or format character, colon and backslash becomes a hyphen, and white space is
    // trimmed after that. So a lone direction mark ends as "-", while a blank name falls back to
    // "file".
    const CleanCase cases[] = {
        {"", "file"},
        {"   ", "file"},
        {"Media/   /", "file"},
        {"Message/Media/123@s.whatsapp.net/a/b/IMG 1.jpg", "IMG 1.jpg"},
        {"a:b\\c.jpg", "a-b-c.jpg"},
        {"x\u200Fy.jpg", "x-y.jpg"},
        {"\u2066name\u2069.pdf", "-name-.pdf"},
        {"tab\there\u200B.txt", "tab-here-.txt"}, // Cc and Cf
        {"note.txt\n", "note.txt-"},              // replaced before trimming
        {"\u3000 spaced.png \u2029", "spaced.png"},
        {"\u200E", "-"},
        {"a/..", ".."}, // only ever used behind a stamp
        {repeat("a", 250), repeat("a", 200)},
        {repeat("a", 199) + "e\u0301" + repeat("a", 50),
         repeat("a", 199) + "e\u0301"}, // characters, not code points
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNaming::sanitizeFileName(c.input), c.expected) << c.input;
}

TEST(FileNaming, SanitizeFolderNameCleansTheWholeTitle) {
    // Places a space exactly at the 180th character, the last one that the folder limit keeps.
    std::string blankAt180 = repeat("a", 179) + " " + repeat("b", 20);
    // A title is not a path, so its slash becomes a hyphen instead of splitting it. White space at
    // the ends goes first, then dots and hyphens, with no second trim: "- Band" keeps its inner
    // space and ". ." shrinks to one blank. A title with nothing left, such as "..", becomes
    // "Untitled".
    const CleanCase cases[] = {
        {"..", "Untitled"},
        {".", "Untitled"},
        {"", "Untitled"},
        {"  .-.-..  ", "Untitled"},
        {". .", " "},
        {"AC/DC", "AC-DC"},
        {"- Band", " Band"},
        {"\u200FName\u202C", "Name"},
        {"Fam\u00EDlia \U0001F468\u200D\U0001F469 2023", "Fam\u00EDlia \U0001F468-\U0001F469 2023"},
        {"12:30 Meeting\\Notes", "12-30 Meeting-Notes"},
        {repeat("x", 200), repeat("x", 180)},
        {repeat("x", 179) + "e\u0301yyy", repeat("x", 179) + "e\u0301"},
        {blankAt180, repeat("a", 179) + " "}, // the cut is not trimmed again
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNaming::sanitizeFolderName(c.input), c.expected) << c.input;
}

// Names for drives shared with Windows: what FAT and exFAT refuse becomes "-", and no name ends in a dot
// or a blank (Windows drops them when it opens a name). The other form gives the names exactly as before.
TEST(FileNaming, PortableNamesForVolumesThatRefuseCharacters) {
    using FileNaming::NameForm;
    const CleanCase folders[] = {
        {"Quem vem?", "Quem vem"},
        {"*Trabalho*", "Trabalho"},
        {"A | B", "A - B"},
        {"<Fam\u00EDlia> \"2024\"", "Fam\u00EDlia- -2024"},
        {"12:30 \\ Notes", "12-30 - Notes"},
        {"Trip .", "Trip"},
        {"Why? .", "Why"},
        {"x - ", "x"},
        {"???", "Untitled"},
        {". ? .", "Untitled"},
        {"Plain", "Plain"},
        {repeat("a", 179) + " " + repeat("b", 20), repeat("a", 179)}, // no blank left by the cut
    };
    for (const auto& c : folders) {
        const std::string portable = FileNaming::sanitizeFolderName(c.input, NameForm::portable);
        EXPECT_EQ(portable, c.expected) << c.input;
        EXPECT_EQ(FileNaming::sanitizeFolderName(portable, NameForm::portable), portable) << c.input;
        EXPECT_EQ(FileNaming::sanitizeFolderName(c.input, NameForm::asGiven),
                  FileNaming::sanitizeFolderName(c.input));
    }

    const FileNaming::StampFormatter formatter = FileNaming::stampFormatter("UTC", "en_US_POSIX");
    const CleanCase files[] = {
        {"Invoice \"final\".pdf", "undated_Invoice -final-.pdf"},
        {"what?.jpg", "undated_what-.jpg"},
        {"clip <1>.mp4", "undated_clip -1-.mp4"},
        {"a|b*c.txt", "undated_a-b-c.txt"},
        {"notes.", "undated_notes"},
        {"notes. . ", "undated_notes"},
        {"...", "undated_"},
        {"IMG 1.jpg", "undated_IMG 1.jpg"},
    };
    for (const auto& c : files) {
        EXPECT_EQ(FileNaming::exportFileName(std::nullopt, c.input, formatter, NameForm::portable),
                  c.expected)
            << c.input;
        EXPECT_EQ(FileNaming::exportFileName(std::nullopt, c.input, formatter, NameForm::asGiven),
                  FileNaming::exportFileName(std::nullopt, c.input, formatter));
    }
    EXPECT_EQ(FileNaming::exportFileName(std::nullopt, "a?.jpg", formatter), "undated_a?.jpg");

    // The variants of a portable name stay portable.
    for (const std::string name : {"undated_what-.jpg", "A - B", "undated_notes"})
        EXPECT_EQ(FileNaming::portableName(FileNaming::variant(name, 7)), FileNaming::variant(name, 7));
    EXPECT_EQ(FileNaming::portableName("a\tb\u200F\"c\" ."), "a-b--c-");
    EXPECT_EQ(FileNaming::portableName(" . "), "");
}

TEST(FileNaming, NamesFitTheByteLimitAtClusterBoundaries) {
    // The limit for a cleaned name, with room held back for a number added later.
    const std::size_t budget = FileNaming::maxNameBytes - FileNaming::suffixRoomBytes;
    const std::string flag = "\U0001F1E7\U0001F1F7"; // two code points, 8 bytes, one cluster
    const std::string han = "\u6F22";                // 3 bytes
    const std::string longExtension = "." + repeat("e", 20);
    // Sizes are in bytes: 80 of the three-byte characters plus ".jpg" make 244 and fit, while 81
    // make 247 and lose one character. The 21-byte extension is not kept but cut like the rest,
    // which leaves 81 characters or 243 bytes. A letter with 200 accents is one cluster of 401
    // bytes; as it cannot be split, nothing remains and the fallback name steps in.
    const CleanCase files[] = {
        {repeat(han, 150) + ".jpg", repeat(han, 80) + ".jpg"}, // extension kept
        {repeat(han, 150) + longExtension, repeat(han, 81)},   // too long to keep: plain cut
        {"a" + repeat("\u0301", 200), "file"},                 // one cluster larger than the budget
        {repeat(han, 81) + ".jpg", repeat(han, 80) + ".jpg"},
        {repeat(han, 80) + ".jpg", repeat(han, 80) + ".jpg"},
    };
    for (const auto& c : files) {
        const std::string cleaned = FileNaming::sanitizeFileName(c.input);
        EXPECT_EQ(cleaned, c.expected) << c.input;
        EXPECT_LE(cleaned.size(), budget);
    }
    // Thirty flags take 240 bytes and a thirty-first would make 248. Cutting by code point could
    // leave one regional indicator, which is no flag.
    EXPECT_EQ(FileNaming::sanitizeFolderName(repeat(flag, 40)), repeat(flag, 30)); // never half a flag
    EXPECT_EQ(FileNaming::sanitizeFolderName(repeat(han, 100)), repeat(han, 81));
    EXPECT_EQ(FileNaming::sanitizeFolderName("a" + repeat("\u0301", 200)), "Untitled");
    // Room stays for the numbers that uniquify adds.
    FileNaming::UsedKeys used;
    const std::string folder = FileNaming::sanitizeFolderName(repeat(han, 100));
    // The first call only reserves the name. The second one returns it with "-2", 243 + 2 = 245
    // bytes, and that must still be within the full limit.
    FileNaming::uniquify(folder, used);
    EXPECT_LE(FileNaming::uniquify(folder, used).size(), FileNaming::maxNameBytes);
}

struct StampCase {
    const char* timeZone;
    const char* locale;
    const char* expected;
};

TEST(FileNaming, StampsFollowTimeZoneAndLocale) {
    // The locale sets calendar and digits as well, not just the zone's clock time. Thai years run
    // 543 ahead, so 2023 reads 2566. The Persian row is 1402-03-25 in Persian digits, at 18:04:56
    // because Kolkata is five and a half hours ahead of UTC.
    const StampCase cases[] = {
        {"UTC", "en_US_POSIX", "2023-06-15_123456"},
        {"America/Sao_Paulo", "en_US_POSIX", "2023-06-15_093456"},
        {"UTC", "th_TH", "2566-06-15_123456"}, // Buddhist calendar
        {"Asia/Kolkata", "fa_IR",
         "\u06F1\u06F4\u06F0\u06F2-\u06F0\u06F3-\u06F2\u06F5_\u06F1\u06F8\u06F0\u06F4\u06F5\u06F6"},
        {"No/Such_Zone", "en_US_POSIX", "2023-06-15_123456"}, // ICU's unknown zone has no offset
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNaming::stamp(juneDate, c.timeZone, c.locale), c.expected)
            << c.timeZone << " " << c.locale;
        EXPECT_EQ(FileNaming::exportFileName(juneDate, "IMG.jpg", c.timeZone, c.locale),
                  std::string(c.expected) + "_IMG.jpg");
    }
    // A formatter made once can serve many dates and must give the same stamps as the overload
    // that takes zone and locale.
    const FileNaming::StampFormatter formatter =
        FileNaming::stampFormatter("America/Sao_Paulo", "en_US_POSIX");
    // Zero is midnight UTC on 1 January 2001. São Paulo was then two hours behind because of
    // summer time, against three in the June date below, so the offset has to come from the date
    // itself.
    EXPECT_EQ(FileNaming::stamp(FileNaming::date(0), formatter), "2000-12-31_220000"); // summer time
    EXPECT_EQ(FileNaming::stamp(juneDate, formatter), "2023-06-15_093456");
}

TEST(FileNaming, NamesWithoutADate) {
    const FileNaming::StampFormatter formatter = FileNaming::stampFormatter("UTC", "en_US_POSIX");
    EXPECT_EQ(FileNaming::stamp(std::nullopt, formatter), "undated");
    EXPECT_EQ(FileNaming::stamp(Date{std::nan("")}, formatter), "undated");
    EXPECT_EQ(FileNaming::stamp(Date{std::numeric_limits<double>::infinity()}, "UTC", "en_US_POSIX"),
              "undated");
    // This value is finite, so a check for NaN and infinity alone would let it through; it is
    // still far outside any calendar.
    EXPECT_EQ(FileNaming::stamp(Date{std::numeric_limits<double>::max()}, formatter), "undated");
    EXPECT_EQ(FileNaming::exportFileName(std::nullopt, "Media/a:b.jpg", formatter), "undated_a-b.jpg");
    // The character limit applies to the clean name alone.
    EXPECT_EQ(FileNaming::exportFileName(std::nullopt, repeat("a", 250), formatter),
              "undated_" + repeat("a", 200));
}

TEST(FileNaming, ExportFileNamesAreAlwaysOneSafeComponent) {
    // Combines 3 locales, 4 dates and 11 originals into 132 names. The last date lies more than
    // three thousand years before 1970, which gives the negative Persian year checked below.
    const std::optional<Date> dates[] = {std::nullopt, juneDate, Date{std::nan("")}, Date{-1e11}};
    const std::string originals[] = {"",
                                     ".",
                                     "..",
                                     "/",
                                     "a/..",
                                     "a/.",
                                     "///",
                                     "..\u200F",
                                     "x/y/",
                                     "\u202E",
                                     repeat("\u6F22", 199) + ".heic"};
    // A negative Persian year comes with a left-to-right mark before its minus sign.
    EXPECT_EQ(FileNaming::exportFileName(Date{-1e11}, "x.jpg", "UTC", "fa_IR").substr(0, 4), "-\u2212");
    for (const char* locale : {"en_US_POSIX", "fa_IR", "ar_EG"})
        for (const auto& date : dates)
            for (const auto& original : originals) {
                const std::string name = FileNaming::exportFileName(date, original, "UTC", locale);
                EXPECT_NE(name, ".");
                EXPECT_NE(name, "..");
                EXPECT_FALSE(name.empty());
                EXPECT_EQ(name.find('/'), std::string::npos) << name;
                // The limit holds for stamp and name together, also where the stamp's digits take
                // more than one byte each.
                EXPECT_LE(name.size(), FileNaming::maxNameBytes - FileNaming::suffixRoomBytes) << name;
                for (char32_t c : Text::toUTF32(name))
                    EXPECT_FALSE(Text::isControl(c)) << name; // also no direction marks from the stamp
            }
}

struct JIDCase {
    const char* path;
    std::optional<std::string> jid;
};

TEST(FileNaming, ChatIdentifierInsideAMediaPath) {
    // The identifier is the third component, after "Message" and "Media" in exactly this case.
    // Empty components from leading or doubled slashes are skipped. The identifier is returned as
    // it stands, spaces included, and may also be the last component.
    const JIDCase cases[] = {
        {"Message/Media/5511999999999@s.whatsapp.net/1/a/photo.jpg", "5511999999999@s.whatsapp.net"},
        {"/Message//Media/1203630@g.us/x.opus", "1203630@g.us"},
        {"Message/Media/ spaced@lid /x", " spaced@lid "},
        {"Message/Media/only-three", "only-three"},
        {"message/Media/1@s.whatsapp.net/x.jpg", std::nullopt},
        {"Message/media/1@s.whatsapp.net/x.jpg", std::nullopt},
        {"Message/Media/", std::nullopt},
        {"Media/Profile/1@s.whatsapp.net-1.jpg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNaming::chatJID(c.path), c.jid) << c.path;
}

TEST(FileNaming, AppleTimestampsCountFrom2001) {
    // The offset is the number of seconds from 1970 to 2001. 708530096.5 + 978307200 =
    // 1686837296.5, so fractions survive, and dates before 2001 come in as negative values.
    EXPECT_EQ(FileNaming::date(0), Date{978307200.0});
    EXPECT_EQ(FileNaming::date(708530096.5), Date{1686837296.5});
    EXPECT_EQ(FileNaming::date(-978307200.0), Date{0});
}

} // namespace
