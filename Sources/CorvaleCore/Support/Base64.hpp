#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
namespace corvale::Base64 {

/// The bytes as Base64 text with a complete final group.
std::string encode(const std::vector<std::uint8_t>& bytes);

/// The bytes of strict Base64 text: only the alphabet, a length that is a multiple of 4, at most two "="
/// and only at the end. Anything else (white space and line breaks included) gives no value.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace corvale::Base64
