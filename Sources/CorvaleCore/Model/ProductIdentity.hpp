/*
 * Compile-time text constants for the product's names and taglines; being inline, each stays a
 * single object however many source files include them.
 */
#pragma once

#include <string_view>

/// The product's fixed texts.
namespace corvale::ProductIdentity {

inline constexpr std::string_view name = "Lorewick";
inline constexpr std::string_view bundleDisplayName = "Lorewick";
inline constexpr std::string_view applicationSupportDirectoryName = "Lorewick";
inline constexpr std::string_view tagline = "Export chats and media from a Finder iPhone backup for WhatsApp";
inline constexpr std::string_view shortTagline = "Chats and media from a Finder backup for WhatsApp";

} // namespace corvale::ProductIdentity
