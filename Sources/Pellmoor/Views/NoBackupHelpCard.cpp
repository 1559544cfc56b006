/*
 * Builds the card that explains how to make a backup in Finder and passes clicks on its refresh
 * button to the owner's callback. The constructor assembles everything once: title and explanation
 * in both forms, the numbered rows just in the full one, the button last. Each row pairs a wrapped
 * step text with a small badge that paints itself. The card does not know the backup list, so
 * refreshing it is entirely the callback's task.
 */
#include "Views/NoBackupHelpCard.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Views/AppAppearance.hpp"
#include "Views/CardTitle.hpp"

namespace {

// The number of a step on a small accent-tinted circle.
class NumberBadge : public QWidget {
public:
    NumberBadge(QString number, QWidget* parent) : QWidget(parent), number_(std::move(number)) {
        // Must come before the measuring below, which reads font().
        setFont(AppAppearance::font(AppAppearance::TextStyle::caption, QFont::DemiBold));
        // Text height plus 4, but at least 18: a height of 13 gives 18, a height of 16 gives 20.
        // It is measured once, so a later font change does not resize the badge.
        const int side = qMax(18, QFontMetrics(font()).height() + 4);
        setFixedSize(side, side);
        // The number is painted rather than held in a label, so assistive technology can read it
        // only from here.
        setAccessibleName(number_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colours are read at each paint, so a switch between light and dark shows with the
        // next repaint.
        p.setBrush(AppAppearance::blend(palette().color(QPalette::Base), AppAppearance::accent(),
                                        AppAppearance::isDark(palette()) ? 0.35 : 0.15));
        p.drawEllipse(QRectF(rect()));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, number_);
    }

private:
    QString number_;
};

} // namespace

NoBackupHelpCard::NoBackupHelpCard(std::function<void()> onRefresh, bool compact, QWidget* parent)
    : RoundedPanel(parent), compact_(compact) {
    setObjectName(compact ? QStringLiteral("NoBackupHelpCardCompact") : QStringLiteral("NoBackupHelpCard"));
    setFill(AppAppearance::controlBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    layout->addWidget(new CardTitle(Icons::Symbol::folderQuestion,
                                    QCoreApplication::translate("Pellmoor", "No backup yet?"), this));
    auto* explanation =
        new QLabel(QCoreApplication::translate(
                       "Pellmoor", "Make a local backup in Finder, then come back and refresh this list."),
                   this);
    explanation->setWordWrap(true);
    AppAppearance::tint(explanation, AppAppearance::Tint::secondary);
    layout->addWidget(explanation);

    if (!compact) {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(6);
        const QStringList steps = {
            QCoreApplication::translate("Pellmoor", "Connect the iPhone with a cable and unlock it."),
            QCoreApplication::translate("Pellmoor", "If asked, tap Trust and enter the passcode."),
            QCoreApplication::translate("Pellmoor", "In Finder, select the iPhone in the sidebar."),
            QCoreApplication::translate("Pellmoor",
                                        "Choose “Back up all of the data on your iPhone to this Mac”."),
            QCoreApplication::translate(
                "Pellmoor",
                "You can leave “Encrypt local backup” on. This app will ask for that backup password."),
            QCoreApplication::translate("Pellmoor", "Click Back Up Now and wait until it finishes."),
        };
        // The position in the list is the number: index 0 shows 1. A step can be inserted or moved
        // without touching any text.
        for (int i = 0; i < steps.size(); ++i)
            rows->addWidget(numbered(QString::number(i + 1), steps[i], this));
        layout->addLayout(rows);
    }

    auto* buttons = new QHBoxLayout;
    refresh_ = new QPushButton(QCoreApplication::translate("Pellmoor", "Refresh"), this);
    refresh_->setObjectName(QStringLiteral("refresh"));
    AppAppearance::sizeButton(refresh_);
    // An empty callback is allowed and makes the click do nothing; calling it untested would throw
    // std::bad_function_call.
    connect(refresh_, &QPushButton::clicked, this, [cb = std::move(onRefresh)] {
        if (cb)
            cb();
    });
    buttons->addWidget(refresh_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

QWidget* NoBackupHelpCard::numbered(const QString& number, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // Aligned to the top, the badge stays beside the first line when the text wraps; the label's
    // stretch of 1 gives it the remaining width.
    h->addWidget(new NumberBadge(number, row), 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    AppAppearance::style(label, AppAppearance::TextStyle::callout);
    h->addWidget(label, 1, Qt::AlignVCenter);
    return row;
}
