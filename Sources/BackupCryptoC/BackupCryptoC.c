/*
 * Derives keys with PBKDF2, runs AES on single blocks or in CBC mode, and unwraps AES-wrapped
 * keys, all on top of OpenSSL. The plain PBKDF2 entry points forward to the polled ones, which
 * check the arguments, run the worker for their hash and wipe the output if it does not finish.
 * Functions that return a status give 0 for success and -1 for bad arguments or an OpenSSL
 * failure; a stopped derivation gives -2 and a failed unwrap check -3. Calls share no mutable
 * state: each keeps its contexts and buffers to itself and releases or wipes them before
 * returning.
 */
#include "BackupCryptoC.h"

/* The PBKDF2 below runs on the SHA block functions, which OpenSSL 3 marks deprecated but still ships. */
#define OPENSSL_SUPPRESS_DEPRECATED

#include <limits.h>
#include <string.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

/* PBKDF2-HMAC as RFC 8018 and RFC 2104 define it, shaped for speed: a Finder backup's unlock runs
   10,000,000 HMAC-SHA256 rounds, and a generic PBKDF2 spends more than half of its time outside the hash
   (context set-up, buffering, finalisation). Here the inner and outer HMAC states are computed once from
   the key; each round is then exactly two block compressions, on blocks whose padding and length are laid
   out in advance. */

#define CVL_HMAC_BLOCK 64

/* SHA reads and writes its words most significant byte first, so the value 768 is stored as 00 00
   03 00. */
static void store_be32(uint8_t* out, uint32_t value) {
    out[0] = (uint8_t)(value >> 24);
    out[1] = (uint8_t)(value >> 16);
    out[2] = (uint8_t)(value >> 8);
    out[3] = (uint8_t)value;
}

/* A block holding a digest of `digest_length` bytes after a 64-byte key block: the message of each HMAC
   round, with its SHA padding and bit length already in place. */
static void prepare_round_block(uint8_t block[CVL_HMAC_BLOCK], size_t digest_length) {
    /* The key block counts towards the length although it was hashed earlier. SHA-256 gives (64 +
       32) * 8 = 768 bits and SHA-1 gives (64 + 20) * 8 = 672. */
    const uint64_t bits = (uint64_t)(CVL_HMAC_BLOCK + digest_length) * 8u;
    memset(block, 0, CVL_HMAC_BLOCK);
    /* The end marker follows the digest directly. Digest, marker and the 8 length bytes must share
       one block, which digests of 20 and 32 bytes do with room to spare. */
    block[digest_length] = 0x80;
    store_be32(block + CVL_HMAC_BLOCK - 8, (uint32_t)(bits >> 32));
    store_be32(block + CVL_HMAC_BLOCK - 4, (uint32_t)bits);
}

/* The rounds between two polls of the stop check: a few milliseconds of work on a slow machine, so a
   cancelled unlock ends at once, while the check's cost vanishes beside the hashing. */
#define CVL_POLL_ROUNDS 16384u
#define CVL_STOPPED (-2)

/* The round at which the inner loop pauses for the next poll (or the last round). */
static uint32_t next_poll(uint32_t round, uint32_t rounds) {
    /* Needs round <= rounds. Comparing the difference, rather than round + CVL_POLL_ROUNDS, avoids
       overflow for counts near the 32-bit limit. From round 1 of 10,000,000 the pause falls at
       16,385; from round 1 of 10,000 it is the end itself. */
    return rounds - round > CVL_POLL_ROUNDS ? round + CVL_POLL_ROUNDS : rounds;
}

/* Pads the key with zeros to a full block and XORs each byte with pad. Bytes past the 64th would
   be ignored, so callers hash longer keys first. */
static void key_block(uint8_t out[CVL_HMAC_BLOCK], const uint8_t* key, size_t key_length, uint8_t pad) {
    for (size_t i = 0; i < CVL_HMAC_BLOCK; ++i)
        out[i] = (uint8_t)((i < key_length ? key[i] : 0) ^ pad);
}

/* Expects arguments already checked by the polled entry point. Output is written block by block,
   so a stop or failure can leave earlier blocks filled in, and the caller wipes them. */
static int pbkdf2_sha256(const uint8_t* password, size_t password_length, const uint8_t* salt,
                         size_t salt_length, uint32_t rounds, uint8_t* output, size_t output_length,
                         cvl_stop_check stop, void* context) {
    enum { H = SHA256_DIGEST_LENGTH, WORDS = 8 };
    uint8_t hashed_key[H];
    uint8_t pad[CVL_HMAC_BLOCK];
    uint8_t block[CVL_HMAC_BLOCK];
    uint8_t be_index[4];
    uint32_t t[WORDS];
    SHA256_CTX inner, outer, work;
    int status = -1;

    /* HMAC replaces a key longer than a block by its digest; one of exactly 64 bytes is used as it
       is. The digest's buffer belongs to the function because password points into it from here
       on. */
    if (password_length > CVL_HMAC_BLOCK) {
        if (!SHA256(password, password_length, hashed_key))
            goto done;
        password = hashed_key;
        password_length = H;
    }
    key_block(pad, password, password_length, 0x36);
    /* Exactly one full block has been absorbed, so nothing stays buffered and the state words
       alone describe the keyed hash. The round loop relies on this when it copies only those
       words. */
    if (!SHA256_Init(&inner) || !SHA256_Update(&inner, pad, CVL_HMAC_BLOCK))
        goto done;
    key_block(pad, password, password_length, 0x5c);
    if (!SHA256_Init(&outer) || !SHA256_Update(&outer, pad, CVL_HMAC_BLOCK))
        goto done;
    /* Must come before the loop. Later digests overwrite only the first 32 bytes, so the padding
       stays valid for all rounds and output blocks. */
    prepare_round_block(block, H);

    /* Each pass yields one 32-byte output block. Numbering starts at 1, as PBKDF2 requires. */
    for (uint32_t index = 1; output_length > 0; ++index) {
        /* U1 = HMAC(P, S || INT(index)), through the ordinary streaming interface. */
        store_be32(be_index, index);
        /* Copying the prepared context restarts the HMAC without hashing the key block again. */
        work = inner;
        if (!SHA256_Update(&work, salt, salt_length) || !SHA256_Update(&work, be_index, 4) ||
            !SHA256_Final(block, &work))
            goto done;
        work = outer;
        if (!SHA256_Update(&work, block, H) || !SHA256_Final(block, &work))
            goto done;
        /* The digest now fills the front of the round block, in front of the padding laid out above. */
        for (int w = 0; w < WORDS; ++w)
            t[w] = (uint32_t)block[4 * w] << 24 | (uint32_t)block[4 * w + 1] << 16 |
                   (uint32_t)block[4 * w + 2] << 8 | block[4 * w + 3];

        /* U1 already counts as the first round, so with rounds equal to 1 the loop is skipped and
           the output is U1. */
        for (uint32_t round = 1; round < rounds;) {
            const uint32_t end = next_poll(round, rounds);
            for (; round < end; ++round) {
                /* The transform uses only the state words, so the length counters left in work do
                   not matter here. */
                memcpy(work.h, inner.h, sizeof work.h);
                SHA256_Transform(&work, block);
                /* The inner digest replaces the previous one at the front of the block, where the
                   outer compression reads it next. */
                for (int w = 0; w < WORDS; ++w)
                    store_be32(block + 4 * w, work.h[w]);
                memcpy(work.h, outer.h, sizeof work.h);
                SHA256_Transform(&work, block);
                for (int w = 0; w < WORDS; ++w) {
                    store_be32(block + 4 * w, work.h[w]);
                    /* The output block is the XOR of all round digests, while block itself carries
                       the latest digest into the next round. */
                    t[w] ^= work.h[w];
                }
            }
            /* No poll follows the last round, so a finished block is not thrown away. Counts up to
               16,385 finish in one stretch and are not polled at all. */
            if (round < rounds && stop && stop(context)) {
                status = CVL_STOPPED;
                goto done;
            }
        }

        /* The last block may be used in part: for 40 bytes of output the second pass copies only
           8. */
        const size_t take = output_length < H ? output_length : H;
        uint8_t chunk[H];
        for (int w = 0; w < WORDS; ++w)
            store_be32(chunk + 4 * w, t[w]);
        memcpy(output, chunk, take);
        OPENSSL_cleanse(chunk, sizeof chunk);
        output += take;
        output_length -= take;
    }
    status = 0;

/* Success, failure and a stop all leave through here, so key material is wiped on each path. */
done:
    OPENSSL_cleanse(hashed_key, sizeof hashed_key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(t, sizeof t);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&work, sizeof work);
    return status;
}

/* Follows the same steps as pbkdf2_sha256 with a 20-byte digest of five words. A change to the
   polling, block handling or wiping in one function usually belongs in the other too. */
static int pbkdf2_sha1(const uint8_t* password, size_t password_length, const uint8_t* salt,
                       size_t salt_length, uint32_t rounds, uint8_t* output, size_t output_length,
                       cvl_stop_check stop, void* context) {
    enum { H = SHA_DIGEST_LENGTH, WORDS = 5 };
    uint8_t hashed_key[H];
    uint8_t pad[CVL_HMAC_BLOCK];
    uint8_t block[CVL_HMAC_BLOCK];
    uint8_t be_index[4];
    uint32_t t[WORDS];
    SHA_CTX inner, outer, work;
    int status = -1;

    if (password_length > CVL_HMAC_BLOCK) {
        if (!SHA1(password, password_length, hashed_key))
            goto done;
        password = hashed_key;
        password_length = H;
    }
    key_block(pad, password, password_length, 0x36);
    if (!SHA1_Init(&inner) || !SHA1_Update(&inner, pad, CVL_HMAC_BLOCK))
        goto done;
    key_block(pad, password, password_length, 0x5c);
    if (!SHA1_Init(&outer) || !SHA1_Update(&outer, pad, CVL_HMAC_BLOCK))
        goto done;
    /* The marker sits at byte 20 here, and SHA1_Final leaves it alone because it writes only bytes
       0 to 19. */
    prepare_round_block(block, H);

    for (uint32_t index = 1; output_length > 0; ++index) {
        store_be32(be_index, index);
        work = inner;
        if (!SHA1_Update(&work, salt, salt_length) || !SHA1_Update(&work, be_index, 4) ||
            !SHA1_Final(block, &work))
            goto done;
        work = outer;
        if (!SHA1_Update(&work, block, H) || !SHA1_Final(block, &work))
            goto done;
        for (int w = 0; w < WORDS; ++w)
            t[w] = (uint32_t)block[4 * w] << 24 | (uint32_t)block[4 * w + 1] << 16 |
                   (uint32_t)block[4 * w + 2] << 8 | block[4 * w + 3];

        for (uint32_t round = 1; round < rounds;) {
            const uint32_t end = next_poll(round, rounds);
            for (; round < end; ++round) {
                /* SHA_CTX holds its state in five named fields rather than an array, so they are
                   copied one by one. */
                work.h0 = inner.h0, work.h1 = inner.h1, work.h2 = inner.h2, work.h3 = inner.h3,
                work.h4 = inner.h4;
                SHA1_Transform(&work, block);
                store_be32(block, work.h0), store_be32(block + 4, work.h1), store_be32(block + 8, work.h2);
                store_be32(block + 12, work.h3), store_be32(block + 16, work.h4);
                work.h0 = outer.h0, work.h1 = outer.h1, work.h2 = outer.h2, work.h3 = outer.h3,
                work.h4 = outer.h4;
                SHA1_Transform(&work, block);
                store_be32(block, work.h0), store_be32(block + 4, work.h1), store_be32(block + 8, work.h2);
                store_be32(block + 12, work.h3), store_be32(block + 16, work.h4);
                t[0] ^= work.h0, t[1] ^= work.h1, t[2] ^= work.h2, t[3] ^= work.h3, t[4] ^= work.h4;
            }
            if (round < rounds && stop && stop(context)) {
                status = CVL_STOPPED;
                goto done;
            }
        }

        /* A 32-byte key takes two passes, 20 bytes from the first and 12 from the second, and each
           pass runs the full round count. */
        const size_t take = output_length < H ? output_length : H;
        uint8_t chunk[H];
        for (int w = 0; w < WORDS; ++w)
            store_be32(chunk + 4 * w, t[w]);
        memcpy(output, chunk, take);
        OPENSSL_cleanse(chunk, sizeof chunk);
        output += take;
        output_length -= take;
    }
    status = 0;

done:
    OPENSSL_cleanse(hashed_key, sizeof hashed_key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(t, sizeof t);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&work, sizeof work);
    return status;
}

/* RFC 8018 caps the derived key at (2^32 - 1) blocks of the digest. */
static int output_too_long(size_t output_length, size_t digest_length) {
    /* Keeps the 32-bit block index from wrapping to 0: the longest accepted output ends within
       block 4,294,967,295. */
    return (uint64_t)output_length / digest_length >= UINT32_MAX;
}

/* Without a stop check the derivation runs to its end, so -2 cannot come back from here. */
int32_t cvl_pbkdf2_hmac_sha1(const uint8_t* password, size_t password_length, const uint8_t* salt,
                             size_t salt_length, uint32_t rounds, uint8_t* output, size_t output_length) {
    return cvl_pbkdf2_hmac_sha1_polled(password, password_length, salt, salt_length, rounds, output,
                                       output_length, NULL, NULL);
}

int32_t cvl_pbkdf2_hmac_sha256(const uint8_t* password, size_t password_length, const uint8_t* salt,
                               size_t salt_length, uint32_t rounds, uint8_t* output, size_t output_length) {
    return cvl_pbkdf2_hmac_sha256_polled(password, password_length, salt, salt_length, rounds, output,
                                         output_length, NULL, NULL);
}

int32_t cvl_pbkdf2_hmac_sha1_polled(const uint8_t* password, size_t password_length, const uint8_t* salt,
                                    size_t salt_length, uint32_t rounds, uint8_t* output,
                                    size_t output_length, cvl_stop_check stop, void* context) {
    /* An empty password or salt still needs a non-null pointer. Zero rounds are refused because
       the worker would compute U1 anyway and return the result of one round. */
    if (output_length == 0 || rounds == 0 || !password || !salt || !output)
        return -1;
    if (output_too_long(output_length, SHA_DIGEST_LENGTH))
        return -1;
    const int status = pbkdf2_sha1(password, password_length, salt, salt_length, rounds, output,
                                   output_length, stop, context);
    /* A stopped run may already have written whole blocks, and these must not remain with the
       caller as a partial key. */
    if (status != 0)
        OPENSSL_cleanse(output, output_length);
    return status;
}

int32_t cvl_pbkdf2_hmac_sha256_polled(const uint8_t* password, size_t password_length, const uint8_t* salt,
                                      size_t salt_length, uint32_t rounds, uint8_t* output,
                                      size_t output_length, cvl_stop_check stop, void* context) {
    if (output_length == 0 || rounds == 0 || !password || !salt || !output)
        return -1;
    if (output_too_long(output_length, SHA256_DIGEST_LENGTH))
        return -1;
    /* The return value keeps a stop (-2) apart from a failure (-1), so a caller can tell
       cancellation from an error. */
    const int status = pbkdf2_sha256(password, password_length, salt, salt_length, rounds, output,
                                     output_length, stop, context);
    if (status != 0)
        OPENSSL_cleanse(output, output_length);
    return status;
}

/* Only 16-byte and 32-byte keys are supported; other lengths, 24 included, give NULL, which each
   caller turns into -1. The ciphers belong to OpenSSL and are not freed. */
static const EVP_CIPHER* aes_cipher(size_t key_length, int cbc) {
    if (key_length == 16)
        return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    if (key_length == 32)
        return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    return NULL;
}

/* Reads and writes exactly 16 bytes; a nonzero encrypt encrypts and zero decrypts. */
int32_t cvl_aes_ecb_block(const uint8_t* key, size_t key_length, const uint8_t* input, uint8_t* output,
                          int encrypt) {
    if (!key || !input || !output)
        return -1;
    const EVP_CIPHER* cipher = aes_cipher(key_length, 0);
    if (!cipher)
        return -1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return -1;
    int status = -1, written = 0, final = 0;
    /* Padding must be off: with it, encrypting 16 bytes would produce 32 and overrun a one-block
       output. */
    if (EVP_CipherInit_ex(ctx, cipher, NULL, key, NULL, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, output, &written, input, 16) == 1 &&
        EVP_CipherFinal_ex(ctx, output + written, &final) == 1 && written + final == 16)
        status = 0;
    EVP_CIPHER_CTX_free(ctx);
    return status;
}

/* On entry output_length holds the capacity of output, and on success it is set to the bytes
   written. It is left unchanged on failure. The key length picks the cipher, so 16-byte keys work
   as well as 32-byte ones. */
int32_t cvl_aes256_cbc_crypt(const uint8_t* key, size_t key_length, const uint8_t* iv, const uint8_t* input,
                             size_t input_length, uint8_t* output, size_t* output_length, int encrypt,
                             int padding) {
    if (!key || !iv || !output || !output_length)
        return -1;
    const EVP_CIPHER* cipher = aes_cipher(key_length, 1);
    if (!cipher)
        return -1;
    if (!input && input_length != 0)
        return -1;
    /* OpenSSL takes lengths as int. The margin of 32 keeps the cast below and the total with
       padding in range. */
    if (input_length > (size_t)INT_MAX - 32)
        return -1;
    /* OpenSSL trusts the caller to have room for what it writes: ensure the capacity covers it. Decryption
       never writes more than its input; padded encryption adds up to one block. */
    const size_t needed = encrypt && padding ? (input_length / 16 + 1) * 16 : input_length;
    /* Padded encryption of 20 bytes needs 32, and of 32 bytes needs 48, since a full block is
       added when the input already ends on a block boundary. */
    if (*output_length < needed)
        return -1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return -1;
    int status = -1, written = 0, final = 0;
    /* Empty input skips the update, so a null input pointer is not passed on; padded encryption
       then still writes one block from the final step. Without padding, a length that is not a
       multiple of 16 fails in that final step. */
    if (EVP_CipherInit_ex(ctx, cipher, NULL, key, iv, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
        (input_length == 0 || EVP_CipherUpdate(ctx, output, &written, input, (int)input_length) == 1) &&
        EVP_CipherFinal_ex(ctx, output + written, &final) == 1) {
        *output_length = (size_t)written + (size_t) final;
        status = 0;
    }
    EVP_CIPHER_CTX_free(ctx);
    return status;
}

/* Undoes AES key wrap (RFC 3394) and writes wrapped_length - 8 bytes to output. A result of -3
   means the check value did not match, as with a wrong key or altered data. */
int32_t cvl_aes_key_unwrap(const uint8_t* kek, size_t kek_length, const uint8_t* wrapped,
                           size_t wrapped_length, uint8_t* output) {
    static const uint8_t default_iv[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};
    /* The shortest valid input is the 8-byte check value plus two 8-byte key parts. A wrapped
       32-byte key has 40 bytes. */
    if (!kek || !wrapped || !output || wrapped_length < 24 || wrapped_length % 8 != 0)
        return -1;
    const EVP_CIPHER* cipher = aes_cipher(kek_length, 0);
    if (!cipher)
        return -1;
    /* One key schedule for all 6n block decryptions: a context per block costs more than the cipher. */
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return -1;
    /* Counts the 8-byte key parts: 40 / 8 - 1 = 4, which makes 24 block decryptions. */
    const size_t n = wrapped_length / 8 - 1;
    uint8_t block[16], plain[16];
    int status =
        EVP_DecryptInit_ex(ctx, cipher, NULL, kek, NULL) == 1 && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 ? 0
                                                                                                         : -1;
    /* The first 8 bytes are saved before the move, which may overwrite them if output overlaps
       wrapped. */
    memcpy(block, wrapped, 8);
    memmove(output, wrapped + 8, wrapped_length - 8);
    /* Wrapping counts up, so both loops count down to undo its steps in reverse order. */
    for (int j = 5; j >= 0 && status == 0; --j) {
        for (size_t i = n; i >= 1 && status == 0; --i) {
            /* The step number runs from 6n down to 1. For n = 4 it starts at 4 * 5 + 4 = 24, and
               the loop below XORs it into the first half with its lowest byte at block[7]. */
            uint64_t t = (uint64_t)n * (uint64_t)j + i;
            for (int b = 7; b >= 0; --b, t >>= 8)
                block[b] ^= (uint8_t)t;
            memcpy(block + 8, output + (i - 1) * 8, 8);
            int written = 0;
            /* With padding off, ECB returns each 16-byte block at once and carries nothing over to
               the next, so one context serves all steps and no final call is needed. */
            if (EVP_DecryptUpdate(ctx, plain, &written, block, 16) != 1 || written != 16)
                status = -1;
            memcpy(block, plain, 8);
            memcpy(output + (i - 1) * 8, plain + 8, 8);
        }
    }
    /* The comparison takes the same time wherever the bytes differ, so its duration does not show
       how much matched. */
    if (status == 0 && CRYPTO_memcmp(block, default_iv, 8) != 0)
        status = -3;
    /* Unverified key bytes are wiped, so output holds a key only when the status is 0. */
    if (status != 0)
        OPENSSL_cleanse(output, wrapped_length - 8);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(plain, sizeof plain);
    EVP_CIPHER_CTX_free(ctx);
    return status;
}

/* Accepts null or a zero length as nothing to do. Unlike a plain memset, OPENSSL_cleanse is not
   optimised away when the buffer is not read again. */
void cvl_cleanse(void* bytes, size_t length) {
    if (bytes && length)
        OPENSSL_cleanse(bytes, length);
}
