/*
 * Turns the bot's events, fills and status into rows and profit figures that redraw themselves.
 * Each widget stores what it was last given and has one private function that rebuilds the view
 * from it; setters, account or fill listeners and the window context callback lead there. The
 * event list asks eventRows for finished rows and pours them into reusable row widgets, and the
 * day feed supplies that list with the current fills. The day's figures have no Qt layout: they
 * are placed by hand, so text, visibility or size changes must end in a new placement.
 */
#include "app/strategy/ui/bot_event_list.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/ui/bot_views.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy {

namespace {

using terminal::argb;
using terminal::WindowContext;

// A fixed width for the time, so the marks and sentences of all rows start at the same x whatever
// the time format yields.
constexpr int kEventTimeWidth = 44;
constexpr int kEventMark = 6;

// The size is in pixels, not points, so it does not vary with the screen's DPI setting.
QFont eventListFont(int pixels) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(pixels);
    return font;
}

// The soft colour is optional in a chart theme; without one the normal text colour stands in.
QColor eventListSoft(const terminal::TerminalTheme& theme) {
    return argb(theme.chart->textSoft.value_or(theme.chart->text));
}

// One row: the time, the mark and the sentence; a click on a row that names a contract opens it.
class EventRowView : public QWidget {
  public:
    explicit EventRowView(QWidget* parent)
        : QWidget(parent),
          time_(terminal::plainLabel(this)),
          mark_(new LineDot(kEventMark, kEventMark + 4, QColor(), this)),
          text_(terminal::plainLabel(this)) {
        // The round mark before the text, at the middle of the text's first line.
        mark_->setObjectName(QStringLiteral("bot-event-mark"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(0);
        time_->setFixedWidth(kEventTimeWidth);
        row->addWidget(time_, 0, Qt::AlignTop);
        row->addWidget(mark_, 0, Qt::AlignTop);
        row->addSpacing(8);
        text_->setWordWrap(true);
        // Ignored makes the row disregard the sentence's natural width. A long sentence wraps in
        // the room left by the time and mark instead of widening the whole list.
        text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(text_, 1, Qt::AlignTop);
    }

    // Refills the row in full, so a reused widget keeps nothing of the event it showed before. The
    // name hides QWidget::show() in this class; visibility is therefore set from outside with
    // setVisible.
    void show(const BotEventRow& data, const terminal::TerminalTheme& theme,
              std::function<void(const QString&)> onSymbol) {
        symbol_ = data.symbol;
        onSymbol_ = std::move(onSymbol);
        time_->setText(
            i18n::Fmt::current().time(QDateTime::fromMSecsSinceEpoch(data.atMs).toLocalTime()));
        const terminal::TextStyle timeStyle =
            theme.number({.color = theme.chart->textSoft.value_or(theme.chart->text),
                          .size = 11,
                          .weight = QFont::Medium});
        terminal::setLabelLook(time_, timeStyle.font, timeStyle.color);
        mark_->setColour(argb(data.mark));
        text_->setText(data.text);
        terminal::setLabelLook(text_, eventListFont(12), argb(theme.chrome.textSecondary));
        // Must follow the look set just above: the metrics come from the label's own font, and the
        // mark is centred on a line of that height.
        mark_->setLineHeight(text_->fontMetrics().height());
        // Set both ways, because a reused row may change from one with a contract to one without.
        setCursor(symbol_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(time_->text() + u' ' + data.text);
    }

  protected:
    // Acts on the release, and only inside the row, so a press can be cancelled by dragging off
    // it. Rows without a contract or a callback just pass the event on.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && symbol_ && onSymbol_ &&
            rect().contains(event->pos()))
            onSymbol_(*symbol_);
        QWidget::mouseReleaseEvent(event);
    }

  private:
    QLabel* time_;
    LineDot* mark_;
    QLabel* text_;
    std::optional<QString> symbol_;
    std::function<void(const QString&)> onSymbol_;
};

}  // namespace

// --- BotEventList ---

BotEventList::BotEventList(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      catalog_(options_.catalog ? *options_.catalog : terminal::ContractCatalog::instance()),
      column_(new QVBoxLayout(this)),
      empty_(terminal::plainLabel(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    empty_->setContentsMargins(0, 8, 0, 8);
    column_->addWidget(empty_);
    // Refreshes from the stored events and fills, so texts and colours can be renewed without the
    // owner handing the data over again.
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

BotEventList::~BotEventList() = default;

// Replaces both lists before the one refresh, so rows are never built from new events with old
// fills.
void BotEventList::setData(std::vector<api::StrategyEventWire> events, std::vector<BotFill> fills) {
    events_ = std::move(events);
    fills_ = std::move(fills);
    refresh();
}

// Checked against the rows, not the widgets, which may be more. After a drop from 5 rows to 2,
// index 3 gives null although a hidden widget still exists there.
QWidget* BotEventList::rowView(std::size_t index) const {
    return index < rows_.size() ? rowViews_[index] : nullptr;
}

void BotEventList::refresh() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    rows_ = eventRows({.texts = i18n::t(),
                       .fmt = i18n::Fmt::current(),
                       .theme = theme,
                       .catalog = catalog_,
                       .events = events_,
                       .fills = fills_,
                       .limit = options_.limit});
    empty_->setText(i18n::t().strategy.today.none());
    terminal::setLabelLook(empty_, eventListFont(12), eventListSoft(theme));
    empty_->setVisible(rows_.empty());
    // Row widgets are kept and refilled; only their number changes.
    while (rowViews_.size() < rows_.size()) {
        auto* view = new EventRowView(this);
        view->setObjectName(QStringLiteral("bot-event-%1").arg(rowViews_.size()));
        // Appended after the empty text and earlier rows, so a widget's place in the column equals
        // its index in rowViews_.
        column_->addWidget(view);
        rowViews_.push_back(view);
    }
    for (std::size_t i = 0; i < rowViews_.size(); ++i) {
        // The cast holds because the loop above is the only place that adds to rowViews_, and it
        // adds EventRowView objects.
        auto* view = static_cast<EventRowView*>(rowViews_[i]);
        // Surplus widgets are hidden, not deleted: with 5 widgets and 2 rows, indexes 2 to 4 hide
        // and wait for a longer list.
        view->setVisible(i < rows_.size());
        if (i < rows_.size())
            view->show(rows_[i], theme, options_.onSymbol);
    }
}

// --- BotDayPnl ---

BotDayPnl::BotDayPnl(api::StrategyStatusWire status, Options options, QWidget* parent)
    : QWidget(parent),
      status_(std::move(status)),
      account_(options.account ? *options.account : floorAccount()),
      size_(options.size),
      today_(new PnlText(0.0,
                         {.size = options.size,
                          .label =
                              [](const QString& amount) {
                                  // Looked up inside the lambda, so each call uses the language
                                  // current at that moment.
                                  return i18n::t().strategy.todayPnl({.amount = amount});
                              }},
                         this)),
      separator_(terminal::plainLabel(this)),
      open_(new PnlText(0.0,
                        {.size = options.size,
                         .label =
                             [](const QString& amount) {
                                 return i18n::t().strategyTrading.openPnl({.amount = amount});
                             }},
                        this)) {
    open_->setObjectName(QStringLiteral("bot-open-pnl"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    separator_->setText(QStringLiteral(" · "));
    accountListener_ = account_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

// Replaces the report as well as the status: a call that leaves out `today` drops a report given
// earlier.
void BotDayPnl::setStatus(api::StrategyStatusWire status,
                          std::optional<api::StrategyReportWire> today) {
    status_ = std::move(status);
    report_ = std::move(today);
    refresh();
}

void BotDayPnl::refresh() {
    // Computed once and used for both figures, so the day's total and the open figure rest on the
    // same account value.
    const std::optional<double> open = botOpenPnl(&status_, account_.value().get());
    today_->setValue(botTodayPnl(status_, report_ ? &*report_ : nullptr, open));
    separator_->setVisible(open.has_value());
    open_->setVisible(open.has_value());
    if (open)
        open_->setValue(*open);
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    terminal::setLabelLook(separator_, eventListFont(static_cast<int>(size_)),
                           argb(theme.textMuted()));
    // Comes last, since the new values, visibility and font above all change the size hints it
    // reads.
    relayout();
}

// Tests isHidden() rather than isVisible(), so the answer is right before the window is shown. The
// separator counts even while the two-line form hides it; otherwise the result would depend on the
// current form. With hints of 90, 12 and 80, a width of 182 fits and 181 does not.
bool BotDayPnl::oneLine(int width) const {
    if (open_->isHidden())
        return true;
    return today_->sizeHint().width() + separator_->sizeHint().width() +
               open_->sizeHint().width() <=
           width;
}

int BotDayPnl::lineHeight() const {
    return std::max(
        {today_->sizeHint().height(), separator_->sizeHint().height(), open_->sizeHint().height()});
}

QSize BotDayPnl::sizeHint() const {
    int width = today_->sizeHint().width();
    if (!open_->isHidden())
        width += separator_->sizeHint().width() + open_->sizeHint().width();
    return {width, lineHeight()};
}

// The widest figure: the line gives way between the figures, never inside one.
QSize BotDayPnl::minimumSizeHint() const {
    int width = today_->sizeHint().width();
    if (!open_->isHidden())
        width = std::max(width, open_->sizeHint().width());
    return {width, lineHeight()};
}

bool BotDayPnl::hasHeightForWidth() const {
    return true;
}

// Two equal lines when the figures do not fit: a line height of 16 gives 32.
int BotDayPnl::heightForWidth(int width) const {
    return oneLine(width) ? lineHeight() : 2 * lineHeight();
}

bool BotDayPnl::event(QEvent* event) {
    // A figure's new text changes what the line needs.
    if (event->type() == QEvent::LayoutRequest) {
        // Without a layout here, a child's size change arrives as this event. The first call
        // passes the new need to the parent's layout, the second places the children within the
        // present size.
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

void BotDayPnl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// The figures side by side from the line's start when they fit, else the open figure under the
// day's, without the separator; each centred in its line's height.
void BotDayPnl::relayout() {
    const bool together = oneLine(width());
    separator_->setVisible(together && !open_->isHidden());
    const int line = lineHeight();
    const bool rtl = isRightToLeft();
    int x = 0;
    int y = 0;
    // Places one label at x and moves x past it, cutting the width to the room that is left, never
    // below zero. Right to left, the position is mirrored: at width 200 with x 0, a label 80 wide
    // lands at 120. In a line of 18, a label 14 high starts 2 down.
    const auto place = [&](QLabel* label) {
        const QSize hint = label->sizeHint();
        const int w = std::min(hint.width(), std::max(0, width() - x));
        const int left = rtl ? width() - x - w : x;
        label->setGeometry(left, y + (line - hint.height()) / 2, w, hint.height());
        x += w;
    };
    place(today_);
    if (open_->isHidden())
        return;
    if (together) {
        place(separator_);
    } else {
        // Back to the line's start and one line down, so the open figure gets the full width
        // again.
        x = 0;
        y = line;
    }
    place(open_);
}

// --- BotOpenPnl ---

BotOpenPnl::BotOpenPnl(api::StrategyStatusWire status, QWidget* parent)
    : QWidget(parent),
      status_(std::move(status)),
      account_(floorAccount()),
      dash_(terminal::plainLabel(this)),
      figure_(new PnlText(0.0, {.size = 13, .label = {}}, this)) {
    figure_->setObjectName(QStringLiteral("bot-open-pnl"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(dash_);
    row->addWidget(figure_);
    dash_->setText(QStringLiteral("\u2014"));
    accountListener_ = account_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BotOpenPnl::setStatus(api::StrategyStatusWire status) {
    status_ = std::move(status);
    refresh();
}

// Worked out afresh on each call from the stored status and the live account, so it cannot lag
// behind either.
std::optional<double> BotOpenPnl::value() const {
    return botOpenPnl(&status_, account_.value().get());
}

void BotOpenPnl::refresh() {
    const std::optional<double> open = value();
    // Exactly one of the two shows; the figure keeps its old value while hidden and gets a new one
    // before use.
    dash_->setVisible(!open);
    figure_->setVisible(open.has_value());
    if (open)
        figure_->setValue(*open);
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const terminal::TextStyle muted = theme.number({.color = theme.textMuted(), .size = 13});
    terminal::setLabelLook(dash_, muted.font, muted.color);
}

// --- BotDayFeed ---

BotDayFeed::BotDayFeed(std::vector<api::StrategyEventWire> events, Options options, QWidget* parent)
    : BotEventList(std::move(options), parent),
      events_(std::move(events)),
      fills_(floorBotFills()) {
    // events_ and fills_ here are this class's own fields, apart from the base's private ones of
    // the same names. The base was built with empty lists, so follow() below brings the first
    // data.
    fillsListener_ = fills_.addListener([this] { follow(); });
    follow();
}

void BotDayFeed::setEvents(std::vector<api::StrategyEventWire> events) {
    events_ = std::move(events);
    follow();
}

void BotDayFeed::follow() {
    const auto& fills = fills_.value();
    // Passes a copy of the events and keeps its own, since the next change of fills needs them
    // again. While there is no fills value the list shows events alone. The current time is read
    // at each call.
    setData(events_, fills ? fillsToday(*fills, QDateTime::currentMSecsSinceEpoch())
                           : std::vector<BotFill>{});
}

}  // namespace pm::app::strategy
