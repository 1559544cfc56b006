#include <gtest/gtest.h>

#include <cstdlib>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qt6keychain/keychain.h>

#include "Controller/BackupPasswordStore.hpp"
#include "Controller/ExportViewModel.hpp"
#include "Fakes.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

namespace {

// Skips the test unless it runs inside the private session that with-private-keyring.sh starts with this
// flag (its own CTest entry) and a secret service has appeared there.
void requirePrivateSecretService(const std::string& expectedFlag, const char* otherwise) {
    const char* flag = std::getenv("LOREWICK_PRIVATE_KEYRING");
    if (!flag || std::string(flag) != expectedFlag)
        GTEST_SKIP() << otherwise;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no D-Bus session bus";
    const bool registered = waitUntil([&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
    });
    if (!registered)
        GTEST_SKIP() << "no secret service appeared on the private session bus";
}

} // namespace

// Against a real secret service: only inside the private session that with-private-keyring.sh starts (its
// own CTest entry), never against the keyring of whoever runs the tests.
class SecretServiceTests : public ::testing::Test {
protected:
    void SetUp() override {
        requirePrivateSecretService("1", "runs only inside the private keyring session of its own CTest entry");
    }

    std::optional<QString> load(const QString& account) {
        // The outer optional says whether the callback has run, the inner one whether a password
        // was found. A timeout fails the expectation and then reads as no password.
        std::optional<std::optional<QString>> answer;
        store.load(account, [&](std::optional<QString> password) { answer = password; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }
    bool save(const QString& password, const QString& account) {
        std::optional<bool> answer;
        store.save(password, account, [&](bool saved) { answer = saved; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }
    bool remove(const QString& account) {
        std::optional<bool> answer;
        store.delete_(account, [&](bool removed) { answer = removed; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }

    BackupPasswordStore store;
};

TEST_F(SecretServiceTests, SaveLoadReplaceAndDelete) {
    EXPECT_EQ(BackupPasswordStore::serviceName(), "Lorewick.backup-password");
    const QString account = "00008030-TEST";
    EXPECT_FALSE(load(account));
    EXPECT_TRUE(remove(account)); // a missing item is no failure

    ASSERT_TRUE(save("first", account));
    EXPECT_EQ(load(account), QString("first"));
    // A second save replaces the item: exactly one, holding the second password.
    const QString second = QString::fromUtf8(" p\xC3\xA4sswort \xE2\x9C\x93 ");
    // The blanks at both ends and the non-ASCII characters must come back unchanged, so trimming
    // or a lossy conversion would show here.
    ASSERT_TRUE(save(second, account));
    EXPECT_EQ(load(account), second);
    EXPECT_FALSE(load("/some/other/backup"));

    EXPECT_TRUE(remove(account));
    EXPECT_FALSE(load(account));
}

TEST_F(SecretServiceTests, NothingIsStoredForAnEmptyPassword) {
    const QString account = "/backups/empty";
    ASSERT_TRUE(save("old", account));
    EXPECT_FALSE(save(QString(), account));
    EXPECT_FALSE(load(account)); // the delete before the add still happened
}

TEST_F(SecretServiceTests, BytesThatAreNotUtf8ReadAsNoPassword) {
    const QString account = "/backups/binary";
    bool written = false;
    // Written with QKeychain directly, because save() takes text and cannot produce these bytes.
    // Service name and key match the store's, so load() finds this very item.
    auto* job = new QKeychain::WritePasswordJob(BackupPasswordStore::serviceName());
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setBinaryData(QByteArray("\xFF\xFE\x80", 3));
    QObject::connect(job, &QKeychain::Job::finished,
                     [&](QKeychain::Job* finished) { written = finished->error() == QKeychain::NoError; });
    job->start();
    // Only success sets the flag: a job that ends with an error runs into the timeout and stops
    // the test here.
    ASSERT_TRUE(waitUntil([&] { return written; }));
    EXPECT_FALSE(load(account));
}

// Against a real secret service that has no keyring, as on a desktop where none was ever made: storing needs
// the keyring's own prompt, which cannot show here, so the save fails as when the user cancels that prompt.
// Only inside the session of its own CTest entry (with-private-keyring.sh --no-keyring).
class SecretServiceWithoutKeyringTests : public ::testing::Test {
protected:
    void SetUp() override {
        requirePrivateSecretService("no-keyring",
                                    "runs only inside the keyring-less session of its own CTest entry");
    }
};

TEST_F(SecretServiceWithoutKeyringTests, TheStoreSaysItKeptNothing) {
    BackupPasswordStore store;
    std::optional<bool> saved;
    store.save("secret", "00008030-NOKEYRING", [&](bool answer) { saved = answer; });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 60000));
    EXPECT_FALSE(*saved);
    std::optional<std::optional<QString>> loaded;
    store.load("00008030-NOKEYRING", [&](std::optional<QString> password) { loaded = password; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, 60000));
    EXPECT_FALSE(*loaded);
}

// "Remember this password" over that store: after the scan the switch is off and the card's note is due.
TEST_F(SecretServiceWithoutKeyringTests, ARefusedSaveTurnsTheSwitchOffWithTheNote) {
    Harness h;
    auto services = h.services();
    services.passwords = std::make_shared<BackupPasswordStore>();
    ExportViewModel model(services);
    const auto folder = h.folder("locked");
    h.knowBackup(folder, true, "00008030-NOKEYRING");
    h.run([&](auto done) { model.setBackup(folder, std::nullopt, done); });
    model.setBackupPassword("secret");
    model.setRememberBackupPassword(true);
    h.core->onScan = [](const auto&, const auto&, const auto&) { return scanWith(1); };
    h.run([&](auto done) { model.continueToOptions(done); });
    EXPECT_EQ(model.step(), WizardStep::options);
    ASSERT_TRUE(waitUntil([&] { return model.passwordNotSaved(); }, 60000));
    EXPECT_FALSE(model.rememberBackupPassword());
    EXPECT_FALSE(model.hasStoredPassword());
}
