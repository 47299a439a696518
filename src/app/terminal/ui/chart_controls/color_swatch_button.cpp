#include "app/terminal/ui/chart_controls/color_swatch_button.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include "app/i18n/locale_settings.h"
#include "app/terminal/chart_controls/indicator_settings.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_theme.h"

namespace pm::app::terminal::ui {

using chart_controls::kSwatchPalette;

namespace {

// The menu's one entry: the palette with 8 px of margin.
constexpr int kMenuMargin = 8;

int paletteRows() {
    return static_cast<int>((kSwatchPalette.size() + ColorPalette::kColumns - 1) /
                            ColorPalette::kColumns);
}

}  // namespace

ColorPalette::ColorPalette(chart::Argb current, QWidget* parent)
    : QWidget(parent), current_(current) {
    setObjectName(QStringLiteral("colour-palette"));
    const int rows = paletteRows();
    setFixedSize(kWidth, rows * kSquare + (rows - 1) * kGap);
}

QRect ColorPalette::squareRect(int index) {
    const int row = index / kColumns;
    const int column = index % kColumns;
    return {column * (kSquare + kGap), row * (kSquare + kGap), kSquare, kSquare};
}

void ColorPalette::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const chart::ChartTheme& chartTheme = *theme.chart;
    const double radius = theme.radii().xs;
    const std::optional<int> selected = chart_controls::paletteIndexOf(current_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < static_cast<int>(kSwatchPalette.size()); ++i) {
        const bool isCurrent = selected == i;
        const QColor border = argb(isCurrent ? chartTheme.textStrong.value_or(chartTheme.text)
                                             : theme.chrome.divider);
        painter.setPen(QPen(border, isCurrent ? 2 : 1));
        painter.setBrush(argb(kSwatchPalette[static_cast<std::size_t>(i)]));
        painter.drawRoundedRect(QRectF(squareRect(i)).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                                radius);
    }
}

void ColorPalette::mousePressEvent(QMouseEvent* event) {
    // The pick happens on release; the menu must not take the press.
    event->accept();
}

void ColorPalette::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    for (int i = 0; i < static_cast<int>(kSwatchPalette.size()); ++i) {
        if (squareRect(i).contains(event->position().toPoint())) {
            emit picked(kSwatchPalette[static_cast<std::size_t>(i)]);
            return;
        }
    }
}

ColorSwatchButton::ColorSwatchButton(chart::Argb colour, QWidget* parent)
    : QAbstractButton(parent), colour_(colour) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(i18n::t().chart.indicators.colour());
    setAccessibleName(toolTip());
    connect(this, &QAbstractButton::clicked, this, &ColorSwatchButton::openMenu);
    WindowContext::followLanguage(*this, [this] {
        setToolTip(i18n::t().chart.indicators.colour());
        setAccessibleName(toolTip());
    });
}

void ColorSwatchButton::setColour(chart::Argb colour) {
    if (colour_ != colour) {
        colour_ = colour;
        update();
    }
}

void ColorSwatchButton::openMenu() {
    if (menu_) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("colour-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* holder = new QWidget(menu);
    auto* palette = new ColorPalette(colour_, holder);
    palette->move(kMenuMargin, kMenuMargin);
    holder->setFixedSize(palette->width() + 2 * kMenuMargin, palette->height() + 2 * kMenuMargin);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(holder);
    menu->addAction(action);
    connect(palette, &ColorPalette::picked, this, [this, menu](chart::Argb square) {
        const chart::Argb picked = chart_controls::pickedColour(colour_, square);
        menu->close();
        if (onPicked) {
            onPicked(picked);
        }
    });
    menu_ = menu;
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const double radius = theme.radii().sm;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(argb(theme.chrome.border), 1));
    painter.setBrush(argb(colour_));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace pm::app::terminal::ui
