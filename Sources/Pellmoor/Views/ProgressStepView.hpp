#pragma once

#include <optional>

#include <QWidget>

#include "Model/ExportProgress.hpp"

namespace pellmoor {
class ExportViewModel;
}
class QLabel;
class QProgressBar;

/// The third step: the phase of the running export, its bar, the counter, the time left and the file
/// being copied.
class ProgressStepView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressStepView(pellmoor::ExportViewModel& model, QWidget* parent = nullptr);

    /// The title for a progress report (or for none yet).
    static QString progressTitle(const std::optional<corvale::ExportProgress>& progress);
    /// "completed / total" with the locale's grouping.
    static QString counterText(const corvale::ExportProgress& progress);
    /// The line under the counter: the report's file or chat name, or the translated name of the step.
    static QString fileLine(const corvale::ExportProgress& progress);

    QLabel* titleLabel() const { return title_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* counterLabel() const { return counter_; }
    QLabel* remainingLabel() const { return remaining_; }
    QLabel* fileLabel() const { return file_; }
    QWidget* countsRow() const { return countsRow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void elideFileName();

    pellmoor::ExportViewModel& model_;
    QLabel* title_;
    QProgressBar* bar_;
    QLabel* hint_;
    QWidget* countsRow_;
    QLabel* counter_;
    QLabel* remaining_;
    QLabel* file_;
    QString fileName_;
};
