#pragma once

#include <string>
#include <string_view>

/// Name and extension rules for slash-separated path texts, shared by every user of file extensions.
namespace corvale::PathText {

/// The last path component: trailing "/" are ignored; "/" alone gives "/"; an empty path gives "".
std::string lastPathComponent(std::string_view path);
/// The same component as a view into `path` (a static "/" for a path of slashes only).
std::string_view lastPathComponentView(std::string_view path);
/// The text after the last "." of the last path component; empty when there is none, when the only
/// "." is the component's first character (".thumb"), or when the component ends with ".".
std::string pathExtension(std::string_view path);
/// The last path component without its extension and that "." (unchanged when it has no extension).
std::string deletingPathExtension(std::string_view name);
/// The whole path without the extension of its last component and that "." (leading folders stay,
/// trailing "/" go with the extension); unchanged when there is no extension.
std::string deletingPathExtensionKeepingFolders(std::string_view path);
/// The path, "." and the extension; the path unchanged when the extension is empty.
std::string appendingPathExtension(std::string_view path, std::string_view extension);

} // namespace corvale::PathText
