/*
 * Gives tests throwaway folders, whole-file reads and writes, and repeatable bytes. The temporary
 * directory is looked up when a folder is made, so one created while a redirect lives lands inside
 * the redirect's folder. The redirect changes the environment of the whole process, and nested
 * ones must end in reverse order to restore the right value.
 */
#include "TempDir.hpp"

#include <cstdlib>

#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace corvale::testing {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs the
    // writable buffer, which then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights away from the folder, and its entries cannot be removed without
    // them. The error codes keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one test covers opening and
    // writing.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> pattern(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    const std::string s = readFile(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

TemporaryDirectoryRedirect::TemporaryDirectoryRedirect(std::filesystem::path folder)
    : folder_(std::move(folder)) {
    // Copied before setenv, which may invalidate the pointer. An unset variable leaves the member
    // empty, so the destructor unsets it again.
    if (const char* old = std::getenv("TMPDIR"))
        saved_ = old;
    std::filesystem::create_directories(folder_);
    setenv("TMPDIR", folder_.c_str(), 1);
}

TemporaryDirectoryRedirect::~TemporaryDirectoryRedirect() {
    if (saved_)
        setenv("TMPDIR", saved_->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::vector<std::string> TemporaryDirectoryRedirect::leftovers() const {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace corvale::testing
