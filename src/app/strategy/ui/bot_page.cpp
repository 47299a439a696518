/*
 * Builds the bot's page and swaps its content as the controller's state changes. The page maps the
 * controller to one of four layouts and rebuilds only when that layout differs; within the working
 * layout it updates the existing widgets. The top bar, tabs and loading view listen to the same
 * controller themselves, so the page does not forward changes to them, apart from whether history
 * is open. User actions go back through the controller or a callback, and the redraw follows from
 * its notification.
 */
#include "app/strategy/ui/bot_page.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/strategy_panel_model.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/bot_actions.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/first_visit.h"
#include "app/strategy/ui/history_view.h"
#include "app/strategy/ui/strategy_chat_host.h"
#include "app/strategy/ui/strategy_panel.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy {

namespace {

using terminal::argb;
using terminal::WindowContext;
namespace style = bot_view_style;

// Code points from Unicode's private use area, which have a shape only in the icon font that
// lucideIcon draws from.
constexpr char16_t kBotPageStartersGlyph = 0xE048;
constexpr char16_t kBotPageStartGlyph = 0xE13C;
constexpr char16_t kBotPagePauseGlyph = 0xE12E;
constexpr char16_t kBotPageStopGlyph = 0xE167;
constexpr char16_t kBotPageHistoryGlyph = 0xE1F5;
constexpr char16_t kBotPageRefusalGlyph = 0xE193;
constexpr int kBotPageButtonIcon = 16;

// A line 1 px across in the theme's border colour.
class BotPageRule : public QWidget {
  public:
    // Fixes only the thickness; the length is left to the layout that holds the line.
    BotPageRule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
        } else {
            setFixedWidth(1);
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The theme is read at each paint, so no colour is stored that could go stale.
        painter.fillRect(rect(), argb(WindowContext::themeOf(this).chrome.border));
    }
};

QColor botPageBackground(const terminal::TerminalTheme& theme) {
    return argb(theme.chart->background);
}

// Lets Qt paint the background from the palette. The palette is set only when the colour differs,
// because setPalette sends change events through the widget and its children even when a theme
// callback brings nothing new.
void botPageFill(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    if (palette.color(QPalette::Window) != colour) {
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
    }
}

// The bar's labels at 11 semibold, the selected one strong over an accent line; a divider line
// along the bottom. Each tab 34 high.
class BotPageTabBar : public QTabBar {
  public:
    explicit BotPageTabBar(QWidget* parent) : QTabBar(parent) {
        setExpanding(false);
        setUsesScrollButtons(true);
        // The base line is switched off because paintEvent draws its own divider.
        setDrawBase(false);
        setElideMode(Qt::ElideNone);
        setCursor(Qt::PointingHandCursor);
    }

    // Used for both measuring and painting; with different fonts the labels would no longer fit
    // their tabs.
    static QFont labelFont() { return style::interfaceFont(11, QFont::DemiBold); }

  protected:
    // The text's width plus padding on both sides: a label of 40 px gives a tab of 68.
    QSize tabSizeHint(int index) const override {
        const QFontMetrics metrics(labelFont());
        return {metrics.horizontalAdvance(tabText(index)) + 2 * kPadding, BotTabs::kTabHeight};
    }
    // Same as the full size, so tabs never shrink and cut their labels; a narrow bar scrolls
    // instead.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    // Replaces the base class's painting entirely, so anything a tab should show has to be drawn
    // here.
    void paintEvent(QPaintEvent*) override {
        const terminal::TerminalTheme theme = WindowContext::themeOf(this);
        QPainter painter(this);
        // Drawn before the tabs, so the selected tab's accent covers it.
        painter.fillRect(QRect(0, height() - 1, width(), 1), argb(theme.chrome.divider));
        painter.setFont(labelFont());
        for (int i = 0; i < count(); ++i) {
            const QRect box = tabRect(i);
            const bool selected = i == currentIndex();
            painter.setPen(selected ? style::strongText(theme) : style::softText(theme));
            painter.drawText(box, Qt::AlignCenter, tabText(i));
            if (selected) {
                // QRect::bottom() is the last row inside the rectangle. For a tab 34 high from 0
                // that is 33, so the accent fills rows 32 and 33.
                painter.fillRect(QRect(box.left(), box.bottom() - 1, box.width(), 2),
                                 argb(theme.chrome.accent));
            }
        }
    }

  private:
    static constexpr int kPadding = 14;
};

}  // namespace

// --- BotLoading ---

BotLoading::BotLoading(StrategyController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      text_(terminal::plainLabel(this)),
      bar_(new QProgressBar(this)),
      retry_(new QPushButton(this)) {
    setObjectName(QStringLiteral("bot-loading"));
    text_->setObjectName(QStringLiteral("bot-loading-text"));
    bar_->setObjectName(QStringLiteral("bot-loading-bar"));
    retry_->setObjectName(QStringLiteral("bot-loading-retry"));
    text_->setAlignment(Qt::AlignCenter);
    bar_->setRange(0, 0);  // indeterminate
    bar_->setTextVisible(false);
    bar_->setFixedSize(kBarWidth, 4);
    retry_->setFlat(true);
    retry_->setCursor(Qt::PointingHandCursor);
    // The click handler cannot wait for the refresh, so it runs detached; progress comes back
    // through the controller's listener.
    connect(retry_, &QPushButton::clicked, this,
            [this] { core::detach(controller_.refresh(), QStringLiteral("bot: retry failed: ")); });

    auto* column = new QVBoxLayout(this);
    column->setSpacing(kGap);
    column->addStretch();
    column->addWidget(text_, 0, Qt::AlignHCenter);
    column->addWidget(bar_, 0, Qt::AlignHCenter);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    column->addStretch();
    listener_ = controller_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

// An error counts only while nothing loads, so a retry in progress shows the bar even if the
// earlier error is still set.
bool BotLoading::failed() const {
    return controller_.error() && !controller_.loading();
}

void BotLoading::refresh() {
    const auto& texts = i18n::t();
    const bool failure = failed();
    text_->setText(failure ? texts.strategy.loadFailed() : texts.strategy.loading());
    terminal::setLabelLook(text_, style::interfaceFont(13),
                           style::softText(WindowContext::themeOf(this)));
    retry_->setText(texts.common.retry());
    retry_->setAccessibleName(retry_->text());
    // The bar and the retry button exclude each other, so a second retry cannot be pressed while
    // one is loading.
    bar_->setVisible(!failure);
    retry_->setVisible(failure);
}

// --- BotTopBar ---

BotTopBar::BotTopBar(StrategyController& controller, std::function<void()> onHistory,
                     QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      onHistory_(std::move(onHistory)),
      state_(new BotStateLabel(QStringLiteral("none"), 12, this)),
      name_(new terminal::ui::ElidedLabel(this)),
      version_(new BotVersionLabel(controller, this)),
      refusal_(terminal::plainLabel(this)),
      second_(new QWidget(this)),
      heartbeat_(nullptr) {
    setObjectName(QStringLiteral("bot-top-bar"));
    name_->setObjectName(QStringLiteral("bot-name"));
    name_->setTextFormat(Qt::PlainText);
    refusal_->setObjectName(QStringLiteral("bot-last-refusal"));
    second_->setObjectName(QStringLiteral("bot-top-second-line"));

    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(0);
    first->addWidget(state_, 0, Qt::AlignVCenter);
    first->addSpacing(14);
    first->addWidget(name_, 0, Qt::AlignVCenter);
    // The gaps before the version and the warning go with them when they hide.
    terminal::keepGapBefore(*version_, 8);
    first->addWidget(version_, 0, Qt::AlignVCenter);
    terminal::keepGapBefore(*refusal_, 14);
    // The fixed width includes the 14 px gap kept before the icon; the icon's size alone would
    // leave no room for both.
    refusal_->setFixedSize(14 + kRefusalIconSize, kRefusalIconSize);
    first->addWidget(refusal_, 0, Qt::AlignVCenter);
    first->addStretch(1);

    secondRow_ = new terminal::FlowLayout(second_, kSecondLineGap, 2);
    secondRow_->setContentsMargins(0, 0, 0, 0);
    heartbeat_ = new BotHeartbeat(controller_, second_);
    // One line beside the day's result: short of room, the flow moves it below the day, and
    // where even the whole line is too short it wraps between its phrases.
    heartbeat_->setOneLineHint(true);
    secondRow_->addWidget(heartbeat_);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    left->addLayout(first);
    left->addWidget(second_);

    // Has to exist before the first addButton() call, which appends to this widget's layout and
    // casts it to QHBoxLayout.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    row->addLayout(left, 1);

    // The order of these calls is the order of the buttons on screen, with the rebalance button
    // put in by hand between start and pause.
    addButton(BotBarAction::starters, "bot-starters");
    addButton(BotBarAction::start, "bot-start")->setProperty("filled", true);
    // Not made by addButton(), because it brings its own click handling, label and enabled state.
    // It is still entered in buttons_ so that refresh() can show or hide it.
    auto* rebalance = new RebalanceNowButton(controller_, this);
    buttons_[BotBarAction::rebalanceNow] = rebalance;
    row->addWidget(rebalance, 0, Qt::AlignVCenter);
    addButton(BotBarAction::pause, "bot-pause");
    addButton(BotBarAction::stop, "bot-stop");
    addButton(BotBarAction::history, "bot-history");
    // The casts hold because addButton() stored QPushButton objects under these keys.
    static_cast<QPushButton*>(buttons_[BotBarAction::starters])->setFlat(true);
    static_cast<QPushButton*>(buttons_[BotBarAction::history])->setFlat(true);

    listener_ = controller_.addListener([this] { refresh(); });
    // Icons are redrawn here and not on controller changes, since their colours depend only on the
    // theme and on whether history is open.
    WindowContext::keepFollowing(*this, [this] {
        refresh();
        refreshIcons();
    });
    refresh();
    refreshIcons();
}

// Creates a button, wires it to press(), registers it under its action and appends it to the row.
// Label, enabled state and visibility come later from refresh(), the icon from refreshIcons().
QPushButton* BotTopBar::addButton(BotBarAction action, const char* key) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(key));
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(kBotPageButtonIcon, kBotPageButtonIcon));
    connect(button, &QPushButton::clicked, this, [this, action] { press(action); });
    buttons_[action] = button;
    static_cast<QHBoxLayout*>(layout())->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

// The detached actions capture the controller and the window but not this bar, because the page
// can delete the bar on a layout change while an action still runs.
void BotTopBar::press(BotBarAction action) {
    QWidget* context = window();
    StrategyController& bot = controller_;
    switch (action) {
        case BotBarAction::starters:
            controller_.discardComposing();
            break;
        case BotBarAction::start:
            core::detach(runBotAction(context, [&bot] { return bot.start(); }),
                         QStringLiteral("bot: start"));
            break;
        case BotBarAction::pause:
            core::detach(runBotAction(context, [&bot] { return bot.pause(); }),
                         QStringLiteral("bot: pause"));
            break;
        case BotBarAction::stop:
            // Stop goes through confirmStop() with the window, where start and pause call the
            // controller directly.
            core::detach(
                runBotAction(context, [context, &bot] { return confirmStop(context, bot); }),
                QStringLiteral("bot: stop"));
            break;
        case BotBarAction::history:
            // The callback may be empty, and calling an empty std::function throws.
            if (onHistory_) {
                onHistory_();
            }
            break;
        case BotBarAction::rebalanceNow:  // its own button
            break;
    }
}

// Only the history icon's colour depends on this, so an unchanged value costs nothing.
void BotTopBar::setHistory(bool shown) {
    if (shown != history_) {
        history_ = shown;
        refreshIcons();
    }
}

// Asks isHidden(), not isVisible(), so the result is also right while the window itself is not on
// screen. The order is that of buttons_, not necessarily that of the bar.
std::vector<BotBarAction> BotTopBar::shownActions() const {
    std::vector<BotBarAction> shown;
    for (const auto& [action, button] : buttons_) {
        if (!button->isHidden()) {
            shown.push_back(action);
        }
    }
    return shown;
}

void BotTopBar::refresh() {
    const auto& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    // Taken once, so the state, name, second line and buttons below all describe the same moment.
    const BotPageFacts facts = BotPageFacts::of(controller_);
    const auto& status = facts.status;

    state_->setState(facts.state());
    terminal::setLabelLook(name_, style::interfaceFont(15, QFont::DemiBold),
                           argb(theme.chrome.text));
    name_->setFullText(botName(texts, facts));
    version_->setVisible(status && status->version);
    if (status && status->lastRefusal) {
        refusal_->setToolTip(terminal::plainToolTip(eventSentence(texts, *status->lastRefusal)));
        refusal_->setVisible(true);
    } else {
        // The tooltip is cleared along with the icon, so no old refusal text stays behind on the
        // hidden label.
        refusal_->setToolTip({});
        refusal_->setVisible(false);
    }

    // Needs both a status and a bot; the dereferences of status below rely on this check.
    const bool second = status && facts.hasBot();
    second_->setVisible(second);
    if (second) {
        // Made on first need, because the day's figures cannot be built without a status. Later
        // refreshes refill the same widget.
        if (day_ == nullptr) {
            day_ = new BotDayPnl(*status, second_);
            day_->setObjectName(QStringLiteral("bot-top-day"));
            // The day comes before the heartbeat.
            secondRow_->removeWidget(heartbeat_);
            secondRow_->addWidget(day_);
            secondRow_->addWidget(heartbeat_);
        }
        day_->setStatus(*status, controller_.today());
    }
    // Tied to the second line as well as to running, though the line may also show the day of a
    // bot that does not run.
    heartbeat_->setVisible(second && facts.running());

    const std::vector<BotBarButton> table = topBarButtons(texts, facts);
    for (const auto& [action, button] : buttons_) {
        // A button without an entry in the table is hidden. The lambda copies the action under its
        // own name because a structured binding cannot be captured directly before C++20.
        const auto entry =
            std::find_if(table.begin(), table.end(),
                         [action = action](const auto& b) { return b.action == action; });
        button->setVisible(entry != table.end());
        // The rebalance button sets its own text and enabled state from the controller; writing
        // them here too would give it two owners.
        if (entry == table.end() || action == BotBarAction::rebalanceNow) {
            continue;
        }
        button->setText(entry->label);
        button->setAccessibleName(entry->label);
        button->setEnabled(entry->enabled);
    }
}

// Colours are baked into the pixmaps, so each theme change needs new icons. The lookup with at()
// throws for an absent action, so this may run only after the constructor has added every button
// used here.
void BotTopBar::refreshIcons() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const QColor own = argb(theme.chrome.text);
    const auto icon = [this](BotBarAction action, char16_t glyph, const QColor& colour) {
        buttons_.at(action)->setIcon(terminal::lucideIcon(glyph, kBotPageButtonIcon, colour, this));
    };
    icon(BotBarAction::starters, kBotPageStartersGlyph, own);
    // Takes the colour meant for drawing on the accent, as this button is the filled one.
    icon(BotBarAction::start, kBotPageStartGlyph, argb(theme.chrome.onAccent));
    icon(BotBarAction::pause, kBotPagePauseGlyph, own);
    icon(BotBarAction::stop, kBotPageStopGlyph, argb(theme.chart->down));
    icon(BotBarAction::history, kBotPageHistoryGlyph, history_ ? argb(theme.chrome.accent) : own);
    refusal_->setPixmap(terminal::lucideIcon(kBotPageRefusalGlyph, kRefusalIconSize,
                                             argb(theme.chrome.warning), this)
                            .pixmap(kRefusalIconSize, kRefusalIconSize));
    // The bar paints its own background from the theme, so it needs a repaint too.
    update();
}

void BotTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), argb(WindowContext::themeOf(this).chrome.sunken));
}

// --- BotTabs ---

BotTabs::BotTabs(StrategyController& controller, SymbolAction onSymbol, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      bar_(new BotPageTabBar(this)),
      views_(new QStackedWidget(this)),
      backtest_(new BacktestTab(controller, views_)),
      today_(new TodayTab(controller, {.onSymbol = onSymbol}, views_)),
      trades_(new TradesTab(controller, onSymbol, views_)) {
    setObjectName(QStringLiteral("bot-tabs"));
    bar_->setObjectName(QStringLiteral("bot-tab-bar"));
    // Three tabs without text; refreshLook() names them. Tabs, stacked views and the BotTab values
    // must keep the same order, since a plain index is cast between them.
    bar_->addTab(QString());
    bar_->addTab(QString());
    bar_->addTab(QString());
    views_->addWidget(backtest_);
    views_->addWidget(today_);
    views_->addWidget(trades_);
    // Starts on the tab the controller remembers. This comes before the signal is connected, so
    // the first selection neither writes back nor slides.
    const int first = static_cast<int>(controller_.tab.value());
    bar_->setCurrentIndex(first);
    views_->setCurrentIndex(first);

    auto* column = style::bareColumn(this);
    // Across the width, so its divider line is; the tabs pack from the start.
    column->addWidget(bar_);
    column->addWidget(views_, 1);

    // A tap tells the controller, which keeps it for the next bot view.
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        // QTabBar reports -1 when it has no current tab, which matches no BotTab value.
        if (index < 0) {
            return;
        }
        // The controller may notify fromController() in turn; the bar already has this index by
        // then, so the round ends there.
        controller_.tab.set(static_cast<BotTab>(index));
        slideTo(index);
    });
    fromController_ = controller_.tab.addListener([this] { fromController(); });
    WindowContext::keepFollowing(*this, [this] { refreshLook(); });
    refreshLook();
}

void BotTabs::refreshLook() {
    const auto& tabs = i18n::t().strategy.tabs;
    bar_->setTabText(0, tabs.backtest());
    bar_->setTabText(1, tabs.today());
    bar_->setTabText(2, tabs.trades());
    bar_->update();
}

// Moves only the bar; its currentChanged signal then switches the view. A tap and a change from
// the controller thus both end in slideTo(). The comparison keeps the two from calling each other
// endlessly.
void BotTabs::fromController() {
    const int index = static_cast<int>(controller_.tab.value());
    if (index != bar_->currentIndex()) {
        bar_->setCurrentIndex(index);
    }
}

void BotTabs::slideTo(int index) {
    const int from = views_->currentIndex();
    if (index == from) {
        return;
    }
    // The switch happens before the animation, so the right view is current even when the slide is
    // skipped.
    views_->setCurrentIndex(index);
    QWidget* shown = views_->currentWidget();
    // With nothing on screen or no width there is no distance to slide.
    if (!isVisible() || views_->width() <= 0) {
        return;
    }
    // The new view enters from the side its tab lies on, mirrored right to left. From tab 0 to 2,
    // left to right gives true and a start one width to the right; right to left gives false and a
    // start to the left.
    const bool forward = (index > from) != (layoutDirection() == Qt::RightToLeft);
    const QPoint rest = shown->pos();
    // The view owns the animation, so deleting the view ends it; otherwise it deletes itself when
    // it stops.
    auto* slide = new QPropertyAnimation(shown, "pos", shown);
    slide->setDuration(kSlideMs);
    slide->setStartValue(rest + QPoint(forward ? views_->width() : -views_->width(), 0));
    slide->setEndValue(rest);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- BotPage ---

BotPage::BotPage(StrategyController& controller, BotPageOptions options, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      options_(std::move(options)),
      attachment_(controller),
      column_(style::bareColumn(this)) {
    setObjectName(QStringLiteral("bot-page"));
    listener_ = controller_.addListener([this] { refresh(); });
    // The page and the chat column have different backgrounds. The chat column exists only in the
    // working layout, and there only once the bot has not been closed, hence the null check.
    WindowContext::keepFollowing(*this, [this] {
        botPageFill(this, botPageBackground(WindowContext::themeOf(this)));
        if (chat_ != nullptr) {
            const terminal::TerminalTheme theme = WindowContext::themeOf(this);
            botPageFill(chat_, argb(theme.panel()));
        }
    });
    refresh();
}

BotPage::~BotPage() = default;

// Both the top bar's button and the history view's own close callback come through here; refresh()
// then builds or removes the view.
void BotPage::setHistory(bool shown) {
    if (shown != history_) {
        history_ = shown;
        refresh();
    }
}

// Rebuilds only when the kind of layout changes, so ordinary controller changes leave the chat,
// the panel and the selected tab in place. The working layout is then brought up to date every
// time, including right after it was built.
void BotPage::refresh() {
    const BotPageShows shows = botPageShows(BotPageFacts::of(controller_));
    if (shows != shown_) {
        showLayout(shows);
    }
    if (shows == BotPageShows::working) {
        refreshWorking();
    }
}

void BotPage::showLayout(BotPageShows shows) {
    shown_ = shows;
    // There is no content yet on the first call. Later, hiding at once keeps the old content from
    // sharing the column with the new one until its deletion runs.
    if (content_ != nullptr) {
        // Later: the press that changed the layout may still be on its way out of a button.
        content_->hide();
        content_->deleteLater();
    }
    // These widgets belong to the content that is about to be deleted. Clearing the pointers also
    // makes refreshWorking() build the chat and history again. history_ itself is kept, so a page
    // that returns to the working layout with history open shows it again.
    topBar_ = nullptr;
    banner_ = nullptr;
    row_ = nullptr;
    chat_ = nullptr;
    chatDivider_ = nullptr;
    main_ = nullptr;
    working_ = nullptr;
    panel_ = nullptr;
    tabs_ = nullptr;
    historyView_ = nullptr;
    switch (shows) {
        case BotPageShows::loading:
            content_ = new BotLoading(controller_, this);
            break;
        case BotPageShows::closedNotice:
            content_ = new BotClosedNotice(this);
            break;
        case BotPageShows::firstVisit:
            // The desktop form, without chat or write callbacks: the working layout follows.
            content_ = new FirstVisit(controller_, FirstVisitOptions{}, this);
            break;
        case BotPageShows::working:
            content_ = makeWorking();
            break;
    }
    column_->addWidget(content_, 1);
}

// Builds the fixed parts and sets the pointers refreshWorking() relies on. The chat column and the
// history view are left out here, because they depend on whether the feature is closed and history
// is open.
QWidget* BotPage::makeWorking() {
    auto* working = new QWidget(this);
    working->setObjectName(QStringLiteral("bot-working"));
    auto* column = style::bareColumn(working);
    topBar_ = new BotTopBar(
        controller_, [this] { setHistory(!history_); }, working);
    column->addWidget(topBar_);
    column->addWidget(new BotPageRule(Qt::Horizontal, working));
    banner_ = new BotClosedBanner(working);
    column->addWidget(banner_);

    row_ = new QWidget(working);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // First in the row for now; the chat column is later inserted at index 0, which puts it before
    // this line.
    chatDivider_ = new BotPageRule(Qt::Vertical, row_);
    row->addWidget(chatDivider_);
    main_ = new QStackedWidget(row_);
    row->addWidget(main_, 1);
    column->addWidget(row_, 1);

    working_ = new QWidget(main_);
    auto* panelColumn = style::bareColumn(working_);
    panel_ = new StrategyPanel(
        controller_, {.view = StrategyView::english, .clock = &controller_.clock()}, working_);
    // The panel and the tabs share the height 3 to 2: of 500 px to divide, about 300 and 200, as
    // far as their minimum sizes allow.
    panelColumn->addWidget(panel_, 3);
    panelColumn->addWidget(new BotPageRule(Qt::Horizontal, working_));
    tabs_ = new BotTabs(controller_, options_.onSymbol, working_);
    panelColumn->addWidget(tabs_, 2);
    main_->addWidget(working_);
    return working;
}

// Expects makeWorking() to have run, as it uses the banner, row, top bar and stack without checks.
// It can be repeated freely: each part is created only when absent and otherwise just shown or
// hidden.
void BotPage::refreshWorking() {
    const bool closed = controller_.closed();
    banner_->setVisible(closed);
    // Built the first time the feature is found open. If it closes later, the column is only
    // hidden, so the same chat comes back when it opens again.
    if (!closed && chat_ == nullptr) {
        chat_ = new QWidget(row_);
        chat_->setObjectName(QStringLiteral("bot-chat-column"));
        chat_->setFixedWidth(kChatWidth);
        const terminal::TerminalTheme theme = WindowContext::themeOf(this);
        botPageFill(chat_, argb(theme.panel()));
        auto* column = style::bareColumn(chat_);
        column->addWidget(chat_host::makeChat(controller_, chat_));
        // Index 0 places the chat before the divider and the main area, whichever side the layout
        // direction starts from.
        static_cast<QHBoxLayout*>(row_->layout())->insertWidget(0, chat_);
    }
    if (chat_ != nullptr) {
        chat_->setVisible(!closed);
    }
    // Without the chat beside it, the line would stand alone at the edge.
    chatDivider_->setVisible(!closed);

    topBar_->setHistory(history_);
    // The null checks compare what is wanted with what exists, so repeated refreshes while history
    // stays open keep the same view.
    if (history_ && historyView_ == nullptr) {
        historyView_ =
            new HistoryView(controller_, {.onClose = [this] { setHistory(false); }}, main_);
        main_->addWidget(historyView_);
        main_->setCurrentWidget(historyView_);
    } else if (!history_ && historyView_ != nullptr) {
        // Each opening loads afresh; later, since its own back button may have closed it.
        main_->setCurrentWidget(working_);
        main_->removeWidget(historyView_);
        historyView_->hide();
        historyView_->deleteLater();
        // Cleared at once although deletion is still pending, so reopening before then builds a
        // new view and does not touch the old one.
        historyView_ = nullptr;
    }
}

}  // namespace pm::app::strategy
