/*
 * Supplies the colours, fonts and button sizes of the widgets. Colours are computed from a palette
 * passed in, so they fit both light and dark themes. Because a colour set on a widget would
 * otherwise stay fixed, tint and makeProminent attach a small event filter to the widget, which
 * recomputes its colours when the application palette changes. Each filter is a child of its
 * widget and is destroyed with it.
 */
#include "Views/AppAppearance.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace AppAppearance {

QColor accent() {
    static const QColor colour = QColor::fromRgbF(0.31f, 0.38f, 0.62f, 1.0f);
    return colour;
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

QColor secondary(const QPalette& palette) {
    return blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText),
                 isDark(palette) ? 0.62 : 0.6);
}

QColor controlBackground(const QPalette& palette) { return palette.color(QPalette::Base); }

QColor separator(const QPalette& palette) {
    return blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText),
                 isDark(palette) ? 0.22 : 0.16);
}

QColor orange(const QPalette& palette) {
    return isDark(palette) ? QColor(0xff, 0xa6, 0x3d) : QColor(0xb8, 0x5c, 0x00);
}

QColor red(const QPalette& palette) {
    return isDark(palette) ? QColor(0xff, 0x6b, 0x60) : QColor(0xc4, 0x2b, 0x1c);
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
        return accent();
    case Tint::none:
        // No tint falls through to the palette's ordinary text colour, which is how a label loses
        // an earlier tint.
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

// Keeps a prominent button's colours in step with the application palette; a disabled one fades into
// the window so that it does not read as pressable.
class ProminentKeeper : public QObject {
public:
    explicit ProminentKeeper(QAbstractButton* button) : QObject(button), button_(button) { apply(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }

private:
    void apply() {
        if (applying_ || !button_)
            return;
        applying_ = true;
        const QPalette base = QApplication::palette(button_);
        const QColor window = base.color(QPalette::Window);
        QPalette p = button_->palette();
        // Active and inactive share their colours, so the button looks the same when its window
        // loses focus.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Button, accent());
            p.setColor(group, QPalette::ButtonText, Qt::white);
        }
        // Over a white window, the accent's red channel becomes 1 + (0.31 - 1) * 0.3 = 0.793, a
        // pale tint of the full colour.
        p.setColor(QPalette::Disabled, QPalette::Button, blend(window, accent(), isDark(base) ? 0.35 : 0.3));
        p.setColor(QPalette::Disabled, QPalette::ButtonText,
                   blend(window, Qt::white, isDark(base) ? 0.45 : 0.85));
        button_->setPalette(p);
        applying_ = false;
    }
    QPointer<QAbstractButton> button_;
    bool applying_ = false;
};

} // namespace

// Sizing comes first and happens once; the keeper later refreshes colours only, not the size.
void makeProminent(QAbstractButton* button) {
    sizeButton(button);
    button->installEventFilter(new ProminentKeeper(button));
}

} // namespace AppAppearance
