#pragma once

#include <QWidget>

#include "Model/ExportSummary.hpp"

namespace pellmoor {
class ExportViewModel;
}
class PathLabel;
class QLabel;

/// The last step: the finished export's counts and where it was saved.
class DoneStepView : public QWidget {
    Q_OBJECT
public:
    explicit DoneStepView(pellmoor::ExportViewModel& model, QWidget* parent = nullptr);

    /// "12 copied · 3 already present · 2 transcripts · 0 failed", plus the missing archive links when any.
    static QString summaryLine(const corvale::ExportSummary& summary);

    QLabel* summaryLabel() const { return summary_; }
    QWidget* savedToRow() const { return savedToRow_; }
    PathLabel* pathLabel() const { return path_; }
    QLabel* captionLabel() const { return caption_; }

private:
    void refresh();

    pellmoor::ExportViewModel& model_;
    QLabel* summary_;
    QWidget* savedToRow_;
    PathLabel* path_;
    QLabel* caption_;
};
