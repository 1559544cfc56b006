/*
 * Checks how the view model leaves the backup step: when Continue is open, what a scan does to the
 * step, the texts and the earlier result, and what becomes of the password and the destination.
 * The fake core runs a scan away from the test's own thread, and a Gate can hold it there while
 * the test presses, cancels or types. A test that holds a scan waits until the gate is entered,
 * acts on the model, opens the gate and waits for the end before it reads the outcome. Without the
 * first wait, the action could come before the core has begun.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Fakes.hpp"
#include "Model/CorvaleError.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

TEST(ContinueGateTests, Table) {
    struct Case {
        const char* name;
        bool hasInfo, inspecting, scanning, unlocking, encrypted;
        QString typed;
        bool stored;
        bool open;
    };
    // A plain backup only has to be known and idle. An encrypted one also needs a password, typed
    // or stored; two blanks count as typed, because nothing is trimmed.
    const Case cases[] = {
        {"no backup", false, false, false, false, false, "", false, false},
        {"plain backup", true, false, false, false, false, "", false, true},
        {"inspecting", true, true, false, false, false, "", false, false},
        {"scanning", true, false, true, false, false, "", false, false},
        {"unlocking", true, false, false, true, false, "", false, false},
        {"encrypted, no password", true, false, false, false, true, "", false, false},
        {"encrypted, typed", true, false, false, false, true, "pw", false, true},
        {"encrypted, blanks typed", true, false, false, false, true, "  ", false, true},
        {"encrypted, remembered", true, false, false, false, true, "", true, true},
    };
    for (const auto& c : cases) {
        Harness h;
        auto& model = h.make();
        const auto folder = h.folder("b");
        h.knowBackup(folder, c.encrypted, "U");
        // The item has to be in the store before the adoption, whose lookup is what finds it. In
        // the "remembered" row the typed text is empty, so only this item opens the gate.
        if (c.stored)
            h.passwords->items["U"] = "stored";
        if (c.hasInfo)
            h.adopt(folder);
        model.setBackupPassword(c.typed);
        // The busy flags are set by hand after the adoption has ended, so a row can show one of
        // them alone without a scan really running.
        model.setIsInspecting(c.inspecting);
        model.setIsScanning(c.scanning);
        model.setIsUnlocking(c.unlocking);
        EXPECT_EQ(model.canContinueFromBackup(), c.open) << c.name;
    }
}

namespace {

/// A scan of an encrypted backup that waits at the gate and polls the token as an unlock does.
struct HeldScan {
    Gate gate;
    // Atomic because the scan's thread writes it and the test's thread reads it.
    std::atomic<bool> sawCancel = false;
    corvale::ScanResult result = scanWith(100);
    // True plays a core that stops at its poll; false plays one that returns its result although a
    // cancel was asked for.
    bool throwWhenCancelled = true;

    // The callback keeps a pointer to this object, so the HeldScan must outlive the scan. The
    // tests wait for the scan's end before they return.
    void install(FakeCore& core) {
        core.onScan = [this](const auto&, const auto&, const std::function<bool()>& isCancelled) {
            // The poll comes after the gate, so a cancel made while the scan is held is seen. The
            // function is tested first because calling an empty std::function throws.
            gate.pass();
            sawCancel = isCancelled && isCancelled();
            if (sawCancel && throwWhenCancelled)
                throw corvale::CorvaleError::cancelled();
            return result;
        };
    }
};

} // namespace

TEST(ScanTests, TwoPressesStartOneScan) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("b");
    h.knowBackup(folder, false);
    h.adopt(folder);
    HeldScan scan;
    scan.install(*h.core);
    model.continueToOptions();
    // The second press comes while the first scan is still running and must be ignored; scanCalls
    // stays at 1.
    model.continueToOptions();
    ASSERT_TRUE(scan.gate.waitEntered());
    EXPECT_TRUE(model.isScanning());
    EXPECT_FALSE(model.isUnlocking()); // no sheet for an unencrypted backup
    scan.gate.open();
    ASSERT_TRUE(
        waitUntil([&] { return model.step() == WizardStep::options && !model.isReadingFreeSpace(); }));
    EXPECT_EQ(h.core->calls(h.core->scanCalls), 1);
    EXPECT_EQ(model.scanResult(), scan.result);
    // An unencrypted backup has no use for a password, so neither adoption nor scan asks the
    // store.
    EXPECT_TRUE(h.passwords->log.empty());
}

TEST(ScanTests, WrongPasswordGivesTheCardsTextsAndFocus) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("b");
    h.knowBackup(folder, true);
    h.adopt(folder);
    model.setBackupPassword("wrong");
    // An earlier result is put in place to show that a wrong password clears it. A cancelled scan,
    // by contrast, leaves it standing.
    model.setScanResult(scanWith(1));
    h.core->onScan = [](const auto&, const auto&, const auto&) -> corvale::ScanResult {
        throw corvale::CorvaleError::wrongBackupPassword();
    };
    h.run([&](auto done) { model.continueToOptions(done); });
    const auto error = corvale::CorvaleError::wrongBackupPassword();
    EXPECT_EQ(model.errorMessage(), QString::fromStdString(error.errorDescription()));
    EXPECT_EQ(model.recoverySuggestion(), QString::fromStdString(*error.recoverySuggestion()));
    EXPECT_TRUE(model.focusBackupPassword());
    EXPECT_FALSE(model.scanResult());
    EXPECT_EQ(model.step(), WizardStep::backup);
    EXPECT_FALSE(model.isScanning() || model.isUnlocking() || model.isCancellingUnlock());
    EXPECT_TRUE(h.passwords->log.size() == 1); // only the adoption's lookup
    ASSERT_EQ(h.core->passwordsScanned().size(), 1u);
    EXPECT_EQ(h.core->passwordsScanned()[0], "wrong");
}

TEST(ScanTests, CancelDuringTheUnlock) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("b");
    h.knowBackup(folder, true);
    h.adopt(folder);
    model.setBackupPassword("pw");
    HeldScan scan;
    scan.install(*h.core);
    bool finished = false;
    model.continueToOptions([&] { finished = true; });
    ASSERT_TRUE(scan.gate.waitEntered());
    EXPECT_TRUE(model.isUnlocking());
    model.cancelUnlock();
    EXPECT_TRUE(model.isCancellingUnlock()); // "Stopping…" at once
    EXPECT_TRUE(model.isUnlocking());        // the sheet stays until the core stops
    scan.gate.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(scan.sawCancel);
    EXPECT_FALSE(model.isUnlocking() || model.isScanning() || model.isCancellingUnlock());
    // The core's cancelled error is an answer to the user's own wish: it gives no message and does
    // not move the focus to the password.
    EXPECT_FALSE(model.errorMessage());
    EXPECT_FALSE(model.focusBackupPassword());
    EXPECT_EQ(model.step(), WizardStep::backup);
}

TEST(ScanTests, CancelAfterTheCoreFinishedDropsTheResult) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("b");
    h.knowBackup(folder, true, "U");
    h.adopt(folder);
    model.setBackupPassword("pw");
    model.setRememberBackupPassword(true);
    // The earlier result is made with 5 and the held scan's with 100, so the comparison at the end
    // tells which of them stands.
    const auto earlier = scanWith(5);
    model.setScanResult(earlier);
    // Drops the adoption's lookup from the log. An empty log at the end then means that the
    // cancelled scan saved nothing, although remembering is on.
    h.passwords->log.clear();
    HeldScan scan;
    scan.throwWhenCancelled = false; // the core had already passed its last poll
    scan.install(*h.core);
    bool finished = false;
    model.continueToOptions([&] { finished = true; });
    ASSERT_TRUE(scan.gate.waitEntered());
    // continueToOptions cleared nothing but the texts; the earlier result stands until a new one lands.
    model.cancelUnlock();
    scan.gate.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(model.scanResult(), earlier);
    EXPECT_EQ(model.step(), WizardStep::backup);
    EXPECT_TRUE(h.passwords->log.empty());
    EXPECT_FALSE(model.isUnlocking() || model.isScanning());
}

TEST(ScanTests, AnUnencryptedScanCanBeCancelledAtOnce) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("b");
    h.knowBackup(folder, false);
    h.adopt(folder);
    HeldScan scan;
    scan.throwWhenCancelled = false; // a hung disk: the core does not stop
    scan.install(*h.core);
    bool finished = false;
    model.continueToOptions([&] { finished = true; });
    ASSERT_TRUE(scan.gate.waitEntered());
    model.cancelUnlock();
    // Unlike an unlock, which stays on screen until the core stops, a plain scan is let go at
    // once: the model is free again while the core still hangs at the gate.
    EXPECT_FALSE(model.isScanning());
    EXPECT_TRUE(model.canContinueFromBackup());
    EXPECT_TRUE(model.canAdoptBackup());
    scan.gate.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The abandoned scan does return a result once the gate opens, but it comes too late to be
    // taken or to move the step.
    EXPECT_FALSE(model.scanResult());
    EXPECT_EQ(model.step(), WizardStep::backup);
}

TEST(ScanTests, SecretStoreAfterASuccessfulScan) {
    struct Case {
        const char* name;
        bool remember;
        bool storeAccepts;
        bool storedBefore;
        std::vector<std::string> calls; // after the adoption's load
        bool hasStoredAfter;
        // A refused save turns the switch off and leaves the card's note.
        bool rememberAfter;
        bool notSavedAfter;
    };
    // A refused save counts as nothing stored, even where "old" was there before. A refused delete
    // leaves the item, so hasStoredPassword stays true, yet no note is due because no save was
    // asked for.
    const Case cases[] = {
        {"remember, accepted", true, true, false, {"save"}, true, true, false},
        {"remember, refused", true, false, true, {"save"}, false, false, true},
        {"forget, was stored", false, true, true, {"delete"}, false, false, false},
        {"forget, delete refused", false, false, true, {"delete"}, true, false, false},
    };
    for (const auto& c : cases) {
        Harness h;
        auto& model = h.make();
        const auto folder = h.folder("b");
        h.knowBackup(folder, true, "UDID");
        if (c.storedBefore)
            h.passwords->items["UDID"] = "old";
        h.adopt(folder);
        h.passwords->log.clear();
        h.passwords->acceptsWrites = c.storeAccepts;
        // The trailing blank is deliberate: scan, store and memory must keep the password as it
        // was typed.
        model.setBackupPassword("new pw ");
        model.setRememberBackupPassword(c.remember);
        Gate gate;
        h.core->onScan = [&](const auto&, const auto&, const auto&) {
            gate.pass();
            return scanWith(1);
        };
        bool finished = false;
        model.continueToOptions([&] { finished = true; });
        ASSERT_TRUE(gate.waitEntered());
        // What the store keeps is what the scan used, whatever is typed meanwhile.
        model.setBackupPassword("typed later");
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        ASSERT_TRUE(waitUntil([&] { return !h.passwords->log.empty(); }));
        // Lets events that are already queued run, so that an unwanted second call to the store
        // would show up in the list.
        QCoreApplication::processEvents();
        std::vector<std::string> calls;
        for (const auto& call : h.passwords->log) {
            calls.push_back(call.operation);
            EXPECT_EQ(call.account, "UDID") << c.name;
            if (call.operation == "save") {
                EXPECT_EQ(call.password, "new pw ") << c.name;
            }
        }
        EXPECT_EQ(calls, c.calls) << c.name;
        // The store's answer may arrive after the scan's callback, so these two states are waited
        // for and not read at once.
        EXPECT_TRUE(waitUntil([&] { return model.hasStoredPassword() == c.hasStoredAfter; })) << c.name;
        EXPECT_TRUE(waitUntil([&] { return model.passwordNotSaved() == c.notSavedAfter; })) << c.name;
        EXPECT_EQ(model.rememberBackupPassword(), c.rememberAfter) << c.name;
        // The password used stays in memory for this backup either way.
        model.setBackupPassword(QString());
        // With the field emptied, currentPassword falls back to the one the scan used, not to
        // "typed later".
        EXPECT_EQ(model.currentPassword(), QString("new pw ")) << c.name;
    }
}

TEST(ScanTests, TheSheetGoesBeforeASlowDestinationIsSettled) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("b");
    h.knowBackup(folder, true);
    h.adopt(folder);
    model.setBackupPassword("pw");
    h.core->onScan = [](const auto&, const auto&, const auto&) { return scanWith(1); };
    // Holds the free space reading, which opens the gap between the end of the scan and the
    // settled destination for checking.
    Gate stalled;
    h.core->onFreeSpace = [&](const auto&) {
        stalled.pass();
        return std::int64_t{1000};
    };
    bool finished = false;
    model.continueToOptions([&] { finished = true; });
    ASSERT_TRUE(stalled.waitEntered());
    EXPECT_EQ(model.step(), WizardStep::options);
    EXPECT_FALSE(model.isScanning() || model.isUnlocking());
    EXPECT_TRUE(model.destinationURL());
    EXPECT_TRUE(model.isReadingFreeSpace());
    EXPECT_FALSE(model.canExport()); // waits for the reading
    model.cancelUnlock();            // nothing to stop any more
    EXPECT_FALSE(model.isCancellingUnlock());
    stalled.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The done callback comes only once the reading is in, so the value needs no further wait.
    EXPECT_EQ(model.availableBytes(), 1000);
    EXPECT_TRUE(model.canExport());
}

TEST(ScanTests, AKeptDestinationIsReadAgainAfterTheScan) {
    Harness h;
    auto& model = h.make();
    const auto destination = h.folder("dest");
    h.run([&](auto done) { model.setDestination(destination, done); });
    std::int64_t free = 10;
    h.core->onFreeSpace = [&](const auto&) { return free; };
    // The callback answers 20 by the time the scan runs. Finding 20 afterwards shows that the free
    // space was read again, although the destination stayed the same.
    free = 20;
    h.scanTo(h.folder("b"), scanWith(1));
    EXPECT_EQ(model.destinationURL(), destination);
    EXPECT_EQ(model.availableBytes(), 20);
}
