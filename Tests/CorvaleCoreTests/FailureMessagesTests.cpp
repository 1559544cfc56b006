// The core's failure messages as named templates: each recognisable again, with its values, in the text it
// built, so that a reader can word it in another language.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "Model/FailureMessages.hpp"
#include "Support/FileErrors.hpp"

using namespace corvale;
using FailureMessages::Id;
using FailureMessages::Kind;
using FailureMessages::Slot;

namespace {

/// The placeholder numbers of a text, in order of appearance; -1 marks two placeholders with no fixed text
/// between them, which no reader could cut apart.
std::vector<int> placeholderNumbers(std::string_view text) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
            if (i >= 2 && text[i - 2] == '%' && text[i - 1] >= '1' && text[i - 1] <= '9')
                numbers.push_back(-1);
            numbers.push_back(text[i + 1] - '0');
        }
    return numbers;
}

std::string valueFor(Slot slot, int variant) {
    switch (slot) {
    case Slot::path:
        // A name that is not UTF-8, a placeholder and the marks the templates quote with.
        return variant == 0 ? "/Volumes/Disk/Export" : "/Volumes/Caf\xE9 %1 \u201Cold\u201D/Export";
    case Slot::reason:
        return variant == 0 ? std::string(FailureMessages::of(Id::reasonDiskFull).english) : "no such device";
    case Slot::text:
        return variant == 0 ? "7" : "";
    }
    return {};
}

std::string formatted(Id id, const std::vector<std::string>& values) {
    switch (values.size()) {
    case 0:
        return FailureMessages::format(id);
    case 1:
        return FailureMessages::format(id, {values[0]});
    default:
        return FailureMessages::format(id, {values[0], values[1]});
    }
}

} // namespace

TEST(FailureMessages, EveryTemplateIsWellFormed) {
    std::set<Id> ids;
    std::set<std::string_view> names, texts;
    bool reasonsBegun = false;
    for (const FailureMessages::Template& entry : FailureMessages::all()) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_TRUE(ids.insert(entry.id).second);
        EXPECT_TRUE(names.insert(entry.name).second);
        EXPECT_TRUE(texts.insert(entry.english).second);
        EXPECT_EQ(&FailureMessages::of(entry.id), &entry);
        // "%1" to "%N", each once, each between fixed texts.
        std::vector<int> numbers = placeholderNumbers(entry.english);
        std::sort(numbers.begin(), numbers.end());
        std::vector<int> expected;
        for (std::size_t n = 1; n <= entry.placeholders.size(); ++n)
            expected.push_back(static_cast<int>(n));
        EXPECT_EQ(numbers, expected);
        EXPECT_LE(entry.placeholders.size(), 2u) << "format callers and readers handle up to two values";
        if (entry.kind == Kind::reason) {
            reasonsBegun = true;
            EXPECT_TRUE(entry.placeholders.empty());
        } else {
            EXPECT_FALSE(reasonsBegun) << "messages come first";
        }
    }
}

TEST(FailureMessages, EveryTemplateIsRecognisedWithItsValues) {
    for (const FailureMessages::Template& entry : FailureMessages::all())
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(std::string(entry.name) + " variant " + std::to_string(variant));
            std::vector<std::string> values;
            for (const Slot slot : entry.placeholders)
                values.push_back(valueFor(slot, variant));
            const std::string text = formatted(entry.id, values);
            const auto found = FailureMessages::match(text, entry.kind);
            ASSERT_TRUE(found.has_value()) << text;
            EXPECT_EQ(found->id, entry.id);
            EXPECT_EQ(found->values, values);
            const Kind other = entry.kind == Kind::message ? Kind::reason : Kind::message;
            EXPECT_FALSE(FailureMessages::match(text, other).has_value());
        }
}

TEST(FailureMessages, ValuesGoInAsTheyAre) {
    EXPECT_EQ(
        FailureMessages::format(Id::contentRootLocked, {"/a/%1 %2"}),
        "Another export is writing into \u201C/a/%1 %2\u201D right now. Export again once it has ended.");
    EXPECT_EQ(FailureMessages::format(Id::destinationHoldsBackup, {"%2", "%1"}),
              "The backup folder \u201C%2\u201D lies in \u201C%1\u201D, where the export writes. Choose a "
              "destination that does not hold the backup.");
    EXPECT_EQ(FailureMessages::ioFailure(Id::protectionClassMissing, {"3"}),
              CorvaleError::ioFailure("This backup is missing protection class 3."));
    EXPECT_THROW(FailureMessages::format(Id::contentRootLocked), std::invalid_argument);
    EXPECT_THROW(FailureMessages::format(Id::aesFailed, {"x"}), std::invalid_argument);
}

TEST(FailureMessages, CutsAPathThatHoldsTheTemplatesMarks) {
    // The path takes the longest stretch that fits; a reason never holds the quotation marks.
    const std::string path = "/media/\u201Ca\u201D: b";
    const std::string reason(FailureMessages::of(Id::reasonAccessRefused).english);
    const auto found =
        FailureMessages::match(FailureMessages::format(Id::backupPropertyListUnreadable, {path, reason}));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, (FailureMessages::Match{Id::backupPropertyListUnreadable, {path, reason}}));
}

TEST(FailureMessages, OtherTextsAreNotRecognised) {
    const struct {
        std::string text;
        Kind kind;
    } table[] = {
        {"", Kind::message},
        {"", Kind::reason},
        {"database disk image is malformed", Kind::message},
        {"AES operation failed", Kind::message},
        {"AES operation failed. Try again.", Kind::message},
        {" AES operation failed.", Kind::message},
        {"Cannot read \u201C/x\u201D: it does not exist", Kind::message},
        {"Cannot read \u201C/x: it does not exist.", Kind::message},
        {"the disk is full", Kind::message},
        {"the disk is full.", Kind::reason},
        {"The disk is full", Kind::reason},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_FALSE(FailureMessages::match(row.text, row.kind).has_value());
    }
}

// The reasons the core chooses from an error number are its own words, so readers can word them anew; the
// system's words for the rest stay as they are.
TEST(FailureMessages, FileErrorReasonsAreTemplates) {
    const struct {
        int code;
        std::optional<Id> reason;
    } table[] = {
        {EACCES, Id::reasonAccessRefused},
        {EPERM, Id::reasonAccessRefused},
        {ENOSPC, Id::reasonDiskFull},
        {EDQUOT, Id::reasonDiskFull},
        {EROFS, Id::reasonReadOnly},
        {ENOENT, Id::reasonMissing},
        {ENOTDIR, Id::reasonFileInTheWay},
        {EEXIST, Id::reasonFileInTheWay},
        {EISDIR, Id::reasonIsFolder},
        {EINVAL, Id::reasonNotRegularFile},
        {EIO, Id::reasonDiskIO},
        {ENAMETOOLONG, Id::reasonNameTooLong},
        {EMFILE, Id::reasonTooManyOpenFiles},
        {ENFILE, Id::reasonTooManyOpenFiles},
        {ECONNRESET, std::nullopt},
        {ENODEV, std::nullopt},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.code);
        const std::string reason = FileErrors::reason(std::error_code(row.code, std::generic_category()));
        const auto found = FailureMessages::match(reason, Kind::reason);
        ASSERT_EQ(found.has_value(), row.reason.has_value()) << reason;
        if (found) {
            EXPECT_EQ(found->id, *row.reason);
        }
    }
}
