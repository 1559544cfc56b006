#include "Controller/CoreBridge.hpp"

namespace pellmoor::CoreBridge {

std::shared_ptr<CoreOperations> realOperations() { return nullptr; }
std::filesystem::path preferencesFile(const std::filesystem::path& in) {
    return in / "Lorewick" / "preferences.json";
}
RememberedLocations loadPreferences(const std::filesystem::path&) { return {}; }
void savePreferences(const RememberedLocations&, const std::filesystem::path&) {}
std::optional<std::filesystem::path> resolvedDefaultDestination(const std::optional<std::string>&,
                                                                const std::filesystem::path&) {
    return std::nullopt;
}
bool hasEnoughSpace(std::int64_t, std::int64_t, double) { return true; }
std::optional<double> remaining(double, std::int64_t, std::int64_t) { return std::nullopt; }
std::string formatRemaining(double) { return {}; }

} // namespace pellmoor::CoreBridge
