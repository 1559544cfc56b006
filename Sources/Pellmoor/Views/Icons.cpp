#include "Views/Icons.hpp"

#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QWindow>

// The icons live in a resource file of a static library, whose registration the linker would drop unless
// it is named; outside any namespace, as the macro needs.
static void registerIconResources() {
    // The static local runs the lambda on the first call only; later calls find it already set.
    static const bool registered = [] {
        Q_INIT_RESOURCE(PellmoorViews);
        return true;
    }();
    (void)registered;
}

namespace Icons {

QString resourcePath(Symbol symbol) {
    switch (symbol) {
    case Symbol::phone:
        return QStringLiteral(":/icons/phone.svg");
    case Symbol::phoneLocked:
        return QStringLiteral(":/icons/phone-locked.svg");
    case Symbol::checkmarkCircle:
        return QStringLiteral(":/icons/checkmark-circle.svg");
    case Symbol::shieldLock:
        return QStringLiteral(":/icons/shield-lock.svg");
    case Symbol::folderQuestion:
        return QStringLiteral(":/icons/folder-question.svg");
    case Symbol::lock:
        return QStringLiteral(":/icons/lock.svg");
    }
    return QString();
}

namespace {

// Paints a monochrome source icon in one colour (source-in over its alpha), at the requested device
// pixel ratio, so SVG sources stay sharp at 200%.
class TintedIconEngine : public QIconEngine {
public:
    // An invalid colour is stored as it is and resolved in render(), so such an icon follows a
    // later palette change.
    TintedIconEngine(QIcon source, QColor colour) : source_(std::move(source)), colour_(std::move(colour)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size(), dpr, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return render(size, 1.0, mode, state);
    }

    // QIcon hands over the size in device pixels here, together with the scale.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // With 32 x 32 device pixels at scale 2, the logical size is 16 x 16, which render()
        // multiplies back to 32 x 32 and marks with ratio 2. A scale of zero or less counts as 1,
        // which avoids a division by zero.
        const qreal s = scale > 0 ? scale : 1.0;
        return render((QSizeF(size) / s).toSize(), s, mode, state);
    }

    QIconEngine* clone() const override { return new TintedIconEngine(source_, colour_); }

private:
    QPixmap render(const QSize& size, qreal dpr, QIcon::Mode mode, QIcon::State state) const {
        const QSize pixels = (QSizeF(size) * dpr).toSize();
        QPixmap out(pixels);
        // A new QPixmap has undefined content, and the SourceIn step below works on the alpha it
        // finds, so the start must be fully transparent.
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Ask the source for exactly the device pixels, so an SVG renders at full resolution.
            p.drawPixmap(QRect(QPoint(0, 0), pixels), source_.pixmap(pixels, QIcon::Normal, state));
            // SourceIn keeps the alpha already drawn and replaces the colour, so the shape and its
            // soft edges stay while the source's own colours go.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor c = colour_.isValid() ? colour_ : QApplication::palette().color(QPalette::WindowText);
            // The source is asked for its Normal look whatever the mode, so the dimming happens
            // once, here: an opaque colour ends at alpha 0.4.
            if (mode == QIcon::Disabled)
                c.setAlphaF(c.alphaF() * 0.4f);
            p.fillRect(out.rect(), c);
        }
        // Set only after the painter has ended, because the drawing above counts in device pixels
        // and an earlier ratio would scale its coordinates.
        out.setDevicePixelRatio(dpr);
        return out;
    }

    QIcon source_;
    QColor colour_;
};

QIcon sourceIcon(Symbol symbol) {
    registerIconResources();
    return QIcon(resourcePath(symbol));
}

// Re-renders a label's icon when the palette (text colour) or the screen's scale changes.
class IconKeeper : public QObject {
public:
    // With the label as parent, the keeper is deleted along with it and show() can find it among
    // the label's children.
    IconKeeper(QLabel* label, Symbol symbol, int size, ColourRole colour)
        : QObject(label), label_(label), symbol_(symbol), size_(size), colour_(std::move(colour)) {}
    void set(Symbol symbol, int size, ColourRole colour) {
        symbol_ = symbol;
        size_ = size;
        colour_ = std::move(colour);
        apply();
    }
    void apply() {
        if (!label_)
            return;
        const qreal dpr = label_->devicePixelRatioF();
        // This is the application's palette for the label's class; a palette set on the label
        // itself does not reach the colour role.
        const QPalette palette = QApplication::palette(label_);
        const QIcon i = icon(symbol_, colour_ ? colour_(palette) : palette.color(QPalette::WindowText));
        QPixmap pm =
            i.pixmap(QSize(size_, size_), dpr, label_->isEnabled() ? QIcon::Normal : QIcon::Disabled);
        label_->setPixmap(pm);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_) {
            switch (event->type()) {
            case QEvent::ApplicationPaletteChange:
            case QEvent::PaletteChange:
            case QEvent::EnabledChange:
            case QEvent::ScreenChangeInternal:
            case QEvent::Show:
                apply();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QPointer<QLabel> label_;
    Symbol symbol_;
    int size_;
    ColourRole colour_;
};

} // namespace

QIcon icon(Symbol symbol, const QColor& colour) {
    return QIcon(new TintedIconEngine(sourceIcon(symbol), colour));
}

void show(QLabel* label, Symbol symbol, int size, const QColor& colour) {
    show(label, symbol, size, [colour](const QPalette&) { return colour; });
}

void show(QLabel* label, Symbol symbol, int size, ColourRole colour) {
    IconKeeper* keeper = nullptr;
    // A label gets one keeper: a repeated call updates the existing one instead of adding a second
    // event filter. IconKeeper has no Q_OBJECT macro, so qobject_cast could not find it.
    for (QObject* child : label->children())
        if (auto* found = dynamic_cast<IconKeeper*>(child))
            keeper = found;
    if (!keeper) {
        keeper = new IconKeeper(label, symbol, size, colour);
        label->installEventFilter(keeper);
    }
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    keeper->set(symbol, size, std::move(colour));
}

// Returned without the tinting engine, so the file's own colours show.
QIcon applicationIcon() {
    registerIconResources();
    return QIcon(QStringLiteral(":/icons/lorewick.svg"));
}

} // namespace Icons
