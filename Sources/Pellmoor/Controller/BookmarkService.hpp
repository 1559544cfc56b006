#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pellmoor {

/// Security-scoped access and bookmarks of folders. Systems without them use `NoBookmarkService`.
class BookmarkService {
public:
    virtual ~BookmarkService() = default;

    /// Starts security-scoped access to the folder; false when none was started.
    virtual bool startAccess(const std::filesystem::path& folder) = 0;
    /// Ends an access that `startAccess` started for the folder.
    virtual void stopAccess(const std::filesystem::path& folder) = 0;
    /// A bookmark of the folder, or nothing when none can be made.
    virtual std::optional<std::vector<std::uint8_t>> makeBookmark(const std::filesystem::path& folder) = 0;
    /// The folder a bookmark leads to, or nothing when it does not resolve.
    virtual std::optional<std::filesystem::path>
    resolveBookmark(const std::vector<std::uint8_t>& bookmark) = 0;
};

/// The Linux form: no access is ever started, no bookmark is made, and a stored one resolves to nothing.
class NoBookmarkService final : public BookmarkService {
public:
    bool startAccess(const std::filesystem::path&) override { return false; }
    void stopAccess(const std::filesystem::path&) override {}
    std::optional<std::vector<std::uint8_t>> makeBookmark(const std::filesystem::path&) override {
        return {};
    }
    std::optional<std::filesystem::path> resolveBookmark(const std::vector<std::uint8_t>&) override {
        return {};
    }
};

} // namespace pellmoor
