#include "app/strategy/ui/backtest_views.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/backtest_text.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/bot_views.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy {

namespace backtest_views_parts {

using namespace bot_view_style;
using terminal::argb;
using terminal::WindowContext;

constexpr double kShadeOpacity = 0.07;
constexpr int kLegendGap = 14;
// The Backtest tab's padding, and its gaps under the range line and under the chart.
constexpr int kTabPadding = 14;
constexpr int kRangeGap = 10;
constexpr int kChartGap = 14;

QString localDayMonth(std::int64_t ms) {
    return i18n::Fmt::current().dayMonth(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime());
}

// A caption's look: upper case, small, semibold, spaced, faint.
void setCaptionLook(QLabel* label, double pixels, double spacing,
                    const terminal::TerminalTheme& theme) {
    QFont font = interfaceFont(pixels, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    terminal::setLabelLook(label, font, argb(theme.chrome.textFaint));
}

EquityLook equityLookOf(const terminal::TerminalTheme& theme) {
    const i18n::Translations& texts = i18n::t();
    QColor shade = argb(theme.chrome.accent);
    shade.setAlphaF(static_cast<float>(shade.alphaF() * kShadeOpacity));
    return {.strategy = argb(theme.chrome.accent),
            .hold = softText(theme),
            .shade = shade,
            .startLine = argb(theme.chrome.divider),
            .kill = argb(theme.chart->down),
            .label = argb(theme.chrome.textFaint),
            .labelFont = interfaceFont(9),
            .heldBackLabel = texts.strategy.backtest.heldBack(),
            .killLabel = texts.strategy.backtest.killMarker()};
}

QWidget* legendItem(const QString& key, const QSize& mark, const QColor& colour,
                    const QString& text, const terminal::TerminalTheme& theme, QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(key);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* swatch = new QWidget(item);
    swatch->setFixedSize(mark);
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    swatch->setPalette(palette);
    QLabel* label = terminal::plainLabel(item);
    label->setText(text);
    terminal::setLabelLook(label, interfaceFont(10), softText(theme));
    row->addWidget(swatch, 0, Qt::AlignVCenter);
    row->addWidget(label);
    return item;
}

}  // namespace backtest_views_parts

using namespace backtest_views_parts;

void paintEquity(QPainter& painter, const api::BacktestReportWire& report, const QSizeF& size,
                 const EquityLook& look) {
    const QFontMetricsF metrics(look.labelFont);
    const EquityLabelSizes labels{.heldBackWidth = metrics.horizontalAdvance(look.heldBackLabel),
                                  .killWidth = metrics.horizontalAdvance(look.killLabel),
                                  .height = metrics.height()};
    const EquityLayout layout = equityLayout(report, size.width(), size.height(), labels);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(look.labelFont);
    if (layout.shade)
        painter.fillRect(*layout.shade, look.shade);
    if (layout.startY) {
        painter.setPen(QPen(look.startLine, 1));
        painter.drawLine(QPointF(0, *layout.startY), QPointF(size.width(), *layout.startY));
    }
    const auto stroke = [&](const QPolygonF& line, const QColor& colour, double width) {
        if (line.size() < 2)
            return;
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    };
    stroke(layout.hold, look.hold, 1.0);
    stroke(layout.strategy, look.strategy, 1.6);
    // The label after the curves: where a curve must pass it, the label stays readable.
    if (layout.heldBackLabel) {
        painter.setPen(look.label);
        // Set from its baseline, not into a box: a fallback font's glyphs (Japanese) reach past
        // the label font's height.
        painter.drawText(*layout.heldBackLabel + QPointF(0, metrics.ascent()), look.heldBackLabel);
    }
    if (layout.killX) {
        painter.setPen(QPen(look.kill, 1));
        painter.drawLine(QPointF(*layout.killX, 0), QPointF(*layout.killX, size.height()));
        if (layout.killLabel) {
            painter.drawText(QRectF(*layout.killLabel, QSizeF(labels.killWidth + 1, labels.height)),
                             Qt::AlignLeft | Qt::AlignTop, look.killLabel);
        }
    }
}

// The painted area of the chart.
class BacktestEquityArea : public QWidget {
  public:
    explicit BacktestEquityArea(BacktestChart& chart) : QWidget(&chart), chart_(chart) {
        setObjectName(QStringLiteral("backtest-area"));
        setLayoutDirection(Qt::LeftToRight);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintEquity(painter, chart_.report_, size(), chart_.look_);
    }

  private:
    BacktestChart& chart_;
};

// --- BacktestChart ---

BacktestChart::BacktestChart(api::BacktestReportWire report, double height, QWidget* parent)
    : QWidget(parent), report_(std::move(report)) {
    setObjectName(QStringLiteral("backtest-chart"));
    QVBoxLayout* column = bareColumn(this, 6);
    area_ = new BacktestEquityArea(*this);
    area_->setFixedHeight(static_cast<int>(std::lround(height)));
    legend_ = new QWidget(this);
    // The legend names the lines a trader reads: notices stand above it.
    terminal::keepClearOfNotices(*legend_);
    new terminal::FlowLayout(legend_, kLegendGap, 4);
    column->addWidget(area_);
    column->addWidget(legend_);
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BacktestChart::setReport(api::BacktestReportWire report) {
    if (report == report_)
        return;
    report_ = std::move(report);
    area_->update();
}

void BacktestChart::refresh() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const EquityLook look = equityLookOf(theme);
    if (look == look_ && !legend_->findChildren<QWidget*>().isEmpty())
        return;
    look_ = look;
    for (QWidget* item : legend_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete item;
    const auto& backtest = i18n::t().strategy.backtest;
    QLayout* row = legend_->layout();
    row->addWidget(legendItem(QStringLiteral("legend-strategy"), {12, 2}, look_.strategy,
                              backtest.strategy(), theme, legend_));
    row->addWidget(legendItem(QStringLiteral("legend-hold"), {12, 2}, look_.hold, backtest.hold(),
                              theme, legend_));
    QWidget* heldBack = legendItem(QStringLiteral("legend-held-back"), {12, 8}, look_.shade,
                                   backtest.heldBack(), theme, legend_);
    heldBack->setToolTip(backtest.heldBackTip());
    row->addWidget(heldBack);
    area_->update();
}

// --- BacktestFigures ---

BacktestFigures::BacktestFigures(api::BacktestReportWire report, bool compact, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), compact_(compact) {
    setObjectName(QStringLiteral("backtest-figures"));
    // The figures stay readable while a snack bar tells of a save or a toast of a fill.
    terminal::keepClearOfNotices(*this);
    QVBoxLayout* column = bareColumn(this);
    simulated_ = terminal::plainLabel(this);
    simulated_->setObjectName(QStringLiteral("backtest-simulated"));
    simulated_->setWordWrap(true);
    row_ = new QWidget(this);
    new terminal::FlowLayout(row_, compact_ ? 14 : 22, 8);
    for (int i = 0; i < 5; ++i) {
        auto* figure = new QWidget(row_);
        QVBoxLayout* stack = bareColumn(figure, 2);
        QLabel* label = terminal::plainLabel(figure);
        QLabel* value = terminal::plainLabel(figure);
        value->setObjectName(QStringLiteral("figure-%1").arg(i));
        stack->addWidget(label);
        stack->addWidget(value);
        row_->layout()->addWidget(figure);
        labels_.push_back(label);
        values_.push_back(value);
    }
    killed_ = terminal::plainLabel(this);
    killed_->setObjectName(QStringLiteral("backtest-killed"));
    killed_->setWordWrap(true);
    fillLimit_ = terminal::plainLabel(this);
    fillLimit_->setObjectName(QStringLiteral("backtest-fill-limit"));
    fillLimit_->setWordWrap(true);
    const int gap = compact_ ? 6 : 10;
    simulated_->setContentsMargins(0, 0, 0, gap);
    killed_->setContentsMargins(0, gap, 0, 0);
    fillLimit_->setContentsMargins(0, compact_ ? 4 : 8, 0, 0);
    for (QWidget* item : std::initializer_list<QWidget*>{simulated_, row_, killed_, fillLimit_})
        column->addWidget(item);
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BacktestFigures::setReport(api::BacktestReportWire report) {
    report_ = std::move(report);
    refresh();
}

void BacktestFigures::refresh() {
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const std::vector<FigureRow> rows = figureRows(texts, fmt, report_);
    for (std::size_t i = 0; i < rows.size() && i < values_.size(); ++i) {
        labels_[i]->setText(rows[i].label.toUpper());
        setCaptionLook(labels_[i], 9, 0.8, theme);
        values_[i]->setText(rows[i].value);
        const terminal::TextStyle style =
            theme.number({.color = toneColour(theme, rows[i].tone).rgba(),
                          .size = compact_ ? 12.0 : 13.0,
                          .weight = QFont::Bold});
        terminal::setLabelLook(values_[i], style.font, style.color);
        values_[i]->parentWidget()->setToolTip(rows[i].tip.value_or(QString()));
    }
    const double noteSize = compact_ ? 10 : 12;
    const bool simulated = report_.simulated && report_.history;
    simulated_->setVisible(simulated);
    if (simulated)
        simulated_->setText(simulatedText(texts, *report_.history, fmt));
    terminal::setLabelLook(simulated_, interfaceFont(noteSize), argb(theme.chrome.warning));
    killed_->setVisible(report_.killedAtMs.has_value());
    if (report_.killedAtMs)
        killed_->setText(
            texts.strategy.backtest.killed({.date = localDayMonth(*report_.killedAtMs)}));
    terminal::setLabelLook(killed_, interfaceFont(noteSize), argb(theme.chart->down));
    fillLimit_->setText(texts.strategy.backtest.fillLimit(
        {.percent = fmt.percent(report_.fillVolumePercent, {.decimals = 0})}));
    terminal::setLabelLook(fillLimit_, interfaceFont(10), argb(theme.chrome.textFaint));
}

// --- BacktestSweepTable ---

BacktestSweepTable::BacktestSweepTable(std::vector<api::BacktestSweepWire> sweep, QWidget* parent)
    : QWidget(parent), sweep_(std::move(sweep)) {
    setObjectName(QStringLiteral("backtest-sweep"));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(0);
    grid_->setColumnStretch(0, 3);
    grid_->setColumnStretch(1, 1);
    grid_->setColumnStretch(2, 1);
    WindowContext::keepFollowing(*this, [this] { rebuild(); });
    rebuild();
}

void BacktestSweepTable::setSweep(std::vector<api::BacktestSweepWire> sweep) {
    if (sweep == sweep_)
        return;
    sweep_ = std::move(sweep);
    rebuild();
}

QLabel* BacktestSweepTable::cell(int row, int column) const {
    QLayoutItem* item = grid_->itemAtPosition(row, column);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

int BacktestSweepTable::rows() const {
    return static_cast<int>(sweep_.size()) + 1;
}

void BacktestSweepTable::rebuild() {
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& backtest = i18n::t().strategy.backtest;
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const auto put = [&](int row, int column, const QString& text) {
        QLabel* label = terminal::plainLabel(this);
        label->setText(text);
        label->setAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                        : Qt::AlignRight | Qt::AlignVCenter);
        grid_->addWidget(label, row, column);
        return label;
    };
    const QStringList header{QString(backtest.sweepInputs()), QString(backtest.sweepEarlier()),
                             QString(backtest.sweepHeldBack())};
    for (int column = 0; column < 3; ++column) {
        QLabel* label = put(0, column, header[column]);
        terminal::setLabelLook(label, interfaceFont(10, QFont::DemiBold),
                               argb(theme.chrome.textFaint));
    }
    QFont mono(QStringLiteral("GeistMono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    mono.setWeight(QFont::Medium);
    int row = 1;
    for (const api::BacktestSweepWire& entry : sweep_) {
        QLabel* inputs = put(row, 0, sweepInputsText(fmt, entry.inputs));
        inputs->setContentsMargins(0, 3, 0, 3);
        terminal::setLabelLook(inputs, mono, strongText(theme));
        int column = 1;
        for (const double percent : {entry.earlier.returnPercent, entry.heldBack.returnPercent}) {
            QLabel* value =
                put(row, column++, fmt.percent(percent, {.decimals = 1, .signed_ = true}));
            const terminal::TextStyle style =
                theme.number({.color = toneColour(theme, returnTone(percent)).rgba(), .size = 11});
            terminal::setLabelLook(value, style.font, style.color);
        }
        ++row;
    }
}

// --- BacktestTab ---

BacktestTab::BacktestTab(StrategyController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("backtest-tab"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    bareColumn(this)->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kTabPadding, kTabPadding, kTabPadding, kTabPadding);
    column->setSpacing(0);

    banner_ = new BotClosedBanner(content);
    column->addWidget(banner_);
    body_ = new QWidget(content);
    QVBoxLayout* bodyColumn = bareColumn(body_);
    column->addWidget(body_);
    column->addStretch(1);

    auto* top = new QHBoxLayout;
    range_ = terminal::plainLabel(body_);
    range_->setObjectName(QStringLiteral("backtest-range"));
    // The days the figures below it count: a notice raised above another stands above them too.
    terminal::keepClearOfNotices(*range_);
    run_ = new QPushButton(body_);
    run_->setObjectName(QStringLiteral("backtest-run"));
    top->addWidget(range_, 1);
    top->addWidget(run_);
    bodyColumn->addLayout(top);
    bodyColumn->addSpacing(kRangeGap);
    failure_ = terminal::plainLabel(body_);
    failure_->setObjectName(QStringLiteral("backtest-failure"));
    failure_->setWordWrap(true);
    failure_->setContentsMargins(0, 0, 0, 10);
    placeholder_ = terminal::plainLabel(body_);
    placeholder_->setObjectName(QStringLiteral("backtest-placeholder"));
    placeholder_->setWordWrap(true);
    bodyColumn->addWidget(failure_);
    bodyColumn->addWidget(placeholder_);

    reportBlock_ = new QWidget(body_);
    QVBoxLayout* reportColumn = bareColumn(reportBlock_);
    chart_ = new BacktestChart({}, 160, reportBlock_);
    figures_ = new BacktestFigures({}, false, reportBlock_);
    sweepBlock_ = new QWidget(reportBlock_);
    QVBoxLayout* sweepColumn = bareColumn(sweepBlock_, 6);
    sweepColumn->setContentsMargins(0, 16, 0, 0);
    sweepColumn->addWidget(
        new BotCaption(i18n::t().strategy.backtest.sweep(), nullptr, sweepBlock_));
    sweep_ = new BacktestSweepTable({}, sweepBlock_);
    sweepColumn->addWidget(sweep_);
    reportColumn->addWidget(chart_);
    reportColumn->addSpacing(kChartGap);
    reportColumn->addWidget(figures_);
    reportColumn->addWidget(sweepBlock_);
    bodyColumn->addWidget(reportBlock_);

    connect(run_, &QPushButton::clicked, this, [this] {
        // The controller keeps the report or the failure and notifies.
        core::detach(controller_.backtestDraft(), QStringLiteral("backtest"));
    });
    connect(&controller_, &core::ChangeNotifier::changed, this, [this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BacktestTab::refresh() {
    const i18n::Translations& texts = i18n::t();
    const auto& backtest = texts.strategy.backtest;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const bool closed = controller_.status() && !controller_.status()->available;
    banner_->setVisible(closed);
    body_->setVisible(!closed);
    if (closed)
        return;

    const api::BacktestReportWire* report = controller_.backtest();
    const auto& check = controller_.check();
    run_->setEnabled(!controller_.backtesting() && check && check->errors.empty());
    run_->setText(controller_.backtesting() ? backtest.running() : backtest.run());
    range_->setText(report ? backtest.range({.from = localDayMonth(report->fromMs),
                                             .to = localDayMonth(report->toMs)})
                           : QString());
    terminal::setLabelLook(range_, interfaceFont(12), softText(theme));

    const std::exception_ptr& error = controller_.backtestError();
    failure_->setVisible(static_cast<bool>(error));
    if (error)
        failure_->setText(backtestFailure(texts, error));
    terminal::setLabelLook(failure_, interfaceFont(12), argb(theme.chart->down));

    placeholder_->setVisible(report == nullptr);
    placeholder_->setText(controller_.lastBacktest() ? backtest.stale() : backtest.none());
    terminal::setLabelLook(placeholder_, interfaceFont(12), softText(theme));
    showReport(report);
    updateGeometry();
}

QSize BacktestTab::minimumSizeHint() const {
    const QSize least = QWidget::minimumSizeHint();
    if (body_->isHidden() || reportBlock_->isHidden()) {
        return least;
    }
    // The sweep table under the figures may scroll.
    int height = 2 * kTabPadding +
                 std::max(range_->sizeHint().height(), run_->sizeHint().height()) + kRangeGap +
                 chart_->sizeHint().height() + kChartGap + figures_->sizeHint().height();
    if (!failure_->isHidden()) {
        height += failure_->sizeHint().height();
    }
    return {least.width(), std::max(least.height(), height)};
}

void BacktestTab::showReport(const api::BacktestReportWire* report) {
    reportBlock_->setVisible(report != nullptr);
    if (!report)
        return;
    chart_->setReport(*report);
    figures_->setReport(*report);
    sweepBlock_->setVisible(!report->sweep.empty());
    sweep_->setSweep(report->sweep);
}

}  // namespace pm::app::strategy
