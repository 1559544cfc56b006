/*
 * Turns an integer into a wizard step, checking the range before the cast.
 */
#include "Controller/WizardStep.hpp"

namespace pellmoor {

std::optional<WizardStep> wizardStepFromRawValue(int rawValue) {
    if (rawValue < 1 || rawValue > 4)
        return std::nullopt;
    return static_cast<WizardStep>(rawValue);
}

} // namespace pellmoor
