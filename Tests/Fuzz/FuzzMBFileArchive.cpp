// The decoder of Manifest.db's `file` blobs on arbitrary bytes: it never fails, and a key it answers is
// at least the 8 bytes a wrapped key needs.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Backup/MBFileArchive.hpp"
#include "FuzzCheck.hpp"

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MBFileArchive::Metadata metadata =
        MBFileArchive::metadata(std::span<const std::uint8_t>(data, size));
    if (metadata.encryptionKey)
        FUZZ_REQUIRE(metadata.encryptionKey->size() >= 8);
    return 0;
}
