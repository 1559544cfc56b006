/*
 * Checks how PathText splits paths by running a table of edge cases through the three splitting
 * functions, then tries the folder-dropping variant and extension appending with single calls.
 */
#include <gtest/gtest.h>

#include "Support/PathText.hpp"

using namespace corvale;

namespace {

struct PathCase {
    const char* path;
    const char* last;
    const char* extension;
    const char* withoutExtension;
};

TEST(PathText, ComponentsAndExtensions) {
    // A dot starts an extension only inside the last component, and only when it is neither first
    // nor last there. One trailing slash is ignored, so "clip.mp4/" gives "mp4".
    const PathCase cases[] = {
        {"a/b/photo.jpg", "photo.jpg", "jpg", "a/b/photo"},
        {"archive.tar.gz", "archive.tar.gz", "gz", "archive.tar"},
        {"dir.d/file", "file", "", "dir.d/file"},
        {".thumb", ".thumb", "", ".thumb"},
        {"ends.", "ends.", "", "ends."},
        {"clip.mp4/", "clip.mp4", "mp4", "clip"},
        {"/", "/", "", "/"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(PathText::pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(PathText::deletingPathExtensionKeepingFolders(c.path), c.withoutExtension) << c.path;
    }
    EXPECT_EQ(PathText::deletingPathExtension("a/b/photo.jpg"), "photo");
    EXPECT_EQ(PathText::appendingPathExtension("a/photo-2", "jpg"), "a/photo-2.jpg");
    EXPECT_EQ(PathText::appendingPathExtension("notes", ""), "notes");
}

} // namespace
