/*
 * Produces key bags, wrapped keys and encrypted content as test input, doing the cryptography with
 * OpenSSL directly. A KeyBagLayout is the single source: passwordKey derives the wrapping key from
 * it, and write serialises the same salts and counts beside the class keys wrapped under that key,
 * so a reader that knows the password can derive the key again. Class keys in turn wrap file keys
 * through persistentKey, and encrypt uses such a file key for content. No state is kept between
 * calls, and equal input gives equal bytes.
 */
#include "KeyBagFixture.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

namespace corvale::testing::KeyBagFixture {

namespace {

void append(Bytes& to, ByteView bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// The counter must be signed, since the loop ends when shift drops below zero. The value 1000 is
// written as 00 00 03 E8.
void appendUInt32BE(Bytes& to, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The result is 32 bytes whichever digest is used, so the output of one stage can serve as the
// password of the next.
Bytes opensslPBKDF2(ByteView password, ByteView salt, std::uint32_t iterations, const EVP_MD* md) {
    Bytes out(32);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                          salt.data(), static_cast<int>(salt.size()), static_cast<int>(iterations), md,
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("PKCS5_PBKDF2_HMAC failed");
    return out;
}

} // namespace

Bytes fromHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw std::invalid_argument("fromHex: not a hex digit");
    };
    Bytes out;
    // Holds the first digit of a pair until its partner arrives; -1 means that none is waiting.
    int high = -1;
    for (char c : hex) {
        // Spaces are skipped even between the two digits of one byte, so "4 f" also gives 0x4F.
        if (c == ' ')
            continue;
        if (high < 0) {
            high = digit(c);
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | digit(c)));
            high = -1;
        }
    }
    // A digit still waiting here has no partner, so the text is rejected rather than cut short.
    if (high >= 0)
        throw std::invalid_argument("fromHex: odd digit count");
    return out;
}

Bytes sampleKey(std::uint32_t seed) {
    Bytes key(32);
    // The arithmetic wraps to one byte. Seed 1 starts 42, 53, 64. Seeds that are equal modulo 256
    // give the same key, so distinct keys need seeds that differ in their low byte.
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(seed * 37 + i * 11 + 5);
    return key;
}

KeyBagLayout standardLayout(std::string password, std::uint32_t iterations,
                            std::optional<std::uint32_t> doubleIterations, std::uint32_t classCount) {
    KeyBagLayout layout;
    layout.password = std::move(password);
    layout.iterations = iterations;
    layout.doubleIterations = doubleIterations;
    // Dropping the salt together with the count makes write leave out both DPSL and DPIC, and
    // makes passwordKey skip the SHA-256 stage.
    if (!doubleIterations)
        layout.doubleSalt.reset();
    for (std::uint32_t clas = 1; clas <= classCount; ++clas) {
        FixtureClassKey key;
        key.clas = clas;
        key.key = sampleKey(clas);
        // Gives each class its own UUID, such as sixteen bytes of 0x21 for class 1. The byte wraps
        // for large class numbers.
        key.uuid = Bytes(16, static_cast<std::uint8_t>(0x20 + clas));
        layout.classKeys.push_back(std::move(key));
    }
    return layout;
}

Bytes passwordKey(const KeyBagLayout& layout) {
    ByteView password(reinterpret_cast<const std::uint8_t*>(layout.password.data()), layout.password.size());
    // Without the SHA-256 stage, the raw password bytes go straight into the SHA-1 stage.
    Bytes first(password.begin(), password.end());
    // A count of 0 or an empty salt skips this stage, yet write still emits the records for the
    // values that are present.
    if (layout.doubleSalt && !layout.doubleSalt->empty() && layout.doubleIterations &&
        *layout.doubleIterations > 0)
        first = opensslPBKDF2(password, *layout.doubleSalt, *layout.doubleIterations, EVP_sha256());
    return opensslPBKDF2(first, layout.salt, layout.iterations, EVP_sha1());
}

Bytes wrapKey(ByteView kek, ByteView key) {
    // Checked first because the key size selects the cipher below, and RFC 3394 works on 8-byte
    // units.
    if ((kek.size() != 16 && kek.size() != 32) || key.size() < 16 || key.size() % 8 != 0)
        throw std::invalid_argument("wrapKey: bad key sizes");
    const EVP_CIPHER* cipher = kek.size() == 16 ? EVP_aes_128_wrap() : EVP_aes_256_wrap();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // OpenSSL refuses wrap ciphers in the EVP interface unless this flag is set before
    // initialisation.
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // Wrapping adds 8 bytes, so a 32-byte key becomes 40. The buffer has room to spare and is cut
    // to the real length afterwards.
    Bytes out(key.size() + 16);
    int written = 0, final = 0;
    if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, kek.data(), nullptr) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &written, key.data(), static_cast<int>(key.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &final) != 1)
        throw std::runtime_error("EVP key wrap failed");
    out.resize(static_cast<std::size_t>(written + final));
    return out;
}

Bytes record(std::string_view tag, ByteView value) {
    if (tag.size() != 4)
        throw std::invalid_argument("record: tags are 4 characters");
    Bytes out(tag.begin(), tag.end());
    // The length counts the value alone, not the 8 header bytes. A 20-byte salt has length 00 00
    // 00 14 and fills 28 bytes in all.
    appendUInt32BE(out, static_cast<std::uint32_t>(value.size()));
    append(out, value);
    return out;
}

Bytes integerRecord(std::string_view tag, std::uint32_t value) {
    Bytes number;
    appendUInt32BE(number, value);
    return record(tag, number);
}

Bytes write(const KeyBagLayout& layout) {
    const Bytes kek = passwordKey(layout);
    Bytes out;
    append(out, integerRecord("TYPE", layout.type));
    append(out, record("UUID", layout.uuid));
    append(out, integerRecord("WRAP", layout.wrap));
    append(out, record("SALT", layout.salt));
    append(out, integerRecord("ITER", layout.iterations));
    if (layout.doubleSalt)
        append(out, record("DPSL", *layout.doubleSalt));
    if (layout.doubleIterations)
        append(out, integerRecord("DPIC", *layout.doubleIterations));
    for (const FixtureClassKey& key : layout.classKeys) {
        // The UUID comes first because it marks where a new class key begins; the records that
        // follow belong to it until the next UUID.
        append(out, record("UUID", key.uuid));
        if (key.writeClass)
            append(out, integerRecord("CLAS", key.clas));
        append(out, integerRecord("WRAP", key.wrap));
        append(out, integerRecord("KTYP", key.keyType));
        if (!key.writeWrappedKey)
            continue;
        // Explicit bytes win over wrapping, even when bit 2 is set, which lets a test plant a
        // damaged WPKY. Otherwise key.key must satisfy wrapKey's size rules, and an empty one
        // throws.
        if (key.wrappedKey)
            append(out, record("WPKY", *key.wrappedKey));
        else if (key.wrap & 2)
            append(out, record("WPKY", wrapKey(kek, key.key)));
        else
            append(out, record("WPKY", wrapKey(Bytes(32, 0xEE), key.key)));
    }
    return out;
}

Bytes persistentKey(std::uint32_t clas, ByteView classKey, ByteView key) {
    Bytes out;
    // Little-endian, unlike the numbers in key bag records: class 3 becomes 03 00 00 00. With a
    // 32-byte key the result is 4 + 40 = 44 bytes.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(clas >> shift));
    append(out, wrapKey(classKey, key));
    return out;
}

Bytes encrypt(ByteView key, ByteView plaintext, bool pad) {
    if (key.size() != 16 && key.size() != 32)
        throw std::invalid_argument("encrypt: bad key size");
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    const unsigned char iv[16] = {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes, so 20 bytes become 32 and 32 become 48.
    Bytes out(plaintext.size() + 16);
    int written = 0, final = 0;
    if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &written, plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &final) != 1)
        throw std::runtime_error("EVP encryption failed");
    out.resize(static_cast<std::size_t>(written + final));
    return out;
}

} // namespace corvale::testing::KeyBagFixture
