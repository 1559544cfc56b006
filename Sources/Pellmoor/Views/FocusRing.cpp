#include "Views/FocusRing.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSet>

#include "Views/AppAppearance.hpp"

namespace FocusRing {

namespace {

constexpr char radiusProperty[] = "lorewickFocusRingRadius";
constexpr int ringWidth = FocusRing::width;
constexpr qreal boxRadius = 3.0;

// The widget the ring is drawn in: the control's window, or the content of the scroll area the control
// sits in, so that the ring scrolls with the control and is cut off where the control is.
QWidget* holderFor(QWidget* control) {
    QWidget* w = control->parentWidget();
    while (w && !w->isWindow()) {
        QWidget* parent = w->parentWidget();
        if (parent && parent->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
                area && area->viewport() == parent)
                return w;
        w = parent;
    }
    return w;
}

bool isModifier(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

class Ring : public QWidget {
public:
    explicit Ring(QWidget* holder) : QWidget(holder) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void surround(QWidget* control) {
        const QVariant shape = control->property(radiusProperty);
        qreal radius = shape.isValid() ? shape.toReal() : boxRadius;
        if (radius < 0)
            radius = control->height() / 2.0;
        // The pen runs along the middle of the ring.
        radius_ = radius + gap + ringWidth / 2.0;
        colour_ = AppAppearance::accentForeground(control->palette());
        const int out = gap + ringWidth;
        const QRect area(control->mapTo(parentWidget(), QPoint(0, 0)), control->size());
        setGeometry(area.adjusted(-out, -out, out, out));
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour_, ringWidth));
        p.setBrush(Qt::NoBrush);
        const qreal half = ringWidth / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius_, radius_);
    }

private:
    qreal radius_ = boxRadius;
    QColor colour_;
};

// Follows the focus of the application and whether the keyboard or the mouse was used last.
class Manager : public QObject {
public:
    explicit Manager(QApplication* application) : QObject(application) {
        application->installEventFilter(this);
        connect(application, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { follow(now); });
        follow(QApplication::focusWidget());
    }

    QWidget* shownRing() const { return ring_ && ring_->isVisible() ? ring_.data() : nullptr; }
    QWidget* ringedControl() const { return shownRing() ? control_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!keyboard_ && !isModifier(static_cast<QKeyEvent*>(event)->key())) {
                keyboard_ = true;
                place();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (keyboard_) {
                keyboard_ = false;
                place();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::PaletteChange:
            if (watched_.contains(watched))
                place();
            break;
        case QEvent::ParentChange:
            if (watched_.contains(watched))
                follow(control_);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow(QWidget* control) {
        control_ = control;
        watched_.clear();
        if (control) {
            QWidget* holder = holderFor(control);
            for (QWidget* w = control; w && w != holder; w = w->parentWidget())
                watched_.insert(w);
        }
        place();
    }

    void place() {
        QWidget* control = control_;
        const bool wanted = control && !control->isWindow() && control->isVisible() &&
                            (control->focusPolicy() & Qt::TabFocus) &&
                            (keyboard_ || qobject_cast<QLineEdit*>(control));
        if (!wanted) {
            if (ring_)
                ring_->hide();
            return;
        }
        QWidget* holder = holderFor(control);
        if (!holder)
            return;
        if (!ring_)
            ring_ = new Ring(holder);
        else if (ring_->parentWidget() != holder)
            ring_->setParent(holder);
        ring_->surround(control);
    }

    QPointer<QWidget> control_;
    QPointer<Ring> ring_;
    QSet<QObject*> watched_;
    bool keyboard_ = false;
};

Manager* manager = nullptr;

} // namespace

void install() {
    if (manager || !qApp)
        return;
    manager = new Manager(qApp);
    QObject::connect(manager, &QObject::destroyed, [] { manager = nullptr; });
}

void setCornerRadius(QWidget* control, qreal radius) { control->setProperty(radiusProperty, radius); }

QWidget* shownRing() { return manager ? manager->shownRing() : nullptr; }

QWidget* ringedControl() { return manager ? manager->ringedControl() : nullptr; }

} // namespace FocusRing
