/*
 * Pins the values, texts and comparison rules of the shared model types: media kinds, progress
 * phases, scan totals, transcript locales, unlock diagnostics, record equality and default paths.
 * Many of the tests are tables of input and expected result run through one loop, so a new case is
 * usually one more row. The tests share no fixture, but the last one changes the HOME variable of
 * the whole process and puts it back before it ends.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Model/BackupInfo.hpp"
#include "Backup/BackupUnlockReport.hpp"
#include "Model/Constants.hpp"
#include "Model/DedupeSummary.hpp"
#include "Backup/DefaultPaths.hpp"
#include "Model/ExportOptions.hpp"
#include "Model/ExportProgress.hpp"
#include "Model/MediaKind.hpp"
#include "Model/ProductIdentity.hpp"
#include "Model/ScanResult.hpp"
#include "Model/TranscriptStyle.hpp"

using namespace corvale;

namespace {

// Case is folded but nothing is trimmed, so "JPG" is a photo while "jpg " and " jpg" fall through
// to documents, as do the empty text and the unlisted extensions here. The last row holds U+0130,
// a dotted capital I, which must not be folded to a plain i and so make the text pass for "gif".
TEST(MediaKind, ClassifiesExtensionsByTheirLowerCase) {
    const struct {
        const char* extension;
        MediaKind kind;
    } cases[] = {
        {"jpg", MediaKind::photos},      {"JPG", MediaKind::photos},         {"Jpeg", MediaKind::photos},
        {"heic", MediaKind::photos},     {"DNG", MediaKind::photos},         {"mov", MediaKind::videos},
        {"3GPP", MediaKind::videos},     {"webm", MediaKind::videos},        {"opus", MediaKind::voiceNotes},
        {"M4A", MediaKind::voiceNotes},  {"wav", MediaKind::voiceNotes},     {"WEBP", MediaKind::stickers},
        {"", MediaKind::documents},      {"jpg ", MediaKind::documents},     {" jpg", MediaKind::documents},
        {"pdf", MediaKind::documents},   {"vcf", MediaKind::documents},      {"zip", MediaKind::documents},
        {"thumb", MediaKind::documents}, {"G\u0130F", MediaKind::documents},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaKinds::classify(c.extension), c.kind) << '"' << c.extension << '"';
}

// Only the end of the last path component counts: "dir.thumb/photo.jpg" is kept although its
// folder matches, and "photo.thumb.jpg" is kept because its final extension is jpg. The dot is
// required too, so the bare name "thumb" is not skipped.
TEST(MediaKind, RecognisesSkippedThumbnails) {
    const struct {
        const char* name;
        bool skipped;
    } cases[] = {
        {"IMG_0001.THUMB", true},
        {"Message/Media/123@s.whatsapp.net/a/b/file.mmsthumb", true},
        {"site.favicon", true},
        {"x.MmsThumb", true},
        {".thumb", true}, // no extension by the path rules; caught by the ending test
        {"Media/.mmsthumb", true},
        {"photo.jpg", false},
        {"photo.thumbnail", false},
        {"photo.thumb.jpg", false},
        {"dir.thumb/photo.jpg", false},
        {"thumb", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaKinds::isSkippedThumbnail(c.name), c.skipped) << c.name;
    // The set holds lower-case extensions without the dot, so code that looks something up in it
    // directly has to bring its text into that form first.
    EXPECT_EQ(MediaKinds::skippedThumbnailExtensions(),
              (std::set<std::string>{"thumb", "favicon", "mmsthumb"}));
}

TEST(MediaKind, RawTextsAndDisplayNamesInTableOrder) {
    const struct {
        MediaKind kind;
        const char* raw;
        const char* display;
    } table[] = {
        {MediaKind::photos, "photos", "Photos"},
        {MediaKind::videos, "videos", "Videos"},
        {MediaKind::voiceNotes, "voiceNotes", "Voice notes"},
        {MediaKind::stickers, "stickers", "Stickers"},
        {MediaKind::documents, "documents", "Documents"},
    };
    // ASSERT rather than EXPECT, because the loop indexes allCases by the table's length and must
    // not run when the sizes differ. A newly added kind stops here until it gets a row.
    ASSERT_EQ(MediaKinds::allCases.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(MediaKinds::allCases[i], table[i].kind);
        EXPECT_EQ(toString(table[i].kind), table[i].raw);
        EXPECT_EQ(displayName(table[i].kind), table[i].display);
        // Closes the round trip: the raw text made from a kind has to lead back to that same kind.
        // The display name is separate, as "voiceNotes" against "Voice notes" shows.
        EXPECT_EQ(mediaKindFromString(table[i].raw), table[i].kind);
    }
}

// Raw texts are matched exactly, unlike file extensions: a different case, a surrounding space or
// a trailing newline gives nullopt instead of a nearest match or a default kind. The phase names
// of ExportProgress follow the same rule and are checked here as well.
TEST(MediaKind, IsMadeOnlyFromTheExactRawText) {
    for (const char* text :
         {"Photos", " photos", "photos ", "PHOTOS", "voicenotes", "voiceNotes\n", "", "photo"})
        EXPECT_EQ(mediaKindFromString(text), std::nullopt) << '"' << text << '"';
    for (const char* text : {"Preparing", " unlocking", "readingchats", "finished ", ""})
        EXPECT_EQ(phaseFromString(text), std::nullopt) << '"' << text << '"';
    const ExportProgress::Phase phases[] = {
        ExportProgress::Phase::preparing,          ExportProgress::Phase::unlocking,
        ExportProgress::Phase::readingChats,       ExportProgress::Phase::copyingMedia,
        ExportProgress::Phase::writingTranscripts, ExportProgress::Phase::finished};
    const char* raws[] = {"preparing",    "unlocking",          "readingChats",
                          "copyingMedia", "writingTranscripts", "finished"};
    // The two arrays are paired by position, so a phase inserted in one needs its text at the same
    // index in the other.
    for (std::size_t i = 0; i < std::size(phases); ++i) {
        EXPECT_EQ(toString(phases[i]), raws[i]);
        EXPECT_EQ(phaseFromString(raws[i]), phases[i]);
    }
}

// In JSON a kind is its bare raw text, also inside arrays. Where mediaKindFromString returns
// nullopt, reading from JSON throws.
TEST(MediaKind, JSONUsesTheRawTextAndRejectsAnythingElse) {
    EXPECT_EQ(nlohmann::json(MediaKind::voiceNotes), nlohmann::json("voiceNotes"));
    EXPECT_EQ(nlohmann::json("photos").get<MediaKind>(), MediaKind::photos);
    EXPECT_EQ(nlohmann::json::parse(R"(["stickers","documents"])").get<std::vector<MediaKind>>(),
              (std::vector<MediaKind>{MediaKind::stickers, MediaKind::documents}));
    // Each text is valid JSON, so the exception comes from get and not from parse. Wrong types
    // such as 1 or null raise the same exception family as unknown strings, so one catch clause
    // covers both.
    for (const char* text : {R"("Photos")", R"(" photos")", R"("audio")", R"("")", "1", "null", "true", "[]"})
        EXPECT_THROW(nlohmann::json::parse(text).get<MediaKind>(), nlohmann::json::exception) << text;
}

// Kinds compare in the order of allCases, which is also the order in which a std::set of them,
// such as ExportOptions::includedKinds, is walked. Reordering the enumerators would change both.
TEST(MediaKind, OrdersByTableOrder) {
    EXPECT_LT(MediaKind::photos, MediaKind::videos);
    EXPECT_LT(MediaKind::videos, MediaKind::voiceNotes);
    EXPECT_LT(MediaKind::voiceNotes, MediaKind::stickers);
    EXPECT_LT(MediaKind::stickers, MediaKind::documents);
    std::vector<MediaKind> shuffled = {MediaKind::documents, MediaKind::photos, MediaKind::stickers,
                                       MediaKind::voiceNotes, MediaKind::videos};
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_TRUE(std::equal(shuffled.begin(), shuffled.end(), MediaKinds::allCases.begin()));
    // Filled from the back of the sorted vector, so the order that comes out is due to the
    // comparison and not to insertion.
    const std::set<MediaKind> set(shuffled.rbegin(), shuffled.rend());
    EXPECT_TRUE(std::equal(set.begin(), set.end(), MediaKinds::allCases.begin()));
}

// Sums run over the requested kinds, and a kind without an entry adds zero. In the last row videos
// give 7000 bytes in 3 files, photos 150 in 2 and the absent stickers nothing, which makes 7150
// and 5.
TEST(ScanResult, SumsBytesAndCountsOfTheGivenKinds) {
    MediaTypeStats photos;
    photos.add(100);
    photos.add(50);
    // The count comes first and the bytes second: two calls to add, with 100 and 50, give {2,
    // 150}.
    EXPECT_EQ(photos, (MediaTypeStats{2, 150}));
    ScanResult result;
    result.statsByKind = {{MediaKind::photos, photos}, {MediaKind::videos, {3, 7000}}};

    const struct {
        std::set<MediaKind> kinds;
        std::int64_t bytes;
        std::int64_t count;
    } cases[] = {
        {{}, 0, 0},
        {{MediaKind::stickers, MediaKind::documents}, 0, 0},
        {{MediaKind::photos}, 150, 2},
        {{MediaKind::videos, MediaKind::photos, MediaKind::stickers}, 7150, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(result.bytes(c.kinds), c.bytes);
        EXPECT_EQ(result.count(c.kinds), c.count);
    }
}

// A total of zero or below yields 0.0 instead of a division, so 5 of 0 and 1 of -4 both give 0.
// Above the total nothing is capped: 3 of 2 gives 1.5, and a caller that needs a value up to 1 has
// to clamp it.
TEST(ExportProgress, FractionIsUnclampedAndZeroWithoutATotal) {
    const struct {
        std::int64_t completed, total;
        double fraction;
    } cases[] = {{0, 0, 0.0}, {5, 0, 0.0}, {1, -4, 0.0}, {3, 2, 1.5}, {1, 4, 0.25}, {4, 4, 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(
            (ExportProgress{ExportProgress::Phase::copyingMedia, "", c.completed, c.total}.fraction()),
            c.fraction)
            << c.completed << "/" << c.total;
}

// The counters are 1 of 2 in every row, so the phase alone decides: a usable fraction does not
// make an early phase determinate.
TEST(ExportProgress, OnlyTheEarlyPhasesAreIndeterminate) {
    using Phase = ExportProgress::Phase;
    const std::pair<Phase, bool> cases[] = {{Phase::preparing, true},           {Phase::unlocking, true},
                                            {Phase::readingChats, true},        {Phase::copyingMedia, false},
                                            {Phase::writingTranscripts, false}, {Phase::finished, false}};
    for (const auto& [phase, indeterminate] : cases)
        EXPECT_EQ((ExportProgress{phase, "x", 1, 2}.isIndeterminate()), indeterminate) << toString(phase);
}

// The language part of the locale decides, whatever its case, and the region is ignored: "pt_AO"
// and "PT_br" match, "en_PT" does not. A plain prefix test would not do, since "ptx" has to be
// refused. Other locales, the empty one included, get the English style.
TEST(TranscriptStyle, MatchesPortugueseLocalesToBrazilianPortuguese) {
    EXPECT_EQ(TranscriptStyle::english(), (TranscriptStyle{"You", "Unknown", "en"}));
    EXPECT_EQ(TranscriptStyle::brazilianPortuguese(),
              (TranscriptStyle{"Voc\u00EA", "Desconhecido", "pt-BR"}));
    const struct {
        const char* locale;
        bool portuguese;
    } cases[] = {
        {"pt", true},     {"pt_BR", true}, {"pt-PT", true},  {"PT_br", true},
        {"pt_AO", true},  {"pt_MZ", true}, {"en_US", false}, {"es", false},
        {"en_PT", false}, {"", false},     {"ptx", false},   {"en", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptStyle::prefersPortuguese(c.locale), c.portuguese) << c.locale;
        EXPECT_EQ(TranscriptStyle::matching(c.locale),
                  c.portuguese ? TranscriptStyle::brazilianPortuguese() : TranscriptStyle::english())
            << c.locale;
    }
}

TEST(BackupUnlockReport, DiagnosticLinesInFieldOrder) {
    // The fields are filled by position, with the total of class keys (10) before the unwrapped
    // ones (2), while the printed line turns them round to 2/10.
    const BackupUnlockReport full{true, 10, 2, 3u, 1234567, 1234560, true, "wal", true};
    EXPECT_EQ(full.diagnosticLines(), (std::vector<std::string>{
                                          "unlock: keybag parsed yes",
                                          "unlock: class keys 2/10 unwrapped",
                                          "unlock: ManifestKey class 3",
                                          "unlock: Manifest.db ciphertext 1234567 bytes",
                                          "unlock: Manifest.db decrypted 1234560 bytes",
                                          "unlock: SQLite header ok",
                                          "unlock: SQLite journal wal",
                                          "unlock: writable temp copy yes",
                                      }));
    // An empty report still yields all eight lines. The absent ManifestKey class prints as missing
    // rather than 0, and the empty journal text leaves its line ending in a space.
    const BackupUnlockReport empty{};
    EXPECT_EQ(empty.diagnosticLines(), (std::vector<std::string>{
                                           "unlock: keybag parsed no",
                                           "unlock: class keys 0/0 unwrapped",
                                           "unlock: ManifestKey class missing",
                                           "unlock: Manifest.db ciphertext 0 bytes",
                                           "unlock: Manifest.db decrypted 0 bytes",
                                           "unlock: SQLite header missing",
                                           "unlock: SQLite journal ",
                                           "unlock: writable temp copy no",
                                       }));
}

TEST(SharedRecords, TextFieldsCompareCanonically) {
    // The same name in two Unicode forms: U+00E3 as one code point, and a plain a followed by the
    // combining tilde U+0303. The bytes differ, yet records holding them must compare equal, so a
    // bytewise string comparison in these types would fail here.
    const std::string composed = "Jo\u00E3o", decomposed = "Joa\u0303o";
    BackupInfo a{"/backups/A", composed, "iPhone15,2", "17.4", Date{1.0e9}, false, "00008110"};
    BackupInfo b = a;
    b.deviceName = decomposed;
    EXPECT_EQ(a, b);
    b.deviceName = std::nullopt;
    EXPECT_NE(a, b);
    // Starting again from a copy of a leaves one field different at a time, so each inequality can
    // only come from the field just changed.
    b = a;
    b.backupDate = std::nullopt;
    EXPECT_NE(a, b);
    b = a;
    b.url = "/backups/B";
    EXPECT_NE(a, b);

    EXPECT_EQ((ScanChat{"1@g.us", composed, 1, 2, 3}), (ScanChat{"1@g.us", decomposed, 1, 2, 3}));
    EXPECT_NE((ScanChat{"1@g.us", composed, 1, 2, 3}), (ScanChat{"1@g.us", composed, 1, 2, 4}));
    EXPECT_EQ((ExportProgress{ExportProgress::Phase::copyingMedia, composed, 1, 2}),
              (ExportProgress{ExportProgress::Phase::copyingMedia, decomposed, 1, 2}));
    EXPECT_NE((ExportProgress{ExportProgress::Phase::copyingMedia, composed, 1, 2}),
              (ExportProgress{ExportProgress::Phase::finished, composed, 1, 2}));
    ScanResult r1, r2;
    r1.whatsAppDomain = "group.net.whatsapp.WhatsApp.shared";
    r2 = r1;
    EXPECT_EQ(r1, r2);
    // An entry with zero counts is not the same as no entry: the results differ even though their
    // sums for photos are both 0.
    r2.statsByKind[MediaKind::photos] = {};
    EXPECT_NE(r1, r2);
}

TEST(SharedRecords, DefaultsAndComputedValues) {
    // By default nothing is left out: all kinds are included and transcripts are on.
    const ExportOptions options = ExportOptions::default_();
    EXPECT_EQ(options.includedKinds,
              (std::set<MediaKind>(MediaKinds::allCases.begin(), MediaKinds::allCases.end())));
    EXPECT_TRUE(options.exportTranscripts);

    DedupeSummary summary;
    EXPECT_EQ(summary.mergedFolderCount(), 0);
    summary.pairs = {DedupePair{"A", "A-2", std::nullopt, 1, 0, 10},
                     DedupePair{"B", "B-2", "b@s.whatsapp.net", 0, 1, 0}};
    EXPECT_EQ(summary.mergedFolderCount(), 2);

    // Seconds from the Unix epoch to 1 January 2001 UTC, where Apple's reference date lies: 11323
    // days of 86400 seconds. Adding it turns a time counted from that date into Unix time.
    EXPECT_EQ(appleReferenceDateUnixOffset, 978307200.0);
    EXPECT_EQ(ProductIdentity::name, "Lorewick");
    EXPECT_EQ(ProductIdentity::bundleDisplayName, "Lorewick");
    EXPECT_EQ(ProductIdentity::applicationSupportDirectoryName, "Lorewick");
    EXPECT_EQ(ProductIdentity::tagline, "Export chats and media from a Finder iPhone backup for WhatsApp");
    EXPECT_EQ(ProductIdentity::shortTagline, "Chats and media from a Finder backup for WhatsApp");
}

// HOME is set twice with different values, so a path cached on the first call would fail the
// second check.
TEST(DefaultPaths, MobileSyncBackupIsUnderTheHomeFolderOnEveryCall) {
    const char* saved = std::getenv("HOME");
    // The old value is copied into a string before the first setenv, because the pointer from
    // getenv may no longer be valid once the variable changes. The optional keeps an unset HOME
    // apart from an empty one.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(DefaultPaths::mobileSyncBackup(),
              std::filesystem::path("/home/someone/Library/Application Support/MobileSync/Backup"));
    ::setenv("HOME", "/srv/other", 1);
    EXPECT_EQ(DefaultPaths::mobileSyncBackup(),
              std::filesystem::path("/srv/other/Library/Application Support/MobileSync/Backup"));
    // The environment belongs to the whole process, so later tests would otherwise see /srv/other.
    // The checks above use EXPECT, which carries on after a mismatch and lets this restore run.
    if (previous)
        ::setenv("HOME", previous->c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace
