// Paths as the file system's bytes: shown as repaired text, and found again from the text a dialog hands
// back or from the bytes of a dropped file URI.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Controller/AppPaths.hpp"
#include "Controller/PathText.hpp"
#include "TempDir.hpp"

using namespace pellmoor;
namespace fs = std::filesystem;

TEST(PathTextTests, ShownAsRepairedText) {
    EXPECT_EQ(PathText::display("/Users/ana/Exportação"), QStringLiteral("/Users/ana/Exportação"));
    EXPECT_EQ(PathText::display("/media/old/caf\xE9"), QStringLiteral("/media/old/caf\uFFFD"));
}

// A dialog lists a name that is not UTF-8 as repaired text and hands that text back; the folder it means is
// found again where one entry of its folder shows as that text.
TEST(PathTextTests, TheItemADialogMeansIsFoundAgain) {
    corvale::testing::TempDir dir("pellmoor-names-");
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(root / "caf\xE9" / "Backup \xFF");
    fs::create_directories(root / "twice" / "a\xE9");
    fs::create_directories(root / "twice" / "a\xE8");
    fs::create_directories(root / "plain");
    const QString shown = PathText::display(root);
    struct Case {
        const char* name;
        QString text;
        fs::path found;
    };
    const Case cases[] = {
        {"a name of the text's own bytes", shown + "/plain", root / "plain"},
        {"two repaired components", shown + "/caf\uFFFD/Backup \uFFFD", root / "caf\xE9" / "Backup \xFF"},
        {"with a trailing slash", shown + "/caf\uFFFD/", root / "caf\xE9" / ""},
        {"two entries show alike", shown + "/twice/a\uFFFD",
         fs::path((shown + "/twice/a\uFFFD").toStdString())},
        {"no entry shows so", shown + "/gone\uFFFD", fs::path((shown + "/gone\uFFFD").toStdString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathText::fromShownText(c.text), c.found);
    }
    // A real U+FFFD in a name is taken as it is.
    fs::create_directories(root / "real\xEF\xBF\xBD");
    EXPECT_EQ(PathText::fromShownText(shown + "/real\uFFFD"), root / "real\xEF\xBF\xBD");

    // A dialog's URI keeps the bytes where it has them; where it was made from the repaired text, the text
    // still leads to the folder.
    const QByteArray uri = "file://" + QByteArray(root.c_str()).toPercentEncoding("/");
    EXPECT_EQ(PathText::fromDialog(uri + "/twice/a%E8", shown + "/twice/a\uFFFD"), root / "twice" / "a\xE8");
    EXPECT_EQ(PathText::fromDialog(uri + "/caf%EF%BF%BD", shown + "/caf\uFFFD"), root / "caf\xE9");
    EXPECT_EQ(PathText::fromDialog(QByteArray(), shown + "/caf\uFFFD"), root / "caf\xE9");
}

TEST(PathTextTests, FileUrisGiveTheirBytes) {
    struct Case {
        const char* uri;
        std::optional<fs::path> path;
    };
    const Case cases[] = {
        {"file:///home/ana/My%20Backup", fs::path("/home/ana/My Backup")},
        {"file:///media/old/caf%E9", fs::path("/media/old/caf\xE9")},
        {"file:///home/ana/Exporta%C3%A7%C3%A3o/", fs::path("/home/ana/Exportação/")},
        {"FILE://localhost/srv/backup", fs::path("/srv/backup")},
        {"file:/srv/backup", fs::path("/srv/backup")},
        {"file:///srv/a%3Fb?query#part", fs::path("/srv/a?b")},
        {"  file:///srv/backup\r", fs::path("/srv/backup")},
        {"file://fileserver.example/srv/backup", std::nullopt},
        {"https://example.org/backup", std::nullopt},
        {"file:relative/path", std::nullopt},
        {"file:///srv/a%00b", std::nullopt},
        {"file://", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(PathText::fromFileUri(c.uri), c.path);
    }
    EXPECT_EQ(PathText::firstPathOfUriList("# from a file manager\r\nfile:///a/caf%E9\r\nfile:///b\r\n"),
              fs::path("/a/caf\xE9"));
    EXPECT_EQ(PathText::firstPathOfUriList("https://example.org/\r\nfile:///b\r\n"), std::nullopt);
    EXPECT_EQ(PathText::firstPathOfUriList(""), std::nullopt);
}

TEST(PathTextTests, TheHomeFolderKeepsItsBytes) {
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", "/home/jos\xE9", 1);
    EXPECT_EQ(SystemPaths().home(), fs::path("/home/jos\xE9"));
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}
