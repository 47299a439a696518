/*
 * Paints two overlays that bring a chart back to its newest data: a panel of four view-reset
 * buttons and a chip with a live label. Both listen to the chart controller and call it directly
 * on a click. The panel fades in on hover or while the chart is detached from realtime, and stays
 * in place at zero opacity otherwise; the chip is shown or hidden outright by the detached state
 * alone.
 */
#include "app/terminal/ui/chart_controls/snap_back.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>

#include "app/i18n/locale_settings.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal::ui {

namespace {
// This and the active fill scale the alpha of the style's colour rather than replace it, so a
// translucent theme colour becomes fainter still.
constexpr double kPanelOpacity = 0.86;
constexpr double kActiveFill = 0.22;
constexpr int kSnapIconSize = 16;
constexpr int kChipHeight = 32;
// Free space around the pill that still belongs to the button, so the clickable height is 32 + 2 *
// 6 = 44 px.
constexpr int kChipSpace = 6;
}  // namespace

SnapButton::SnapButton(char16_t glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

// The panel's `refresh` calls this on every chart notification, so an unchanged state must not
// cause a repaint.
void SnapButton::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    update();
}

void SnapButton::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (active_) {
        QColor fill = style.accent;
        fill.setAlphaF(fill.alphaF() * kActiveFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), style.radiusSm, style.radiusSm);
    }
    drawGlyph(painter, rect(), glyph_, active_ ? style.accent : style.textStrong, kSnapIconSize);
}

// `args.desk` must be set, and its chart has to outlive the buttons, whose handlers refer to it.
// `hover` may be null; the panel then shows only while the chart is detached.
SnapBackButtons::SnapBackButtons(Args args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("snap-back"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);  // the 1 px border and 2 px inside it
    row->setSpacing(0);
    chart::ChartController& chart = args_.desk->chart();
    // The order matters: `refresh` assigns the tooltips by index and treats the first button as
    // the realtime one.
    const struct {
        char16_t glyph;
        const char* key;
        std::function<void()> tap;
    } buttons[] = {
        {glyph::snapBack, "snap-back-realtime", [&chart] { chart.scrollToRealtime(); }},
        {glyph::fitAll, "snap-back-fit", [this, &chart] { chart.fitContent(args_.fitWidth); }},
        {glyph::resetZoom, "snap-back-zoom", [&chart] { chart.resetZoom(); }},
        {glyph::priceScale, "snap-back-price", [&chart] { chart.resetPriceScale(); }},
    };
    for (const auto& entry : buttons) {
        auto* button = new SnapButton(entry.glyph, this);
        button->setObjectName(QLatin1String(entry.key));
        connect(button, &QAbstractButton::clicked, this, entry.tap);
        row->addWidget(button);
        buttons_.push_back(button);
    }
    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
    fade_ = new QPropertyAnimation(opacity_, "opacity", this);
    fade_->setDuration(kFadeMs);
    chartListener_ = chart.addListener([this] { refresh(); });
    if (args_.hover)
        hoverListener_ = args_.hover->addListener([this] { refresh(); });
    // Set to the opposite of the real state on purpose, so that `refresh` sees a change and sets
    // the mouse attribute too. With no hover and an attached chart it starts as true and `refresh`
    // turns it to false. The fade this starts is stopped below and the final opacity set directly,
    // so a new panel does not animate.
    shown_ = !(args_.hover && args_.hover->value()) && !chart.isDetachedFromRealtime();
    refresh();
    fade_->stop();
    opacity_->setOpacity(shown_ ? 1.0 : 0.0);
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

void SnapBackButtons::refresh() {
    const auto& texts = i18n::t().chart;
    const QString tips[] = {texts.scrollToRealtime(), texts.fitAll(), texts.resetZoom(),
                            texts.resetPriceScale()};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setToolTip(tips[i]);
        buttons_[i]->setAccessibleName(tips[i]);
    }
    const bool detached = args_.desk->chart().isDetachedFromRealtime();
    buttons_[0]->setActive(detached);
    const bool shown = (args_.hover && args_.hover->value()) || detached;
    if (shown == shown_)
        return;
    shown_ = shown;
    // At zero opacity the widget still covers the chart, so mouse events have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    fade_->stop();
    // Starting at the present opacity lets a fade reverse midway without a jump.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(shown ? 1.0 : 0.0);
    fade_->start();
}

void SnapBackButtons::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = style.background;
    fill.setAlphaF(fill.alphaF() * kPanelOpacity);
    painter.setPen(QPen(style.border, 1));
    painter.setBrush(fill);
    // Half a pixel inwards, the 1 px pen falls on whole pixels and the border is not cut off at
    // the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style.radiusMd,
                            style.radiusMd);
}

// `desk` is kept by reference and must outlive the chip.
LiveChip::LiveChip(SymbolDesk& desk, QWidget* parent) : QAbstractButton(parent), desk_(desk) {
    setObjectName(QStringLiteral("chart-live"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { desk_.chart().scrollToRealtime(); });
    chartListener_ = desk.chart().addListener([this] { refresh(); });
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

QSize LiveChip::sizeHint() const {
    QFont font = this->font();
    font.setPixelSize(12);
    font.setBold(true);
    // Padding, icon, gap, text and padding, in the font `paintEvent` uses; the two must change
    // together. A 30 px text gives a pill of 76 px and a widget of 88 by 44.
    const int pill = 12 + kSnapIconSize + 6 + QFontMetrics(font).horizontalAdvance(text()) + 12;
    return {pill + 2 * kChipSpace, kChipHeight + 2 * kChipSpace};
}

void LiveChip::refresh() {
    const auto& texts = i18n::t().chart;
    setText(texts.live());
    // One button for assistive tools, named by what it does rather than by its inner texts.
    setAccessibleName(texts.scrollToNewest());
    setVisible(desk_.chart().isDetachedFromRealtime());
    // The text may have a new width after a language change, so the layout has to ask for the size
    // hint again.
    updateGeometry();
    update();
}

void LiveChip::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(kChipSpace, kChipSpace, -kChipSpace, -kChipSpace);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.accent);
    // A radius of half the 32 px height rounds the ends into semicircles.
    painter.drawRoundedRect(pill, kChipHeight / 2.0, kChipHeight / 2.0);
    const QRectF icon(pill.left() + 12, pill.top(), kSnapIconSize, pill.height());
    drawGlyph(painter, icon, glyph::snapBack, style.onAccent, kSnapIconSize);
    QFont font = this->font();
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(style.onAccent);
    painter.drawText(pill.adjusted(12 + kSnapIconSize + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

}  // namespace pm::app::terminal::ui
