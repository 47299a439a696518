/*
 * Shows the bot on a phone as a stack of four forms, and refresh() picks the one on top from the
 * controller's facts. The working form is a scrolled list whose widgets are built once, mostly
 * without text; later refreshes change their texts and visibility, and just the holding rows come
 * and go. Changes in the controller lead to refresh(), changes in the floor account to the
 * holdings alone, and a change of look to refreshLook(), which ends in refresh(). Strategy,
 * backtest, chat and history open as full-height sheets through one shared coroutine, which click
 * handlers start detached.
 */
#include "app/strategy/ui/bot_phone_page.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_sheet.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_activity.h"
#include "app/strategy/bot_day.h"
#include "app/strategy/bot_holdings.h"
#include "app/strategy/bot_page_model.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/bot_actions.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_page.h"
#include "app/strategy/ui/bot_panel.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/first_visit.h"
#include "app/strategy/ui/history_view.h"
#include "app/strategy/ui/strategy_chat_host.h"
#include "app/strategy/ui/strategy_panel.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/icon_label_button.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy {

namespace bot_phone_page_parts {

using namespace bot_view_style;
using terminal::argb;
using terminal::WindowContext;

constexpr char16_t kPhoneHistoryGlyph = 0xE1F5;
constexpr char16_t kPhoneStrategyGlyph = 0xE1D0;
constexpr char16_t kPhoneBacktestGlyph = 0xE2A5;
constexpr char16_t kPhoneChatGlyph = 0xE117;
// The list's margins in pixels. The bottom one comes on top of the inset given to setBottomInset,
// so it is kept even when the inset is 0.
constexpr int kPhoneSide = 14;
constexpr int kPhoneTop = 12;
constexpr int kPhoneBottom = 24;
constexpr int kPhoneCaptionGap = 18;

// A widget with room above it that goes with it when it hides.
QColor phoneSheetColour(const terminal::TerminalTheme& theme) {
    // The panel colour is optional in a theme; without one the sheet takes the chart's background.
    return argb(theme.chart->panel.value_or(theme.chart->background));
}

// A sheet's content, always as tall as the window: the sheet is capped there, so it fills it.
class PhoneSheetBody : public QWidget {
  public:
    // Adding the content to the column makes it a child of this body, so it is destroyed with the
    // sheet.
    PhoneSheetBody(QWidget* content, QWidget* window) : window_(window) {
        setObjectName(QStringLiteral("bot-sheet-body"));
        bareColumn(this)->addWidget(content);
        // A plain child widget doesn't paint its palette's Window colour by itself; without this
        // the shade set below would not show.
        setAutoFillBackground(true);
        WindowContext::keepFollowing(*this, [this] {
            QPalette shade = palette();
            shade.setColor(QPalette::Window, phoneSheetColour(WindowContext::themeOf(this)));
            setPalette(shade);
        });
    }

    QSize sizeHint() const override {
        const QWidget* top = window_ ? window_.data() : window();
        return {QWidget::sizeHint().width(), top ? top->height() : QWidget::sizeHint().height()};
    }
    // The sheet asks a content with wrapping text for its height at a width, which would be the
    // few lines of a short conversation: the body's height is the window's at any width.
    bool hasHeightForWidth() const override { return false; }

  private:
    // Clears itself if the window is destroyed first; sizeHint then measures the body's own window
    // instead.
    QPointer<QWidget> window_;
};

// The Ignored width policy lets a layout make the button narrower than its label, so a long label
// can't force the row wider than the page. ButtonRow compensates by reading sizeHint itself and
// stacking the buttons when one doesn't fit.
QPushButton* phoneOutlined(QWidget* parent, const char* name) {
    auto* button = new terminal::IconLabelButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

// Buttons side by side in equal shares while each label fits its share, else one under another
// at full width: a label is never cut.
class ButtonRow : public QWidget {
  public:
    // The room above is the row's own margin, so hiding the row takes the gap away too.
    ButtonRow(QWidget* parent, int above, int gap)
        : QWidget(parent), line_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
        line_->setContentsMargins(0, above, 0, 0);
        line_->setSpacing(gap);
    }
    // The same stretch for each button is what makes the shares equal, as arrange() assumes when
    // it divides the width.
    void add(QPushButton* button) { line_->addWidget(button, 1); }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange();
    }
    // A new font or language can change the labels' widths while the row's own width stays the
    // same, so resizeEvent alone would miss it.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) {
            arrange();
        }
    }
    bool event(QEvent* event) override {
        // A label's new text changes what it needs.
        if (event->type() == QEvent::LayoutRequest) {
            arrange();
        }
        return QWidget::event(event);
    }

  private:
    // Compares each shown button's preferred width with an equal share of the row. With a width of
    // 360, a gap of 10 and three buttons the share is (360 - 20) / 3 = 113, so a label needing 120
    // stacks them all; with two buttons shown the share is 175 and they stay side by side.
    void arrange() {
        // The buttons shown share the width; a hidden one takes no share.
        std::vector<QWidget*> shown;
        for (int i = 0; i < line_->count(); ++i) {
            QWidget* button = line_->itemAt(i)->widget();
            // isHidden reads the button's own flag. isVisible would be false for all of them while
            // the page is off screen, and the row could not be arranged before it is shown.
            if (button && !button->isHidden())
                shown.push_back(button);
        }
        // With no button shown the share below would divide by zero.
        if (shown.empty()) {
            return;
        }
        const int count = static_cast<int>(shown.size());
        const int share = (width() - line_->spacing() * (count - 1)) / count;
        bool fits = true;
        for (QWidget* button : shown) {
            fits = fits && button->sizeHint().width() <= share;
        }
        const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (line_->direction() != direction) {
            line_->setDirection(direction);
        }
    }
    QBoxLayout* line_;
};

}  // namespace bot_phone_page_parts

using namespace bot_phone_page_parts;

// The order matters: the stack comes first because the forms are its children, and the listeners
// come after the forms because their callbacks touch widgets made in buildWorking.
BotPhonePage::BotPhonePage(StrategyController& controller, BotPhonePageOptions options,
                           QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      options_(std::move(options)),
      attachment_(controller) {
    setObjectName(QStringLiteral("bot-phone-page"));
    setAutoFillBackground(true);
    forms_ = new QStackedWidget(this);
    bareColumn(this)->addWidget(forms_);
    loading_ = new BotLoading(controller_, forms_);
    closedNotice_ = new BotClosedNotice(forms_);
    firstVisit_ = new FirstVisit(
        controller_,
        {.compact = true,
         .onChat = [this] { core::detach(openChat(), QStringLiteral("bot phone page")); },
         .onWrite =
             [this] {
                 // A first visit opens the strategy in its text view, while the Strategy button of
                 // the working form opens the english one.
                 core::detach(openStrategy(StrategyView::text), QStringLiteral("bot phone page"));
             }},
        forms_);
    working_ = buildWorking();
    for (QWidget* form : {static_cast<QWidget*>(loading_), static_cast<QWidget*>(closedNotice_),
                          static_cast<QWidget*>(firstVisit_), working_})
        forms_->addWidget(form);

    controllerListener_ = controller_.addListener([this] { refresh(); });
    // Only the holdings are recomputed here when the account changes; dayPnl_ is handed the
    // account in its options.
    accountListener_ = floorAccount().addListener([this] { refreshHoldings(); });
    WindowContext::keepFollowing(*this, [this] { refreshLook(); });
    // Gives the first icons, colours and texts and, through its closing refresh(), picks the first
    // form.
    refreshLook();
}

BotPhonePage::~BotPhonePage() = default;

// Builds the working form without reading the bot's state: captions start empty and the state
// label starts at "none" until refreshWorking fills them. The caller adds the returned scroll area
// to the stack.
QWidget* BotPhonePage::buildWorking() {
    auto* scroll = new QScrollArea(forms_);
    scroll->setObjectName(QStringLiteral("bot-phone-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, with no sideways scrolling. The wrapped name and the
    // ButtonRows rely on this to get the real width of the page.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the content's background filling on. With both
    // fills off, the page's own background shows through the list.
    content->setAutoFillBackground(false);
    list_ = bareColumn(content);
    list_->setContentsMargins(kPhoneSide, kPhoneTop, kPhoneSide, kPhoneBottom);

    banner_ = new BotClosedBanner;
    // The gap of 10 below the banner belongs to this box, so refreshWorking hides the box and not
    // just the banner; otherwise an empty strip would stay at the top.
    bannerGap_ = gappedBox(content, banner_, 0);
    bannerGap_->layout()->setContentsMargins(0, 0, 0, 10);
    list_->addWidget(bannerGap_);

    auto* top = new QWidget(content);
    auto* topLine = new QHBoxLayout(top);
    topLine->setContentsMargins(0, 0, 0, 0);
    state_ = new BotStateLabel(QStringLiteral("none"), 13, top);
    more_ = new BotMoreMenu(controller_, top);
    history_ = new QToolButton(top);
    history_->setObjectName(QStringLiteral("bot-phone-history"));
    history_->setAutoRaise(true);
    starters_ = new QPushButton(top);
    starters_->setObjectName(QStringLiteral("bot-phone-starters"));
    starters_->setFlat(true);
    topLine->addWidget(state_);
    topLine->addStretch(1);
    topLine->addWidget(more_);
    topLine->addWidget(history_);
    topLine->addWidget(starters_);
    list_->addWidget(top);
    connect(history_, &QToolButton::clicked, this,
            [this] { core::detach(openHistory(), QStringLiteral("bot phone page")); });
    // The handler doesn't change the form itself: which form is on top is decided in refresh()
    // alone.
    connect(starters_, &QPushButton::clicked, this, [this] { controller_.discardComposing(); });

    name_ = terminal::plainLabel(content);
    name_->setObjectName(QStringLiteral("bot-phone-name"));
    name_->setWordWrap(true);
    list_->addWidget(gappedBox(content, name_, 4));
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const terminal::TextStyle small{.font = interfaceFont(12), .color = softText(theme)};
    version_ = new BotVersionLabel(controller_, small, content);
    list_->addWidget(version_);

    dayPnl_ = new BotDayPnl(api::StrategyStatusWire{}, {.account = &floorAccount(), .size = 20});
    dayGap_ = gappedBox(content, dayPnl_, 10);
    list_->addWidget(dayGap_);
    heartbeat_ = new BotHeartbeat(controller_, small);
    heartbeatGap_ = gappedBox(content, heartbeat_, 4);
    list_->addWidget(heartbeatGap_);

    auto* actions = new ButtonRow(content, 14, 10);
    actions_ = actions;
    actions_->setObjectName(QStringLiteral("bot-phone-actions"));
    list_->addWidget(actions_);
    // Makes one action button and ties its click to a controller coroutine. The click handler
    // keeps its own copy of run, since this helper and its arguments are gone once buildWorking
    // returns.
    const auto action = [this, actions](const char* name, bool filled,
                                        std::function<QCoro::Task<void>(StrategyController&)> run) {
        QPushButton* button = phoneOutlined(actions_, name);
        button->setProperty("filled", filled);
        actions->add(button);
        connect(button, &QPushButton::clicked, this, [this, run] {
            core::detach(runBotAction(this, [this, run] { return run(controller_); }),
                         QStringLiteral("bot phone page"));
        });
        return button;
    };
    start_ = action("bot-phone-start", true, [](StrategyController& bot) { return bot.start(); });
    pause_ = action("bot-phone-pause", false, [](StrategyController& bot) { return bot.pause(); });
    // Unlike Start and Pause, Stop goes through confirmStop and does not call the controller
    // directly.
    stop_ = action("bot-phone-stop", false,
                   [this](StrategyController& bot) { return confirmStop(this, bot); });

    auto* opens = new ButtonRow(content, 10, 8);
    strategy_ = phoneOutlined(opens, "bot-phone-strategy");
    backtest_ = phoneOutlined(opens, "bot-phone-backtest");
    chat_ = phoneOutlined(opens, "bot-phone-chat");
    for (QPushButton* button : {strategy_, backtest_, chat_})
        opens->add(button);
    list_->addWidget(opens);
    connect(strategy_, &QPushButton::clicked, this, [this] {
        core::detach(openStrategy(StrategyView::english), QStringLiteral("bot phone page"));
    });
    connect(backtest_, &QPushButton::clicked, this,
            [this] { core::detach(openBacktest(), QStringLiteral("bot phone page")); });
    connect(chat_, &QPushButton::clicked, this,
            [this] { core::detach(openChat(), QStringLiteral("bot phone page")); });

    holdingsCaption_ = new BotCaption(QString());
    list_->addWidget(gappedBox(content, holdingsCaption_, kPhoneCaptionGap));
    // Rows get a column of their own, so those added later by refreshHoldings land between the
    // holdings caption and the feed, not at the end of the list.
    auto* holdings = new QWidget(content);
    holdingsColumn_ = bareColumn(holdings);
    noHoldings_ = terminal::plainLabel(holdings);
    noHoldings_->setObjectName(QStringLiteral("bot-phone-no-holdings"));
    holdingsColumn_->addWidget(noHoldings_);
    list_->addWidget(holdings);

    feedCaption_ = new BotCaption(QString());
    list_->addWidget(gappedBox(content, feedCaption_, kPhoneCaptionGap));
    feed_ = new BotDayFeed({}, {.onSymbol = options_.onSymbol}, content);
    list_->addWidget(feed_);
    // Takes up the spare height, so a short list stays at the top and is not spread over the page.
    list_->addStretch(1);
    return scroll;
}

// Both forms that take an inset get it here. A negative inset counts as 0: 34 gives the list a
// bottom margin of 34 + 24 = 58, and -5 gives 24.
void BotPhonePage::setBottomInset(int inset) {
    bottomInset_ = std::max(0, inset);
    list_->setContentsMargins(kPhoneSide, kPhoneTop, kPhoneSide, bottomInset_ + kPhoneBottom);
    firstVisit_->setBottomInset(bottomInset_);
}

QWidget* BotPhonePage::shown() const {
    return forms_->currentWidget();
}

// The working form is updated only while it is the one on top. It can't come up stale, because the
// call that switches to it also refreshes it.
void BotPhonePage::refresh() {
    QWidget* form = working_;
    switch (botPageShows(BotPageFacts::of(controller_))) {
        case BotPageShows::loading:
            form = loading_;
            break;
        case BotPageShows::closedNotice:
            form = closedNotice_;
            break;
        case BotPageShows::firstVisit:
            form = firstVisit_;
            break;
        case BotPageShows::working:
            break;
    }
    forms_->setCurrentWidget(form);
    if (form == working_)
        refreshWorking();
}

void BotPhonePage::refreshWorking() {
    const i18n::Translations& texts = i18n::t();
    const auto& status = controller_.status();
    const bool hasBot = controller_.hasBot();
    // A status not yet received counts as open, so the closed banner appears only once a status
    // says the bot is unavailable.
    const bool open = !status || status->available;
    bannerGap_->setVisible(!open);
    state_->setState(status ? status->state : QStringLiteral("none"));
    history_->setVisible(hasBot);
    starters_->setVisible(!hasBot);
    name_->setText(botName(texts, BotPageFacts::of(controller_)));
    version_->setVisible(status && status->version.has_value());
    dayGap_->setVisible(hasBot);
    // With a bot but no status the label keeps the figures it was last given.
    if (hasBot && status)
        dayPnl_->setStatus(*status, controller_.today());
    heartbeatGap_->setVisible(controller_.running());
    refreshActions();
    // Strategy stays when the bot is closed, while Backtest and Chat go. The hidden two take no
    // share, so Strategy then gets the row's full width.
    backtest_->setVisible(open);
    chat_->setVisible(open);
    holdingsCaption_->setText(
        ofTradingVersion(texts, botVersionsOf(controller_), texts.strategy.holdings()));
    refreshHoldings();
    feedCaption_->setText(texts.strategy.todayFeed());
    // Without a day loaded the feed gets an empty list, which clears events shown earlier.
    feed_->setEvents(controller_.today() ? controller_.today()->events
                                         : std::vector<api::StrategyEventWire>{});
}

// Hides all three buttons, then shows those the table lists, so a button that left the table can't
// linger. On screen they keep the order they were built in, whatever the table's order.
void BotPhonePage::refreshActions() {
    for (QPushButton* button : {start_, pause_, stop_})
        button->hide();
    // The top bar's table; the phone leaves out Starters, Rebalance now and History, which it
    // offers elsewhere or not at all.
    for (const BotBarButton& shown : topBarButtons(controller_)) {
        QPushButton* button = nullptr;
        switch (shown.action) {
            case BotBarAction::start:
                button = start_;
                break;
            case BotBarAction::pause:
                button = pause_;
                break;
            case BotBarAction::stop:
                button = stop_;
                break;
            case BotBarAction::starters:
            case BotBarAction::rebalanceNow:
            case BotBarAction::history:
                continue;
        }
        button->setText(shown.label);
        button->setEnabled(shown.enabled);
        button->show();
    }
    // Has to follow the loop, since actionButtons() reads the flags just set. With no action left
    // the whole row goes, with its margin of 14.
    actions_->setVisible(!actionButtons().empty());
}

// Matches rows to holdings by position, in the order botHoldings gives. Going from 5 holdings to 3
// drops the last two rows and refills the first three; going from 3 to 5 refills three and builds
// two.
void BotPhonePage::refreshHoldings() {
    const auto& status = controller_.status();
    const std::vector<BotHolding> holdings =
        botHoldings(status ? &*status : nullptr, floorAccount().value().get());
    // Rows are kept and given their new holding; only the surplus goes, later, since a row may be
    // the one whose tap is being handled.
    while (holdingRows_.size() > holdings.size()) {
        BotHoldingRow* row = holdingRows_.back();
        holdingRows_.pop_back();
        // deleteLater waits for the event loop, so the row is hidden and taken out of the column
        // now to leave no gap meanwhile.
        row->hide();
        holdingsColumn_->removeWidget(row);
        row->deleteLater();
    }
    for (std::size_t i = 0; i < holdings.size(); ++i) {
        // The tap handler outlives this call's list of holdings, so it captures a copy of the
        // symbol and no reference into the list.
        const QString symbol = holdings[i].symbol;
        auto onTap = [this, symbol] {
            if (options_.onSymbol)
                options_.onSymbol(symbol);
        };
        if (i < holdingRows_.size()) {
            holdingRows_[i]->setHolding(holdings[i], onTap);
            continue;
        }
        auto* row = new BotHoldingRow(holdings[i], onTap, noHoldings_->parentWidget());
        // Named by position and not by symbol, because a kept row may show another symbol after
        // the next refresh.
        row->setObjectName(QStringLiteral("bot-phone-holding-") + QString::number(i));
        holdingsColumn_->addWidget(row);
        holdingRows_.push_back(row);
    }
    noHoldings_->setText(i18n::t().strategy.noHoldings());
    noHoldings_->setVisible(holdings.empty());
}

// Tests each button's own flag, which hiding the row around it doesn't change. With isVisible, a
// hidden row would always report no buttons and refreshActions would never show it again.
std::vector<QPushButton*> BotPhonePage::actionButtons() const {
    std::vector<QPushButton*> shown;
    for (QPushButton* button : {start_, pause_, stop_})
        if (!button->isHidden())
            shown.push_back(button);
    return shown;
}

std::vector<BotHoldingRow*> BotPhonePage::holdingRows() const {
    return holdingRows_;
}

// Sets what depends on the theme or language and not on the bot's state. The texts that depend on
// both are left to the refresh() at the end.
void BotPhonePage::refreshLook() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, argb(theme.chart->background));
    setPalette(ground);
    history_->setIcon(terminal::lucideIcon(kPhoneHistoryGlyph, 16, softText(theme), this));
    history_->setIconSize(QSize(16, 16));
    history_->setToolTip(terminal::plainToolTip(texts.strategy.history()));
    history_->setAccessibleName(texts.strategy.history());
    starters_->setText(texts.strategy.firstVisit.back());
    terminal::setLabelLook(name_, interfaceFont(18, QFont::DemiBold), argb(theme.chrome.text));
    // The trader's name for the bot starts where the page's lines start, in whatever script.
    name_->setAlignment((isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                        Qt::AlignVCenter);
    const struct {
        QPushButton* button;
        char16_t glyph;
        QString label;
    } opens[] = {{strategy_, kPhoneStrategyGlyph, texts.strategy.phone.strategy()},
                 {backtest_, kPhoneBacktestGlyph, texts.strategy.phone.backtest()},
                 {chat_, kPhoneChatGlyph, texts.strategy.phone.chat()}};
    for (const auto& open : opens) {
        open.button->setText(open.label);
        open.button->setIcon(terminal::lucideIcon(open.glyph, 16, argb(theme.chrome.text), this));
        open.button->setIconSize(QSize(16, 16));
    }
    terminal::setLabelLook(noHoldings_, interfaceFont(12), softText(theme));
    // Stop's label in the down colour, over the window's button style.
    stop_->setStyleSheet(QStringLiteral("QPushButton { color: %1; }")
                             .arg(terminal::cssRgba(argb(theme.chart->down))));
    refresh();
}

// Content is built before the sheet that holds it, yet may need to close that sheet. The close
// callback therefore shares a holder that is filled once the sheet exists; a call before that, or
// after the sheet is destroyed, does nothing.
QCoro::Task<void> BotPhonePage::sheet(std::function<QWidget*(std::function<void()> close)> build) {
    auto holder = std::make_shared<QPointer<phone::PhoneSheet>>();
    QWidget* content = build([holder] {
        if (*holder)
            (*holder)->dismiss();
    });
    auto* sheet = new phone::PhoneSheet(new PhoneSheetBody(content, window()));
    sheet->setObjectName(QStringLiteral("bot-sheet"));
    *holder = sheet;
    // A maximum height of 1.0 works together with PhoneSheetBody, whose height hint is the
    // window's, to let the sheet fill the window.
    co_await phone::openPhoneSheet(this, sheet, {.maxHeight = 1.0, .dismissible = true});
}

QCoro::Task<void> BotPhonePage::openStrategy(StrategyView view) {
    co_await sheet([this, view](const std::function<void()>&) {
        return new StrategyPanel(controller_, {.view = view});
    });
}

QCoro::Task<void> BotPhonePage::openBacktest() {
    co_await sheet([this](const std::function<void()>&) { return new BacktestTab(controller_); });
}

QCoro::Task<void> BotPhonePage::openChat() {
    co_await sheet(
        [this](const std::function<void()>&) { return chat_host::makeChat(controller_, nullptr); });
}

QCoro::Task<void> BotPhonePage::openHistory() {
    // The one sheet here that uses the close callback: the history view gets it as onClose, so it
    // can dismiss the sheet from inside.
    co_await sheet([this](const std::function<void()>& close) {
        return new HistoryView(controller_, {.onClose = close});
    });
}

}  // namespace pm::app::strategy
