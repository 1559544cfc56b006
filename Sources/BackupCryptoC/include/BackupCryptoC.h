#ifndef BACKUP_CRYPTO_C_H
#define BACKUP_CRYPTO_C_H

/* The cryptographic primitives of encrypted backups, as a plain C interface over OpenSSL.
   Nothing else in the project calls OpenSSL. */

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
