#include "Views/AppAppearance.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include "Views/FocusRing.hpp"

namespace AppAppearance {

QColor accent() {
    static const QColor colour = QColor::fromRgbF(0.31f, 0.38f, 0.62f, 1.0f);
    return colour;
}

QColor accentForeground(const QPalette& palette) {
    // The accent itself reads at about 2.5:1 on dark surfaces; this lighter tint of the same hue reaches
    // 4.5:1 on the window, the controls and the chosen row of the usual dark palettes.
    static const QColor light = QColor(0x9a, 0xab, 0xeb);
    return isDark(palette) ? light : accent();
}

// Judges by contrast rather than by a system setting: the palette is dark when its window is
// darker than its text. Equal lightness counts as light.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

// Linear mix per channel: opacity 0 gives the background, 1 the colour. A white window (1.0) with
// black text (0.0) at 0.6 gives 1 + (0 - 1) * 0.6 = 0.4. The result is opaque, and the alpha of
// both inputs is ignored.
QColor blend(const QColor& background, const QColor& color, double opacity) {
    const auto mix = [opacity](float b, float c) { return static_cast<float>(b + (c - b) * opacity); };
    return QColor::fromRgbF(mix(background.redF(), color.redF()), mix(background.greenF(), color.greenF()),
                            mix(background.blueF(), color.blueF()), 1.0f);
}

namespace {

double relativeLuminance(const QColor& colour) {
    const auto linear = [](float channel) {
        return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// Moves `colour` toward the palette's text colour no further than it needs to read at 4.5:1 on each of
// `surfaces` (aiming a little higher, so that the rendering's rounding keeps it there). The colours
// given here come out unchanged where the palette allows them.
QColor legible(const QColor& colour, const QPalette& palette, std::initializer_list<QColor> surfaces) {
    const QColor text = palette.color(QPalette::WindowText);
    for (double toward = 0.0; toward < 1.0; toward += 0.04) {
        const QColor moved = blend(colour, text, toward);
        bool reads = true;
        for (const QColor& surface : surfaces)
            reads = reads && contrastRatio(moved, surface) >= 4.6;
        if (reads)
            return moved;
    }
    return text;
}

} // namespace

QColor secondary(const QPalette& palette) {
    const QColor faded = blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText),
                               isDark(palette) ? 0.62 : 0.6);
    return legible(faded, palette,
                   {palette.color(QPalette::Window), controlBackground(palette), selectedBackground(palette),
                    warningBackground(palette)});
}

QColor controlBackground(const QPalette& palette) { return palette.color(QPalette::Base); }

QColor selectedBackground(const QPalette& palette) {
    return blend(palette.color(QPalette::Base), accent(), isDark(palette) ? 0.22 : 0.1);
}

QColor warningBackground(const QPalette& palette) {
    return blend(palette.color(QPalette::Window), orange(palette), isDark(palette) ? 0.16 : 0.12);
}

QColor separator(const QPalette& palette) {
    return blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText),
                 isDark(palette) ? 0.22 : 0.16);
}

// Both read at 4.5:1 as text where they stand: the orange on the rows, the chosen one included; the red on
// the controls and on the password card.
QColor orange(const QPalette& palette) {
    const QColor base = isDark(palette) ? QColor(0xff, 0xa6, 0x3d) : QColor(0xa6, 0x53, 0x00);
    return legible(base, palette, {controlBackground(palette), selectedBackground(palette)});
}

QColor red(const QPalette& palette) {
    const QColor base = isDark(palette) ? QColor(0xff, 0x8a, 0x80) : QColor(0xb3, 0x26, 0x1a);
    return legible(base, palette, {controlBackground(palette), warningBackground(palette)});
}

QFont font(TextStyle style, QFont::Weight weight) {
    QFont f = QApplication::font();
    // pointSizeF is -1 for a font sized in pixels, so 10 points stand in. From a body of 10,
    // title2 becomes 13.8 and caption 8.5.
    const double body = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    double scale = 1.0;
    switch (style) {
    case TextStyle::body:
    case TextStyle::headline:
        scale = 1.0;
        break;
    case TextStyle::title2:
        scale = 1.38;
        break;
    case TextStyle::title3:
        scale = 1.18;
        break;
    case TextStyle::subheadline:
        scale = 0.92;
        break;
    case TextStyle::callout:
        scale = 0.95;
        break;
    case TextStyle::caption:
        scale = 0.85;
        break;
    }
    f.setPointSizeF(body * scale);
    // Normal is read as "no weight asked for", so a headline cannot be had in Normal; any other
    // weight is kept.
    if (style == TextStyle::headline && weight == QFont::Normal)
        weight = QFont::DemiBold;
    f.setWeight(weight);
    return f;
}

namespace {

QColor colourFor(Tint tint, const QPalette& palette) {
    switch (tint) {
    case Tint::secondary:
        return secondary(palette);
    case Tint::orange:
        return orange(palette);
    case Tint::red:
        return red(palette);
    case Tint::accent:
        return accentForeground(palette);
    case Tint::none:
        break;
    }
    return palette.color(QPalette::WindowText);
}

// Keeps a label's text colour in its role when the application's palette changes: the label's own
// palette holds only the text colour, every other role still comes from its parent.
class TintKeeper : public QObject {
public:
    // Applies the colour at once, so the label is right before any event arrives.
    TintKeeper(QLabel* label, Tint tint) : QObject(label), label_(label), tint_(tint) { apply(); }
    void setTint(Tint tint) {
        tint_ = tint;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ &&
            (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ParentChange))
            apply();
        // The event is only observed; returning true would keep it from the label itself.
        return false;
    }

private:
    void apply() {
        // setPalette below sends events to the label synchronously, and this filter sees them; the
        // flag stops apply from re-entering itself.
        if (applying_ || !label_)
            return;
        applying_ = true;
        // The application palette, not the parent's: on a palette change the parent may not have
        // taken the new one yet.
        const QPalette base = QApplication::palette(label_);
        QPalette p = label_->palette();
        const QColor colour = colourFor(tint_, base);
        // Without a colour group, setColor covers active, inactive and disabled alike, so a
        // disabled label keeps its tint.
        p.setColor(QPalette::WindowText, colour);
        p.setColor(QPalette::Text, colour);
        label_->setPalette(p);
        applying_ = false;
    }
    QPointer<QLabel> label_;
    Tint tint_;
    bool applying_ = false;
};

} // namespace

// Keeps one keeper per label: a repeated call changes the tint of the existing one, so two filters
// never compete over the colour.
void tint(QLabel* label, Tint t) {
    // The keepers have no meta-object of their own, so they are told apart by their C++ type.
    for (QObject* child : label->children())
        if (auto* keeper = dynamic_cast<TintKeeper*>(child)) {
            keeper->setTint(t);
            return;
        }
    auto* keeper = new TintKeeper(label, t);
    label->installEventFilter(keeper);
}

// Passing false for isSecondary leaves an earlier tint in place; it does not reset the colour.
void style(QLabel* label, TextStyle textStyle, QFont::Weight weight, bool isSecondary) {
    label->setFont(font(textStyle, weight));
    if (isSecondary)
        tint(label, Tint::secondary);
}

// Measures the font and text as they are now, so set both first and call again after a change. A
// text 40 wide gives 68 and is raised to 88; one 100 wide gives 128.
void sizeButton(QAbstractButton* button) {
    const QFontMetrics fm(button->font());
    button->setMinimumHeight(fm.height() + 14);
    button->setMinimumWidth(qMax(88, fm.horizontalAdvance(button->text()) + 28));
}

namespace {

// Paints a prominent button itself: the desktop style would paint the face as a gradient lighter than the
// accent, under which white text falls below 4.5:1. A disabled one fades into the window so that it does
// not read as pressable.
class ProminentKeeper : public QObject {
public:
    explicit ProminentKeeper(QAbstractButton* button) : QObject(button), button_(button) {
        button->setAttribute(Qt::WA_Hover);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_)
            return false;
        switch (event->type()) {
        case QEvent::ApplicationPaletteChange:
            apply();
            break;
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
            button_->update();
            break;
        case QEvent::Paint:
            paint();
            return true;
        default:
            break;
        }
        return false;
    }

private:
    // The palette still carries the colours, for anything that reads them (accessibility, the tests).
    void apply() {
        if (applying_ || !button_)
            return;
        applying_ = true;
        const QPalette base = QApplication::palette(button_);
        QPalette p = button_->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Button, accent());
            p.setColor(group, QPalette::ButtonText, Qt::white);
        }
        p.setColor(QPalette::Disabled, QPalette::Button, disabledFace(base));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText(base));
        button_->setPalette(p);
        applying_ = false;
    }

    static QColor disabledFace(const QPalette& base) {
        return blend(base.color(QPalette::Window), accent(), isDark(base) ? 0.35 : 0.3);
    }
    static QColor disabledText(const QPalette& base) {
        return blend(base.color(QPalette::Window), Qt::white, isDark(base) ? 0.45 : 0.85);
    }

    void paint() {
        QPainter p(button_);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette base = QApplication::palette(button_);
        QColor face = accent();
        QColor text = Qt::white;
        if (!button_->isEnabled()) {
            face = disabledFace(base);
            text = disabledText(base);
        } else if (button_->isDown()) {
            face = accent().darker(120);
        } else if (button_->underMouse()) {
            face = accent().darker(110);
        }
        // The face where the desktop style puts a button's: one pixel in at the top and the right.
        const QRectF faceRect = QRectF(button_->rect().adjusted(0, 1, -1, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(face);
        p.drawRoundedRect(faceRect, 3, 3);
        p.setPen(text);
        p.setFont(button_->font());
        p.drawText(button_->rect().adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextShowMnemonic,
                   button_->text());
    }

    QPointer<QAbstractButton> button_;
    bool applying_ = false;
};

// Sets palette roles of a widget from the application palette, again whenever that changes.
class PaletteKeeper : public QObject {
public:
    using Apply = std::function<void(QPalette& own, const QPalette& application)>;
    PaletteKeeper(QWidget* widget, Apply apply) : QObject(widget), widget_(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
        reapply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::ApplicationPaletteChange)
            reapply();
        return false;
    }

private:
    void reapply() {
        if (!widget_)
            return;
        QPalette own = widget_->palette();
        apply_(own, QApplication::palette(widget_));
        widget_->setPalette(own);
    }
    QPointer<QWidget> widget_;
    Apply apply_;
};

template <typename Keeper> bool hasKeeper(QObject* object) {
    for (QObject* child : object->children())
        if (dynamic_cast<Keeper*>(child))
            return true;
    return false;
}

// Reapplies a layout's margins so that its content stays in the readable column.
class ColumnKeeper : public QObject {
public:
    explicit ColumnKeeper(QWidget* host) : QObject(host), host_(host) {
        if (QLayout* layout = host->layout()) {
            const QMargins m = layout->contentsMargins();
            left_ = m.left();
            right_ = m.right();
        }
        host->installEventFilter(this);
    }

protected:
    // Runs before the layout sees the new size, so the layout is placed once, with the new margins.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_ && event->type() == QEvent::Resize)
            fit(static_cast<QResizeEvent*>(event)->size().width());
        return false;
    }

private:
    void fit(int width) {
        QLayout* layout = host_ ? host_->layout() : nullptr;
        if (!layout)
            return;
        const int extra = std::max(0, width - readableWidth) / 2;
        QMargins m = layout->contentsMargins();
        if (m.left() == left_ + extra && m.right() == right_ + extra)
            return;
        m.setLeft(left_ + extra);
        m.setRight(right_ + extra);
        layout->setContentsMargins(m);
    }
    QPointer<QWidget> host_;
    int left_ = 0;
    int right_ = 0;
};

} // namespace

void makeProminent(QAbstractButton* button) {
    sizeButton(button);
    FocusRing::setCornerRadius(button, 3);
    button->installEventFilter(new ProminentKeeper(button));
}

void useAccent(QWidget* window) {
    if (hasKeeper<PaletteKeeper>(window))
        return;
    new PaletteKeeper(window, [](QPalette& own, const QPalette& application) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            own.setColor(group, QPalette::Highlight, accent());
            own.setColor(group, QPalette::HighlightedText, Qt::white);
            own.setColor(group, QPalette::PlaceholderText, secondary(application));
        }
    });
}

void tintProgress(QWidget* bar) {
    if (hasKeeper<PaletteKeeper>(bar))
        return;
    new PaletteKeeper(bar, [](QPalette& own, const QPalette& application) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            own.setColor(group, QPalette::Highlight, accentForeground(application));
    });
}

void keepReadableColumn(QWidget* host) {
    if (!hasKeeper<ColumnKeeper>(host))
        new ColumnKeeper(host);
}

} // namespace AppAppearance
