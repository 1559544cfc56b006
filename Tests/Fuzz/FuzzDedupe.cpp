// The duplicate-folder pass over small export trees that the input describes (DedupeTreeFixture): a dry
// run changes no byte; applying loses no file, leaves the user's folders as they were, keeps every link of
// the archive and of the transcripts that found its file (but those of a transcript the pass leaves behind
// in a merged folder) and repoints the links a stopped run broke; applying again merges only what one run
// could not and ends in a run that changes nothing. The pass fails only with its own
// CorvaleError::ioFailure, where the tree holds no export or a chat list that cannot be rewritten.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ArchiveDataFixture.hpp"
#include "Chats/FileNaming.hpp"
#include "DedupeTreeFixture.hpp"
#include "DestinationTreeFixture.hpp"
#include "Export/ExportDeduper.hpp"
#include "FuzzCheck.hpp"
#include "FuzzScratch.hpp"
#include "Model/CorvaleError.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// Bigger inputs only repeat choices the decoder stops reading after.
constexpr std::size_t kMaxInput = 512;

const std::string kContentPrefix = "export/messages/";

/// The tree's folder, made anew for each input (a failing input's tree stays until the process ends).
const fs::path& scratch() {
    static const fs::path tree = fuzzing::scratchFolder() / "tree";
    return tree;
}

using Snapshot = std::map<std::string, std::string>;

bool isLinkValue(const std::string& value) { return value.rfind("-> ", 0) == 0; }
bool isFolderValue(const std::string& value) { return value == "<dir>"; }

/// The files the pass rewrites or may remove by its rules: the manifest and the archive data, its own
/// record, the transcripts (one replaces the other) and Finder's metadata.
bool isRecord(const std::string& path) {
    if (path.rfind(kContentPrefix, 0) == 0) {
        const std::string inContent = path.substr(kContentPrefix.size());
        if (inContent == "_viewer" || inContent.rfind("_viewer/", 0) == 0 ||
            inContent == ".corvale-manifest.json" || inContent == ".corvale-dedupe.json")
            return true;
    }
    const std::string name = fs::path(path).filename().string();
    return name == "_transcript.html" || name == "_transcript.txt" || name == ".DS_Store";
}

struct Contents {
    std::multiset<std::string> files;
    std::multiset<std::string> links;
};

Contents contentsOf(const Snapshot& tree) {
    Contents contents;
    for (const auto& [path, value] : tree) {
        if (isRecord(path) || isFolderValue(value))
            continue;
        (isLinkValue(value) ? contents.links : contents.files).insert(value);
    }
    return contents;
}

Snapshot subtree(const Snapshot& tree, const std::string& path) {
    Snapshot entries;
    for (const auto& [entry, value] : tree)
        if (entry == path || entry.rfind(path + "/", 0) == 0)
            entries.emplace(entry, value);
    return entries;
}

/// Every entry the pass must leave alone: all but the export's own folders and records.
std::vector<std::string> userEntries(const Snapshot& tree, const WrittenDedupeTree& written) {
    const std::set<std::string> exportNames(written.exportFolders.begin(), written.exportFolders.end());
    std::vector<std::string> entries;
    for (const auto& [path, value] : tree) {
        if (path.rfind(kContentPrefix, 0) != 0) {
            if (path + "/" != kContentPrefix && !isFolderValue(value))
                entries.push_back(path);
            continue;
        }
        const std::string inContent = path.substr(kContentPrefix.size());
        if (inContent.find('/') != std::string::npos || exportNames.count(inContent) ||
            inContent == "_viewer" || inContent == ".corvale-manifest.json" ||
            inContent == ".corvale-dedupe.json")
            continue;
        entries.push_back(path);
    }
    return entries;
}

/// The bytes of the regular file a link relative to `folder` leads to, through real folders only (the
/// pass never follows a symbolic link, so a link through one is no promise of it); absent when none.
std::optional<std::string> fileAt(const fs::path& folder, const std::string& relative) {
    fs::path path = folder;
    std::error_code ec;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        path /= relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const fs::file_status status = fs::symlink_status(path, ec);
        if (slash == std::string::npos)
            return fs::is_regular_file(status) ? std::optional<std::string>(readFile(path)) : std::nullopt;
        if (!fs::is_directory(status))
            return std::nullopt;
        start = slash + 1;
    }
}

using LinkTargets = std::map<std::string, std::vector<std::optional<std::string>>>;

LinkTargets archiveLinks(const WrittenDedupeTree& written) {
    LinkTargets targets;
    const fs::path data = archiveDataFolder(written.contentRoot);
    for (const std::string& file : written.payloadFiles) {
        std::vector<std::optional<std::string>>& links = targets[file];
        std::vector<std::string> paths;
        try {
            paths = payloadMediaPaths(data / file);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.what());
            FUZZ_REQUIRE(!"a chat's data file stays readable");
        }
        for (const std::string& path : paths)
            links.push_back(fileAt(written.contentRoot, path));
    }
    return targets;
}

std::string decodedLinkTarget(const std::string& attribute) {
    std::string unescaped;
    for (std::size_t i = 0; i < attribute.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, character] :
             {std::pair{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}}) {
            if (attribute.compare(i, std::string(entity).size(), entity) == 0) {
                unescaped += character;
                i += std::string(entity).size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            unescaped += attribute[i];
    }
    std::string name;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        if (unescaped[i] == '%' && i + 2 < unescaped.size() && std::isxdigit(unescaped[i + 1]) &&
            std::isxdigit(unescaped[i + 2])) {
            name += static_cast<char>(std::stoi(unescaped.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            name += unescaped[i];
        }
    }
    return name;
}

struct Transcripts {
    /// By the transcript's title and form: what each attachment leads to.
    LinkTargets links;
    /// By title and form: the folder holding it.
    std::map<std::string, std::string> folders;
};

/// Each folder's transcripts, found by their titles wherever they are, with what their attachments lead
/// to. The fixture's transcripts have undated rows of the sender "S" with an attachment and no text.
Transcripts transcriptsOf(const fs::path& contentRoot) {
    Transcripts transcripts;
    std::error_code ec;
    for (fs::directory_iterator it(contentRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        if (!fs::is_directory(it->symlink_status(ec)))
            continue;
        const std::string folderName = folder.filename().string();
        if (const std::optional<std::string> page = fileAt(folder, "_transcript.html")) {
            const std::size_t titleStart = page->find("<title>") + 7;
            const std::string title =
                page->substr(titleStart, page->find("</title>") - titleStart) + " (page)";
            FUZZ_REQUIRE(!transcripts.folders.count(title));
            transcripts.folders[title] = folderName;
            auto& links = transcripts.links[title];
            for (const std::string attribute : {" src=\"", " href=\""})
                for (std::size_t at = page->find(attribute); at != std::string::npos;
                     at = page->find(attribute, at + 1)) {
                    const std::size_t start = at + attribute.size();
                    links.push_back(fileAt(
                        folder, decodedLinkTarget(page->substr(start, page->find('"', start) - start))));
                }
        }
        if (const std::optional<std::string> text = fileAt(folder, "_transcript.txt")) {
            const std::size_t headerEnd = text->find(" ===\n");
            FUZZ_REQUIRE(text->rfind("=== ", 0) == 0 && headerEnd != std::string::npos);
            const std::string title = text->substr(4, headerEnd - 4) + " (text)";
            FUZZ_REQUIRE(!transcripts.folders.count(title));
            transcripts.folders[title] = folderName;
            auto& links = transcripts.links[title];
            const std::string rowStart = "[undated] S: [";
            for (std::size_t start = headerEnd + 5; start < text->size();) {
                const std::size_t feed = text->find('\n', start);
                const std::string row = text->substr(start, feed - start);
                if (row.rfind(rowStart, 0) == 0 && row.back() == ']')
                    links.push_back(
                        fileAt(folder, row.substr(rowStart.size(), row.size() - rowStart.size() - 1)));
                start = feed == std::string::npos ? text->size() : feed + 1;
            }
        }
    }
    return transcripts;
}

/// Every link that found its file before finds one with the same bytes now, or one of the same size where
/// `tookForCopy` says that file went as a copy of it; in each file but the `exempt` ones.
void requireLinksKept(const LinkTargets& before, const LinkTargets& after,
                      const std::function<bool(const std::string&)>& tookForCopy,
                      const std::set<std::string>& exempt = {}) {
    for (const auto& [name, targets] : after) {
        FUZZ_REQUIRE(before.count(name));
        if (exempt.count(name))
            continue;
        const auto& earlier = before.at(name);
        FUZZ_REQUIRE(targets.size() == earlier.size());
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (earlier[i])
                FUZZ_REQUIRE(
                    targets[i] == earlier[i] ||
                    (targets[i] && targets[i]->size() == earlier[i]->size() && tookForCopy(*earlier[i])));
    }
}

/// A transcript is gone only where another one took its place.
void requireTranscriptsKept(const Transcripts& before, const Transcripts& after) {
    for (const auto& [title, folder] : before.folders) {
        if (after.folders.count(title))
            continue;
        const std::string form = title.substr(title.rfind(' '));
        bool replaced = false;
        for (const auto& [otherTitle, otherFolder] : after.folders)
            replaced = replaced || (otherFolder == folder && otherTitle.ends_with(form));
        FUZZ_REQUIRE(replaced);
    }
}

/// Runs the pass; absent when it failed with its own error, which must be an ioFailure. Any other
/// failure is a fault.
std::optional<DedupeSummary> runPass(const fs::path& destination, bool apply) {
    try {
        return ExportDeduper::run(destination, apply);
    } catch (const CorvaleError& error) {
        if (error.errorCase() != CorvaleError::Case::ioFailure)
            std::fprintf(stderr, "%s\n", error.what());
        FUZZ_REQUIRE(error.errorCase() == CorvaleError::Case::ioFailure);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        FUZZ_REQUIRE(!"only the pass's own CorvaleError cases end it");
    }
    return std::nullopt;
}

/// Whether a file with these bytes may have gone by the pass's rule for copies: it was in a pair's merged
/// folder, and the pair's canonical folder held a file of its name key and size.
bool wentAsCopy(const Snapshot& tree, const std::string& bytes, const std::vector<DedupePair>& pairs) {
    const auto childOf = [](const std::string& path) -> std::optional<std::pair<std::string, std::string>> {
        if (path.rfind(kContentPrefix, 0) != 0)
            return std::nullopt;
        const std::string inContent = path.substr(kContentPrefix.size());
        const std::size_t slash = inContent.find('/');
        if (slash == std::string::npos || inContent.find('/', slash + 1) != std::string::npos)
            return std::nullopt;
        return std::pair{inContent.substr(0, slash), inContent.substr(slash + 1)};
    };
    for (const auto& [path, value] : tree) {
        const auto entry = childOf(path);
        if (value != bytes || !entry)
            continue;
        for (const DedupePair& pair : pairs) {
            if (!FileNaming::namesMatch(pair.duplicateFolder, entry->first))
                continue;
            for (const auto& [otherPath, otherValue] : tree) {
                const auto other = childOf(otherPath);
                if (other && FileNaming::namesMatch(other->first, pair.canonicalFolder) &&
                    FileNaming::namesMatch(other->second, entry->second) &&
                    otherValue.size() == bytes.size() && !isFolderValue(otherValue) &&
                    !isLinkValue(otherValue))
                    return true;
            }
        }
    }
    return false;
}

/// What the checks compare between two moments.
struct State {
    Snapshot tree;
    LinkTargets archive;
    Transcripts transcripts;
};

State observe(const WrittenDedupeTree& written) {
    return {snapshotTree(scratch()), archiveLinks(written), transcriptsOf(written.contentRoot)};
}

/// One applying run from `before` to now (`applied` absent when it failed): it lost no file (every content
/// is still there, none more often than before, and what went is what the summary counts as removed
/// copies) and left the user's entries alone; a failed run saved no manifest, a finished one kept every
/// link that found its file.
State requireApplyingKept(const State& before, const std::optional<DedupeSummary>& applied,
                          const WrittenDedupeTree& written, bool firstRun, std::set<std::string> mergedAway) {
    State after{snapshotTree(scratch()), {}, {}};
    const Contents contentsBefore = contentsOf(before.tree), contentsAfter = contentsOf(after.tree);
    FUZZ_REQUIRE(contentsAfter.links == contentsBefore.links);
    // The fixture gives files of one name key and size the same bytes; a merge's "-2" names may give two
    // other files one name key and size, which a later run takes for copies as its rule says.
    const auto tookForCopy = [&](const std::string& file) {
        return !firstRun && applied && wentAsCopy(before.tree, file, applied->pairs);
    };
    const std::set<std::string> kept(contentsAfter.files.begin(), contentsAfter.files.end());
    for (const std::string& file : contentsBefore.files)
        if (!kept.count(file))
            FUZZ_REQUIRE(tookForCopy(file));
    std::multiset<std::string> removed = contentsBefore.files;
    for (const std::string& file : contentsAfter.files) {
        const auto found = removed.find(file);
        FUZZ_REQUIRE(found != removed.end());
        removed.erase(found);
    }
    for (const std::string& entry : userEntries(before.tree, written))
        FUZZ_REQUIRE(subtree(after.tree, entry) == subtree(before.tree, entry));
    if (!applied) {
        const std::string manifest = kContentPrefix + ".corvale-manifest.json";
        FUZZ_REQUIRE(after.tree.count(manifest) == before.tree.count(manifest));
        if (before.tree.count(manifest))
            FUZZ_REQUIRE(after.tree.at(manifest) == before.tree.at(manifest));
        return after;
    }
    FUZZ_REQUIRE(!applied->dryRun);
    FUZZ_REQUIRE(applied->deletedDuplicateCount == static_cast<std::int64_t>(removed.size()));
    std::int64_t removedBytes = 0;
    for (const std::string& file : removed)
        removedBytes += static_cast<std::int64_t>(file.size());
    FUZZ_REQUIRE(applied->bytesReclaimed == removedBytes);

    after.archive = archiveLinks(written);
    after.transcripts = transcriptsOf(written.contentRoot);
    requireLinksKept(before.archive, after.archive, tookForCopy);
    // A transcript that cannot be rewritten for the folder it would go to stays in the merged folder
    // while the files it shows move on (the pass's rule): its links are no promise.
    for (const DedupePair& pair : applied->pairs)
        mergedAway.insert(FileNaming::normalizedKey(pair.duplicateFolder));
    std::set<std::string> leftBehind;
    for (const auto& [title, folder] : after.transcripts.folders) {
        const auto earlier = before.transcripts.folders.find(title);
        if (earlier != before.transcripts.folders.end() && earlier->second == folder &&
            mergedAway.count(FileNaming::normalizedKey(folder)))
            leftBehind.insert(title);
    }
    requireLinksKept(before.transcripts.links, after.transcripts.links, tookForCopy, leftBehind);
    requireTranscriptsKept(before.transcripts, after.transcripts);
    return after;
}

/// The merges that a stopped run recorded; empty without a record.
nlohmann::json recordedMerges(const Snapshot& tree) {
    const auto record = tree.find(kContentPrefix + ".corvale-dedupe.json");
    return record == tree.end() ? nlohmann::json::array()
                                : nlohmann::json::parse(record->second).at("merges");
}

/// Where the archive's links that a stopped run broke lead once a run has finished it: to the file that
/// its record says the linked file became (absent for every other link).
LinkTargets linksToFinish(const Snapshot& tree, const WrittenDedupeTree& written) {
    LinkTargets expected;
    const nlohmann::json merges = recordedMerges(tree);
    const fs::path data = archiveDataFolder(written.contentRoot);
    for (const std::string& file : written.payloadFiles) {
        std::vector<std::optional<std::string>>& links = expected[file];
        for (const std::string& path : payloadMediaPaths(data / file)) {
            std::optional<std::string> target;
            const std::size_t slash = path.find('/');
            if (slash != std::string::npos && !fileAt(written.contentRoot, path)) {
                const std::string rest = path.substr(slash + 1);
                const std::string name = rest.substr(0, rest.find('/')), tail = rest.substr(name.size());
                for (const nlohmann::json& merge : merges) {
                    const auto moved = merge.at("files").find(name);
                    // As spelled: another folder may have its name key on a case-sensitive volume.
                    if (merge.at("duplicate").get<std::string>() == path.substr(0, slash) &&
                        moved != merge.at("files").end())
                        target = fileAt(written.contentRoot, merge.at("canonical").get<std::string>() + "/" +
                                                                 moved->get<std::string>() + tail);
                }
            }
            links.push_back(target);
        }
    }
    return expected;
}

/// The keys of one side ("canonical" or "duplicate") of the merges that a stopped run recorded.
std::set<std::string> recordedFolderKeys(const Snapshot& tree, const char* side) {
    std::set<std::string> keys;
    for (const nlohmann::json& merge : recordedMerges(tree))
        keys.insert(FileNaming::normalizedKey(merge.at(side).get<std::string>()));
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput)
        return 0;
    const DedupeTree tree = decodeDedupeTree(std::span<const std::uint8_t>(data, size));
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    fs::create_directories(scratch());
    const WrittenDedupeTree written = writeDedupeTree(scratch(), tree);
    const bool holdsExport = tree.viewer || tree.manifest || tree.chatList;
    const bool chatListRewritable = !tree.chatList || tree.archiveLine;

    State state = observe(written);
    const std::optional<DedupeSummary> dryRun = runPass(written.destination, false);
    FUZZ_REQUIRE(dryRun.has_value() == holdsExport);
    FUZZ_REQUIRE(snapshotTree(scratch()) == state.tree);
    if (!dryRun)
        return 0;
    FUZZ_REQUIRE(dryRun->dryRun);

    // One run merges each folder once, so a folder that took in another's files may pair again with a
    // third in the next run (a chat copied into three folders), and so may a folder that shared its name
    // key with one that went (on a case-sensitive volume it counted as that chat's); anything else a later
    // run finds was left by mistake. Runs come to an end, and the one that finds nothing changes nothing.
    std::set<std::string> merged = recordedFolderKeys(state.tree, "canonical");
    const std::set<std::string> finishing = recordedFolderKeys(state.tree, "duplicate");
    merged.insert(finishing.begin(), finishing.end());
    const LinkTargets finished = linksToFinish(state.tree, written);
    for (std::size_t run = 0;; ++run) {
        FUZZ_REQUIRE(run <= written.exportFolders.size() + 1);
        const std::optional<DedupeSummary> applied = runPass(written.destination, true);
        FUZZ_REQUIRE(applied || !chatListRewritable);
        State next = requireApplyingKept(state, applied, written, run == 0,
                                         run == 0 ? finishing : std::set<std::string>());
        if (!applied)
            return 0;
        if (run == 0)
            for (const auto& [file, targets] : finished)
                for (std::size_t i = 0; i < targets.size(); ++i)
                    if (targets[i])
                        FUZZ_REQUIRE(next.archive.at(file).at(i) == targets[i]);
        if (run > 0 && applied->pairs.empty()) {
            FUZZ_REQUIRE(next.tree == state.tree);
            break;
        }
        for (const DedupePair& pair : applied->pairs) {
            const std::string canonical = FileNaming::normalizedKey(pair.canonicalFolder);
            const std::string duplicate = FileNaming::normalizedKey(pair.duplicateFolder);
            if (run > 0)
                FUZZ_REQUIRE(merged.count(canonical) || merged.count(duplicate));
            merged.insert(canonical);
            merged.insert(duplicate);
        }
        state = std::move(next);
    }
    return 0;
}
