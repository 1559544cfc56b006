#include "Export/DestinationIndex.hpp"

#include <algorithm>
#include <system_error>

#include "Chats/FileNaming.hpp"
#include "Export/FolderAllocator.hpp"
#include "Support/FileSystem.hpp"
#include "Support/PathText.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t highestVariant = 64;

// The 63 variants "-2" to "-64" of a name fit one 64-bit mask: variant N is bit N - 2.
constexpr std::uint64_t variantBit(std::int64_t index) { return std::uint64_t{1} << (index - 2); }

bool isTranscriptOrFinderFile(std::string_view name) {
    return name == "_transcript.html" || name == "_transcript.txt" || name == ".DS_Store";
}

struct VariantOf {
    std::string desiredKey;
    std::int64_t index;
};

// Whether a key may be a numbered variant at all: the part before its extension ends in "-" and one or
// two digits, the first not "0". Splits as `PathText` does, without building strings, so that the many
// names that are no variant cost nothing more; a key holding "/" is left to the full check.
bool mayBeVariant(std::string_view key) {
    if (key.find('/') != std::string_view::npos)
        return true;
    std::string_view stem = key;
    if (const std::size_t dot = key.rfind('.');
        dot != std::string_view::npos && dot != 0 && dot + 1 < key.size())
        stem = key.substr(0, dot);
    const std::size_t dash = stem.rfind('-');
    if (dash == std::string_view::npos)
        return false;
    const std::string_view digits = stem.substr(dash + 1);
    if (digits.empty() || digits.size() > 2 || digits.front() == '0')
        return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The inverse of `FileNaming::variant` on a key: "stem-N.ext" is variant N of "stem.ext". Checked by
// rebuilding the variant, so a name that only looks numbered is never taken for one.
std::optional<VariantOf> parseVariant(const std::string& key) {
    if (!mayBeVariant(key))
        return std::nullopt;
    const std::string extension = PathText::pathExtension(key);
    const std::string base = PathText::deletingPathExtensionKeepingFolders(key);
    const std::size_t dash = base.rfind('-');
    if (dash == std::string::npos || dash + 1 >= base.size() || base.size() - dash - 1 > 2 ||
        base[dash + 1] == '0')
        return std::nullopt;
    std::int64_t index = 0;
    for (std::size_t i = dash + 1; i < base.size(); ++i) {
        if (base[i] < '0' || base[i] > '9')
            return std::nullopt;
        index = index * 10 + (base[i] - '0');
    }
    if (index < 2 || index > highestVariant)
        return std::nullopt;
    std::string desired = PathText::appendingPathExtension(base.substr(0, dash), extension);
    if (FileNaming::variant(desired, index) != key)
        return std::nullopt;
    return VariantOf{std::move(desired), index};
}

// Whether the variants of a key read back as its variants ("a.jpg", "a-2.jpg"). A key without "/" whose
// last "." is absent, leading or followed by something does; one such as "a." does not, since its
// variants move its last dot ("a.-2" reads as the extension "-2").
bool variantsReadBack(const std::string& key) {
    if (key.find('/') == std::string::npos) {
        const std::size_t dot = key.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 < key.size())
            return true;
    }
    const auto roundTrip = parseVariant(FileNaming::variant(key, 2));
    return roundTrip && roundTrip->desiredKey == key;
}

void noteVariant(std::unordered_map<std::string, std::uint64_t>& variants, const std::string& key) {
    if (const auto parsed = parseVariant(key))
        variants[parsed->desiredKey] |= variantBit(parsed->index);
}

void forgetVariant(std::unordered_map<std::string, std::uint64_t>& variants, const std::string& key) {
    if (const auto parsed = parseVariant(key)) {
        const auto it = variants.find(parsed->desiredKey);
        if (it != variants.end() && (it->second &= ~variantBit(parsed->index)) == 0)
            variants.erase(it);
    }
}

// Only a regular file has a size; a folder, a link or a device never counts as the same file.
std::int64_t regularFileSize(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec) || ec || entry.is_symlink(ec))
        return -1;
    const std::uintmax_t size = entry.file_size(ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

} // namespace

DestinationIndex DestinationIndex::load(const fs::path& destination) {
    DestinationIndex index;
    index.destination = destination;
    std::error_code ec;
    for (fs::directory_iterator it(destination, ec), end; !ec && it != end; it.increment(ec)) {
        std::string folder = it->path().filename().string();
        std::error_code statusError;
        if (folder.empty() || folder.front() == '.' || !Text::isValidUTF8(folder) ||
            FolderAllocator::isReservedFolderName(folder) || !it->is_directory(statusError) || statusError) {
            // A name that is not UTF-8 is never one the export gives.
            if (!folder.empty() && Text::isValidUTF8(folder))
                index.otherEntryKeys.insert(FileNaming::normalizedKey(folder));
            continue;
        }
        std::unordered_map<std::string, FileEntry> files;
        std::unordered_map<std::string, std::uint64_t> variants;
        std::error_code listError;
        for (fs::directory_iterator file(it->path(), listError), done; !listError && file != done;
             file.increment(listError)) {
            std::string name = file->path().filename().string();
            // A name that is not UTF-8 can be neither a desired name nor safely written to the archive,
            // and a half-written temporary file is never a finished copy.
            if (!Text::isValidUTF8(name) || FileSystem::isTemporaryName(name))
                continue;
            std::string key = FileNaming::normalizedKey(name);
            noteVariant(variants, key);
            files.insert_or_assign(std::move(key), FileEntry{std::move(name), regularFileSize(*file)});
        }
        index.folderByKey.insert_or_assign(FileNaming::normalizedKey(folder), folder);
        index.variantsByFolder.insert_or_assign(folder, std::move(variants));
        index.filesByFolder.insert_or_assign(std::move(folder), std::move(files));
    }
    std::erase_if(index.otherEntryKeys,
                  [&](const std::string& key) { return index.folderByKey.contains(key); });
    return index;
}

std::map<std::string, std::set<std::string>> DestinationIndex::mediaNameSets() const {
    std::map<std::string, std::set<std::string>> sets;
    for (const auto& [folder, files] : filesByFolder) {
        std::set<std::string>& names = sets[folder];
        for (const auto& [key, entry] : files)
            if (entry.size >= 0 && !isTranscriptOrFinderFile(entry.name))
                names.insert(entry.name);
    }
    return sets;
}

std::optional<std::string> DestinationIndex::diskFolder(std::string_view matching) const {
    const auto it = folderByKey.find(FileNaming::normalizedKey(matching));
    if (it == folderByKey.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> DestinationIndex::resolvedFolder(std::string_view folder) const {
    if (auto found = diskFolder(folder))
        return found;
    if (filesByFolder.count(std::string(folder)) != 0)
        return std::string(folder);
    return std::nullopt;
}

std::unordered_set<std::string> DestinationIndex::existingNameKeys(std::string_view in) const {
    std::unordered_set<std::string> keys;
    if (const auto folder = resolvedFolder(in)) {
        const auto it = filesByFolder.find(*folder);
        if (it != filesByFolder.end())
            for (const auto& [key, entry] : it->second)
                keys.insert(key);
    }
    return keys;
}

std::optional<std::string>
DestinationIndex::existingSameSizeVariant(std::string_view folder, std::string_view desired,
                                          std::int64_t sourceSize,
                                          const std::unordered_set<std::string>& claimed) const {
    if (sourceSize < 0)
        return std::nullopt;
    const auto resolved = resolvedFolder(folder);
    if (!resolved)
        return std::nullopt;
    const auto files = filesByFolder.find(*resolved);
    if (files == filesByFolder.end())
        return std::nullopt;
    const std::string desiredKey = FileNaming::normalizedKey(desired);
    const auto matches = [&](const std::string& candidateKey) -> const FileEntry* {
        if (claimed.count(candidateKey) != 0)
            return nullptr;
        const auto entry = files->second.find(candidateKey);
        return entry != files->second.end() && entry->second.size == sourceSize ? &entry->second : nullptr;
    };
    if (const FileEntry* entry = matches(desiredKey))
        return entry->name;
    // The keys of a name's variants are the variants of its key, so the variants present are known from
    // the desired name's key alone.
    std::uint64_t present = 0;
    if (const auto variants = variantsByFolder.find(*resolved); variants != variantsByFolder.end())
        if (const auto mask = variants->second.find(desiredKey); mask != variants->second.end())
            present = mask->second;
    if (present == 0 && !variantsReadBack(desiredKey))
        present = ~std::uint64_t{0}; // the mask cannot know such a name's variants: try them all
    for (std::int64_t index = 2; index <= highestVariant && present != 0; ++index) {
        if ((present & variantBit(index)) == 0)
            continue;
        present &= ~variantBit(index);
        if (const FileEntry* entry = matches(FileNaming::variant(desiredKey, index)))
            return entry->name;
    }
    return std::nullopt;
}

std::optional<DestinationIndex::FileEntry> DestinationIndex::file(std::string_view folder,
                                                                  std::string_view name) const {
    const auto resolved = resolvedFolder(folder);
    if (!resolved)
        return std::nullopt;
    const auto files = filesByFolder.find(*resolved);
    if (files == filesByFolder.end())
        return std::nullopt;
    const auto entry = files->second.find(FileNaming::normalizedKey(name));
    if (entry == files->second.end())
        return std::nullopt;
    return entry->second;
}

std::optional<fs::path> DestinationIndex::url(std::string_view folder, std::string_view file) const {
    const auto resolved = resolvedFolder(folder);
    if (!resolved)
        return std::nullopt;
    const auto entry = this->file(*resolved, file);
    if (!entry)
        return std::nullopt;
    return destination / *resolved / entry->name;
}

bool DestinationIndex::contains(std::string_view relativePath) const {
    std::string_view rest = relativePath;
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    const std::size_t slash = rest.find('/');
    const std::string_view folder = rest.substr(0, slash);
    std::string_view name = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    if (folder.empty())
        return false;
    if (!name.empty())
        return file(folder, name).has_value();
    return resolvedFolder(folder).has_value();
}

void DestinationIndex::addFile(std::string_view folder, std::string_view name, std::int64_t size) {
    const std::string target = diskFolder(folder).value_or(std::string(folder));
    folderByKey.insert_or_assign(FileNaming::normalizedKey(target), target);
    std::string key = FileNaming::normalizedKey(name);
    noteVariant(variantsByFolder[target], key);
    filesByFolder[target].insert_or_assign(std::move(key), FileEntry{std::string(name), size});
}

void DestinationIndex::removeFile(std::string_view folder, std::string_view name) {
    const auto resolved = resolvedFolder(folder);
    if (!resolved)
        return;
    const auto files = filesByFolder.find(*resolved);
    if (files == filesByFolder.end())
        return;
    const std::string key = FileNaming::normalizedKey(name);
    if (files->second.erase(key) != 0)
        forgetVariant(variantsByFolder[*resolved], key);
}

} // namespace corvale
