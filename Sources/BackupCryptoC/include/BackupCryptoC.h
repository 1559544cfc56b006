#ifndef BACKUP_CRYPTO_C_H
#define BACKUP_CRYPTO_C_H

/* The cryptographic primitives of encrypted backups, as a plain C interface over OpenSSL.
   Nothing else in the project calls OpenSSL. Every function returns 0 on success and -1 on any
   failure (-2 for a derivation that its stop check ended), and checks its arguments before doing any
   work. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* PBKDF2 (RFC 8018) with HMAC-SHA1 or HMAC-SHA256, `rounds` iterations, `output_length` bytes of key.
   Rejects output_length 0, rounds 0, then a null password, salt or output pointer (in that order);
   empty passwords and salts are accepted. */
int32_t cvl_pbkdf2_hmac_sha1(const uint8_t* password, size_t password_length, const uint8_t* salt,
                             size_t salt_length, uint32_t rounds, uint8_t* output, size_t output_length);
int32_t cvl_pbkdf2_hmac_sha256(const uint8_t* password, size_t password_length, const uint8_t* salt,
                               size_t salt_length, uint32_t rounds, uint8_t* output, size_t output_length);

/* A stop check for the long derivations: answers non-zero to stop. */
typedef int (*cvl_stop_check)(void* context);

/* The two derivations above, calling `stop(context)` (when `stop` is not null) after every 16,384 rounds
   of a block; a non-zero answer ends the derivation at once with -2, the output zeroed. */
int32_t cvl_pbkdf2_hmac_sha1_polled(const uint8_t* password, size_t password_length, const uint8_t* salt,
                                    size_t salt_length, uint32_t rounds, uint8_t* output,
                                    size_t output_length, cvl_stop_check stop, void* context);
int32_t cvl_pbkdf2_hmac_sha256_polled(const uint8_t* password, size_t password_length, const uint8_t* salt,
                                      size_t salt_length, uint32_t rounds, uint8_t* output,
                                      size_t output_length, cvl_stop_check stop, void* context);

/* One AES block (16 bytes in, 16 out) in ECB mode; encrypt when `encrypt` is non-zero, else decrypt.
   Rejects a null key, input or output, and a key that is neither 16 nor 32 bytes. */
int32_t cvl_aes_ecb_block(const uint8_t* key, size_t key_length, const uint8_t* input, uint8_t* output,
                          int encrypt);

/* AES-CBC over `input` with the 16-byte `iv`, PKCS#7 padding when `padding` is non-zero. `output_length`
   holds the output's capacity on entry and the bytes written on success (unchanged on failure).
   Rejects a null key, iv, output or output_length, a key that is neither 16 nor 32 bytes, and a null
   input with a non-zero input_length. Despite the name, 16-byte keys are accepted. */
int32_t cvl_aes256_cbc_crypt(const uint8_t* key, size_t key_length, const uint8_t* iv, const uint8_t* input,
                             size_t input_length, uint8_t* output, size_t* output_length, int encrypt,
                             int padding);

/* RFC 3394 key unwrap with the default integrity value (A6 eight times): `wrapped_length` bytes (a multiple
   of 8, at least 24) in, `wrapped_length - 8` bytes out. Rejects a null pointer, a bad length and a key that
   is neither 16 nor 32 bytes with -1, as it does a failed cipher; answers -3 when the integrity value does
   not match. On any failure the output is zeroed. The input and output may not overlap. */
int32_t cvl_aes_key_unwrap(const uint8_t* kek, size_t kek_length, const uint8_t* wrapped,
                           size_t wrapped_length, uint8_t* output);

/* Overwrites `length` bytes at `bytes` with zeros in a way the compiler cannot drop; for keys that are
   being released. A null pointer or zero length does nothing. */
void cvl_cleanse(void* bytes, size_t length);

#ifdef __cplusplus
}
#endif

#endif
