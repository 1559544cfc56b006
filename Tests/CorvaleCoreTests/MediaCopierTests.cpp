/*
 * Drives MediaCopier::copy and MediaCopyPool against real files in temporary folders and checks
 * the result object as well as what is left on disk. The helpers make repeatable content, encrypt
 * it and build jobs. A job then goes through the copier, and the destination is read back, with
 * its date, mode and neighbouring names compared where they matter. The copier tests run twice,
 * once for each way of writing, and share a stop flag that the copier polls. The pool tests submit
 * many jobs and collect them with next(), relying on submission order and on cancel() and the
 * destructor leaving no partial file.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Backup/BackupCrypto.hpp"
#include "Export/MediaCopier.hpp"
#include "KeyBagFixture.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"

using namespace corvale;
using corvale::testing::TempDir;

namespace fs = std::filesystem;

namespace {

// Fills a buffer from a linear congruential generator, so the same size and seed give the same
// bytes again. Tests use this to rebuild the expected content instead of keeping it. A shorter
// pattern is a prefix of a longer one with the same seed. The unsigned arithmetic wraps modulo
// 2^32 by design.
Bytes pattern(std::size_t size, std::uint32_t seed) {
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 7;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    // The string is built from an iterator range, so zero bytes in the content are kept and do not
    // end it early.
    corvale::testing::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

Bytes readBytes(const fs::path& path) {
    const std::string s = corvale::testing::readFile(path);
    return Bytes(s.begin(), s.end());
}

// Makes the stored form of a file: AES-CBC with the zero IV that the copier must also assume. With
// pad off, the plaintext has to be a whole number of 16-byte blocks; the callers pass 64 and 4 *
// 4096 bytes.
Bytes encrypted(ByteView key, const Bytes& plain, bool pad = true) {
    return BackupCrypto::aesCBC(key, BackupCrypto::zeroIV, plain, true, pad);
}

SecretBytes secret(const Bytes& key) { return SecretBytes(key.begin(), key.end()); }

MediaCopyJob job(fs::path source, fs::path dest, std::optional<Date> date = std::nullopt) {
    MediaCopyJob j;
    j.source = std::move(source);
    j.dest = std::move(dest);
    j.modificationDate = date;
    return j;
}

// A job with a key is one to decrypt. Leaving plaintextSize empty makes the copier find the end of
// the content from the padding instead.
MediaCopyJob decryptJob(fs::path source, fs::path dest, const Bytes& key,
                        std::optional<std::int64_t> plaintextSize, std::optional<Date> date = std::nullopt) {
    MediaCopyJob j = job(std::move(source), std::move(dest), date);
    j.fileKey = secret(key);
    j.plaintextSize = plaintextSize;
    return j;
}

MediaCopyJob moveJob(fs::path source, fs::path dest, std::optional<Date> date = std::nullopt) {
    MediaCopyJob j = job(std::move(source), std::move(dest), date);
    j.move = true;
    return j;
}

// The umask can be read only by setting it, so a value is put in and the old one restored at once.
// It belongs to the whole process: call this while no other thread is creating files.
mode_t currentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed stat
// the caller gets a zeroed struct, and its own checks then fail as well.
struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Directory iteration has no defined order, so the names are sorted to allow comparison with a
// fixed list.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// No temporary name of the copy step is left in the folder.
void expectNoTemporaryFiles(const fs::path& folder) {
    for (const std::string& name : namesIn(folder)) {
        // Two separate checks: the library's own test for temporary names, and the literal marker,
        // which still catches a leftover if isTemporaryName stops recognising it.
        EXPECT_FALSE(FileSystem::isTemporaryName(name)) << folder / name;
        EXPECT_EQ(name.find(".corvale-tmp-"), std::string::npos) << folder / name;
    }
}

// Becomes part of the gtest test name, so the words must stay free of spaces and punctuation.
const char* modeName(bool unnamed) { return unnamed ? "unnamed" : "named"; }

// The quarter second is exact in binary floating point, so the nanoseconds can be compared for
// equality: 0.25 s is 250'000'000 ns.
constexpr Date sampleDate{1'600'000'000.25};

// The copy step's two ways of writing: an unnamed file, and a short temporary name.
class MediaCopierWriting : public ::testing::TestWithParam<bool> {
protected:
    // Blocks default to 1 MiB, which holds the small test files whole; tests pass a smaller size
    // when they need several blocks.
    MediaCopyTuning tuning(std::size_t blockSize = std::size_t{1} << 20) const {
        MediaCopyTuning t;
        t.blockSize = blockSize;
        t.allowUnnamed = GetParam();
        return t;
    }

    TempDir dir;
    // gtest builds a new fixture for each test, so this starts out false. Within one test it keeps
    // its value from copy to copy, and a test that sets it must reset it before the next copy that
    // should run.
    std::atomic<bool> stop{false};
};

TEST_P(MediaCopierWriting, PlainCopiesAreExactWithModeAndDate) {
    const fs::path sources = dir / "backup", out = dir / "out";
    fs::create_directories(out);
    // Empty, one byte, a typical photo, and several blocks of a small block size (with a partial last one).
    const struct {
        std::size_t size;
        std::size_t blockSize;
        bool withDate;
        bool replacing;
    } cases[] = {
        {0, 1 << 20, true, false},
        {1, 1 << 20, false, false},
        {20'000, 1 << 20, true, true},
        {3 * 4096 + 5, 4096, true, true},
    };
    // Numbers the files so that each case has its own source and destination. The last case is 3 *
    // 4096 + 5 = 12293 bytes: three full blocks and a rest of 5.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        const Bytes content = pattern(c.size, static_cast<std::uint32_t>(c.size));
        const MediaCopyJob copy =
            job(sources / ("file-" + std::to_string(n)), out / ("IMG-" + std::to_string(n)),
                c.withDate ? std::optional<Date>(sampleDate) : std::nullopt);
        ++n;
        writeBytes(copy.source, content);
        if (c.replacing) {
            writeBytes(copy.dest, Bytes{'o', 'l', 'd'});
            // The old file gets mode 0600, so under a usual umask the mode check below shows that
            // a replaced file does not inherit the permissions of the one it replaces.
            fs::permissions(copy.dest, fs::perms::owner_read | fs::perms::owner_write);
        }
        const MediaCopyResult result = MediaCopier::copy(copy, stop, tuning(c.blockSize));
        EXPECT_EQ(result.outcome, MediaCopyOutcome::copied) << result.error;
        EXPECT_EQ(result.bytesWritten, static_cast<std::int64_t>(c.size));
        EXPECT_TRUE(result.error.empty());
        EXPECT_EQ(readBytes(copy.dest), content);
        const struct stat info = statOf(copy.dest);
        // The mask drops the file type bits of st_mode. The expected mode is that of a newly
        // created file: with umask 022 it is 0644, with 027 it is 0640.
        EXPECT_EQ(info.st_mode & 07777, 0644u & ~currentUmask());
        if (c.withDate) {
            EXPECT_EQ(info.st_mtim.tv_sec, 1'600'000'000);
            EXPECT_EQ(info.st_mtim.tv_nsec, 250'000'000);
        }
        EXPECT_EQ(readBytes(copy.source), content); // the source is only read
    }
    expectNoTemporaryFiles(out);
    // One name for each case: replacing a file must not leave a second one beside it.
    EXPECT_EQ(namesIn(out).size(), std::size(cases));
}

TEST_P(MediaCopierWriting, MissingSourceTouchesNothing) {
    fs::create_directories(dir / "out");
    writeBytes(dir / "out" / "kept", Bytes{'k'});
    // Copy and move must agree here: a missing source is an outcome of its own with no error text,
    // and the file already at the destination survives.
    for (const bool move : {false, true}) {
        MediaCopyJob missing = job(dir / "backup" / "gone", dir / "out" / "kept");
        missing.move = move;
        const MediaCopyResult result = MediaCopier::copy(missing, stop, tuning());
        EXPECT_EQ(result.outcome, MediaCopyOutcome::sourceMissing) << move;
        EXPECT_TRUE(result.error.empty());
        EXPECT_EQ(readBytes(missing.dest), Bytes{'k'});
    }
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"kept"});
}

TEST_P(MediaCopierWriting, EncryptedFilesAreCutOrUnpadded) {
    const Bytes key = corvale::testing::KeyBagFixture::sampleKey(3);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // 20483 bytes, padded to 20496. In blocks of 4096 that is five full ones and a last piece of
    // 16 bytes, which holds 3 bytes of content and 13 of padding.
    const Bytes multiBlock = pattern(5 * 4096 + 3, 9);
    // 5000 bytes become 5008 once padded, so a recorded size of 5000 cuts 8 bytes from the
    // decrypted data and one of 4990 cuts 18.
    const Bytes photo = pattern(5000, 1);
    // PKCS#7 padding ends in a byte from 1 to 16, so a final 0 can never be valid.
    const Bytes unpaddable = [] {
        Bytes b = pattern(64, 4);
        b.back() = 0; // decrypted, this block ends in a byte no padding has
        return b;
    }();
    // Encrypted without padding, so that decryption brings back the 0 itself as the last byte;
    // with padding on, a valid block would follow it.
    const Bytes noValidPadding = encrypted(key, unpaddable, false);
    // A recorded size that fits the file decides the length and padding is ignored, even for size
    // 0. One larger than the file is unusable and the padding decides: 1000 for a 112-byte file
    // still gives the 100 bytes, while 65 for the 64-byte file fails on its bad padding. An empty
    // file has no padding to read, so it is accepted only with a recorded size of 0.
    const struct {
        const char* name;
        Bytes cipher;
        std::optional<std::int64_t> plaintextSize;
        // One case uses 100, which is not a multiple of the 16-byte cipher block, so the copier
        // may not assume that the two line up.
        std::size_t blockSize;
        std::optional<Bytes> expected; // absent: the copy fails and writes nothing
    } cases[] = {
        {"recorded size", encrypted(key, photo), 5000, 1 << 20, photo},
        {"recorded size short of the plaintext", encrypted(key, photo), 4990, 1 << 20,
         Bytes(photo.begin(), photo.begin() + 4990)},
        {"recorded zero", encrypted(key, pattern(100, 2)), 0, 1 << 20, Bytes{}},
        {"recorded size larger than the file", encrypted(key, pattern(100, 2)), 1000, 1 << 20,
         pattern(100, 2)},
        {"recorded size over many blocks", encrypted(key, multiBlock), 5 * 4096 + 3, 4096, multiBlock},
        {"no recorded size", encrypted(key, pattern(5000, 3)), std::nullopt, 1 << 20, pattern(5000, 3)},
        {"no recorded size, a whole block of padding", encrypted(key, pattern(4096, 5)), std::nullopt,
         1 << 20, pattern(4096, 5)},
        {"no recorded size, many blocks", encrypted(key, multiBlock), std::nullopt, 4096, multiBlock},
        {"no recorded size, padding cut between blocks", encrypted(key, multiBlock), std::nullopt, 100,
         multiBlock},
        {"no recorded size, empty plaintext", encrypted(key, Bytes{}), std::nullopt, 1 << 20, Bytes{}},
        {"no recorded size, invalid padding", noValidPadding, std::nullopt, 1 << 20, std::nullopt},
        {"no recorded size, invalid padding after many blocks", encrypted(key, pattern(4 * 4096, 6), false),
         std::nullopt, 4096, std::nullopt},
        {"unusable recorded size, invalid padding", noValidPadding, 65, 1 << 20, std::nullopt},
        {"an empty stored file", Bytes{}, std::nullopt, 1 << 20, std::nullopt},
        {"an empty stored file of recorded size zero", Bytes{}, 0, 1 << 20, Bytes{}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A date is set on all of these jobs, so the decrypting path is checked for it too.
        const MediaCopyJob copy =
            decryptJob(dir / "backup" / ("file-" + std::to_string(n)), out / ("IMG-" + std::to_string(n)),
                       key, c.plaintextSize, sampleDate);
        ++n;
        writeBytes(copy.source, c.cipher);
        const MediaCopyResult result = MediaCopier::copy(copy, stop, tuning(c.blockSize));
        if (c.expected) {
            EXPECT_EQ(result.outcome, MediaCopyOutcome::copied) << result.error;
            EXPECT_EQ(result.bytesWritten, static_cast<std::int64_t>(c.expected->size()));
            EXPECT_EQ(readBytes(copy.dest), *c.expected);
            EXPECT_EQ(statOf(copy.dest).st_mtim.tv_sec, 1'600'000'000);
        } else {
            EXPECT_EQ(result.outcome, MediaCopyOutcome::failed);
            // One message covers all the decryption failures here, and the exact text is part of
            // what is tested.
            EXPECT_EQ(result.error, "Could not decrypt a backup file.");
            EXPECT_FALSE(fs::exists(copy.dest));
        }
    }
    expectNoTemporaryFiles(out);

    // A failed decryption leaves an existing file as it was; a key of a wrong size fails the same way.
    MediaCopyJob bad = decryptJob(dir / "backup" / "file-bad", out / "existing", key, std::nullopt);
    writeBytes(bad.source, noValidPadding);
    writeBytes(bad.dest, Bytes{'o', 'l', 'd'});
    EXPECT_EQ(MediaCopier::copy(bad, stop, tuning()).outcome, MediaCopyOutcome::failed);
    // 24 bytes is a legal AES key length, yet the copier must refuse it. The recorded size of 10
    // fits the 64-byte file, so padding plays no part and the failure comes from the key alone.
    bad.fileKey = secret(Bytes(24, 1));
    bad.plaintextSize = 10;
    EXPECT_EQ(MediaCopier::copy(bad, stop, tuning()).outcome, MediaCopyOutcome::failed);
    EXPECT_EQ(readBytes(bad.dest), (Bytes{'o', 'l', 'd'}));
    expectNoTemporaryFiles(out);
}

TEST_P(MediaCopierWriting, CancellingLeavesNoFileBehind) {
    const Bytes key = corvale::testing::KeyBagFixture::sampleKey(4);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // Sixteen blocks of 4096, so a stop after the third leaves plenty unwritten.
    const Bytes content = pattern(16 * 4096, 7);
    writeBytes(dir / "backup" / "plain", content);
    writeBytes(dir / "backup" / "encrypted", encrypted(key, content));
    writeBytes(out / "existing", Bytes{'o', 'l', 'd'});

    const struct {
        const char* name;
        MediaCopyJob job;
    } cases[] = {
        {"plain", job(dir / "backup" / "plain", out / "new")},
        {"plain over an existing file", job(dir / "backup" / "plain", out / "existing", sampleDate)},
        {"decrypted with its size", decryptJob(dir / "backup" / "encrypted", out / "new", key, 16 * 4096)},
        {"decrypted without it",
         decryptJob(dir / "backup" / "encrypted", out / "existing", key, std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the flag set; without this reset the copy would be cancelled
        // before its first block.
        stop = false;
        MediaCopyTuning t = tuning(4096);
        int blocks = 0;
        std::vector<std::string> whileWriting;
        // The hook runs inside copy(), after each block, with the running total: 4096, 8192,
        // 12288. This holds for decryption without a recorded size too, though its last bytes have
        // to be checked as padding.
        t.afterBlock = [&](std::int64_t written) {
            EXPECT_EQ(written, ++blocks * 4096);
            if (blocks == 1)
                whileWriting = namesIn(out);
            // Set from within the copy itself, so the stop falls at the same point on each run and
            // needs no second thread.
            if (blocks == 3)
                stop = true;
        };
        const MediaCopyResult result = MediaCopier::copy(c.job, stop, t);
        EXPECT_EQ(result.outcome, MediaCopyOutcome::cancelled);
        EXPECT_EQ(blocks, 3); // no block after the stop
        // While it is written the file has no name, or only a short temporary one.
        if (GetParam()) {
            EXPECT_EQ(whileWriting, std::vector<std::string>{"existing"});
        } else {
            // ASSERT, since the next line indexes the list. Index 0 also relies on the temporary
            // name sorting before "existing".
            ASSERT_EQ(whileWriting.size(), 2u);
            EXPECT_TRUE(FileSystem::isTemporaryName(whileWriting[0])) << whileWriting[0];
        }
        // The same list fits all four cases: "new" never appears, and "existing" is there whether
        // or not it was the destination.
        EXPECT_EQ(namesIn(out), std::vector<std::string>{"existing"});
        EXPECT_EQ(readBytes(out / "existing"), (Bytes{'o', 'l', 'd'}));
    }
    // Stopped before it starts: nothing is even opened.
    for (const MediaCopyJob& early : {cases[0].job, moveJob(dir / "backup" / "plain", out / "moved")})
        EXPECT_EQ(MediaCopier::copy(early, stop, tuning()).outcome, MediaCopyOutcome::cancelled);
    // The flag is still true from the last case above, which is what stops these two early. The
    // source checked below must survive because the second of them was a move.
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"existing"});
    EXPECT_TRUE(fs::exists(dir / "backup" / "plain"));
}

TEST_P(MediaCopierWriting, MovesRenameAndDate) {
    const fs::path leftover = dir / "old-chat", out = dir / "chat";
    fs::create_directories(out);
    const Bytes content = pattern(3000, 8);
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over an existing file" : "to a new name");
        const MediaCopyJob move = moveJob(leftover / "IMG.jpg", out / "IMG.jpg", sampleDate);
        // Written again in each round, because a successful move takes the source away.
        writeBytes(move.source, content);
        if (replacing)
            writeBytes(move.dest, Bytes{'o', 'l', 'd'});
        const MediaCopyResult result = MediaCopier::copy(move, stop, tuning());
        EXPECT_EQ(result.outcome, MediaCopyOutcome::copied) << result.error;
        // A move reports the full file size, just as a copy does.
        EXPECT_EQ(result.bytesWritten, 3000);
        EXPECT_FALSE(fs::exists(move.source));
        EXPECT_EQ(readBytes(move.dest), content);
        EXPECT_EQ(statOf(move.dest).st_mtim.tv_sec, 1'600'000'000);
        // Clears the way for the next round and leaves the folder empty for the last check of the
        // test.
        fs::remove(move.dest);
    }
    // Only regular files move.
    fs::create_directories(leftover / "folder");
    EXPECT_EQ(MediaCopier::copy(moveJob(leftover / "folder", out / "folder"), stop, tuning()).outcome,
              MediaCopyOutcome::failed);
    EXPECT_TRUE(fs::is_directory(leftover / "folder"));
    EXPECT_TRUE(namesIn(out).empty());
}

// A date that the file system cannot keep: the whole file is in place all the same, and the result says so.
TEST_P(MediaCopierWriting, AnUnsettableDateLeavesTheFileInPlace) {
    const Bytes content = pattern(5000, 10);
    writeBytes(dir / "backup" / "a", content);
    writeBytes(dir / "old" / "b", content);
    fs::create_directories(dir / "out");
    // 1e300 seconds is far beyond what a 64-bit time can hold, so setting the date has to fail on
    // any file system.
    for (const MediaCopyJob& c : {job(dir / "backup" / "a", dir / "out" / "a", Date{1e300}),
                                  moveJob(dir / "old" / "b", dir / "out" / "b", Date{1e300})}) {
        SCOPED_TRACE(c.move ? "move" : "copy");
        const MediaCopyResult result = MediaCopier::copy(c, stop, tuning());
        // An outcome apart from failed, so a caller can tell a complete file with a wrong date
        // from a file that is not there.
        EXPECT_EQ(result.outcome, MediaCopyOutcome::dateNotSet);
        EXPECT_EQ(result.bytesWritten, 5000);
        EXPECT_NE(result.error.find("modification date"), std::string::npos) << result.error;
        EXPECT_EQ(readBytes(c.dest), content);
    }
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"a", "b"}));
}

// A move between two file systems copies and then removes the source; here from tmpfs, when it is there.
TEST_P(MediaCopierWriting, MovesAcrossFileSystemsCopyThenRemove) {
    struct stat shm {};
    // Comparing device numbers shows whether the two folders are really on different file systems.
    // On the same one a plain rename would succeed and the copying path would go untested.
    if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == statOf(dir.path()).st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // This folder lies outside TempDir; the UUID keeps parallel runs from sharing it.
    const fs::path leftover = fs::path("/dev/shm") / ("lorewick-move-" + FileSystem::makeUUID());
    fs::create_directories(leftover);
    const Bytes content = pattern(10'000, 9);
    const MediaCopyJob move = moveJob(leftover / "IMG.jpg", dir / "IMG.jpg", sampleDate);
    writeBytes(move.source, content);
    const MediaCopyResult result = MediaCopier::copy(move, stop, tuning());
    EXPECT_EQ(result.outcome, MediaCopyOutcome::copied) << result.error;
    EXPECT_EQ(readBytes(move.dest), content);
    EXPECT_EQ(statOf(move.dest).st_mtim.tv_sec, 1'600'000'000);
    EXPECT_FALSE(fs::exists(move.source));
    // Has to be removed by hand. The checks above are EXPECTs, so a failed one does not end the
    // test before this point.
    fs::remove_all(leftover);
}

INSTANTIATE_TEST_SUITE_P(Ways, MediaCopierWriting, ::testing::Bool(),
                         [](const auto& info) { return std::string(modeName(info.param)); });

// Files for the pool: job i copies a file of i * 97 bytes (every seventh source missing), every fifth one
// decrypted without a recorded size.
struct PoolFixture {
    TempDir dir;
    Bytes key = corvale::testing::KeyBagFixture::sampleKey(5);

    // Writes the source file and returns its job. The missing case is tested first, so job 10,
    // which is also a multiple of 5, gets neither a file nor a key. The caller chooses the size,
    // and the seed is i, so the content can be rebuilt from the index.
    MediaCopyJob make(std::size_t i, std::size_t size) {
        MediaCopyJob j = job(dir / "backup" / std::to_string(i), dir / "out" / ("IMG-" + std::to_string(i)));
        if (i % 7 == 3)
            return j;
        const Bytes content = pattern(size, static_cast<std::uint32_t>(i));
        if (i % 5 == 0) {
            // plaintextSize stays unset, so the right length depends on removing the padding. Job
            // 0 with size 0 is stored as 16 bytes of padding and must come out empty.
            j.fileKey = secret(key);
            writeBytes(j.source, encrypted(key, content));
        } else {
            writeBytes(j.source, content);
        }
        return j;
    }

    PoolFixture() { fs::create_directories(dir / "out"); }
};

TEST(MediaCopyPool, ResultsComeInSubmissionOrder) {
    PoolFixture f;
    constexpr std::size_t count = 200;
    std::vector<MediaCopyJob> jobs;
    for (std::size_t i = 0; i < count; ++i)
        jobs.push_back(f.make(i, i * 97));
    // Declared after the fixture, so it is destroyed first and its workers are gone before the
    // folder is.
    MediaCopyPool pool(4);
    EXPECT_FALSE(pool.next(std::chrono::milliseconds(0))); // nothing pending: no wait
    for (const MediaCopyJob& j : jobs)
        pool.submit(j);
    // Exact even if workers have already finished some jobs: a job counts as pending until next()
    // has handed out its result.
    EXPECT_EQ(pool.pending(), count);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<MediaCopyResult> result;
        // An empty result here means that the next job in order is not done within 100 ms, so the
        // test asks again. Later jobs that finished sooner must wait for their turn.
        while (!(result = pool.next(std::chrono::milliseconds(100)))) {
        }
        SCOPED_TRACE(i);
        // A missing source still takes its place in the order; if it were skipped, all later
        // results would be matched with the wrong job.
        if (i % 7 == 3) {
            EXPECT_EQ(result->outcome, MediaCopyOutcome::sourceMissing);
            continue;
        }
        EXPECT_EQ(result->outcome, MediaCopyOutcome::copied) << result->error;
        EXPECT_EQ(result->bytesWritten, static_cast<std::int64_t>(i * 97));
        EXPECT_EQ(readBytes(jobs[i].dest), pattern(i * 97, static_cast<std::uint32_t>(i)));
    }
    EXPECT_EQ(pool.pending(), 0u);
    expectNoTemporaryFiles(f.dir / "out");
}

// Cancelled (or destroyed) with work in flight, the pool leaves complete files or none: which jobs got
// done depends on the threads, so the test checks only what must hold whatever the timing.
TEST(MediaCopyPool, CancelAndDestructionLeaveOnlyWholeFiles) {
    PoolFixture f;
    constexpr std::size_t count = 24, size = 3 << 20; // a few blocks each
    std::vector<MediaCopyJob> jobs;
    for (std::size_t i = 0; i < count; ++i)
        jobs.push_back(f.make(i, size));
    // A file that exists must have its full 3145728 bytes. Left-over padding would show as well,
    // since a decrypted file would then be 16 bytes longer.
    const auto expectWholeOrAbsent = [&] {
        expectNoTemporaryFiles(f.dir / "out");
        for (std::size_t i = 0; i < count; ++i)
            if (fs::exists(jobs[i].dest))
                EXPECT_EQ(fs::file_size(jobs[i].dest), size) << i;
    };
    {
        MediaCopyPool pool(4);
        for (const MediaCopyJob& j : jobs)
            pool.submit(j);
        pool.cancel();
        // What the workers took stays for next(); everything else was dropped.
        const std::size_t left = pool.pending();
        // How many jobs the workers had taken is a matter of timing, so only the upper bound is
        // certain.
        EXPECT_LE(left, count);
        for (std::size_t i = 0; i < left; ++i) {
            // With no waiting time allowed, each result must already be there: cancel() may return
            // only once the jobs in progress have ended.
            const std::optional<MediaCopyResult> result = pool.next(std::chrono::milliseconds(0));
            ASSERT_TRUE(result);
            // Copied, cancelled and sourceMissing are all possible here; a cancelled job must not
            // be reported as a failure.
            EXPECT_NE(result->outcome, MediaCopyOutcome::failed) << result->error;
        }
        EXPECT_EQ(pool.pending(), 0u);
        expectWholeOrAbsent();

        // Still usable afterwards.
        pool.submit(jobs[1]);
        // Job 1 has a plain source that exists, so it must be copied in full: the cancellation may
        // not stick to later jobs. Its destination may already be there from the first round.
        std::optional<MediaCopyResult> result;
        while (!(result = pool.next(std::chrono::milliseconds(100)))) {
        }
        EXPECT_EQ(result->outcome, MediaCopyOutcome::copied) << result->error;

        // Submitted again without cancel(), so the destructor has to stop the work. It must also
        // wait for its workers, since the folder is checked right after the scope ends.
        for (const MediaCopyJob& j : jobs)
            pool.submit(j);
    } // destroyed with all of them pending
    expectWholeOrAbsent();
}

} // namespace
