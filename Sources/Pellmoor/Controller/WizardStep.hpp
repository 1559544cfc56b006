#pragma once

#include <optional>

#include <QObject>

namespace pellmoor {
Q_NAMESPACE

/// The four steps of the export wizard, with their fixed raw values.
enum class WizardStep { backup = 1, options = 2, exporting = 3, done = 4 };
Q_ENUM_NS(WizardStep)

/// The step of a raw value: exactly 1 to 4; any other integer gives nothing.
std::optional<WizardStep> wizardStepFromRawValue(int rawValue);
/// The raw value of a step.
inline int rawValue(WizardStep step) { return static_cast<int>(step); }

} // namespace pellmoor
