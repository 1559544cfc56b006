#pragma once

#include <QWidget>

#include "Views/Icons.hpp"

class QLabel;

/// A card's title: a symbol and a headline text side by side.
class CardTitle : public QWidget {
    Q_OBJECT
public:
    CardTitle(Icons::Symbol symbol, const QString& text, QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_;
};
