#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

/// One section of a grouped form: a header above a rounded box whose rows are parted by hairlines. Rows
/// are added in order and can be removed again all at once.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header, QWidget* parent = nullptr);

    /// A row with a label at the leading edge and a value at the trailing edge; returns the value label.
    QLabel* addLabelledRow(const QString& label, const QString& value);
    /// A row holding any widget (a toggle row, a note).
    void addRow(QWidget* row);
    /// Removes and deletes every row.
    void clearRows();
    int rowCount() const;
    QLabel* headerLabel() const { return header_; }

private:
    QLabel* header_;
    QWidget* box_;
    QVBoxLayout* rows_;
};
