#pragma once

#include <optional>

#include <QString>

#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"

/// The window's own wording of the core's errors, in the current language, chosen by the error's case. The
/// English wording is the core's (in the macOS build word for word), so other callers of the core and the
/// window read alike; payloads (paths, details) are put in as they are, paths shown as repaired text. A
/// message of the core's own (`ioFailure`) is worded anew by its template, with its values put in; one that
/// no template fits (a text of SQLite or of the system) stays as it is.
namespace pellmoor::ErrorTexts {

struct Texts {
    QString description;
    std::optional<QString> suggestion;

    friend bool operator==(const Texts&, const Texts&) = default;
};

/// The description and the suggestion (absent where the case has none) of the error.
Texts of(const corvale::CorvaleError& error);

/// The window's wording of a template of the core's failure messages: the template's English, the key of its
/// translation, with the same placeholders; null for a template the window has no wording for.
const char* wordingOf(corvale::FailureMessages::Id id);

} // namespace pellmoor::ErrorTexts
