#include "Support/PathText.hpp"

namespace corvale::PathText {

std::string lastPathComponent(std::string_view path) { return std::string(lastPathComponentView(path)); }

std::string_view lastPathComponentView(std::string_view path) {
    if (path.empty())
        return {};
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return "/";
    std::size_t start = path.rfind('/', end - 1);
    start = (start == std::string_view::npos) ? 0 : start + 1;
    return path.substr(start, end - start);
}

namespace {
std::size_t extensionDot(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return std::string_view::npos;
    return dot;
}
} // namespace

std::string pathExtension(std::string_view path) {
    std::string name = lastPathComponent(path);
    std::size_t dot = extensionDot(name);
    return dot == std::string_view::npos ? std::string() : name.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view name) {
    std::string last = lastPathComponent(name);
    std::size_t dot = extensionDot(last);
    return dot == std::string_view::npos ? last : last.substr(0, dot);
}

std::string deletingPathExtensionKeepingFolders(std::string_view path) {
    const std::size_t extensionSize = pathExtension(path).size();
    if (extensionSize == 0)
        return std::string(path);
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    // The extra 1 is the dot: "a/b.txt/" has end 7 and extension size 3, so the first 3 bytes,
    // "a/b", are kept.
    return std::string(path.substr(0, end - extensionSize - 1));
}

std::string appendingPathExtension(std::string_view path, std::string_view extension) {
    std::string out(path);
    if (!extension.empty()) {
        out += '.';
        out += extension;
    }
    return out;
}

} // namespace corvale::PathText
