#pragma once

#include <string>
#include <string_view>

/// The HTML escaping shared by every page the system writes.
namespace corvale::Html {

/// The text with "&", "<", ">" and the double quote replaced by their entities, in that order
/// (so an existing entity is escaped again); the apostrophe is left as it is.
std::string escape(std::string_view text);
/// Appends the escaped text to `out`.
void appendEscaped(std::string& out, std::string_view text);

} // namespace corvale::Html
