/*
 * Runs an ExportViewModel over the real core operations, so the sample backup is read, unlocked,
 * scanned and copied on disk. One model goes through the wizard in order: the adopted backup feeds
 * the scan, the scan opens the options step, and the chosen destination makes the export possible.
 * ASSERT guards points that later steps build on, because going on after a failure there would
 * only give misleading errors.
 */
#include <gtest/gtest.h>

#include "Controller/CoreBridge.hpp"
#include "Fakes.hpp"
#include "SampleBackupFixture.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

// The whole road through the real core library: adopt, unlock and scan an encrypted sample backup, then
// export it.
TEST(RealCoreTests, AdoptScanAndExportAnEncryptedBackup) {
    Harness h;
    // A scan clears the temporary folder of what killed runs left; it clears this test's own.
    const corvale::testing::TemporaryDirectoryRedirect redirect(h.dir.path() / "tmp");
    h.core.reset();
    auto services = h.services();
    // The core has to be exchanged before the model is built, since the model takes its operations
    // from this struct.
    services.core = CoreBridge::realOperations();
    h.model = std::make_unique<ExportViewModel>(services);
    auto& model = *h.model;

    const auto backup = h.dir.path() / "root" / "device";
    corvale::testing::SampleBackupScale scale;
    scale.password = "sample pw";
    scale.iterations = 10;
    scale.files = 6;
    scale.fileSize = 100;
    scale.messages = 20;
    scale.chats = 2;
    const auto contents = corvale::testing::SampleBackupFixture::write(backup, scale);

    h.adopt(backup);
    ASSERT_TRUE(model.backupInfo());
    EXPECT_TRUE(model.backupInfo()->isEncrypted);
    EXPECT_FALSE(model.errorMessage());

    model.setBackupPassword("wrong");
    h.run([&](auto done) { model.continueToOptions(done); });
    EXPECT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.focusBackupPassword());
    EXPECT_EQ(model.step(), WizardStep::backup);

    // The retry needs no second adoption: a wrong password leaves the backup chosen and the step
    // unchanged.
    model.setBackupPassword("sample pw");
    h.run([&](auto done) { model.continueToOptions(done); });
    ASSERT_EQ(model.step(), WizardStep::options) << model.errorMessage().value_or("").toStdString();
    ASSERT_TRUE(waitUntil([&] { return !model.isReadingFreeSpace(); }));
    ASSERT_TRUE(model.scanResult());
    EXPECT_EQ(model.scanResult()->mediaFileCount, contents.mediaFiles);
    EXPECT_TRUE(model.availableBytes());
    EXPECT_EQ(model.destinationURL(), std::filesystem::canonical(h.desktop()));

    const auto destination = h.folder("export");
    h.run([&](auto done) { model.setDestination(destination, done); });
    ASSERT_TRUE(model.canExport());
    h.run([&](auto done) { model.startExport(done); });
    ASSERT_EQ(model.step(), WizardStep::done) << model.errorMessage().value_or("").toStdString();
    ASSERT_TRUE(model.summary());
    // A media file may end as copied or as already there; with failedCount at 0, the sum has to
    // account for the whole backup.
    EXPECT_EQ(model.summary()->copiedCount + model.summary()->skippedExistingCount, contents.mediaFiles);
    EXPECT_EQ(model.summary()->failedCount, 0);
    EXPECT_EQ(model.progress()->phase, corvale::ExportProgress::Phase::finished);
    EXPECT_FALSE(model.isExporting());
}
