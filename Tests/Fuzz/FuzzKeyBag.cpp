// The key-bag reader on arbitrary bytes, then the unlock of what it accepts with a fixed password. The
// iteration counts are cut to 1 (a bag may ask for billions, which is slow, not a fault); the seeds are
// written with those counts, so their class keys really unwrap.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Backup/BackupKeyBag.hpp"
#include "Model/CorvaleError.hpp"
#include "FuzzCheck.hpp"

using namespace corvale;

namespace {

// The end of the input doubles as a persistent key for the unlocked bag (a 4-byte class, a 40-byte key).
constexpr std::size_t kPersistentKeyLength = 44;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    BackupKeyBag bag;
    try {
        bag = BackupKeyBag::parse(bytes);
    } catch (const CorvaleError& error) {
        FUZZ_REQUIRE(error.errorCase() == CorvaleError::Case::ioFailure);
        return 0;
    }
    FUZZ_REQUIRE(!bag.salt.empty() && bag.iterations != 0 && !bag.classKeys.empty());
    FUZZ_REQUIRE(bag.unwrappedClassKeyCount() == 0);

    bag.iterations = 1;
    if (bag.doubleIterations && *bag.doubleIterations > 0)
        bag.doubleIterations = 1;
    try {
        bag.unlock("password");
    } catch (const CorvaleError&) {
        return 0;
    }
    FUZZ_REQUIRE(bag.unwrappedClassKeyCount() > 0);
    for (const auto& [clas, classKey] : bag.classKeys)
        if (classKey.unwrappedKey)
            FUZZ_REQUIRE(bag.key(clas) == *classKey.unwrappedKey);

    const std::span<const std::uint8_t> persistentKey =
        bytes.subspan(size - std::min(size, kPersistentKeyLength));
    const auto clas = BackupKeyBag::protectionClass(persistentKey);
    FUZZ_REQUIRE(clas.has_value() == (persistentKey.size() >= 4));
    try {
        (void)bag.unwrapPersistentKey(persistentKey);
    } catch (const CorvaleError&) {
    }
    return 0;
}
