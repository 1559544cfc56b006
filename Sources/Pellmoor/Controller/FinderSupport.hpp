#pragma once

#include <functional>
#include <memory>
#include <span>

#include "Controller/Workspace.hpp"

/// The system settings page of full disk access.
namespace pellmoor::FinderSupport {

/// The two settings links of macOS, in the order they are tried.
inline constexpr const char* fullDiskAccessLinks[] = {
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles",
};

/// The links this build tries: the macOS ones on macOS, none elsewhere (no other desktop has that page, and
/// an opener that does not know the address may start a web browser for it).
std::span<const char* const> settingsLinks();

/// Opens the first link; only when that fails, the next, and so on; the last one's outcome is ignored.
/// Nothing is reported. `done` (optional) runs when the attempt has ended.
void openFirstLink(const std::shared_ptr<Workspace>& workspace, std::span<const char* const> links,
                   std::function<void()> done = {});

/// `openFirstLink` with this build's `settingsLinks()`; where there are none, only `done` runs.
void openFullDiskAccessSettings(const std::shared_ptr<Workspace>& workspace, std::function<void()> done = {});

} // namespace pellmoor::FinderSupport
