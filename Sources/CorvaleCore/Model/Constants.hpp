#pragma once

namespace corvale {

/// Seconds from 1970-01-01 00:00:00 UTC to 2001-01-01 00:00:00 UTC, the chat database's reference date.
inline constexpr double appleReferenceDateUnixOffset = 978307200.0;

} // namespace corvale
