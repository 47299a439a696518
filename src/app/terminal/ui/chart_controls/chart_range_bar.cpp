#include "app/terminal/ui/chart_controls/chart_range_bar.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "app/i18n/locale_settings.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::terminal::ui {

using chart_controls::ChartRange;
using chart_controls::intervalAt;

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

class RangeChip : public QAbstractButton {
  public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override {
        return {QFontMetrics(chipFont()).horizontalAdvance(text()) + 14, 22};
    }

  protected:
    QFont chipFont() const {
        QFont font = this->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        return font;
    }
    void paintEvent(QPaintEvent*) override {
        const ChartControlsStyle style = ChartControlsStyle::of(this);
        QPainter painter(this);
        painter.setFont(chipFont());
        painter.setPen(isChecked() ? style.textStrong : style.textSoft);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

class IconButton : public QAbstractButton {
  public:
    IconButton(char16_t glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawGlyph(painter, rect(), glyph_, ChartControlsStyle::of(this).textSoft, 14);
    }

  private:
    char16_t glyph_;
};

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QDate utcDate(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date();
}

}  // namespace

RangeSwitcher::RangeSwitcher(Args args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("range-switcher"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    static const char* const keys[] = {"range-1d", "range-5d", "range-1m", "range-3m", "range-all"};
    for (std::size_t i = 0; i < chart_controls::kChartRanges.size(); ++i) {
        const ChartRange range = chart_controls::kChartRanges[i];
        auto* chip = new RangeChip(this);
        chip->setObjectName(QLatin1String(keys[i]));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QAbstractButton::clicked, this, [this, range] {
            refresh();  // the bar decides what is selected
            if (args_.onRange)
                args_.onRange(range);
        });
        row->addWidget(chip);
        chips_.push_back(chip);
    }
    row->addSpacing(6);
    row->addWidget(new ChartDivider(Qt::Vertical, 1, this, 14), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    goToDate_ = new IconButton(glyph::calendar, this);
    goToDate_->setObjectName(QStringLiteral("range-go-to-date"));
    connect(goToDate_, &QAbstractButton::clicked, this, [this] {
        if (args_.onGoToDate)
            args_.onGoToDate();
    });
    row->addWidget(goToDate_);
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

void RangeSwitcher::setSelected(std::optional<ChartRange> selected) {
    selected_ = selected;
    refresh();
}

void RangeSwitcher::refresh() {
    const auto& t = i18n::t();
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const ChartRange range = chart_controls::kChartRanges[i];
        chips_[i]->setText(chart_controls::rangeLabel(t, range));
        chips_[i]->setAccessibleName(chips_[i]->text());
        chips_[i]->setChecked(selected_ == range);
        chips_[i]->updateGeometry();
    }
    goToDate_->setToolTip(t.chart.goToDate());
    goToDate_->setAccessibleName(goToDate_->toolTip());
}

ExchangeClock::ExchangeClock(std::function<chart::ChartDateTime()> now, core::TimerFactory& timers,
                             QWidget* parent)
    : QLabel(parent), now_(std::move(now)) {
    setObjectName(QStringLiteral("exchange-clock"));
    setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("GeistMono"));
    font.setPixelSize(12);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ChartControlsStyle::of(this).textSoft);
    setPalette(palette);
    tick();
    timer_ = timers.periodic(std::chrono::seconds(1), [this] { tick(); });
}

QString ExchangeClock::textOf(const chart::ChartDateTime& at) {
    return twoDigits(at.hour) + u':' + twoDigits(at.minute) + u':' + twoDigits(at.second) + u' ' +
           at.zoneAbbreviation;
}

void ExchangeClock::tick() {
    setText(textOf(now_()));
}

ChartRangeBar::ChartRangeBar(SymbolDesk& desk, std::function<double()> plotWidth, QWidget* parent)
    : QWidget(parent), desk_(desk), plotWidth_(std::move(plotWidth)) {
    setObjectName(QStringLiteral("chart-range-bar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 1, 6, 0);
    switcher_ = new RangeSwitcher(
        {.onRange = [this](ChartRange range) { applyRange(range); },
         .onGoToDate = [this] { core::detach(goToDate(), QStringLiteral("range bar: ")); }},
        this);
    row->addWidget(switcher_);
    row->addStretch(1);
    chart::ChartController& chart = desk.chart();
    row->addWidget(new ExchangeClock([&chart] { return chart.displayTime().at(chart.clock()); },
                                     desk.clock(), this));
    deskListener_ = desk.addListener([this] { onDesk(); });
}

ChartRangeBar::~ChartRangeBar() {
    deskListener_.reset();
}

void ChartRangeBar::refresh() {
    switcher_->setSelected(selected_);
    update();
}

void ChartRangeBar::applyRange(ChartRange range) {
    const market::Timeframe interval = intervalAt(range, desk_.chart().clock());
    selected_ = range;
    refresh();
    if (interval == desk_.timeframe()) {
        pending_.reset();
        fitRange(range);
        return;
    }
    pending_ = PendingFit{.seenBars = -1,
                          .interval = interval,
                          .range = range,
                          .deadlineMs = desk_.chart().clock() + kPendingFitMs};
    core::detach(desk_.setTimeframe(interval), QStringLiteral("range bar: "));
}

void ChartRangeBar::onDesk() {
    if (selected_ && !pending_ &&
        intervalAt(*selected_, desk_.chart().clock()) != desk_.timeframe()) {
        selected_.reset();
        refresh();
    }
    fitPendingRange();
}

void ChartRangeBar::fitPendingRange() {
    if (!pending_)
        return;
    if (desk_.chart().clock() > pending_->deadlineMs || selected_ != pending_->range) {
        pending_.reset();
        return;
    }
    const int length = desk_.series() ? desk_.series()->length() : 0;
    if (desk_.timeframe() != pending_->interval || length == 0 ||
        std::abs(length - pending_->seenBars) <= 1)
        return;
    pending_->seenBars = length;
    fitRange(pending_->range);
}

void ChartRangeBar::fitRange(ChartRange range) {
    chart::ChartController& chart = desk_.chart();
    const double width = plotWidth_ ? plotWidth_() : 0.0;
    if (range == ChartRange::all) {
        chart.fitContent(width);
        return;
    }
    const auto display = chart.display();
    const market::BarSeries* bars =
        display && display->series ? display->series : desk_.series().get();
    if (!bars)
        return;
    const int n = chart_controls::barsIn(range, *bars);
    if (n > 0)
        chart.focusLastBars(n, width);
}

std::optional<std::pair<QDate, QDate>> ChartRangeBar::dateBounds() const {
    const auto& series = desk_.series();
    if (!series || series->length() == 0)
        return std::nullopt;
    return std::pair{utcDate(series->timeMs(0)), utcDate(series->timeMs(series->length() - 1))};
}

void ChartRangeBar::focusDate(const QDate& date) {
    const auto& series = desk_.series();
    if (!series || series->length() == 0)
        return;
    const std::int64_t start = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const int anchor = series->indexAtOrBefore(start).value_or(0);
    const int before = series->indexAtOrBefore(series->timeMs(anchor) - kDayMs).value_or(0);
    const int count = chart_controls::goToDateCount(anchor, before, series->length());
    desk_.chart().focusLastBars(count, plotWidth_ ? plotWidth_() : 0.0, anchor);
    selected_.reset();
    pending_.reset();
    refresh();
}

QCoro::Task<void> ChartRangeBar::goToDate() {
    const auto bounds = dateBounds();
    if (!bounds)
        co_return;
    QPointer<ChartRangeBar> self(this);
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("go-to-date"));
    dialog->setWindowTitle(i18n::t().chart.goToDate());
    auto* column = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("go-to-date-calendar"));
    calendar->setDateRange(bounds->first, bounds->second);
    calendar->setSelectedDate(bounds->second);
    column->addWidget(calendar);
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return;
    const QDate picked = calendar->selectedDate();
    dialog->deleteLater();
    if (!self || result != QDialog::Accepted)
        co_return;
    focusDate(picked);
}

void ChartRangeBar::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), style.background);
    painter.fillRect(QRect(0, 0, width(), 1), style.border);
}

}  // namespace pm::app::terminal::ui
