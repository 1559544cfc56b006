#pragma once

#include <optional>

#include <QString>

#include "Model/CorvaleError.hpp"

/// The window's own wording of the core's errors, in the current language, chosen by the error's case. The
/// English wording is the core's (in the macOS build word for word), so other callers of the core and the
/// window read alike; payloads (paths, details, the core's messages) are put in as they are, paths shown
/// as repaired text.
namespace pellmoor::ErrorTexts {

struct Texts {
    QString description;
    std::optional<QString> suggestion;

    friend bool operator==(const Texts&, const Texts&) = default;
};

/// The description and the suggestion (absent where the case has none) of the error.
Texts of(const corvale::CorvaleError& error);

} // namespace pellmoor::ErrorTexts
