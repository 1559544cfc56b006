#pragma once

#include <filesystem>
#include <memory>

#include "Controller/BookmarkService.hpp"

namespace pellmoor {

/// Security-scoped access to one folder for exactly as long as the object lives.
class ScopedAccess {
public:
    /// Starts access to the folder through the service (which may refuse; the folder is used all the same).
    ScopedAccess(std::shared_ptr<BookmarkService> service, std::filesystem::path url);
    ~ScopedAccess();
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

    const std::filesystem::path& url() const { return url_; }
    bool accessed() const { return accessed_; }

private:
    std::shared_ptr<BookmarkService> service;
    std::filesystem::path url_;
    bool accessed_ = false;
};

} // namespace pellmoor
