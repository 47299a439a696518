/*
 * Builds a compact bot panel that switches between two views: a working one with the bot's state,
 * day figures, holdings and today's feed, and a waiting one with a short text and a button. Both
 * views are made once in the constructor, and from then on refresh() picks one and refills it.
 * Calls to refresh() come from the controller, the account and WindowContext, so the widgets only
 * mirror what those hold. Holdings are computed anew on each working refresh and poured into a
 * pool of rows that grows but never shrinks. Taps and button clicks leave through the callbacks in
 * the options.
 */
#include "app/strategy/ui/bot_panel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_activity.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/bot_views.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "broker/broker_records.h"

namespace pm::app::strategy {

namespace bot_panel_parts {

using namespace bot_view_style;
using terminal::argb;
using terminal::WindowContext;

// The detail column shows at most this many lines; refresh() also puts a pick's full sentence in
// the tooltip.
constexpr int kHoldingDetailLines = 2;

// At most `lines` lines of the text wrapped to `width`, the last cut with an ellipsis.
QString holdingElided(const QString& text, const QFont& font, int width, int lines) {
    // A label that has not been laid out yet may have no width; the text then comes back whole.
    if (width <= 0 || text.isEmpty())
        return text;
    // QTextLayout finds the same kind of line breaks a label would, which a plain elidedText
    // cannot do because it handles a single line.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The text ran out before the allowed number of lines, so nothing needs cutting.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // Only the last allowed line can be cut, and only if text remains after it. With lines = 2
        // and 60 characters breaking at 25 and 50, the first pass adds characters 0 to 24; the
        // second line starts at 25 and ends at 50, short of 60, so everything from 25 on is elided
        // to one width.
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            shown +=
                QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Parts are joined without line breaks; the word-wrapping label breaks the result again at
        // its own width.
        shown += part;
    }
    layout.endLayout();
    return shown;
}

// The button comes back without a text: the refresh methods set it together with the accessible
// name, so both are read again from the translations each time.
QPushButton* botPanelButton(QWidget* parent, const QString& key, bool flat) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setFlat(flat);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace bot_panel_parts

using namespace bot_panel_parts;

// --- BotHoldingRow ---

BotHoldingRow::BotHoldingRow(BotHolding holding, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), holding_(std::move(holding)), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(0);
    // Symbol and percent have fixed widths so the columns of separate rows line up, though each
    // row has its own layout.
    symbol_ = terminal::plainLabel(this);
    symbol_->setFixedWidth(kSymbolWidth);
    percent_ = terminal::plainLabel(this);
    percent_->setFixedWidth(kPercentWidth);
    percent_->setObjectName(QStringLiteral("holding-percent"));
    detail_ = terminal::plainLabel(this);
    detail_->setObjectName(QStringLiteral("holding-detail"));
    detail_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    detail_->setWordWrap(true);
    detail_->setMinimumWidth(1);
    // Ignoring the text's own width keeps a long sentence from widening the panel; the column
    // takes what the two fixed ones leave, and elideDetail() fits the text to it.
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    row->addWidget(percent_, 0, Qt::AlignVCenter);
    row->addWidget(detail_, 1);
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

// Lets the panel reuse a row for another holding. The callback is replaced too, since the old one
// carries the previous symbol.
void BotHoldingRow::setHolding(BotHolding holding, std::function<void()> onTap) {
    holding_ = std::move(holding);
    onTap_ = std::move(onTap);
    refresh();
}

// Accepting the press makes this row receive the matching release; QWidget's default would ignore
// it and pass it on to the parent.
void BotHoldingRow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

// Only a left button let go inside the row counts as a tap, so dragging off before releasing
// cancels it.
void BotHoldingRow::mouseReleaseEvent(QMouseEvent* event) {
    // A copy: opening the symbol may refresh the panel, which gives this row a new holding.
    const std::function<void()> tap = onTap_;
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap)
        tap();
}

// The row's layout handles the resize before this handler runs, so the detail label already has
// its new width when the text is cut again.
void BotHoldingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideDetail();
}

void BotHoldingRow::refresh() {
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const terminal::ContractCatalog& catalog = terminal::ContractCatalog::instance();
    // Set on each refresh rather than once, because a reused row must be found under the symbol it
    // shows now.
    setObjectName(QStringLiteral("bot-holding-") + holding_.symbol);
    setAccessibleName(holding_.symbol);

    symbol_->setText(holding_.symbol);
    terminal::setLabelLook(symbol_, interfaceFont(12, QFont::DemiBold), strongText(theme));

    // Shared by the percent, which takes only the font and gets its own colour, and by the target
    // or stop price, which takes both.
    const terminal::TextStyle numbers = theme.number({.color = softText(theme).rgba(), .size = 11});
    if (holding_.pnlPercent) {
        const double value = *holding_.pnlPercent;
        percent_->setText(fmt.percent(value, {.decimals = 1, .signed_ = true}));
        // The sign is taken at the one decimal shown, so the colour agrees with the printed
        // figure. Zero counts as up, and a value that is not a number gets the down colour.
        const bool up = !std::isnan(value) && i18n::Fmt::shownSign(value, 1) >= 0;
        terminal::setLabelLook(percent_, numbers.font,
                               argb(up ? theme.chart->up : theme.chart->down));
    } else {
        percent_->clear();
    }
    // Without a pick the empty column keeps its width, so the texts of all rows line up; with one
    // the sentence takes the space.
    percent_->setVisible(holding_.pnlPercent || !holding_.pick);

    // Cleared first because a reused row may still carry the tooltip of an earlier pick, and the
    // branch without a pick sets none.
    detail_->setToolTip(QString());
    if (holding_.pick) {
        detailText_ = pickSentence(texts, fmt, *holding_.pick, catalog);
        const QString expressions = pickExpressions(*holding_.pick);
        // The sentence quotes the trader's rules and contract names: plain text in the tooltip.
        detail_->setToolTip(terminal::plainToolTip(
            expressions.isEmpty() ? detailText_ : detailText_ + u'\n' + expressions));
        terminal::setLabelLook(detail_, interfaceFont(11),
                               argb(pickStateColor(theme, holding_.pick->state)));
    } else {
        // Without a pick the row tells the next price level, in the contract's own decimals: the
        // take profit if there is one, else the stop loss, else nothing. A holding with both shows
        // only the target.
        const int decimals = catalog.decimalsOf(holding_.symbol);
        if (holding_.takeProfit)
            detailText_ =
                texts.strategy.nextTarget({.price = fmt.number(*holding_.takeProfit, decimals)});
        else if (holding_.stopLoss)
            detailText_ =
                texts.strategy.nextStop({.price = fmt.number(*holding_.stopLoss, decimals)});
        else
            detailText_.clear();
        terminal::setLabelLook(detail_, numbers.font, numbers.color);
    }
    // Comes after the label's look is set, since the cut is measured with the label's font.
    elideDetail();
}

// Cuts from the kept full text, not from what the label shows, so a row that grows wider gets its
// words back.
void BotHoldingRow::elideDetail() {
    const int width = detail_->width();
    const QString shown = holdingElided(detailText_, detail_->font(), width, kHoldingDetailLines);
    if (detail_->text() != shown)
        detail_->setText(shown);
}

// --- BotPanel ---

BotPanel::BotPanel(StrategyController& controller, Options options, QWidget* parent)
    : QWidget(parent),
      attachment_(controller),
      controller_(controller),
      options_(std::move(options)),
      account_(options_.account ? *options_.account : floorAccount()) {
    // Both views must exist before the first refresh(), which touches widgets of each. The account
    // is the one given in the options or else the floor's, and a change in it redraws the panel
    // just as a controller change does.
    setObjectName(QStringLiteral("bot-panel"));
    QVBoxLayout* column = bareColumn(this, 0);
    buildWorking();
    buildWaiting();
    column->addWidget(working_, 1);
    column->addWidget(waiting_, 1);
    listener_ = controller_.addListener([this] { refresh(); });
    accountListener_ = account_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

BotPanel::~BotPanel() = default;

void BotPanel::buildWorking() {
    working_ = new QScrollArea(this);
    working_->setObjectName(QStringLiteral("bot-panel-working"));
    working_->setFrameShape(QFrame::NoFrame);
    // The content follows the dock's width and scrolls only vertically, so its parts have to
    // shrink or wrap.
    working_->setWidgetResizable(true);
    working_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(working_);
    QVBoxLayout* column = bareColumn(content, 0);
    column->setContentsMargins(10, 10, 10, 10);

    banner_ = new BotClosedBanner(content);
    column->addWidget(banner_);
    // The gap is a widget rather than layout spacing so that it can be hidden together with the
    // banner.
    bannerGap_ = new QWidget(content);
    bannerGap_->setFixedHeight(10);
    column->addWidget(bannerGap_);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    state_ = new BotStateLabel(QString(), 12, content);
    top->addWidget(state_);
    top->addSpacing(8);
    // Starts with an empty status; refreshWorking() hands over the real one before this view is
    // shown.
    dayPnl_ = new BotDayPnl(api::StrategyStatusWire{}, {.account = &account_}, content);
    // In a narrow dock the day's figures give way rather than push the holdings out of view.
    dayPnl_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(dayPnl_, 1, Qt::AlignRight);
    top->addSpacing(4);
    more_ = new BotMoreMenu(controller_, content);
    top->addWidget(more_);
    column->addLayout(top);

    heartbeat_ = new BotHeartbeat(controller_, content);
    // refreshWorking() hides this wrapping row, not the heartbeat inside it; the version row below
    // works the same way.
    heartbeatRow_ = gappedBox(content, heartbeat_, 4);
    column->addWidget(heartbeatRow_);

    version_ = new BotVersionLabel(controller_, content);
    versionRow_ = gappedBox(content, version_, 4);
    column->addWidget(versionRow_);

    column->addSpacing(12);
    holdingsCaption_ = new BotCaption(QString(), nullptr, content);
    column->addWidget(holdingsCaption_);
    // Left empty here; refreshHoldings() adds rows as they are needed, above the "no holdings"
    // text.
    holdings_ = new QVBoxLayout;
    holdings_->setSpacing(0);
    column->addLayout(holdings_);
    noHoldings_ = terminal::plainLabel(content);
    noHoldings_->setObjectName(QStringLiteral("bot-no-holdings"));
    column->addWidget(noHoldings_);

    column->addSpacing(12);
    feedCaption_ = new BotCaption(QString(), nullptr, content);
    column->addWidget(feedCaption_);
    feed_ = new BotDayFeed({}, {.limit = kFeedLimit, .onSymbol = options_.onSymbol}, content);
    column->addWidget(feed_);

    column->addSpacing(8);
    open_ = botPanelButton(content, QStringLiteral("bot-open-page"), true);
    // Calling an empty std::function throws, so a panel made without onOpen ignores the click.
    connect(open_, &QPushButton::clicked, this, [this] {
        if (options_.onOpen)
            options_.onOpen();
    });
    column->addWidget(open_, 0, Qt::AlignLeft);
    column->addStretch(1);
    working_->setWidget(content);
}

void BotPanel::buildWaiting() {
    waiting_ = new QWidget(this);
    waiting_->setObjectName(QStringLiteral("bot-panel-waiting"));
    QVBoxLayout* column = bareColumn(waiting_, 0);
    column->setContentsMargins(10, 10, 10, 10);
    waitingText_ = terminal::plainLabel(waiting_);
    waitingText_->setObjectName(QStringLiteral("bot-panel-text"));
    waitingText_->setWordWrap(true);
    column->addWidget(waitingText_);
    column->addSpacing(8);
    setUp_ = botPanelButton(waiting_, QStringLiteral("bot-set-up"), false);
    connect(setUp_, &QPushButton::clicked, this, [this] {
        if (options_.onOpen)
            options_.onOpen();
    });
    column->addWidget(setUp_, 0, Qt::AlignLeft);
    column->addStretch(1);
}

// The rows in use are the first shownRows_ of the pool; with five made and three holdings, the
// last two are hidden and left out.
std::vector<BotHoldingRow*> BotPanel::rows() const {
    return {rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(shownRows_)};
}

// The working view needs both a status and a bot, which is what allows refreshWorking() to
// dereference the status. A bot whose status is unavailable still gets the working view, with the
// closed banner on top.
void BotPanel::refresh() {
    const bool working = controller_.status() && controller_.hasBot();
    working_->setVisible(working);
    waiting_->setVisible(!working);
    if (working)
        refreshWorking();
    else
        refreshWaiting();
}

void BotPanel::refreshWaiting() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const std::optional<api::StrategyStatusWire>& status = controller_.status();
    // Three cases, tested in this order because the later ones read the status: none yet means
    // loading, an unavailable one gives the closed text, and otherwise there is simply no bot.
    waitingText_->setText(!status              ? texts.strategy.loading()
                          : !status->available ? texts.strategy.closed.noBot()
                                               : texts.strategy.noBot());
    terminal::setLabelLook(waitingText_, interfaceFont(11), softText(theme));
    // Hidden only once a status says the bot is unavailable; while loading the button already
    // shows.
    setUp_->setVisible(!status || status->available);
    setUp_->setText(texts.strategy.setUp());
    setUp_->setAccessibleName(setUp_->text());
}

// Call only with a status present; refresh() checks this.
void BotPanel::refreshWorking() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const api::StrategyStatusWire& status = *controller_.status();
    banner_->setVisible(!status.available);
    bannerGap_->setVisible(!status.available);
    state_->setState(status.state);
    dayPnl_->setStatus(status, controller_.today());
    heartbeatRow_->setVisible(controller_.running());
    versionRow_->setVisible(controller_.pendingVersion().has_value());
    holdingsCaption_->setText(
        ofTradingVersion(texts, botVersionsOf(controller_), texts.strategy.holdings()));
    // Must run before the "no holdings" text is shown or hidden below, because it updates
    // shownRows_.
    refreshHoldings();
    noHoldings_->setText(texts.strategy.noHoldings());
    terminal::setLabelLook(noHoldings_, interfaceFont(11), softText(theme));
    noHoldings_->setVisible(shownRows_ == 0);
    feedCaption_->setText(texts.strategy.todayFeed());
    // Until the day's data is there the feed gets an empty list, which also clears events from an
    // earlier refresh.
    feed_->setEvents(controller_.today() ? controller_.today()->events
                                         : std::vector<api::StrategyEventWire>{});
    open_->setText(texts.strategy.openBotPage());
    open_->setAccessibleName(open_->text());
}

// Refills existing rows by position, adds the ones lacking and hides the surplus. Going from five
// holdings to three refills rows 0 to 2 and hides 3 and 4; a later fourth holding reuses row 3.
void BotPanel::refreshHoldings() {
    const std::shared_ptr<const broker::AccountState>& account = account_.value();
    std::vector<BotHolding> holdings =
        botHoldings(controller_.status() ? &*controller_.status() : nullptr, account.get());
    for (std::size_t i = 0; i < holdings.size(); ++i) {
        // The symbol is copied into the callback before the holding is moved into the row below.
        std::function<void()> onTap = [this, symbol = holdings[i].symbol] {
            if (options_.onSymbol)
                options_.onSymbol(symbol);
        };
        if (i < rows_.size()) {
            rows_[i]->setHolding(std::move(holdings[i]), std::move(onTap));
        } else {
            auto* row =
                new BotHoldingRow(std::move(holdings[i]), std::move(onTap), working_->widget());
            holdings_->addWidget(row);
            // Here i equals the pool's old size, so the new row lands at index i and the show()
            // below finds it.
            rows_.push_back(row);
        }
        // A reused row may have been hidden when an earlier refresh had fewer holdings.
        rows_[i]->show();
    }
    // Surplus rows are hidden, not deleted: a tap can set off this refresh while that row's
    // release handler is still running.
    for (std::size_t i = holdings.size(); i < rows_.size(); ++i)
        rows_[i]->hide();
    shownRows_ = holdings.size();
}

}  // namespace pm::app::strategy
