/*
 * Routes each WipingAllocator release to the C shim, whose header stays out of SecretBytes.hpp.
 */
#include "Backup/SecretBytes.hpp"

#include "BackupCryptoC.h"

namespace corvale {

void wipeMemory(void* bytes, std::size_t length) noexcept { cvl_cleanse(bytes, length); }

} // namespace corvale
