/*
 * Stacks a header label over a rounded box whose layout holds an alternating run of row, divider,
 * row. Adding puts a divider in front of each row but the first, clearing empties the layout, and
 * the count is worked out from the layout's items, so no separate record of the rows has to be
 * kept in step.
 */
#include "Views/FormSection.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Views/AppAppearance.hpp"
#include "Views/Divider.hpp"
#include "Views/RoundedPanel.hpp"

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    header_ = new QLabel(header, this);
    AppAppearance::style(header_, AppAppearance::TextStyle::subheadline, QFont::DemiBold, true);
    header_->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(header_);

    auto* box = new RoundedPanel(this);
    box->setFill(AppAppearance::controlBackground);
    box->setBorder(AppAppearance::separator);
    box->setRadius(8);
    box_ = box;
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(12, 2, 12, 2);
    rows_->setSpacing(0);
    layout->addWidget(box_);
}

QLabel* FormSection::addLabelledRow(const QString& label, const QString& value) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(label, row);
    auto* text = new QLabel(value, row);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppAppearance::tint(text, AppAppearance::Tint::secondary);
    h->addWidget(name);
    h->addStretch(1);
    h->addWidget(text);
    addRow(row);
    return text;
}

// The box becomes the row's parent and owns it from here on, until clearRows() deletes it.
void FormSection::addRow(QWidget* row) {
    if (rows_->count() > 0)
        rows_->addWidget(new Divider(box_));
    row->setParent(box_);
    row->setMinimumHeight(fontMetrics().height() + 16);
    rows_->addWidget(row);
}

// Deletes at once, so a value label returned by addLabelledRow() must not be used afterwards.
void FormSection::clearRows() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
}

// Three rows and their two dividers make five items, (5 + 1) / 2 = 3; an empty layout gives 1 / 2
// = 0.
int FormSection::rowCount() const { return (rows_->count() + 1) / 2; }
