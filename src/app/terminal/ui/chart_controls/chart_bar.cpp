#include "app/terminal/ui/chart_controls/chart_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include "app/i18n/locale_settings.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/chart_controls/chart_type_button.h"
#include "app/terminal/ui/chart_controls/indicator_picker.h"
#include "app/terminal/ui/chart_controls/interval_menu.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::terminal::ui {

namespace {
constexpr int kDividerHeight = 20;
constexpr int kDividerSpace = 6;
// The indicators button's inset before its icon and after its label.
constexpr int kStudiesButtonSide = 6;
constexpr int kStudiesLabelGap = 4;
constexpr int kStudiesLabelSize = 13;
}  // namespace

IndicatorsButton::IndicatorsButton(chart::ChartController& controller, bool compact,
                                   QWidget* parent)
    : QAbstractButton(parent), controller_(controller), compact_(compact) {
    setObjectName(QStringLiteral("indicators-button"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        core::detach(showIndicatorPicker(this, controller_),
                     QStringLiteral("indicators: picker failed: "));
    });
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

QSize IndicatorsButton::sizeHint() const {
    if (compact_)
        return {kCompactMinWidth, 30};
    QFont font = this->font();
    font.setPixelSize(kStudiesLabelSize);
    font.setWeight(QFont::Medium);
    return {kStudiesButtonSide + kIconSize + kStudiesLabelGap +
                QFontMetrics(font).horizontalAdvance(text()) + kStudiesButtonSide,
            30};
}

void IndicatorsButton::refresh() {
    const auto& texts = i18n::t().chart.indicators;
    setText(texts.button());
    setToolTip(texts.addTooltip());
    setAccessibleName(text());
    updateGeometry();
    update();
}

void IndicatorsButton::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintButtonGround(painter, *this, style);
    if (compact_) {
        drawGlyph(painter, rect(), glyph::indicators, style.textStrong, kCompactIconSize);
        return;
    }
    // The icon leads, the label follows it: mirrored in a right-to-left window.
    const Qt::LayoutDirection direction = layoutDirection();
    drawGlyph(
        painter,
        QStyle::visualRect(direction, rect(), QRect(kStudiesButtonSide, 0, kIconSize, height())),
        glyph::indicators, style.textStrong, kIconSize);
    QFont font = this->font();
    font.setPixelSize(kStudiesLabelSize);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(style.textStrong);
    const QRect label = rect().adjusted(kStudiesButtonSide + kIconSize + kStudiesLabelGap, 0,
                                        -kStudiesButtonSide, 0);
    painter.drawText(QStyle::visualRect(direction, rect(), label),
                     Qt::AlignLeading | Qt::AlignVCenter, text());
}

IntervalButton::IntervalButton(SymbolDesk& desk, bool showFavorites, QWidget* parent)
    : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("interval-control"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    menu_ = new IntervalMenu({.current = desk.timeframe(),
                              .prefs = &prefs_,
                              .onSelected =
                                  [this](const market::Timeframe& interval) {
                                      if (interval == desk_.timeframe())
                                          return;
                                      core::detach(desk_.setTimeframe(interval),
                                                   QStringLiteral("interval button: "));
                                  },
                              .showFavorites = showFavorites},
                             this);
    row->addWidget(menu_);
    deskListener_ = desk.addListener([this] { menu_->setCurrent(desk_.timeframe()); });
}

IntervalButton::~IntervalButton() {
    deskListener_.reset();
}

ChartControls::ChartControls(SymbolDesk& desk, QWidget* parent) : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("chart-controls"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    build();
}

bool ChartControls::windowIsCompact() const {
    const WindowContext* context = WindowContext::find(this);
    return context ? context->isCompact() : window()->width() < WindowContext::kCompactWidth;
}

void ChartControls::build() {
    compact_ = windowIsCompact();
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto divider = [this] {
        auto* line = new ChartDivider(Qt::Vertical, 1 + 2 * kDividerSpace, this, kDividerHeight);
        line->setObjectName(QStringLiteral("chart-toolbar-divider"));
        row_->addWidget(line, 0, Qt::AlignVCenter);
    };
    const Qt::Alignment align = compact_ ? Qt::Alignment() : Qt::AlignVCenter;
    row_->addWidget(new IntervalButton(desk_, !compact_, this), 0, align);
    if (!compact_)
        divider();
    row_->addWidget(new ChartTypeButton(desk_.chart(), this), 0, align);
    if (!compact_)
        divider();
    row_->addWidget(new IndicatorsButton(desk_.chart(), compact_, this), 0, align);
}

bool ChartControls::event(QEvent* event) {
    if (event->type() == QEvent::Show && watched_ != window()) {
        // The window's width decides the layout; crossing the compact width rebuilds the
        // buttons (and so starts the interval favourites over).
        if (watched_)
            watched_->removeEventFilter(this);
        watched_ = window();
        watched_->installEventFilter(this);
    }
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show)
        rebuildIfCrossed();
    return handled;
}

bool ChartControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::Resize)
        rebuildIfCrossed();
    return QWidget::eventFilter(watched, event);
}

void ChartControls::rebuildIfCrossed() {
    if (windowIsCompact() != compact_)
        build();
}

ChartBar::ChartBar(SymbolDesk& desk, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart-bar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 1);
    row->addWidget(new ChartControls(desk, this));
    row->addStretch(1);
}

void ChartBar::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), style.background);
    painter.fillRect(QRect(0, height() - 1, width(), 1), style.border);
}

}  // namespace pm::app::terminal::ui
