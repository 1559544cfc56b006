#pragma once

#include <QCoreApplication>
#include <QString>

namespace pellmoor {

/// Whether this build is for macOS. Its texts name the Mac, Finder, Keychain and System Settings; every
/// other build says what is true on its own desktop.
#if defined(Q_OS_MACOS)
inline constexpr bool builtForMacOS = true;
#else
inline constexpr bool builtForMacOS = false;
#endif

/// The translation of this build's wording: `macOS` in the macOS build, `other` in every other. Both are
/// keys of the "Pellmoor" context; mark them with QT_TRANSLATE_NOOP so both reach the translation file.
inline QString platformText(const char* macOS, const char* other) {
    return QCoreApplication::translate("Pellmoor", builtForMacOS ? macOS : other);
}

} // namespace pellmoor
