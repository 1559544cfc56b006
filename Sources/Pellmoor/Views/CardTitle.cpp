/*
 * Sets a symbol beside a wrapping headline, styling the label first because the icon's size is
 * taken from the line height of the label's font.
 */
#include "Views/CardTitle.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "Views/AppAppearance.hpp"

CardTitle::CardTitle(Icons::Symbol symbol, const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    text_ = new QLabel(text, this);
    text_->setWordWrap(true);
    AppAppearance::style(text_, AppAppearance::TextStyle::headline);
    auto* icon = new QLabel(this);
    Icons::show(icon, symbol, QFontMetrics(text_->font()).height());
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 1);
}
