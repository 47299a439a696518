/*
 * Turns a TerminalTheme into Qt styling and puts it on windows. schemeOf maps the theme's colours
 * to named roles and derives the palette from them; toMaterialTheme adds a style sheet built from
 * the same roles, while materialPalette hands back the palette alone. applyAppStyle installs the
 * application-wide helpers first, then sets palette, font and sheet on a window. Palette and sheet
 * both state some colours, such as the 0.38 fade of disabled text, so a change to one usually
 * needs the same change in the other.
 */
#include "app/terminal/ui/app_style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cmath>

#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/sideways_wheel.h"
#include "platform/font_registrar.h"

namespace pm::app::terminal {

namespace {

// Undoes the sRGB gamma of a channel in the range 0 to 1, since luminance weights only hold for
// linear light: 0.5 comes out as about 0.214.
double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part; a translucent
// colour is judged as if it were opaque.
double relativeLuminance(const QColor& colour) {
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// A colour as a style-sheet value, alpha kept.
QString css(const QColor& colour) {
    // Alpha is written as an integer from 0 to 255 here, whereas cssRgba writes it as a fraction.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QString css(std::uint32_t colour) {
    return css(argb(colour));
}

QString px(double value) {
    // QString::number ignores the locale, so 1.5 stays "1.5px" where the user's decimal mark is a
    // comma, as style sheet syntax requires.
    return QString::number(value) + QStringLiteral("px");
}

// Sizes are in pixels, not points, in line with the setPixelSize calls in schemeOf.
QString fontRule(const QString& family, int size, int weight) {
    // The family is quoted; a quote inside it cannot end the value early.
    QString safe = family;
    safe.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
        .arg(safe)
        .arg(size)
        .arg(weight);
}

// QPalette::All writes the active, inactive and disabled groups at once, so any colour meant for
// one group alone has to be set afterwards.
void setAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    palette.setColor(QPalette::All, role, colour);
}

QColor faded(QColor colour, double opacity) {
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QPalette paletteOf(const AppStyle& s, const TerminalTheme& theme) {
    QPalette palette;
    setAllGroups(palette, QPalette::Window, s.pageBackground);
    setAllGroups(palette, QPalette::WindowText, s.onSurface);
    setAllGroups(palette, QPalette::Base, s.surfaceContainerHighest);
    setAllGroups(palette, QPalette::AlternateBase, argb(theme.chrome.sunken));
    setAllGroups(palette, QPalette::Text, s.onSurface);
    setAllGroups(palette, QPalette::PlaceholderText, s.onSurfaceVariant);
    setAllGroups(palette, QPalette::Button, s.surfaceContainerHighest);
    setAllGroups(palette, QPalette::ButtonText, s.onSurface);
    setAllGroups(palette, QPalette::BrightText, s.onError);
    setAllGroups(palette, QPalette::Highlight, s.primary);
    setAllGroups(palette, QPalette::HighlightedText, s.onPrimary);
    setAllGroups(palette, QPalette::ToolTipBase, argb(theme.chrome.overlay));
    setAllGroups(palette, QPalette::ToolTipText, s.onSurface);
    setAllGroups(palette, QPalette::Link, s.primary);
    setAllGroups(palette, QPalette::LinkVisited, s.primary);
    setAllGroups(palette, QPalette::Light, argb(theme.chrome.highlight));
    setAllGroups(palette, QPalette::Midlight, s.outlineVariant);
    setAllGroups(palette, QPalette::Mid, s.outline);
    setAllGroups(palette, QPalette::Dark, s.outline);
    setAllGroups(palette, QPalette::Shadow, QColor(0, 0, 0, 160));
    // Has to follow the calls above, which would otherwise overwrite the disabled group with the
    // full text colour.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, faded(s.onSurface, 0.38));
    }
    return palette;
}

QString styleSheetOf(const AppStyle& s, const TerminalTheme& theme, const QString& family) {
    const ThemeRadii r = theme.radii();
    const TerminalChrome& c = theme.chrome;
    QString sheet;
    // Order counts in this sheet: between rules of equal weight the later one wins. A widget's
    // base rule therefore comes before its states and variants.
    const auto add = [&sheet](const QString& rule) { sheet += rule + QLatin1Char('\n'); };

    add(QStringLiteral("QDialog, QMenu, QToolTip { color: %1; }").arg(css(s.onSurface)));
    add(QStringLiteral("QDialog { background: %1; }").arg(css(s.canvas)));
    // Tooltips.
    add(QStringLiteral("QToolTip { background: %1; border: none; border-radius: %2; "
                       "padding: 4px 8px; %3 }")
            .arg(css(c.overlay), px(r.sm), fontRule(family, 11, 400)));
    // Input fields: dense, filled, outlined; the focused outline in the accent.
    add(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox { "
                       "background: %1; color: %2; border: 1px solid %3; border-radius: %4; "
                       "padding: 8px; selection-background-color: %5; "
                       "selection-color: %6; }")
            .arg(css(c.raised), css(s.onSurface), css(c.border), px(r.sm), css(s.primary),
                 css(s.onPrimary)));
    // Style sheet borders are whole pixels: the 1.4-point focused outline becomes 2 pixels,
    // with the padding taking the difference so the text does not move.
    add(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, "
                       "QAbstractSpinBox:focus { border: 2px solid %1; padding: 7px; }")
            .arg(css(c.accent)));
    // Outlined buttons (the default) and filled ones (the "filled" property).
    add(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                       "border-radius: %3; padding: 6px 14px; %4 }")
            .arg(css(s.onSurface), css(c.border), px(r.md), fontRule(family, 12, 600)));
    // The base rule's colour would also hold for disabled buttons, so the palette's faded text is
    // not enough and the fade is repeated here.
    add(QStringLiteral("QPushButton:disabled { color: %1; }").arg(css(faded(s.onSurface, 0.38))));
    // Matches on a property value, which Qt evaluates when it polishes the widget. Set "filled"
    // before the widget is shown, or have the style polish it again after a change.
    add(QStringLiteral("QPushButton[filled=\"true\"] { background: %1; color: %2; border: none; "
                       "border-radius: %3; padding: 8px 16px; %4 }")
            .arg(css(s.primary), css(s.onPrimary), px(r.md), fontRule(family, 13, 700)));
    // The plain :disabled rule and the [filled] rule weigh the same and the latter comes later, so
    // without this rule a disabled filled button would keep its full colours.
    add(QStringLiteral("QPushButton[filled=\"true\"]:disabled { background: %1; color: %2; }")
            .arg(css(faded(s.onSurface, 0.12)), css(faded(s.onSurface, 0.38))));
    // Segmented buttons (the "segment" property on checkable buttons).
    add(QStringLiteral("QPushButton[segment=\"true\"] { background: transparent; color: %1; "
                       "border: 1px solid %2; border-radius: %3; padding: 4px 10px; %4 }")
            .arg(css(s.onSurfaceVariant), css(c.border), px(r.md), fontRule(family, 11, 600)));
    // Carries both the property and the state, so it outweighs the segment's base rule and only
    // the checked segment gets the accent fill.
    add(QStringLiteral("QPushButton[segment=\"true\"]:checked { background: %1; color: %2; }")
            .arg(css(c.accent), css(c.onAccent)));
    // Tool buttons: outlined like buttons unless raised only on hover.
    add(QStringLiteral("QToolButton { background: transparent; color: %1; border: 1px solid %2; "
                       "border-radius: %3; }")
            .arg(css(s.onSurface), css(c.border), px(r.sm)));
    // With its border gone, an auto-raise button shows nothing but its icon or text until the
    // hover rule below fills it.
    add(QStringLiteral("QToolButton[autoRaise=\"true\"] { border: none; }"));
    add(QStringLiteral("QToolButton:hover { background: %1; }").arg(css(c.highlight)));
    add(QStringLiteral("QToolButton:disabled { color: %1; }").arg(css(faded(s.onSurface, 0.38))));
    // Drop-down lists, filled like the input fields, and their pop-up lists.
    add(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: %4; padding: 2px 6px; %5 }")
            .arg(css(c.raised), css(s.onSurface), css(c.border), px(r.sm),
                 fontRule(family, 12, 400)));
    // Only the colour changes and the border stays 1 pixel wide, so unlike the input fields no
    // padding has to make up for it.
    add(QStringLiteral("QComboBox:focus { border-color: %1; }").arg(css(c.accent)));
    add(QStringLiteral("QComboBox:disabled { color: %1; }").arg(css(faded(s.onSurface, 0.38))));
    // The descendant selector reaches the pop-up list of a combo box and leaves other item views
    // alone. %2 is used twice, so a selected row keeps its text colour and is marked by its
    // background.
    add(QStringLiteral("QComboBox QAbstractItemView { background: %1; color: %2; "
                       "border: 1px solid %3; outline: none; selection-background-color: %4; "
                       "selection-color: %2; }")
            .arg(css(c.raised), css(s.onSurface), css(c.border), css(c.highlight)));
    // Table headers paint their own labels over the panel they sit on.
    add(
        QStringLiteral("QHeaderView, QHeaderView::section { background: transparent; "
                       "border: none; }"));
    // Floating message bars.
    add(QStringLiteral("*[overlayRole=\"snack-bar\"] { background: %1; color: %2; "
                       "border-radius: %3; %4 }")
            .arg(css(c.overlay), css(s.onSurface), px(r.sm), fontRule(family, 12, 400)));
    // Scrollbars: 6 points, the thumb only.
    add(QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"));
    add(
        QStringLiteral("QScrollBar:horizontal { height: 6px; background: transparent; "
                       "margin: 0; }"));
    // The radius is half the 6-pixel bar, which makes the thumb's ends round; change the two
    // together.
    add(QStringLiteral("QScrollBar::handle { background: %1; border-radius: 3px; }")
            .arg(css(c.scrollbar)));
    // Keeps the thumb large enough to grab when the content is very long.
    add(QStringLiteral("QScrollBar::handle:vertical { min-height: 24px; }"));
    add(QStringLiteral("QScrollBar::handle:horizontal { min-width: 24px; }"));
    // Takes away the arrow buttons at both ends, so the thumb can travel the full length of the
    // bar.
    add(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"));
    add(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    // Pop-up menus.
    add(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: %3; "
                       "padding: 4px 0; %4 }")
            .arg(css(c.raised), css(c.border), px(r.md), fontRule(family, 12, 400)));
    add(QStringLiteral("QMenu::item { padding: 8px 16px; background: transparent; }"));
    add(QStringLiteral("QMenu::item:selected { background: %1; }").arg(css(c.highlight)));
    add(QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 1px 0; }")
            .arg(css(c.divider)));
    // Dividers: one pixel with one of space.
    add(QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { background: %1; "
                       "border: none; margin: 1px 0; }")
            .arg(css(c.divider)));
    // The shape is matched by its enum number: 4 is QFrame::HLine, limited in height, and 5 is
    // QFrame::VLine, limited in width.
    add(QStringLiteral("QFrame[frameShape=\"4\"] { max-height: 1px; }"));
    add(QStringLiteral("QFrame[frameShape=\"5\"] { max-width: 1px; }"));
    return sheet;
}

// Gives a widget without a palette of its own its parent's again as it is first polished (before
// the style sheet adds its rules' colours): Qt does not resolve the palette of a child placed
// under a widget a style sheet styles, so pages made after their window got its sheet would
// draw in Qt's default palette.
class ParentPaletteFollower final : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Installed on the application, so it sees events for all kinds of objects; the cheap type
    // test comes first, and isWidgetType() is what makes the cast valid. Windows are passed over
    // because they take their palette from applyAppStyle, and so are widgets with an explicit
    // palette, whose colours would be lost.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QWidget* parent = widget->parentWidget();
            if (!widget->isWindow() && !widget->testAttribute(Qt::WA_SetPalette) &&
                parent != nullptr && parent->testAttribute(Qt::WA_StyleSheet)) {
                // An empty palette sets no role itself, so every colour is resolved from the
                // parent again. It also leaves WA_SetPalette off, and the widget goes on following
                // later changes.
                widget->setPalette(QPalette());
            }
        }
        // The event is only observed; returning true would keep the widget from being polished at
        // all.
        return false;
    }
};

void followParentPalettes() {
    static bool installed = false;
    // One filter serves the whole application, however many windows are styled. A call made before
    // the application object exists leaves the flag unset, so a later call can still install it.
    if (installed || QCoreApplication::instance() == nullptr) {
        return;
    }
    installed = true;
    // Palette changes then reach children a style sheet styles (a new theme reaches every page).
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    // The application is the filter's parent and deletes it, so no pointer is kept.
    QCoreApplication::instance()->installEventFilter(
        new ParentPaletteFollower(QCoreApplication::instance()));
}

}  // namespace

Brightness estimateBrightness(const QColor& colour) {
    const double l = relativeLuminance(colour);
    // Same as asking whether the luminance is above about 0.337. Pure green gives (0.7152 + 0.05)²
    // = 0.59 and counts as light, pure red (0.2126 + 0.05)² = 0.07 and counts as dark.
    return (l + 0.05) * (l + 0.05) > 0.15 ? Brightness::light : Brightness::dark;
}

QColor onColourFor(const QColor& colour) {
    return estimateBrightness(colour) == Brightness::dark ? QColor(Qt::white) : QColor(Qt::black);
}

namespace {

// The style without its style sheet.
AppStyle schemeOf(const TerminalTheme& theme, const QString& family) {
    // Fields are filled in order of need: onSecondary and onError are computed from the colours
    // set just before them. theme.chart is dereferenced, so it must be set.
    AppStyle s;
    s.brightness = theme.brightness;
    s.primary = argb(theme.chrome.accent);
    s.onPrimary = argb(theme.chrome.onAccent);
    s.secondary = argb(theme.chart->up);
    s.onSecondary = onColourFor(s.secondary);
    s.error = argb(theme.chart->down);
    s.onError = onColourFor(s.error);
    s.surface = argb(theme.panel());
    s.onSurface = argb(theme.textPrimary());
    s.surfaceContainerHighest = argb(theme.chrome.raised);
    s.onSurfaceVariant = argb(theme.textMuted());
    s.outline = argb(theme.chrome.border);
    s.outlineVariant = argb(theme.chrome.divider);
    s.pageBackground = argb(theme.chart->background);
    s.canvas = argb(theme.panel());
    s.iconSize = 18;
    s.iconColor = s.onSurface;
    QFont small(family);
    small.setPixelSize(11);
    s.smallText = {.font = small, .color = s.onSurfaceVariant};
    s.font = QFont(family);
    s.font.setPixelSize(14);
    // Comes last because paletteOf reads the roles assigned above; one set after this line would
    // be missing from the palette.
    s.palette = paletteOf(s, theme);
    return s;
}

}  // namespace

AppStyle toMaterialTheme(const TerminalTheme& theme, const AppStyleArgs& args) {
    const QString family = args.fontFamily.value_or(uiFontFamily());
    AppStyle s = schemeOf(theme, family);
    s.styleSheet = styleSheetOf(s, theme, family);
    return s;
}

QPalette materialPalette(const TerminalTheme& theme, const AppStyleArgs& args) {
    // Skips building the style sheet, for callers that need the colours only. The family has no
    // effect on the palette.
    return schemeOf(theme, args.fontFamily.value_or(uiFontFamily())).palette;
}

QString cssRgba(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

QIcon lucideIcon(char16_t glyph, int size, const QColor& colour, const QWidget* widget) {
    const qreal ratio = widget->devicePixelRatioF();
    // The pixmap is allocated in device pixels, 27 by 27 for size 18 at a ratio of 1.5. Setting
    // the ratio before the painter opens lets the drawing below use logical coordinates and stay
    // sharp. The icon is fixed to this ratio, so it should be made again when the widget moves to
    // a screen with another one.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined; without this the glyph could sit on leftover pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(platform::iconFont(QStringLiteral("Lucide"), size));
    painter.setPen(colour);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString(QChar(glyph)));
    return QIcon(pixmap);
}

void setWindowTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Setting a palette sends change events, so an unchanged colour returns early. This also lets
    // a palette-change handler call the function without looping.
    if (palette.color(QPalette::WindowText) == colour) {
        return;
    }
    palette.setColor(QPalette::WindowText, colour);
    // From here on the widget counts as having its own palette, and ParentPaletteFollower leaves
    // it alone.
    widget->setPalette(palette);
}

void applyAppStyle(QWidget& window, const AppStyle& style) {
    // Has to run before the sheet is set, so that children polished under the new sheet already
    // pass through the filter.
    followParentPalettes();
    scrollSidewaysWithShift();
    window.setPalette(style.palette);
    window.setFont(style.font);
    // Setting a style sheet makes Qt style the window's whole widget tree again, even for
    // identical text, so an unchanged sheet is skipped.
    if (window.styleSheet() != style.styleSheet) {
        window.setStyleSheet(style.styleSheet);
    }
}

}  // namespace pm::app::terminal
