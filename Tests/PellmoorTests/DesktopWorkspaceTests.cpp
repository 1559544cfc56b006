#include <gtest/gtest.h>

#include <cstdlib>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include "Controller/DesktopWorkspace.hpp"
#include "Controller/FinderSupport.hpp"
#include "Fakes.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

// A link without a handler fails even though the launcher itself starts: on Linux the two settings links of
// full disk access never open, and that is the expected outcome.
TEST(DesktopWorkspaceTests, ALinkWithoutAHandlerDoesNotOpen) {
    DesktopWorkspace workspace;
    std::optional<bool> opened;
    workspace.openLink(FinderSupport::fullDiskAccessLinks[0], [&](bool answer) { opened = answer; });
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }, 60000));
    EXPECT_FALSE(*opened);
}

namespace {

/// A file manager on the session bus that only records what it was asked to show.
class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown = uris; }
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
    workspace.revealInFileManager("/exports/My Chats");
    EXPECT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown, QStringList{"file:///exports/My%20Chats"});
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
}

#include "DesktopWorkspaceTests.moc"
