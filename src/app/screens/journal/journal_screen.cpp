#include "app/screens/journal/journal_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/framed_message.h"
#include "app/screens/journal/journal_calendar.h"
#include "app/screens/journal/journal_figures.h"
#include "app/screens/journal/journal_trades.h"
#include "app/screens/leaderboard/leader_board.h"
#include "app/screens/screen_frame.h"
#include "app/screens/shown_poller.h"
#include "app/strategy/ui/strategy_explain.h"
#include "app/terminal/bot_marks.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::screens {

namespace journal_screen {

// The bot icon of the filter chip: a small robot head.
QIcon botIcon(const QColor& colour) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(5, 9, 22, 18), 5, 5);
    painter.drawLine(QPointF(16, 9), QPointF(16, 4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(16, 3.5), 2.2, 2.2);
    painter.drawEllipse(QPointF(11.5, 17), 2.4, 2.4);
    painter.drawEllipse(QPointF(20.5, 17), 2.4, 2.4);
    return QIcon(pixmap);
}

}  // namespace journal_screen

JournalScreen::JournalScreen(JournalSource source, JournalScreenOptions options, QWidget* parent)
    : QWidget(parent), source_(source), options_(std::move(options)) {
    setObjectName(QStringLiteral("journal-screen"));
    month_ = journal::monthOf(now());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("journal-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* column = new QWidget(scroll);
    scroll->setWidget(column);
    columnLayout_ = new QVBoxLayout(column);
    columnLayout_->setSpacing(0);

    buildHeader();
    columnLayout_->addSpacing(6);
    subtitle_ = terminal::plainLabel(column);
    subtitle_->setObjectName(QStringLiteral("journal-subtitle"));
    subtitle_->setWordWrap(true);
    columnLayout_->addWidget(subtitle_);

    filterRow_ = new QWidget(column);
    auto* filter = new QHBoxLayout(filterRow_);
    filter->setContentsMargins(0, 12, 0, 0);
    botFilter_ = new QPushButton(filterRow_);
    botFilter_->setObjectName(QStringLiteral("journal-bot-filter"));
    botFilter_->setCheckable(true);
    botFilter_->setIconSize(QSize(16, 16));
    connect(botFilter_, &QPushButton::toggled, this, [this](bool on) { setBotOnly(on); });
    filter->addWidget(botFilter_);
    filter->addStretch(1);
    columnLayout_->addWidget(filterRow_);
    columnLayout_->addSpacing(20);

    const FramedMessage message = framedMessage(column, QStringLiteral("journal-message"), 20);
    messageFrame_ = message.frame;
    message_ = message.text;
    retry_ = message.retry;
    connect(retry_, &QPushButton::clicked, this, [this] { load(); });
    columnLayout_->addWidget(messageFrame_);

    body_ = new QWidget(column);
    auto* body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    summary_ = new journal::MonthSummary(body_);
    body->addWidget(summary_);
    body->addSpacing(14);
    calendar_ = new journal::JournalCalendar([this](std::int64_t day) { select(day); }, body_);
    body->addWidget(calendar_);
    body->addSpacing(20);
    columnLayout_->addWidget(body_);
    buildDetail();
    body->addWidget(detail_);
    columnLayout_->addStretch(1);

    poller_ = new ShownPoller(
        *this, {.interval = kPollInterval, .load = [this] { load(); }, .timers = options_.clock});
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

JournalScreen::~JournalScreen() = default;

void JournalScreen::buildHeader() {
    header_ = new QWidget(columnLayout_->parentWidget());
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    title_ = terminal::plainLabel(header_);
    title_->setObjectName(QStringLiteral("journal-title"));
    previous_ = new QToolButton(header_);
    previous_->setObjectName(QStringLiteral("journal-previous-month"));
    previous_->setAutoRaise(true);
    connect(previous_, &QToolButton::clicked, this, [this] { shiftMonth(-1); });
    monthLabel_ = terminal::plainLabel(header_);
    monthLabel_->setObjectName(QStringLiteral("journal-month"));
    monthLabel_->setAlignment(Qt::AlignCenter);
    next_ = new QToolButton(header_);
    next_->setObjectName(QStringLiteral("journal-next-month"));
    next_->setAutoRaise(true);
    connect(next_, &QToolButton::clicked, this, [this] { shiftMonth(1); });
    today_ = new QPushButton(header_);
    today_->setObjectName(QStringLiteral("journal-today"));
    connect(today_, &QPushButton::clicked, this, [this] { select(today()); });
    row->addWidget(title_, 1);
    row->addWidget(previous_);
    row->addWidget(monthLabel_);
    row->addWidget(next_);
    row->addSpacing(8);  // 4 in the compact header (refreshHeader)
    row->addWidget(today_);
    columnLayout_->addWidget(header_);
}

void JournalScreen::buildDetail() {
    detail_ = new QWidget(body_);
    detail_->setObjectName(QStringLiteral("journal-day"));
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    auto* top = new QWidget(detail_);
    auto* topRow = new QBoxLayout(QBoxLayout::LeftToRight, top);
    topRow->setContentsMargins(0, 0, 0, 0);
    dayTitle_ = terminal::plainLabel(top);
    dayTitle_->setObjectName(QStringLiteral("journal-day-title"));
    dayTotals_ = terminal::plainLabel(top);
    dayTotals_->setObjectName(QStringLiteral("journal-day-totals"));
    dayTotals_->setWordWrap(true);
    topRow->addWidget(dayTitle_);
    topRow->addWidget(dayTotals_, 1);
    detailLayout_->addWidget(top);
    detailLayout_->addSpacing(4);
    dayNet_ = terminal::plainLabel(detail_);
    dayNet_->setObjectName(QStringLiteral("journal-day-net"));
    detailLayout_->addWidget(dayNet_);
    daySplit_ = terminal::plainLabel(detail_);
    daySplit_->setObjectName(QStringLiteral("journal-bot-split"));
    daySplit_->setContentsMargins(0, 2, 0, 0);
    detailLayout_->addWidget(daySplit_);
    detailLayout_->addSpacing(10);
    const FramedMessage dayMessage =
        framedMessage(detail_, QStringLiteral("journal-day-message"), 20);
    dayMessageFrame_ = dayMessage.frame;
    dayMessage_ = dayMessage.text;
    dayRetry_ = dayMessage.retry;
    connect(dayRetry_, &QPushButton::clicked, this, [this] {
        if (selected_) {
            select(*selected_, true);
        }
    });
    detailLayout_->addWidget(dayMessageFrame_);
}

bool JournalScreen::ticking() const {
    return poller_ != nullptr && poller_->ticking();
}

std::int64_t JournalScreen::now() const {
    return (options_.clock != nullptr ? *options_.clock : core::Clock::system()).nowMilliseconds();
}

std::int64_t JournalScreen::today() const {
    return journal::dayKeyOf(now());
}

QTimeZone JournalScreen::zone() const {
    return options_.zone.value_or(QTimeZone::systemTimeZone());
}

void JournalScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeColumn();
}

void JournalScreen::placeColumn() {
    QMargins margins = columnMargins(width(), kMaxWidth, compact_, {12, 8, 12, 24});
    margins.setBottom(margins.bottom() + bottomInset_);
    columnLayout_->setContentsMargins(margins);
}

void JournalScreen::setBottomInset(int inset) {
    bottomInset_ = std::max(0, inset);
    placeColumn();
}

// Actions

void JournalScreen::load() {
    core::detach(loadDays(), QStringLiteral("journal: "));
}

void JournalScreen::select(std::int64_t day, bool keepMonth) {
    applySelection(day, keepMonth);
    core::detach(loadTrades(day), QStringLiteral("journal: "));
}

void JournalScreen::applySelection(std::int64_t day, bool keepMonth) {
    if (selected_ != day) {
        trades_.reset();  // another day: its trades load
    }
    selected_ = day;
    tradesFailed_ = false;
    if (!keepMonth) {
        month_ = journal::monthOf(day);
    }
    refresh();
}

void JournalScreen::shiftMonth(int delta) {
    month_ = journal::shiftMonth(month_, delta);
    refresh();
}

void JournalScreen::setBotOnly(bool on) {
    if (on == botOnly_) {
        return;
    }
    botOnly_ = on;
    refresh();
}

QCoro::Task<void> JournalScreen::loadDays() {
    const core::LifeGuard alive = life_.guard();
    std::optional<std::vector<api::JournalDayWire>> reply;
    try {
        reply = co_await source_.days();
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("journal: load failed: ") + QString::fromUtf8(e.what()));
    }
    if (!alive) {
        co_return;
    }
    if (!reply) {
        if (!days_) {
            failed_ = true;
            refresh();
        }
        co_return;  // a failed refresh keeps the journal shown
    }
    const std::optional<std::int64_t> first =
        reply->empty() ? std::nullopt : std::optional<std::int64_t>(reply->front().dayStartMs);
    days_ = journal::JournalDays(std::move(*reply));
    failed_ = false;
    refresh();
    const std::int64_t todayKey = today();
    std::int64_t day = todayKey;
    if (selected_) {
        day = *selected_;
    } else if (!days_->contains(todayKey) && first) {
        day = *first;
    }
    applySelection(day, selected_.has_value());
    co_await loadTrades(day);
}

QCoro::Task<void> JournalScreen::loadTrades(std::int64_t day) {
    const core::LifeGuard alive = life_.guard();
    std::optional<std::vector<api::TradeWire>> reply;
    try {
        reply = co_await source_.trades(day);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("journal: trades failed: ") + QString::fromUtf8(e.what()));
    }
    if (!alive || selected_ != day) {
        co_return;  // the screen went, or another day is selected now
    }
    if (reply) {
        trades_ = std::move(reply);
        tradesFailed_ = false;
    } else if (!trades_) {
        tradesFailed_ = true;
    } else {
        co_return;  // a failed refresh keeps the day's trades
    }
    refresh();
}

void JournalScreen::why(const api::TradeWire& trade) {
    ExplainLoader loader = [source = source_](std::int64_t id) { return source.explain(id); };
    if (options_.showExplain) {
        options_.showExplain(this, std::move(loader), trade.symbol, trade.id);
        return;
    }
    // The bot's sheet of why it made the trade, with every contract it weighed.
    core::detach(strategy::showStrategyExplain(this, std::move(loader), trade.symbol, trade.id),
                 QStringLiteral("journal: explaining a trade"));
}

// Views

void JournalScreen::refresh() {
    const auto* context = terminal::WindowContext::find(this);
    const bool compact = context != nullptr ? context->isCompact()
                                            : width() < terminal::WindowContext::kCompactWidth;
    if (compact != compact_) {
        compact_ = compact;
        dropTrades();  // the other layout's view starts with nothing open
    }
    placeColumn();
    refreshHeader();
    refreshBody();
}

void JournalScreen::refreshHeader() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    title_->setVisible(!compact_);
    title_->setText(texts.journal.title());
    QFont display = screenFont(font(), 28, QFont::Medium);
    display.setFamily(terminal::displayFontOf(theme.style));
    terminal::setLabelLook(title_, display, terminal::argb(theme.chrome.text));
    auto* row = static_cast<QHBoxLayout*>(header_->layout());
    row->setStretchFactor(title_, compact_ ? 0 : 1);
    row->setStretchFactor(monthLabel_, compact_ ? 1 : 0);
    if (compact_) {
        monthLabel_->setMinimumWidth(0);
        monthLabel_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        monthLabel_->setFixedWidth(150);
    }
    if (QSpacerItem* gap = row->itemAt(row->indexOf(today_) - 1)->spacerItem()) {
        gap->changeSize(compact_ ? 4 : 8, 0);
        row->invalidate();
    }
    previous_->setArrowType(rtl ? Qt::RightArrow : Qt::LeftArrow);
    next_->setArrowType(rtl ? Qt::LeftArrow : Qt::RightArrow);
    previous_->setToolTip(terminal::plainToolTip(texts.journal.previousMonth()));
    previous_->setAccessibleName(texts.journal.previousMonth());
    next_->setToolTip(terminal::plainToolTip(texts.journal.nextMonth()));
    next_->setAccessibleName(texts.journal.nextMonth());
    next_->setEnabled(month_ < journal::monthOf(now()));
    monthLabel_->setText(fmt.monthYearLong(journal::utcDateTime(month_)));
    terminal::setLabelLook(monthLabel_, screenFont(font(), 15, QFont::DemiBold),
                           terminal::argb(theme.chrome.text));
    today_->setText(texts.journal.today());
    subtitle_->setText(texts.journal.subtitle({.window = journal::dayWindow(now(), zone())}));
    terminal::setLabelLook(subtitle_, screenFont(font(), 12), terminal::argb(theme.textMuted()));

    const bool filterShown = days_ && (botOnly_ || days_->anyBot());
    filterRow_->setVisible(filterShown);
    const auto& bot = texts.strategyTrading.journal;
    botFilter_->setText(bot.botFilter());
    botFilter_->setToolTip(terminal::plainToolTip(bot.botFilterTip()));
    botFilter_->setAccessibleName(bot.botFilter());
    botFilter_->setIcon(journal_screen::botIcon(
        botOnly_ ? botFilter_->palette().buttonText().color() : terminal::argb(theme.textMuted())));
    if (botFilter_->isChecked() != botOnly_) {
        const QSignalBlocker quiet(botFilter_);
        botFilter_->setChecked(botOnly_);
    }
}

void JournalScreen::refreshBody() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    if (!days_) {
        body_->hide();
        message_->setText(failed_ ? texts.journal.loadFailed() : texts.journal.loading());
        terminal::setLabelLook(message_, screenFont(font(), 13), terminal::argb(theme.textMuted()));
        retry_->setText(texts.common.retry());
        retry_->setVisible(failed_);
        messageFrame_->show();
        return;
    }
    messageFrame_->hide();
    body_->show();
    summary_->set(journal::monthSummary(days_->ofMonth(month_), theme, i18n::Fmt::current()));
    calendar_->set({.month = month_,
                    .days = &*days_,
                    .selected = selected_,
                    .today = today(),
                    .botOnly = botOnly_},
                   compact_);
    refreshDetail();
}

void JournalScreen::refreshDetail() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    detail_->setVisible(selected_.has_value());
    if (!selected_) {
        return;
    }
    const api::JournalDayWire* record = days_->find(*selected_);
    auto* top = static_cast<QBoxLayout*>(dayTitle_->parentWidget()->layout());
    top->setDirection(compact_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    top->setSpacing(compact_ ? 4 : 16);
    dayTotals_->setAlignment(compact_ ? Qt::AlignLeading | Qt::AlignTop
                                      : Qt::AlignTrailing | Qt::AlignTop);
    dayTitle_->setText(journal::dayTitle(*selected_));
    terminal::setLabelLook(dayTitle_, screenFont(font(), 15, QFont::DemiBold),
                           terminal::argb(theme.chrome.text));
    dayTotals_->setVisible(record != nullptr);
    dayNet_->setVisible(record != nullptr);
    daySplit_->setVisible(record != nullptr && record->strategyPnl.has_value());
    if (record != nullptr) {
        dayTotals_->setText(journal::dayTotals(*record));
        terminal::setLabelLook(dayTotals_, screenFont(font(), 11),
                               terminal::argb(theme.textMuted()));
        dayNet_->setText(texts.journal.net({.amount = journal::money(record->net, true)}));
        terminal::setLabelLook(dayNet_, screenFont(font(), 19, QFont::Bold, true),
                               journal::tone(theme, record->net));
        if (record->strategyPnl) {
            const auto& bot = texts.strategyTrading.journal;
            daySplit_->setText(
                bot.yours({.amount = journal::money(record->net - *record->strategyPnl, true)}) +
                QStringLiteral("  ·  ") +
                bot.bot({.amount = journal::money(*record->strategyPnl, true)}));
            terminal::setLabelLook(daySplit_, screenFont(font(), 12, QFont::Normal, true),
                                   terminal::argb(theme.textMuted()));
        }
    }
    std::vector<api::TradeWire> shown;
    if (trades_) {
        for (const api::TradeWire& trade : *trades_) {
            if (!botOnly_ || strategy::isStrategyTag(trade.tag)) {
                shown.push_back(trade);
            }
        }
    }
    QString message;
    bool retry = false;
    if (tradesFailed_) {
        message = texts.journal.dayLoadFailed();
        retry = true;
    } else if (!trades_) {
        message = texts.journal.loading();
    } else if (shown.empty()) {
        message = botOnly_ ? texts.strategyTrading.journal.noBotTrades() : texts.journal.noTrades();
    }
    if (!message.isEmpty()) {
        dropTrades();
        dayMessage_->setText(message);
        terminal::setLabelLook(dayMessage_, screenFont(font(), 13),
                               terminal::argb(theme.textMuted()));
        dayRetry_->setText(texts.common.retry());
        dayRetry_->setVisible(retry);
        dayMessageFrame_->show();
        return;
    }
    dayMessageFrame_->hide();
    showTrades(shown);
}

void JournalScreen::showTrades(const std::vector<api::TradeWire>& shown) {
    const journal::TradesOptions options{
        .onWhy = [this](const api::TradeWire& trade) { why(trade); },
        .zone = zone(),
        .catalog = options_.catalog};
    if (compact_) {
        if (list_ == nullptr) {
            list_ = new journal::TradesList(options, detail_);
            detailLayout_->addWidget(list_);
        }
        list_->setTrades(shown);
    } else {
        if (table_ == nullptr) {
            table_ = new journal::TradesTable(options, detail_);
            detailLayout_->addWidget(table_);
        }
        table_->setTrades(shown);
    }
}

void JournalScreen::dropTrades() {
    delete table_;
    delete list_;
    table_ = nullptr;
    list_ = nullptr;
}

}  // namespace pm::app::screens
