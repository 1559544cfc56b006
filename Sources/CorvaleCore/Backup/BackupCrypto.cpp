#include "Backup/BackupCrypto.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "BackupCryptoC.h"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
#include "Support/FileSystem.hpp"

namespace corvale::BackupCrypto {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t blockSize = 16;

CorvaleError deriveFailed() { return FailureMessages::ioFailure(FailureMessages::Id::keyDerivationFailed); }

CorvaleError decryptFailed() { return FailureMessages::ioFailure(FailureMessages::Id::fileDecryptFailed); }

// The shims refuse null pointers even for empty inputs; an empty span may well have no storage.
const std::uint8_t* nonNull(ByteView bytes) {
    static const std::uint8_t none = 0;
    return bytes.empty() ? &none : bytes.data();
}

bool validKeySize(std::size_t size) { return size == 16 || size == 32; }

// The sign is tested before the cast, since a negative size would turn into a huge unsigned one.
// For 32 decrypted bytes, 0 to 32 are usable, while 33, -1 and an absent size are not.
bool expectedSizeUsable(std::optional<std::int64_t> expectedSize, std::uint64_t decryptedLength) {
    return expectedSize && *expectedSize >= 0 && static_cast<std::uint64_t>(*expectedSize) <= decryptedLength;
}

fs::filesystem_error fileError(int error, const std::string& what, const fs::path& path) {
    return fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A stream over a descriptor that openForReading gave; the stream owns it from here on.
std::FILE* streamOf(FileSystem::ReadableFile& file, const fs::path& path) {
    const int descriptor = file.descriptor.release();
    std::FILE* stream = ::fdopen(descriptor, "rb");
    if (!stream) {
        const int error = errno;
        ::close(descriptor);
        throw fileError(error, "read", path);
    }
    return stream;
}

// Closes a C stream on every way out; the decrypting loop below may throw at any step.
struct StreamCloser {
    std::FILE* file = nullptr;
    ~StreamCloser() {
        if (file)
            std::fclose(file);
    }
    // The pointer is cleared before closing because a stream is gone after fclose even when that
    // fails; the destructor must not close it again.
    int release() {
        std::FILE* f = file;
        file = nullptr;
        return std::fclose(f);
    }
};

// Error code 0 would read as success, so EIO stands in when a short write left errno unset. The
// count test keeps a possibly null pointer of an empty piece away from fwrite.
void writeAll(std::FILE* file, const std::uint8_t* bytes, std::size_t count, const fs::path& path) {
    if (count != 0 && std::fwrite(bytes, 1, count, file) != count)
        throw fileError(errno ? errno : EIO, "write", path);
}

// A byte buffer that is not zeroed first: the whole-file path fills every byte it uses.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

// Reads a whole opened source whose size is known (or absent) in large reads.
Buffer readWhole(FileSystem::ReadableFile& file, const fs::path& path, std::optional<std::int64_t> size) {
    StreamCloser in{streamOf(file, path)};
    std::size_t capacity = size ? static_cast<std::size_t>(*size) + 1 : streamReadSize;
    Buffer content{std::make_unique_for_overwrite<std::uint8_t[]>(capacity)};
    for (;;) {
        if (content.size == capacity) {
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity * 2);
            std::memcpy(larger.get(), content.data.get(), content.size);
            content.data = std::move(larger);
            capacity *= 2;
        }
        const std::size_t got =
            std::fread(content.data.get() + content.size, 1, capacity - content.size, in.file);
        content.size += got;
        if (got == 0) {
            if (std::ferror(in.file))
                throw fileError(errno ? errno : EIO, "read", path);
            return content;
        }
    }
}

// Takes the last byte as the length and requires that many equal bytes at the end: 07 03 03 03
// gives 3, 07 02 03 03 gives nothing. A full block of sixteen 16s is valid padding too.
std::optional<std::size_t> paddingLength(ByteView bytes) {
    if (bytes.empty())
        return std::nullopt;
    const std::size_t n = bytes.back();
    // The size test also keeps the start index of the loop below from wrapping under zero.
    if (n < 1 || n > blockSize || bytes.size() < n)
        return std::nullopt;
    for (std::size_t i = bytes.size() - n; i < bytes.size(); ++i)
        if (bytes[i] != n)
            return std::nullopt;
    return n;
}

// The payload rule shared by decryptBackupPayload and the whole-file path: decrypts the whole blocks of
// `data` in place and answers how many of the bytes are payload.
std::size_t decryptPayloadInPlace(ByteView key, std::uint8_t* data, std::size_t size,
                                  std::optional<std::int64_t> expectedSize, PaddingCheck padding) {
    const std::size_t length = size / blockSize * blockSize;
    if (length == 0) {
        if (padding == PaddingCheck::strict && !expectedSizeUsable(expectedSize, 0))
            throw decryptFailed();
        return 0;
    }
    if (!validKeySize(key.size()))
        throw FailureMessages::ioFailure(FailureMessages::Id::aesKeySizeUnexpected);
    std::size_t written = length;
    if (cvl_aes256_cbc_crypt(key.data(), key.size(), zeroIV.data(), data, length, data, &written, 0, 0) !=
            0 ||
        written != length)
        throw decryptFailed();
    if (expectedSizeUsable(expectedSize, length))
        return static_cast<std::size_t>(*expectedSize);
    const std::optional<std::size_t> padded = paddingLength(ByteView(data, length));
    if (!padded && padding == PaddingCheck::strict)
        throw decryptFailed();
    return length - padded.value_or(0);
}

// The streamed path: memory stays near one read, whatever the size of the source. The output goes to a
// temporary file beside the destination and is renamed over it only once it is complete.
void decryptStreamed(FileSystem::ReadableFile& file, const fs::path& from, const fs::path& to, ByteView key,
                     std::int64_t sourceSize, std::optional<std::int64_t> expectedSize, PaddingCheck padding,
                     fs::perms permissions) {
    StreamCloser source{streamOf(file, from)};

    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    FileSystem::TemporaryFile created;
    try {
        created = FileSystem::createTemporaryFile(folder);
    } catch (const std::system_error& error) {
        throw fileError(error.code().value(), "write", to);
    }
    const fs::path temp = created.path;
    StreamCloser destination{::fdopen(created.descriptor, "wb")};
    if (!destination.file) {
        const int error = errno;
        ::close(created.descriptor);
        FileSystem::removeQuietly(temp);
        throw fileError(error, "write", to);
    }

    try {
        const std::uint64_t decryptable = static_cast<std::uint64_t>(sourceSize) / blockSize * blockSize;
        std::optional<std::uint64_t> budget;
        if (expectedSizeUsable(expectedSize, decryptable))
            budget = static_cast<std::uint64_t>(*expectedSize);

        std::array<std::uint8_t, blockSize> chain = zeroIV;
        // Read straight in behind the carried partial block, so no piece is copied before decryption.
        std::vector<std::uint8_t> buffer(blockSize + streamReadSize);
        std::size_t carried = 0;
        std::array<std::uint8_t, blockSize> heldBack{};
        bool holding = false;

        // The budget is judged after each piece, as the whole-file rule decrypts before it cuts: even an
        // expected size of 0 decrypts the first piece (and fails like it on a bad key).
        for (;;) {
            const std::size_t got = std::fread(buffer.data() + carried, 1, streamReadSize, source.file);
            if (got == 0) {
                if (std::ferror(source.file))
                    throw fileError(errno ? errno : EIO, "read", from);
                break;
            }
            carried += got;
            if (carried < blockSize)
                continue;
            const std::size_t whole = carried / blockSize * blockSize;
            const Bytes plain = cbcDecryptRaw(key, chain, ByteView(buffer.data(), whole));
            std::memmove(buffer.data(), buffer.data() + whole, carried - whole);
            carried -= whole;

            if (budget) {
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(plain.size(), *budget));
                writeAll(destination.file, plain.data(), take, to);
                *budget -= take;
                if (*budget == 0)
                    break;
                continue;
            }
            if (holding)
                writeAll(destination.file, heldBack.data(), heldBack.size(), to);
            writeAll(destination.file, plain.data(), plain.size() - blockSize, to);
            std::memcpy(heldBack.data(), plain.data() + plain.size() - blockSize, blockSize);
            holding = true;
        }
        if (holding) {
            const std::optional<std::size_t> padded = paddingLength(heldBack);
            if (!padded && padding == PaddingCheck::strict)
                throw decryptFailed();
            writeAll(destination.file, heldBack.data(), heldBack.size() - padded.value_or(0), to);
        }
        FileSystem::applyPermissions(::fileno(destination.file), permissions);
        // Unlike a close on the source, a failed close here may mean bytes never reached the disk.
        if (destination.release() != 0)
            throw fileError(errno ? errno : EIO, "write", to);
        fs::rename(temp, to);
    } catch (...) {
        if (destination.file)
            std::fclose(std::exchange(destination.file, nullptr));
        FileSystem::removeQuietly(temp);
        throw;
    }
}

} // namespace

SecretBytes pbkdf2(ByteView password, ByteView salt, std::int64_t iterations, std::int64_t keyLength,
                   bool sha256, const CancellationCheck& isCancelled) {
    // Tested while the numbers are still signed, as the casts below would turn negatives into huge
    // counts. The salt test is also why only the password needs nonNull.
    if (iterations <= 0 || keyLength <= 0 || salt.empty())
        throw deriveFailed();
    // The shims count rounds in 32 bits; a larger count would silently become a different key.
    if (iterations > std::numeric_limits<std::uint32_t>::max())
        throw deriveFailed();
    // The check is C++ and may throw; nothing may unwind through the C frames, so its exception waits here.
    struct Poll {
        const CancellationCheck* check;
        std::exception_ptr failure;
        bool cancelled = false;
        // Runs as a callback from C with the Poll as its context; a nonzero answer asks the
        // derivation to stop, for a cancellation as well as for a caught exception.
        static int stop(void* context) {
            auto* poll = static_cast<Poll*>(context);
            try {
                poll->cancelled = (*poll->check)();
            } catch (...) {
                poll->failure = std::current_exception();
            }
            return poll->cancelled || poll->failure ? 1 : 0;
        }
    } poll{&isCancelled, nullptr};
    SecretBytes out(static_cast<std::size_t>(keyLength));
    const auto derive = sha256 ? cvl_pbkdf2_hmac_sha256_polled : cvl_pbkdf2_hmac_sha1_polled;
    // Without a check the shim gets a null callback, so an unset isCancelled is never called.
    const int status = derive(nonNull(password), password.size(), salt.data(), salt.size(),
                              static_cast<std::uint32_t>(iterations), out.data(), out.size(),
                              isCancelled ? &Poll::stop : nullptr, &poll);
    // The poll is consulted before the status, so that a derivation stopped on request is not
    // reported as a failed one.
    if (poll.failure)
        std::rethrow_exception(poll.failure);
    if (poll.cancelled)
        throw CorvaleError::cancelled();
    if (status != 0)
        throw deriveFailed();
    return out;
}

Bytes aesECB(ByteView key, ByteView block, bool encrypt) {
    if (block.size() != blockSize)
        throw FailureMessages::ioFailure(FailureMessages::Id::aesBlockSizeWrong);
    Bytes out(blockSize);
    if (cvl_aes_ecb_block(nonNull(key), key.size(), block.data(), out.data(), encrypt ? 1 : 0) != 0)
        throw FailureMessages::ioFailure(FailureMessages::Id::aesFailed);
    return out;
}

SecretBytes aesUnwrap(ByteView kek, ByteView wrapped) {
    if (!validKeySize(kek.size()) || wrapped.size() < 24 || wrapped.size() % 8 != 0)
        throw CorvaleError::wrongBackupPassword();
    SecretBytes key(wrapped.size() - 8);
    const std::int32_t status =
        cvl_aes_key_unwrap(kek.data(), kek.size(), wrapped.data(), wrapped.size(), key.data());
    if (status == -3)
        throw CorvaleError::wrongBackupPassword();
    if (status != 0)
        throw FailureMessages::ioFailure(FailureMessages::Id::aesFailed);
    return key;
}

Bytes aesCBC(ByteView key, ByteView iv, ByteView input, bool encrypt, bool pkcs7) {
    if (!validKeySize(key.size()) || iv.size() != blockSize)
        throw FailureMessages::ioFailure(FailureMessages::Id::aesKeySizeUnexpected);
    Bytes out(input.size() + blockSize);
    std::size_t written = out.size();
    if (cvl_aes256_cbc_crypt(key.data(), key.size(), iv.data(), input.data(), input.size(), out.data(),
                             &written, encrypt ? 1 : 0, pkcs7 ? 1 : 0) != 0)
        throw decryptFailed();
    out.resize(written);
    return out;
}

std::optional<std::size_t> pkcs7PaddingLength(ByteView bytes) { return paddingLength(bytes); }

// Padding that fills everything gives an empty result, not an absent one, so callers can tell "no
// content" from "invalid".
std::optional<Bytes> pkcs7Unpad(ByteView bytes) {
    const std::optional<std::size_t> padding = paddingLength(bytes);
    if (!padding)
        return std::nullopt;
    return Bytes(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(*padding));
}

// Copies the whole blocks and decrypts the copy, leaving the caller's ciphertext untouched. The
// resize can only shrink, since the payload never exceeds the decrypted length.
Bytes decryptBackupPayload(ByteView key, ByteView ciphertext, std::optional<std::int64_t> expectedSize) {
    Bytes plain(ciphertext.begin(),
                ciphertext.begin() + static_cast<std::ptrdiff_t>(ciphertext.size() / blockSize * blockSize));
    plain.resize(decryptPayloadInPlace(key, plain.data(), plain.size(), expectedSize, PaddingCheck::lenient));
    return plain;
}

// Feeding a long ciphertext in successive whole-block pieces with the same iv gives the same bytes
// as one call. If aesCBC throws, iv keeps its old value.
Bytes cbcDecryptRaw(ByteView key, std::array<std::uint8_t, 16>& iv, ByteView ciphertext) {
    if (ciphertext.empty() || ciphertext.size() % blockSize != 0)
        return {};
    Bytes plain = aesCBC(key, iv, ciphertext, false, false);
    // The input is not overwritten here, so its last block can still be read after decryption.
    std::memcpy(iv.data(), ciphertext.data() + ciphertext.size() - blockSize, blockSize);
    return plain;
}

void cbcDecryptInPlace(ByteView key, std::array<std::uint8_t, 16>& iv, std::span<std::uint8_t> blocks) {
    if (blocks.empty())
        return;
    if (!validKeySize(key.size()))
        throw FailureMessages::ioFailure(FailureMessages::Id::aesKeySizeUnexpected);
    if (blocks.size() % blockSize != 0)
        throw decryptFailed();
    std::array<std::uint8_t, blockSize> next;
    std::memcpy(next.data(), blocks.data() + blocks.size() - blockSize, blockSize);
    std::size_t written = blocks.size();
    if (cvl_aes256_cbc_crypt(key.data(), key.size(), iv.data(), blocks.data(), blocks.size(), blocks.data(),
                             &written, 0, 0) != 0 ||
        written != blocks.size())
        throw decryptFailed();
    iv = next;
}

void decryptFile(const fs::path& from, const fs::path& to, ByteView key,
                 std::optional<std::int64_t> expectedSize, PaddingCheck padding, fs::perms permissions) {
    // Opened without waiting, so that a FIFO or device is refused rather than read for ever.
    std::optional<FileSystem::ReadableFile> source;
    try {
        source = FileSystem::openForReading(from);
    } catch (const std::system_error& error) {
        throw fileError(error.code().value(), "read", from);
    }
    if (!source)
        throw fileError(ENOENT, "read", from);
    const std::int64_t size = source->size;
    if (size > wholeFileLimit) {
        decryptStreamed(*source, from, to, key, size, expectedSize, padding, permissions);
        return;
    }
    Buffer content = readWhole(*source, from, size);
    const std::size_t payload =
        decryptPayloadInPlace(key, content.data.get(), content.size, expectedSize, padding);
    FileSystem::writeFileAtomically(
        to, std::string_view(reinterpret_cast<const char*>(content.data.get()), payload), permissions);
}

} // namespace corvale::BackupCrypto
