#include <string>

#include <gtest/gtest.h>

#include "Backup/ManifestStore.hpp"
#include "Backup/OpenedBackup.hpp"
#include "Export/Exporter.hpp"
#include "RecordPrinters.hpp"
#include "SampleBackupFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;

// The generator's binary archives carry no reference the index follows to the key, so an encrypted
// sample is only readable when the key scan finds every file's persistent key; the scan of both
// samples then agrees.
TEST(SampleBackup, EncryptedSampleScansLikeThePlainOne) {
    TempDir dir("lorewick-sample-");
    // A scan clears the temporary folder of what killed runs left; it clears this test's own.
    const TemporaryDirectoryRedirect redirect(dir / "tmp");
    SampleBackupScale scale;
    scale.files = 120;
    scale.fileSize = 300;
    scale.messages = 400;
    scale.chats = 7;
    SampleBackupFixture::write(dir / "plain", scale);
    scale.password = "sample password";
    scale.iterations = 2;
    const SampleBackupContents contents = SampleBackupFixture::write(dir / "encrypted", scale);

    const auto opened = OpenedBackup::open(dir / "encrypted", scale.password);
    const ManifestStore manifest = ManifestStore::load(dir / "encrypted", opened->manifestDatabaseURL(),
                                                       opened->usesTemporaryManifest());
    ASSERT_EQ(static_cast<std::int64_t>(manifest.files.size()), contents.whatsAppRows);
    for (const ManifestFile& file : manifest.files) {
        ASSERT_TRUE(file.encryptionKey) << file.relativePath;
        EXPECT_NO_THROW(opened->unlocker()->keyBag.unwrapPersistentKey(*file.encryptionKey))
            << file.relativePath;
    }
    opened->cleanup();

    const Exporter exporter("UTC", "en_US");
    const ScanResult plain = exporter.scan(dir / "plain", std::nullopt);
    const ScanResult encrypted = exporter.scan(dir / "encrypted", scale.password);
    EXPECT_EQ(encrypted, plain);
    EXPECT_EQ(plain.mediaFileCount, contents.mediaFiles);
    std::int64_t messages = 0;
    for (const ScanChat& chat : encrypted.chats)
        messages += chat.messageCount;
    EXPECT_EQ(messages, contents.messages);
}
