#pragma once

#include <string>
#include <string_view>

#include "Archive/ChatArchiveStrings.hpp"

/// The Chat Archive's fixed viewer files and its index page.
namespace corvale::ChatArchiveAssets {

/// The index page in the set's language: the viewer's elements with the set's texts, the style sheet
/// and the scripts loaded from `assetPrefix` ("messages/"). Every inserted text is HTML-escaped.
/// Pure and total; never throws.
std::string indexHTML(const ChatArchiveStrings& strings, std::string_view assetPrefix);

/// The style sheet, the same for every export (light and dark schemes in one text).
std::string_view appCSS();
/// The viewer script, the same for every export.
std::string_view appJS();

} // namespace corvale::ChatArchiveAssets
