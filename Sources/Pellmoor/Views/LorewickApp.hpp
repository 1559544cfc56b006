#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QLocale>

#include "Controller/ExportViewModel.hpp"

class ContentView;
class QTranslator;

/// The application: its texts in the user's language and its one window. Nothing opens a second window.
class LorewickApp {
public:
    /// Sets up the application object (name, icon, translations for `locale`) and builds the window over
    /// the given services (the system's when none are given).
    explicit LorewickApp(std::optional<pellmoor::ExportViewModel::Services> services = std::nullopt,
                         std::optional<std::filesystem::path> preferencesURL = std::nullopt,
                         const QLocale& locale = QLocale());
    ~LorewickApp();
    LorewickApp(const LorewickApp&) = delete;
    LorewickApp& operator=(const LorewickApp&) = delete;

    ContentView& window() { return *window_; }
    /// Shows the window at its default size.
    void show();

    /// Loads the translation of the locale's language into the application: Brazilian Portuguese for any
    /// Portuguese locale; English, the source language, needs none. Returns the installed translators.
    static std::vector<std::unique_ptr<QTranslator>> installTranslations(const QLocale& locale);

private:
    std::vector<std::unique_ptr<QTranslator>> translators_;
    std::unique_ptr<ContentView> window_;
};
