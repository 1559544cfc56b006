#pragma once

#include <functional>
#include <memory>

#include "Controller/Workspace.hpp"

/// The system settings page of full disk access.
namespace pellmoor::FinderSupport {

/// The two settings links, in the order they are tried.
inline constexpr const char* fullDiskAccessLinks[] = {
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles",
};

/// Opens the first link; only when that fails, the second, whose outcome is ignored. Nothing is reported.
/// `done` (optional) runs when the attempt has ended.
void openFullDiskAccessSettings(const std::shared_ptr<Workspace>& workspace, std::function<void()> done = {});

} // namespace pellmoor::FinderSupport
