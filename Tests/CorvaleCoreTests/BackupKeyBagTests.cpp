/*
 * Tests BackupKeyBag through its whole life: parse reads the tagged records, unlock derives a key
 * from the password and unwraps the class keys, and key and unwrapPersistentKey then hand out what
 * was unwrapped. Well-formed bags are written by the fixture from a KeyBagLayout, while odd or
 * damaged ones are joined by hand from single records. Before unlock succeeds no class key is
 * available, and a failed or cancelled unlock must be seen as such. Iteration counts are mostly
 * tiny to keep the derivations quick.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backup/BackupKeyBag.hpp"
#include "KeyBagFixture.hpp"
#include "Model/CorvaleError.hpp"

using namespace corvale;
namespace fixture = corvale::testing::KeyBagFixture;
using corvale::testing::FixtureClassKey;
using corvale::testing::KeyBagLayout;

namespace {

// Copies the secret into plain Bytes so that it can be compared with the fixture's keys.
Bytes toBytes(const SecretBytes& s) { return Bytes(s.begin(), s.end()); }

// Keeps the order given, which matters: the parser decides from a record's position whether it
// belongs to the bag or to a class key.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

CorvaleError errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CorvaleError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return CorvaleError::ioFailure("<none>");
}

// A class key that is not wrapped with the password key.
FixtureClassKey deviceOnlyClass(std::uint32_t clas) {
    FixtureClassKey key;
    key.clas = clas;
    // The standard layout's class keys carry 2 here; with 1, unlock has to leave the key alone.
    key.wrap = 1;
    key.key = fixture::sampleKey(clas);
    return key;
}

// An unusable bag reads to its end but lacks a salt, an iteration count or a class key. A
// truncated one has a record whose length runs past the end. Input too short for even one record
// header counts as unusable.
const CorvaleError unusable = CorvaleError::ioFailure("This encrypted backup is missing a usable key bag.");
const CorvaleError truncated = CorvaleError::ioFailure("The backup key bag is truncated.");

// The smallest records a usable bag needs, before and after the class keys a case adds.
const Bytes head = join({fixture::integerRecord("TYPE", 1), fixture::record("UUID", Bytes(16, 0xB0)),
                         fixture::record("SALT", Bytes(20, 0x5A)), fixture::integerRecord("ITER", 10)});
// Has to follow head: the first UUID in the data names the bag, and each later one opens a new
// class key. The wrapped key is mere filler, enough for parsing but not for unlocking.
const Bytes classOne = join({fixture::record("UUID", Bytes(16, 1)), fixture::integerRecord("CLAS", 1),
                             fixture::integerRecord("WRAP", 2), fixture::record("WPKY", Bytes(40, 7))});

} // namespace

TEST(BackupKeyBagParse, ReadsTheFixtureBag) {
    // Seven and five iterations and three class keys are all different, so fields that were mixed
    // up in parsing would show.
    KeyBagLayout layout = fixture::standardLayout("pw", 7, 5, 3);
    layout.type = 2;
    layout.wrap = 1;
    layout.classKeys[1].keyType = 1;
    const BackupKeyBag bag = BackupKeyBag::parse(fixture::write(layout));
    EXPECT_EQ(bag.type, 2u);
    EXPECT_EQ(bag.uuid, layout.uuid);
    EXPECT_EQ(bag.wrap, 1u);
    EXPECT_EQ(bag.salt, layout.salt);
    EXPECT_EQ(bag.iterations, 7);
    EXPECT_EQ(bag.doubleSalt, layout.doubleSalt);
    EXPECT_EQ(bag.doubleIterations, 5);
    ASSERT_EQ(bag.classKeys.size(), 3u);
    // Class keys are looked up by class number, not by position, so the layout's entry at index 1
    // is found under 2.
    const BackupClassKey& second = bag.classKeys.at(2);
    EXPECT_EQ(second.uuid, layout.classKeys[1].uuid);
    EXPECT_EQ(second.clas, 2u);
    EXPECT_EQ(second.wrap, 2u);
    EXPECT_EQ(second.keyType, 1u);
    EXPECT_EQ(second.wrappedKey.size(), 40u);
    // Parsing only stores the wrapped form; unwrapping is left to unlock.
    EXPECT_FALSE(second.unwrappedKey);
    EXPECT_EQ(bag.unwrappedClassKeyCount(), 0u);
}

TEST(BackupKeyBagParse, RecordRules) {
    const Bytes usable = join({head, classOne});
    // A header is 8 bytes, a tag and a big-endian length, so 7 trailing bytes cannot form a record
    // and are ignored. A later record replaces an earlier one: the 2-byte ITER is too short for a
    // number and makes the bag unusable although head already gave 10. Of the 8-byte ITER only the
    // last four bytes count, 0x00002710, which is 10000. Each row has either an error or a check,
    // never both.
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<CorvaleError> error;
        std::function<void(const BackupKeyBag&)> check;
    } table[] = {
        {"empty", {}, unusable, {}},
        {"fewer than 8 bytes", Bytes{'T', 'Y', 'P', 'E', 0, 0, 0}, unusable, {}},
        {"7 trailing bytes", join({usable, Bytes(7, 0xFF)}), std::nullopt,
         [&](const BackupKeyBag& bag) { EXPECT_EQ(bag, BackupKeyBag::parse(usable)); }},
        {"last length one past the end",
         join({usable, Bytes{'S', 'A', 'L', 'T', 0, 0, 0, 3, 1, 2}}),
         truncated,
         {}},
        {"2-byte ITER", join({head, fixture::record("ITER", Bytes{0, 10}), classOne}), unusable, {}},
        {"8-byte ITER", join({head, fixture::record("ITER", fixture::fromHex("0000000100002710")), classOne}),
         std::nullopt, [](const BackupKeyBag& bag) { EXPECT_EQ(bag.iterations, 10000); }},
        {"no salt",
         join({fixture::integerRecord("ITER", 10), fixture::record("UUID", Bytes(16)), classOne}),
         unusable,
         {}},
        {"only the bag's UUID", head, unusable, {}},
        {"records before the first class key",
         join({fixture::integerRecord("CLAS", 9), fixture::integerRecord("KTYP", 9),
               fixture::record("WPKY", Bytes(8)), fixture::integerRecord("WRAP", 5), head, classOne}),
         std::nullopt,
         [](const BackupKeyBag& bag) {
             // With no class key open yet, WRAP goes to the bag itself, while CLAS, KTYP and WPKY
             // are dropped.
             EXPECT_EQ(bag.wrap, 5u);
             ASSERT_EQ(bag.classKeys.size(), 1u);
             EXPECT_EQ(bag.classKeys.at(1).keyType, 0u);
             EXPECT_EQ(bag.classKeys.at(1).wrappedKey, Bytes(40, 7));
         }},
        {"class key without CLAS, and a repeated class",
         join({head, fixture::record("UUID", Bytes(16, 3)), fixture::integerRecord("WRAP", 1), classOne,
               fixture::record("UUID", Bytes(16, 4)), fixture::integerRecord("CLAS", 1)}),
         std::nullopt,
         [](const BackupKeyBag& bag) {
             // The key without CLAS is filed under class 0, which makes two entries with class 1.
             ASSERT_EQ(bag.classKeys.size(), 2u);
             EXPECT_EQ(bag.classKeys.at(0).uuid, Bytes(16, 3));
             EXPECT_EQ(bag.classKeys.at(1).uuid, Bytes(16, 4)); // the later class key 1 wins
             // The repeated class replaces the earlier entry as a whole. Its WRAP was never given,
             // so it reads 0 instead of keeping the 2 from classOne.
             EXPECT_EQ(bag.classKeys.at(1).wrap, 0u);
         }},
        {"bag records after class keys, unknown and non-ASCII tags",
         join({head, classOne, fixture::integerRecord("ITER", 77), fixture::record("DPSL", Bytes(4, 1)),
               fixture::integerRecord("DPIC", 3), fixture::record("ZZZZ", Bytes(3)),
               fixture::record("\xC3\xA9\xC3\xA9", Bytes(2)), fixture::integerRecord("KTYP", 6)}),
         std::nullopt,
         [](const BackupKeyBag& bag) {
             // ITER, DPSL and DPIC belong to the bag wherever they appear, so 77 replaces the 10
             // from head.
             EXPECT_EQ(bag.iterations, 77);
             EXPECT_EQ(bag.doubleSalt, Bytes(4, 1));
             EXPECT_EQ(bag.doubleIterations, 3);
             // Neither bag records nor unknown tags close the open class key, so the KTYP at the
             // very end still reaches class 1.
             EXPECT_EQ(bag.classKeys.at(1).keyType, 6u);
         }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        if (row.error) {
            EXPECT_EQ(errorOf([&] { BackupKeyBag::parse(row.bytes); }), *row.error);
        } else {
            // Rows that expect an error leave check empty, and calling an empty std::function
            // would throw, so it is called only on this branch.
            row.check(BackupKeyBag::parse(row.bytes));
        }
    }
}

TEST(BackupKeyBagParse, TruncatedFixtureBag) {
    const Bytes whole = fixture::write(fixture::standardLayout("pw"));
    // Every cut inside the last record's value leaves a length that runs past the end.
    for (std::size_t cut = 1; cut < 40; ++cut)
        EXPECT_EQ(errorOf([&] { BackupKeyBag::parse(ByteView(whole).first(whole.size() - cut)); }), truncated)
            << cut;
}

TEST(BackupKeyBagUnlock, RightWrongAndEmptyPasswords) {
    // The password is compared by its exact bytes. The last two rows show the same visible letter,
    // once as a single code point (C3 A4) and once as "a" with a combining mark (61 CC 88), and
    // only the identical spelling unlocks.
    const struct {
        std::string bagPassword, given;
        std::optional<std::uint32_t> doubleIterations;
        bool unlocks;
    } table[] = {
        {"correct horse", "correct horse", 10, true},
        {"correct horse", "correct horse", std::nullopt, true}, // SHA-1 only
        {"correct horse", "correct hors", 10, false},
        {"correct horse", "correct horse ", 10, false}, // passed exactly, never trimmed
        {"correct horse", "", 10, false},
        {"", "", 10, true},
        {"", "x", 10, false},
        {"p\xC3\xA4ss", "p\xC3\xA4ss", 10, true},
        {"p\xC3\xA4ss", "pa\xCC\x88ss", 10, false}, // not normalised either
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.bagPassword + " / " + row.given);
        BackupKeyBag bag = BackupKeyBag::parse(
            fixture::write(fixture::standardLayout(row.bagPassword, 3, row.doubleIterations)));
        if (!row.unlocks) {
            const CorvaleError e = errorOf([&] { bag.unlock(row.given); });
            EXPECT_EQ(e.errorCase(), CorvaleError::Case::wrongBackupPassword);
            // Searching for an empty string succeeds at position 0, so the check below would fail
            // for an empty password. For the others it makes sure that the error message does not
            // repeat what was typed.
            if (!row.given.empty()) {
                EXPECT_EQ(std::string(e.what()).find(row.given), std::string::npos);
            }
            continue;
        }
        bag.unlock(row.given);
        // Four is the number of class keys the standard layout holds when none is given.
        EXPECT_EQ(bag.unwrappedClassKeyCount(), 4u);
        for (std::uint32_t clas = 1; clas <= 4; ++clas)
            EXPECT_EQ(toBytes(bag.key(clas)), fixture::sampleKey(clas));
    }
}

TEST(BackupKeyBagUnlock, DerivesWithSHA1OnlyWithoutAUsableSecondStage) {
    // The second stage needs both a non-empty salt and a count above zero. The four pairs each
    // spoil one of them: empty salt, zero count, no count, no salt.
    for (const auto& [salt, count] :
         std::vector<std::pair<std::optional<Bytes>, std::optional<std::uint32_t>>>{
             {Bytes{}, 10}, {Bytes(20, 1), 0}, {Bytes(20, 1), std::nullopt}, {std::nullopt, 10}}) {
        KeyBagLayout layout = fixture::standardLayout("pw", 3);
        layout.doubleSalt = salt;
        layout.doubleIterations = count;
        BackupKeyBag bag = BackupKeyBag::parse(fixture::write(layout)); // wrapped under the SHA-1-only key
        bag.unlock("pw");
        EXPECT_EQ(bag.unwrappedClassKeyCount(), 4u);
    }
}

TEST(BackupKeyBagUnlock, OnlyPasswordWrappedClassKeysAreUnwrapped) {
    KeyBagLayout layout = fixture::standardLayout("pw", 3, 3, 2);
    layout.classKeys.push_back(deviceOnlyClass(5));
    BackupKeyBag bag = BackupKeyBag::parse(fixture::write(layout));
    bag.unlock("pw");
    EXPECT_EQ(bag.unwrappedClassKeyCount(), 2u);
    EXPECT_FALSE(bag.classKeys.at(5).unwrappedKey);
    // A class that is present but still wrapped gives the same error as class 12, which the bag
    // does not have at all.
    EXPECT_EQ(errorOf([&] { bag.key(5); }),
              CorvaleError::ioFailure("This backup is missing protection class 5."));
    EXPECT_EQ(errorOf([&] { bag.key(12); }),
              CorvaleError::ioFailure("This backup is missing protection class 12."));

    // With no password-wrapped key there is nothing to confirm the password against, so unlock
    // reports a wrong password instead of succeeding with no keys.
    KeyBagLayout none = fixture::standardLayout("pw", 3, 3, 0);
    none.classKeys.push_back(deviceOnlyClass(1));
    BackupKeyBag locked = BackupKeyBag::parse(fixture::write(none));
    EXPECT_EQ(errorOf([&] { locked.unlock("pw"); }).errorCase(), CorvaleError::Case::wrongBackupPassword);

    KeyBagLayout missing = fixture::standardLayout("pw", 3, 3, 2);
    // Class 1 could still be unwrapped, but one password-wrapped class key without its WPKY makes
    // the whole unlock fail.
    missing.classKeys[1].writeWrappedKey = false;
    BackupKeyBag noWPKY = BackupKeyBag::parse(fixture::write(missing));
    EXPECT_EQ(errorOf([&] { noWPKY.unlock("pw"); }).errorCase(), CorvaleError::Case::wrongBackupPassword);
}

// The check is asked before, between and after the derivations; answering true at any of them stops the
// unlock with no class key unwrapped.
TEST(BackupKeyBagUnlock, CancellationAtEachCheck) {
    const Bytes twoStage = fixture::write(fixture::standardLayout("pw", 3, 3));
    for (int cancelAt = 1; cancelAt <= 3; ++cancelAt) {
        BackupKeyBag bag = BackupKeyBag::parse(twoStage);
        int calls = 0;
        // The callback counts its calls and answers true at exactly one of them; with cancelAt 2,
        // for example, that is the check between the two derivations.
        const CorvaleError e = errorOf([&] { bag.unlock("pw", [&] { return ++calls == cancelAt; }); });
        EXPECT_EQ(e.errorCase(), CorvaleError::Case::cancelled) << cancelAt;
        // Once the answer is true the check is not asked again.
        EXPECT_EQ(calls, cancelAt);
        EXPECT_EQ(bag.unwrappedClassKeyCount(), 0u);
    }
    int calls = 0;
    BackupKeyBag bag = BackupKeyBag::parse(twoStage);
    // Calls is raised before the comparison, so it is never 0 and this callback only counts.
    bag.unlock("pw", [&] { return ++calls == 0; });
    EXPECT_EQ(calls, 3);

    BackupKeyBag oneStage =
        BackupKeyBag::parse(fixture::write(fixture::standardLayout("pw", 3, std::nullopt)));
    calls = 0;
    oneStage.unlock("pw", [&] { return ++calls == 0; });
    // Without the second stage there is no check between derivations, only one before and one
    // after.
    EXPECT_EQ(calls, 2);

    // Cancelled at once: no derivation runs, or four billion rounds would never end.
    Bytes huge =
        join({fixture::integerRecord("TYPE", 1), fixture::record("UUID", Bytes(16, 0xB0)),
              fixture::record("SALT", Bytes(20, 0x5A)), fixture::integerRecord("ITER", 0xFFFFFFFF),
              fixture::record("DPSL", Bytes(20, 1)), fixture::integerRecord("DPIC", 0xFFFFFFFF), classOne});
    BackupKeyBag slow = BackupKeyBag::parse(huge);
    // The largest 32-bit count must come through as a positive number and not wrap to -1.
    EXPECT_EQ(slow.iterations, 4294967295);
    EXPECT_EQ(errorOf([&] { slow.unlock("pw", [] { return true; }); }).errorCase(),
              CorvaleError::Case::cancelled);
}

// A Finder backup derives for seconds; the check must also be asked while the keys are derived, so that a
// cancelled unlock does not wait out a whole derivation.
TEST(BackupKeyBagUnlock, CancellationIsPolledDuringTheDerivations) {
    const Bytes bytes = fixture::write(fixture::standardLayout("pw", 100'000, 200'000));
    int calls = 0;
    BackupKeyBag bag = BackupKeyBag::parse(bytes);
    bag.unlock("pw", [&] { return ++calls == 0; });
    EXPECT_EQ(bag.unwrappedClassKeyCount(), 4u);
    // Integer division gives 12 for 200,000 rounds and 6 for 100,000, so the bound is 3 + 12 - 1 +
    // 6 - 1 = 19. It allows each stage one poll fewer than its full blocks of 16,384 rounds, and
    // more polls are fine.
    EXPECT_GE(calls, 3 + 200'000 / 16'384 - 1 + 100'000 / 16'384 - 1);

    // The fourth check comes while the SHA-256 stage runs (before, then inside it).
    BackupKeyBag cancelled = BackupKeyBag::parse(bytes);
    // The counter is shared with the run above and must start again from zero for the fourth call
    // to mean the fourth check of this unlock.
    calls = 0;
    EXPECT_EQ(errorOf([&] { cancelled.unlock("pw", [&] { return ++calls == 4; }); }).errorCase(),
              CorvaleError::Case::cancelled);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(cancelled.unwrappedClassKeyCount(), 0u);
}

TEST(BackupKeyBagPersistentKeys, UnwrapsWithTheClassKey) {
    BackupKeyBag bag = BackupKeyBag::parse(fixture::write(fixture::standardLayout("pw", 3, 3, 3)));
    const Bytes fileKey = fixture::sampleKey(99);
    // A persistent key is the class number in four bytes followed by the file key wrapped with
    // that class's key.
    const Bytes persistent = fixture::persistentKey(3, fixture::sampleKey(3), fileKey);
    EXPECT_EQ(errorOf([&] { bag.unwrapPersistentKey(persistent); }),
              CorvaleError::ioFailure("This backup is missing protection class 3.")); // still locked
    bag.unlock("pw");
    EXPECT_EQ(toBytes(bag.unwrapPersistentKey(persistent)), fileKey);

    // Labelled class 2 but wrapped with the key of class 3: the class is found, the unwrapping
    // fails, and that is reported like a wrong password.
    Bytes otherClass = fixture::persistentKey(2, fixture::sampleKey(3), fileKey);
    EXPECT_EQ(errorOf([&] { bag.unwrapPersistentKey(otherClass); }).errorCase(),
              CorvaleError::Case::wrongBackupPassword);
    const CorvaleError missing = CorvaleError::ioFailure("A backup file is missing its encryption key.");
    // Seven bytes are too few to be tried at all, while the twelve below hold a class number and a
    // stub of wrapped key, so unwrapping is attempted and fails.
    EXPECT_EQ(errorOf([&] { bag.unwrapPersistentKey(ByteView(persistent).first(7)); }), missing);
    EXPECT_EQ(errorOf([&] { bag.unwrapPersistentKey(ByteView(persistent).first(12)); }).errorCase(),
              CorvaleError::Case::wrongBackupPassword);
    // The first four bytes read as class 12, which the bag lacks. The error names the class, so
    // the lookup comes before the wrapped bytes are judged.
    EXPECT_EQ(errorOf([&] {
                  bag.unwrapPersistentKey(
                      fixture::fromHex("0C000000 0102030405060708090A0B0C0D0E0F1011121314151617"));
              }),
              CorvaleError::ioFailure("This backup is missing protection class 12."));
}

TEST(BackupKeyBagPersistentKeys, ProtectionClassIsLittleEndian) {
    // Fewer than four bytes give no class, and bytes after the fourth are ignored.
    EXPECT_EQ(BackupKeyBag::protectionClass(Bytes{3, 0, 0}), std::nullopt);
    EXPECT_EQ(BackupKeyBag::protectionClass(Bytes{3, 0, 0, 0}), 3u);
    EXPECT_EQ(BackupKeyBag::protectionClass(Bytes{3, 0, 0, 0, 9, 9}), 3u);
    // The first byte is the lowest: 0x0C plus 1 shifted left by 24 bits is 0x0100000C. The
    // integers inside the key bag run the other way, with the highest byte first.
    EXPECT_EQ(BackupKeyBag::protectionClass(Bytes{0x0C, 0, 0, 1}), 0x0100000Cu);
}
