/*
 * Shows one discovered backup as a selectable row with an icon, a name, a detail line, an
 * encryption note and a checkmark. The constructor builds the widgets once; showBackup and
 * showSelection then fill them from backup_ and selected_, and the setters call them again only
 * when a value really changes. Mouse, Space and assistive technology all end in the clicked
 * signal, which merely reports: the row does not select itself, and selected_ changes through
 * setSelected.
 */
#include "Views/BackupRow.hpp"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "Views/AppAppearance.hpp"
#include "Views/FocusRing.hpp"
#include "Views/Icons.hpp"
#include "Views/ViewFormatting.hpp"

namespace {

// To assistive technology a row is one button, selected when it is the chosen backup; its labels are
// folded into its name rather than read one by one.
class BackupRowAccessible : public QAccessibleWidget {
public:
    explicit BackupRowAccessible(BackupRow* row) : QAccessibleWidget(row, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    // Reporting no children hides the labels, so the row's accessible name and description must
    // carry what they say.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<BackupRow*>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Emits the signal directly, so the press action needs no mouse or key event.
    void doAction(const QString& action) override {
        if (action == pressAction())
            emit static_cast<BackupRow*>(widget())->clicked();
    }
};

// Qt offers this factory objects of many classes; null leaves the others to their own interfaces.
// The class name is compared first because the cast below is unchecked.
QAccessibleInterface* backupRowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("BackupRow") && object && object->isWidgetType())
        return new BackupRowAccessible(static_cast<BackupRow*>(object));
    return nullptr;
}

} // namespace

BackupRow::BackupRow(corvale::DiscoveredBackup backup, bool selected, QWidget* parent)
    : RoundedPanel(parent), backup_(std::move(backup)), selected_(selected) {
    // A function-local static runs its initializer once, so the factory is registered with the
    // first row and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(backupRowAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("BackupRow"));
    // Maximum makes the size hint the greatest height, so spare room in a tall list does not
    // stretch the row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    FocusRing::setCornerRadius(this, 10);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* iconBox = new QWidget(this);
    // The fixed width keeps the texts of all rows aligned whichever icon is shown: they start
    // after 12 (margin) + 32 (box) + 12 (spacing) = 56 pixels.
    iconBox->setFixedWidth(32);
    auto* iconLayout = new QVBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    icon_ = new QLabel(iconBox);
    icon_->setObjectName(QStringLiteral("icon"));
    iconLayout->addWidget(icon_, 0, Qt::AlignHCenter | Qt::AlignTop);
    iconLayout->addStretch(1);
    layout->addWidget(iconBox);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("deviceName"));
    AppAppearance::style(name_, AppAppearance::TextStyle::headline);
    column->addWidget(name_);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("detailLine"));
    detail_->setWordWrap(true);
    AppAppearance::style(detail_, AppAppearance::TextStyle::callout, QFont::Normal, true);
    column->addWidget(detail_);
    encryptedNote_ = new QLabel(
        QCoreApplication::translate("Pellmoor", "Encrypted — enter the Finder backup password"), this);
    encryptedNote_->setObjectName(QStringLiteral("encryptedNote"));
    encryptedNote_->setWordWrap(true);
    // style sets just the font here, since its secondary flag is left off; the orange comes from
    // the tint call that follows.
    AppAppearance::style(encryptedNote_, AppAppearance::TextStyle::caption, QFont::Medium);
    AppAppearance::tint(encryptedNote_, AppAppearance::Tint::orange);
    column->addWidget(encryptedNote_);
    // The stretch factor gives the texts the spare width and so pushes the checkmark to the right
    // edge.
    layout->addLayout(column, 1);

    checkmark_ = new QLabel(this);
    checkmark_->setObjectName(QStringLiteral("checkmark"));
    Icons::show(checkmark_, Icons::Symbol::checkmarkCircle, QFontMetrics(font()).height() + 2,
                AppAppearance::accentForeground);
    // The mark's place is kept, so the texts do not move when the row is chosen.
    QSizePolicy keep = checkmark_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    checkmark_->setSizePolicy(keep);
    layout->addWidget(checkmark_, 0, Qt::AlignTop);

    // Called directly because setBackup and setSelected would return early: both members already
    // hold these values.
    showBackup();
    showSelection();
}

void BackupRow::setBackup(const corvale::DiscoveredBackup& backup) {
    if (backup == backup_)
        return;
    backup_ = backup;
    showBackup();
}

void BackupRow::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    showSelection();
    QAccessible::State changed;
    changed.selected = true;
    // The event names only which state changed; the new value is read back through state(), so
    // selected_ must be set before this is sent.
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void BackupRow::showBackup() {
    const bool encrypted = backup_.info.isEncrypted;
    // Measured from the title2 font, so the icon grows with the application's font size.
    const int iconSize = QFontMetrics(AppAppearance::font(AppAppearance::TextStyle::title2)).height() + 4;
    if (encrypted)
        Icons::show(icon_, Icons::Symbol::phoneLocked, iconSize, AppAppearance::orange);
    else
        Icons::show(icon_, Icons::Symbol::phone, iconSize, AppAppearance::accentForeground);
    name_->setText(deviceName(backup_.info));
    detail_->setText(detailLine(backup_));
    encryptedNote_->setVisible(encrypted);
    // Built from the label texts, so it has to come after both are set; otherwise the old backup
    // would be announced.
    setAccessibleName(name_->text() + QStringLiteral(", ") + detail_->text());
}

void BackupRow::showSelection() {
    if (selected_) {
        // The colour functions themselves are passed, not colours computed from today's palette.
        setFill(AppAppearance::selectedBackground);
        setBorder(AppAppearance::accentForeground);
    } else {
        setFill(AppAppearance::controlBackground);
        setBorder(AppAppearance::separator);
    }
    checkmark_->setVisible(selected_);
    setAccessibleDescription(selected_ ? QCoreApplication::translate("Pellmoor", "Selected") : QString());
}

QString BackupRow::deviceName(const corvale::BackupInfo& info) {
    // Only an absent name gets the fallback; one that is present but empty is shown as it is.
    if (!info.deviceName)
        return QCoreApplication::translate("Pellmoor", "iPhone");
    return QString::fromStdString(*info.deviceName);
}

QString BackupRow::detailLine(const corvale::DiscoveredBackup& backup) {
    // Each known fact adds a part and unknown ones leave no gap: with a version of 17.4 and no
    // date or size the line is just "iOS 17.4", without a separator.
    QStringList parts;
    if (backup.info.iosVersion)
        parts << QCoreApplication::translate("Pellmoor", "iOS %1")
                     .arg(QString::fromStdString(*backup.info.iosVersion));
    if (backup.info.backupDate)
        parts << ViewFormatting::dateText(*backup.info.backupDate);
    if (backup.byteCount)
        parts << ViewFormatting::sizeText(*backup.byteCount);
    if (parts.isEmpty())
        return QCoreApplication::translate("Pellmoor", "Finder backup");
    return parts.join(QStringLiteral(" · "));
}

void BackupRow::mousePressEvent(QMouseEvent* event) {
    // Remembers that the press began on this row, so a release alone cannot count as a click.
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    RoundedPanel::mousePressEvent(event);
}

void BackupRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = pressed_;
    // Cleared on the release of whichever button, so a right release during a left press cancels
    // the click.
    pressed_ = false;
    // Letting go outside the row also cancels, as with an ordinary button.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    RoundedPanel::mouseReleaseEvent(event);
}

void BackupRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        emit clicked();
        // Space is consumed here; other keys go on to the base class.
        return;
    }
    RoundedPanel::keyPressEvent(event);
}
