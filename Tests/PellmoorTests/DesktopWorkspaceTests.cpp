#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include "Controller/DesktopWorkspace.hpp"
#include "Controller/FinderSupport.hpp"
#include "Fakes.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

namespace {

/// An `xdg-open` of the test's own, first on PATH while the object lives: it records each argument it gets
/// and exits with the given status (no opener at all when `status` is empty).
class FakeOpener {
public:
    explicit FakeOpener(std::optional<int> status) : oldPath(qgetenv("PATH")) {
        if (status) {
            const auto script = dir.path() / "xdg-open";
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << calls().string()
                                  << "\"\nexit " << *status << "\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        // Without an opener the PATH holds nothing else, so no system one is found either.
        qputenv("PATH",
                status ? QByteArray(dir.path().c_str()) + ':' + oldPath : QByteArray(dir.path().c_str()));
    }
    ~FakeOpener() { qputenv("PATH", oldPath); }

    std::filesystem::path calls() const { return dir.path() / "calls"; }
    /// The arguments the opener got, in order.
    std::vector<std::string> arguments() const {
        std::vector<std::string> lines;
        std::ifstream in(calls());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    corvale::testing::TempDir dir{"pellmoor-opener-"};
    QByteArray oldPath;
};

std::optional<bool> await(const std::function<void(std::function<void(bool)>)>& request) {
    std::optional<bool> answer;
    request([&](bool opened) { answer = opened; });
    waitUntil([&] { return answer.has_value(); }, 30000);
    return answer;
}

} // namespace

// Files and links go to the desktop's opener, whose exit status says whether a program took them; the path's
// bytes reach it as they are, and a System Settings link of macOS never reaches it.
TEST(DesktopWorkspaceTests, TheOpenerDecidesWhetherSomethingOpened) {
    DesktopWorkspace workspace;
    const std::filesystem::path archive = "/exports/My Chats/index.html";
    const std::filesystem::path latin1 = "/exports/caf\xE9/index.html";
    struct Case {
        const char* name;
        std::optional<int> status;
        std::function<void(std::function<void(bool)>)> request;
        bool opened;
        std::vector<std::string> handedOver;
    };
    const Case cases[] = {
        {"a file a program takes",
         0,
         [&](auto done) { workspace.openFile(archive, done); },
         true,
         {"file:///exports/My%20Chats/index.html"}},
        {"a file no program takes",
         3,
         [&](auto done) { workspace.openFile(archive, done); },
         false,
         {"file:///exports/My%20Chats/index.html"}},
        {"a file whose folder is not UTF-8",
         0,
         [&](auto done) { workspace.openFile(latin1, done); },
         true,
         {"file:///exports/caf%E9/index.html"}},
        {"no opener at all", std::nullopt, [&](auto done) { workspace.openFile(archive, done); }, false, {}},
        {"a link that opens",
         0,
         [&](auto done) { workspace.openLink("https://example.org/", done); },
         true,
         {"https://example.org/"}},
        {"a link without a handler",
         4,
         [&](auto done) { workspace.openLink("https://example.org/", done); },
         false,
         {"https://example.org/"}},
        {"the settings link of macOS",
         0,
         [&](auto done) { workspace.openLink(FinderSupport::fullDiskAccessLinks[0], done); },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOpener opener(c.status);
        EXPECT_EQ(await(c.request), c.opened);
        EXPECT_EQ(opener.arguments(), c.handedOver);
    }
}

namespace {

/// A file manager on the session bus that only records what it was asked to show, or refuses every request.
class RecordingFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;
    bool refuses = false;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) {
        if (refuses)
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("refused"));
        else
            shown = uris;
    }
};

} // namespace

// Only on the private session bus of PellmoorSecretService, where registering a file manager disturbs nobody.
TEST(DesktopWorkspaceTests, RevealAsksTheFileManagerToShowTheFolder) {
    const char* flag = std::getenv("LOREWICK_PRIVATE_KEYRING");
    if (!flag || std::string(flag) != "1")
        GTEST_SKIP() << "runs only on the private session bus of its own CTest entry";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    RecordingFileManager fileManager;
    ASSERT_TRUE(
        bus.registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    DesktopWorkspace workspace;
    {
        FakeOpener opener(0);
        EXPECT_EQ(await([&](auto done) { workspace.revealInFileManager("/exports/My Chats", done); }), true);
        EXPECT_EQ(fileManager.shown, QStringList{"file:///exports/My%20Chats"});
        EXPECT_TRUE(opener.arguments().empty());
    }
    // A file manager that refuses leaves the folder to the opener, and the opener's answer stands.
    fileManager.refuses = true;
    for (const int status : {0, 3}) {
        FakeOpener opener(status);
        EXPECT_EQ(await([&](auto done) { workspace.revealInFileManager("/exports/My Chats", done); }),
                  status == 0);
        EXPECT_EQ(opener.arguments(), std::vector<std::string>{"file:///exports/My%20Chats"});
    }
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
}

#include "DesktopWorkspaceTests.moc"
