#pragma once

#include "Export/ExportPreferences.hpp"

namespace pellmoor {

/// The remembered backup and destination, each as a path and (where the system has them) a bookmark.
using RememberedLocations = corvale::ExportPreferences;

} // namespace pellmoor
