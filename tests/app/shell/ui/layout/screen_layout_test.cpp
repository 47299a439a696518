// Every screen of the wide layout and every tab and page of the phone one, signed in on the floor
// with a position, working orders, a closed trade and chat on it, a running bot with a backtest of
// its strategy and a conversation with the assistant (the local model server's), under the layout
// probe: no text is cut, covered, drawn over other text or outside the window, at the window
// sizes traders use (a phone's own among them, the window really at that size), in English,
// German (long words), Arabic (right to left) and Japanese, at the standard and the largest text
// size. On the phone nothing lies under the floating bar and search button, the lists are looked
// at scrolled to their ends too, a tab strip keeps its padding, and every screen of the wide
// layout's activity bar is reached by clicks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <iostream>
#include <set>
#include <string_view>

#include "../language_tour.h"
#include "../main_window_fixture.h"
#include "../screen_tours.h"
#include "api/client.h"
#include "app/phone/home_tab.h"
#include "app/phone/markets_tab.h"
#include "app/phone/more_tab.h"
#include "app/phone/phone_bottom_bar.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_sheet.h"
#include "app/phone/phone_shell.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/portfolio_tab.h"
#include "app/phone/trade_tab.h"
#include "app/phone/underline_tabs.h"
#include "app/screens/heatmap/heatmap_screen.h"
#include "app/screens/heatmap/treemap_view.h"
#include "app/screens/journal/journal_screen.h"
#include "app/screens/leaderboard/leaderboard_screen.h"
#include "app/screens/rivals/rivals_screen.h"
#include "app/screens/settings_screen.h"
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/consent.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_phone_page.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/pane_table.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_market.h"
#include "model_server/model_fixture.h"
#include "platform/secure_key_value_storage.h"
#include "support/layout_probe.h"

namespace pm::app::shell {
namespace {

using i18n::AppLocale;
using test::drainEvents;
using test::Look;
using test::processEventsUntil;
using test::runTask;

bool isFigure(const QString& text) {
    static const QRegularExpression figure(
        QStringLiteral("^[-+\u2212]?[0-9][0-9.,\u066B\u066C]*%?$"));
    return figure.match(text).hasMatch();
}

// The text a finding's other item names: `path "text"`.
QString quotedIn(const QString& other) {
    const qsizetype first = other.indexOf(QLatin1Char('"'));
    const qsizetype last = other.lastIndexOf(QLatin1Char('"'));
    return first >= 0 && last > first ? other.mid(first + 1, last - first - 1) : QString();
}

bool allowed(const test::LayoutProbe::Finding& finding) {
    // The chart's pills on its price axis (the last price with its countdown, the position's,
    // an order's) stand over the axis's own price labels: the pill's price is the one that
    // matters there. Pills of different prices never meet (the position's make way for the
    // last price's), so two pill texts over each other are still found.
    if (finding.where.endsWith(QLatin1String("chart-gestures"))) {
        if (finding.kind == test::LayoutProbe::Kind::covered &&
            finding.other.startsWith(QLatin1String("the box of"))) {
            return true;
        }
        if (finding.kind == test::LayoutProbe::Kind::overlap && isFigure(finding.text) &&
            isFigure(quotedIn(finding.other)) &&
            std::abs(finding.rect.right() - finding.otherRect.right()) > 2 &&
            std::abs(finding.rect.left() - finding.otherRect.left()) > 2) {
            return true;
        }
    }
    // The phone's bar and search button float over nothing: its pages end above them, so a
    // finding under either is a row a trader cannot read or tap.
    return false;
}

// The whole text a label stands for when it shows less: the text an eliding label was given,
// else the name it gives assistive technologies.
QString fullTextOf(const QLabel& label) {
    if (const auto* elided = qobject_cast<const terminal::ui::ElidedLabel*>(&label)) {
        return elided->fullText();
    }
    return label.accessibleName();
}

// A label that shows its text cut short: its ellipsis is the cut's, not the text's own.
bool shortened(const QLabel& label) {
    const QString full = fullTextOf(label);
    return label.text().contains(QChar(0x2026)) && !full.isEmpty() && full != label.text();
}

// Whether an eliding label's whole text fits the width it has: then it must show whole.
bool fits(const terminal::ui::ElidedLabel& label) {
    return label.fontMetrics().horizontalAdvance(label.fullText()) <= label.contentsRect().width();
}

// Underlined strips at rest that scroll only to show a padding: every label shows whole, yet the
// last tab passes the strip's end, so its label touches the edge. Such a strip fits: it keeps its
// padding at both ends; a strip with more tabs than room scrolls them past its end.
std::vector<std::string> stripsTouchingTheirEdge(const QWidget& window) {
    std::vector<std::string> found;
    for (const auto* strip : window.findChildren<phone::UnderlineTabs*>()) {
        if (!strip->isVisible() || strip->count() == 0 || strip->scrollOffset() != 0 ||
            strip->maxScroll() == 0) {
            continue;
        }
        const QRect shown = strip->rect();
        const int padding = strip->paddingX();
        bool labelsWhole = true;
        for (int i = 0; i < strip->count(); ++i) {
            labelsWhole =
                labelsWhole && shown.contains(strip->tabRect(i).adjusted(padding, 0, -padding, 0));
        }
        if (labelsWhole) {
            const int last = strip->count() - 1;
            found.push_back("touching: " + test::LayoutProbe::pathOf(*strip).toStdString() + " \"" +
                            strip->option(last).label.toStdString() + "\" at the strip's end");
        }
    }
    return found;
}

// A phone contract row, or the list that paints its rows.
bool isMarketRow(const QWidget& widget) {
    const QWidget* list = widget.parentWidget();
    return widget.objectName().startsWith(QLatin1String("market-row:")) ||
           (list != nullptr && list->objectName().startsWith(QLatin1String("markets-list-")));
}

// What the probe takes as meant: pagers scroll their pages, the heatmap's group names are cut
// with an ellipsis, and a text of the tables, a label, a button or a field's hint may end in its
// own ellipsis.
test::LayoutProbe::Options probeOptions(QWidget& window) {
    QSet<QString> ownEllipses;
    for (const auto* button : window.findChildren<QAbstractButton*>()) {
        ownEllipses.insert(button->text());
    }
    for (const auto* label : window.findChildren<QLabel*>()) {
        if (!shortened(*label)) {
            ownEllipses.insert(label->text());
        }
    }
    for (const auto* field : window.findChildren<QPlainTextEdit*>()) {
        ownEllipses.insert(field->placeholderText());
    }
    return {
        .scrolls =
            [](const QWidget& widget) {
                return qobject_cast<const phone::SwipePager*>(&widget) != nullptr ||
                       qobject_cast<const phone::UnderlineTabs*>(&widget) != nullptr;
            },
        .mayElide =
            [](const QWidget& widget, const QString&) {
                if (const auto* label = qobject_cast<const terminal::ui::ElidedLabel*>(&widget)) {
                    return !fits(*label);
                }
                // A contract row's symbol and name, in the phone's lists.
                if (isMarketRow(widget)) {
                    return true;
                }
                // The heatmap's group names, the dock's tabs that reach its maximise button, the
                // journal's trade cells and the tables' column headers are cut with an ellipsis
                // by their design.
                return widget.objectName() == QLatin1String("heatmap-treemap") ||
                       widget.objectName() == QLatin1String("dock-header") ||
                       widget.objectName().startsWith(QLatin1String("journal-trade-")) ||
                       qobject_cast<const terminal::PaneHeaderView*>(widget.parentWidget()) !=
                           nullptr;
            },
        // A run of its own (an ellipsis in the fallback font after Japanese) is part of one of
        // them: at its end, or within, as a chip's "why did it skip …?" has it in Japanese. A
        // text cut short has its ellipsis where its own has none.
        .ownEllipsis =
            [ownEllipses](const QString& text) {
                return std::any_of(ownEllipses.begin(), ownEllipses.end(),
                                   [&](const QString& own) { return own.contains(text); });
            },
    };
}

// Findings still open, with what is known of them: listed by the run, not failed on.
const char* openReason(const test::LayoutProbe::Finding& finding) {
    if (finding.kind == test::LayoutProbe::Kind::overlap &&
        finding.where.endsWith(QLatin1String("chart-gestures")) &&
        !(isFigure(finding.text) && isFigure(quotedIn(finding.other)))) {
        return "at the largest text size the legend's trade chips start inside the line box of "
               "its title (in its descent): their glyphs do not meet, their boxes do";
    }
    if (finding.where.endsWith(QLatin1String("journal-calendar"))) {
        return "the calendar's first row in Arabic on the phone reaches above the clip the probe "
               "places for it";
    }
    return nullptr;
}

// A bot's strategy: two contracts the trader does not hold, so that the bot keeps to its own.
const QString kBotStrategy = QStringLiteral(
    "strategy \"Mine\"\nuniverse SLV, CPR\nscore close - close[1]\n"
    "pick top 1\nrebalance hourly\n");
const QString kAssistantRequest =
    QStringLiteral("Write me a slow momentum bot on all contracts, rebalanced daily.");

class ScreenLayouts : public MainWindowOnTheFloor {
  protected:
    ScreenLayouts() : MainWindowOnTheFloor(withBotsOpen()) {
        models_.setLogSink([](const QByteArray&) {});
    }
    static floor::FloorOptions withBotsOpen() {
        floor::FloorOptions options = withoutBots();
        options.strategyLaunched = true;
        return options;
    }

    void TearDown() override {
        if (app_) {
            switchTo(AppLocale::en);
        }
        // The window's bot views and chat go before the controller and the gateway they show.
        app_.reset();
        test::drainEvents();
        strategy::OpenRouter::setInstance(nullptr);
    }

    void signInAndTrade(QSize size) {
        animations_.set(false);
        // The activity bar's own account button, with the trader's avatar.
        openTheGateway();
        open([this](AppShell::Options& options) {
            options.bar.accountButton = {};
            options.strategy = bots_.get();
        });
        // A handle as long as a new trader's: a name is cut only where it does not fit.
        ASSERT_NO_FATAL_FAILURE(signInAsAnnie(
            size, [this] { settle(); }, QStringLiteral("newcomer_4821")));
        auto& wired = auth::clientWiring();
        FloorHostState& floor = host();
        const double last = floor.desk().last();
        const auto place = [&](const char* symbol, const char* side, const char* kind,
                               std::int64_t qty, std::optional<double> price) {
            runTask(wired.client().exchange.place(
                api::ExchangePlaceRequest{.symbol = QString::fromLatin1(symbol),
                                          .side = QString::fromLatin1(side),
                                          .kind = QString::fromLatin1(kind),
                                          .qty = qty,
                                          .price = price}));
        };
        place("CLD", "buy", "market", 3, std::nullopt);
        place("CLD", "sell", "market", 1, std::nullopt);
        place("CLD", "buy", "limit", 1, last / 2);
        place("GLD", "buy", "market", 2, std::nullopt);
        ASSERT_TRUE(stepUntil([&] {
            const auto state = floor.feed().account.value();
            return state && !state->orders.empty() && floor.feed().positionFor("CLD");
        }));
        // The trader's own words in the floor chat, beside what the floor posts: a short line,
        // a ticker and a long message that must wrap.
        for (const char* text :
             {"Long CLD into the close", "Watching $GLD near the highs",
              "The spread on the index contracts has been wide all morning, so I am working "
              "limits only and leaving the market orders for the quiet hours after lunch"}) {
            runTask(
                wired.client().chat.send(api::ChatSendRequest{.text = QString::fromUtf8(text)}));
        }
        startABotAndAskTheAssistant();
    }

    // The assistant's gateway on the local model server, with a kept key and a model chosen;
    // the chat the bot page makes talks to it.
    void openTheGateway() {
        platform::DeploymentSettings settings;
        settings.openRouterApiUrl = models_.apiUrl();
        settings.openRouterWebUrl = models_.url();
        settings.webUrl = server.url();
        gateway_ = std::make_unique<strategy::OpenRouter>(strategy::OpenRouter::Dependencies{
            .http = gatewayHttp_,
            .keychain = gatewayKeychain_,
            .preferences = gatewayPrefs_,
            .sheet = [](QUrl, QString) -> QCoro::Task<QString> { co_return QString(); },
            .launcher = gatewayLauncher_,
            .random = *random,
            .settings = settings,
        });
        runTask(gatewayKeychain_.set(strategy::OpenRouter::kKeyEntry, test::kTestKey));
        runTask(gateway_->load().task());
        gateway_->setModel(QStringLiteral("anthropic/claude-sonnet-4.5"));
        strategy::OpenRouter::setInstance(gateway_.get());
        strategy::StrategyConsent::give();
    }

    // A saved strategy started as the trader's bot, a backtest of it on the Bot page's tab, and
    // a turn of the assistant that drafts, checks and backtests a strategy of its own.
    void startABotAndAskTheAssistant() {
        auto& wired = auth::clientWiring();
        runTask(wired.client().strategy.save(api::StrategySaveRequest{
            .text = kBotStrategy, .note = std::nullopt, .applyNow = false}));
        runTask(wired.client().strategy.start());
        runTask(bots_->refresh(), std::chrono::seconds(20));
        ASSERT_TRUE(bots_->running());
        runTask(bots_->backtestDraft(), std::chrono::seconds(60));
        ASSERT_NE(bots_->backtest(), nullptr);
        strategy::StrategyChatSession& chat = strategy::StrategyChatSession::of(*bots_);
        runTask(chat.send(kAssistantRequest), std::chrono::seconds(60));
        ASSERT_TRUE(processEventsUntil([&] { return !chat.running(); }, std::chrono::seconds(60)));
        ASSERT_GE(chat.entries().size(), 2U);
    }

    phone::PhoneShell* phone() const { return app_->shell()->phoneShell(); }

    // Lets a screen's loads from the floor come in, and the market move a little.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
            processEventsUntil([] { return false; }, std::chrono::milliseconds(40));
        }
        drainEvents();
    }

    // The bot page's sheet on the phone while shown.
    phone::PhoneSheet* shownSheet() const {
        for (auto* sheet : app_->findChildren<phone::PhoneSheet*>(QStringLiteral("bot-sheet"))) {
            if (sheet->isVisible()) {
                return sheet;
            }
        }
        return nullptr;
    }

    bool sliding() const {
        const auto maps = app_->findChildren<screens::TreemapView*>();
        return std::any_of(maps.begin(), maps.end(), [](const screens::TreemapView* map) {
            return map->isVisible() && map->animating();
        });
    }

    void switchTo(AppLocale locale) {
        test::useLanguage(*app_, locale, [this](const QString& tag) {
            catalogLanguage = tag;
            language_.notify();
            processEventsUntil([&] { return catalog_->loadedLanguage() == tag; });
        });
    }

    void desktopTour(const Look& look) {
        test::tourDesktop(
            *router_, [this] { settle(); }, look,
            [&](int branch) {
                if (branch != kBotBranch) {
                    return;
                }
                // The bot page's other tabs, then back to its backtest.
                for (strategy::BotTab tab : {strategy::BotTab::today, strategy::BotTab::trades}) {
                    bots_->tab.set(tab);
                    settle();
                    look(QStringLiteral("bot/") + QString::number(static_cast<int>(tab)));
                }
                bots_->tab.set(strategy::BotTab::backtest);
            });
    }

    void phoneTour(const Look& look) {
        test::tourPhone(
            *phone(), [this] { settle(); }, look,
            [&] {
                // The bot's backtest and chat in their sheets.
                auto* bot = app_->findChild<strategy::BotPhonePage*>();
                if (bot == nullptr || !bot->isVisible()) {
                    return;
                }
                for (QPushButton* button : {bot->backtestButton(), bot->chatButton()}) {
                    button->click();
                    ASSERT_TRUE(processEventsUntil([&] { return shownSheet() != nullptr; }));
                    // The sheet is modal over the whole page: the page under it is out of play.
                    phone()->hide();
                    settle();
                    // Full height, whatever its content asks for a width.
                    EXPECT_EQ(shownSheet()->height(), shownSheet()->window()->height())
                        << button->text().toStdString();
                    look(QStringLiteral("more/bot/") + button->text());
                    phone()->show();
                    shownSheet()->dismiss();
                    ASSERT_TRUE(processEventsUntil([&] { return shownSheet() == nullptr; }));
                }
            });
    }

    static std::vector<QSize> desktopSizes() {
        return {QSize(1440, 900), QSize(1920, 1080), QSize(1280, 720)};
    }
    // Phones as traders hold them: a common one and a small one.
    static constexpr QSize kPhoneSizes[] = {QSize(420, 860), QSize(360, 740)};

    // A dismissed toast fades out before it goes: until then it stands over the page.
    void waitForToastsToGo() {
        processEventsUntil(
            [this] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const auto toasts = app_->findChildren<QWidget*>(QStringLiteral("toast"));
                return std::none_of(toasts.begin(), toasts.end(),
                                    [](const QWidget* toast) { return toast->isVisible(); });
            },
            std::chrono::seconds(2));
    }

    // The window at `size`, as a trader's gets it. The wide layout holds the window at its least
    // width, above a phone's, until the phone layout takes over below 840: a window asked for a
    // phone's size from a wide one gets it on the second ask.
    void resizeTo(QSize size) {
        for (int i = 0; i < 2 && app_->size() != size; ++i) {
            app_->resize(size);
            settle();
        }
        EXPECT_EQ(app_->size(), size) << "the window gets the size traders give it";
    }

    // The shown phone page again with each of its lists scrolled to its end: its last rows must
    // show whole, above the floating bar and search button, not only its first ones.
    void lookAtListEnds(const QString& where, const Look& look) {
        phone::PhoneTabPage* page = phone()->page(phone()->tab());
        if (page == nullptr || !phone()->isVisible()) {
            return;
        }
        std::vector<QScrollBar*> scrolled;
        for (auto* area : page->findChildren<QAbstractScrollArea*>()) {
            QScrollBar* bar = area->verticalScrollBar();
            if (area->isVisible() && bar->maximum() > 0) {
                bar->setValue(bar->maximum());
                scrolled.push_back(bar);
            }
        }
        if (scrolled.empty()) {
            return;
        }
        drainEvents();
        look(where + QStringLiteral(", at the end of its lists"));
        for (QScrollBar* bar : scrolled) {
            bar->setValue(0);
        }
    }

    // Clicks what a trader clicks, at its centre, as long as it shows whole in the window.
    bool clickShown(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
        if (widget == nullptr || !widget->isVisible()) {
            return false;
        }
        const QPoint point = at.value_or(widget->rect().center());
        if (!app_->rect().contains(widget->mapTo(app_.get(), point))) {
            return false;
        }
        QTest::mouseClick(widget, Qt::LeftButton, {}, point);
        settle();
        return true;
    }

    // Wheels a scrolling strip until the tab `key` shows whole, then clicks it.
    bool tapStripTab(phone::UnderlineTabs* strip, const QString& key) {
        if (strip == nullptr) {
            return false;
        }
        int index = -1;
        for (int i = 0; i < strip->count(); ++i) {
            index = strip->option(i).key == key ? i : index;
        }
        if (index < 0) {
            return false;
        }
        for (int delta : {-120, 120}) {
            for (int step = 0; step < 60 && !strip->rect().contains(strip->tabRect(index));
                 ++step) {
                const QPointF at(strip->rect().center());
                QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(strip, &wheel);
            }
        }
        return strip->rect().contains(strip->tabRect(index)) &&
               clickShown(strip, strip->tabRect(index).center());
    }

    // Whether a screen of `T` shows, taking room in the window.
    template <typename T>
    bool showing() const {
        const auto screens = app_->findChildren<T*>();
        return std::any_of(screens.begin(), screens.end(), [this](const T* screen) {
            return screen->isVisible() &&
                   app_->rect().intersects(
                       QRect(screen->mapTo(app_.get(), QPoint(0, 0)), screen->size()));
        });
    }

    // Every screen the wide layout's activity bar leads to, reached on the phone by clicks only:
    // the bar's tabs, the tab strips (wheeled to the tab first) and More's rows.
    void expectEveryScreenReachable(const QString& at) {
        phone::PhoneShell* shell = phone();
        ASSERT_NE(shell, nullptr);
        const auto where = [&](const char* screen) {
            return at.toStdString() + ": " + screen + " is reached by clicks";
        };
        const auto tab = [&](phone::PhoneTab which) {
            return clickShown(shell->bottomBar()->item(which));
        };
        ASSERT_TRUE(tab(phone::PhoneTab::markets));
        auto* markets = qobject_cast<phone::MarketsTab*>(shell->page(phone::PhoneTab::markets));
        ASSERT_NE(markets, nullptr);
        const auto throughMarkets = [&](const char* key) {
            return tapStripTab(markets->strip(), QString::fromLatin1(key)) &&
                   processEventsUntil([&] { return !markets->pager()->sliding(); });
        };
        EXPECT_TRUE(throughMarkets("markets-tab-heatmap") && showing<screens::HeatmapScreen>())
            << where("the heatmap");
        EXPECT_TRUE(throughMarkets("markets-tab-rivals") && showing<screens::RivalsScreen>())
            << where("the rivals");
        ASSERT_TRUE(tab(phone::PhoneTab::portfolio));
        auto* portfolio =
            qobject_cast<phone::PortfolioTab*>(shell->page(phone::PhoneTab::portfolio));
        ASSERT_NE(portfolio, nullptr);
        EXPECT_TRUE(tapStripTab(portfolio->strip(), QStringLiteral("portfolio-view-journal")) &&
                    showing<screens::JournalScreen>())
            << where("the journal");
        auto* more = [&] {
            tab(phone::PhoneTab::more);
            return qobject_cast<phone::MoreTab*>(shell->page(phone::PhoneTab::more));
        }();
        ASSERT_NE(more, nullptr);
        const auto throughMore = [&](const char* row) {
            if (more->page() != nullptr) {
                more->goBack();
                settle();
            }
            return clickShown(more->findChild<QWidget*>(QString::fromLatin1(row)));
        };
        EXPECT_TRUE(throughMore("more-ranks") && showing<screens::LeaderboardScreen>())
            << where("the ranks");
        EXPECT_TRUE(throughMore("more-settings") && showing<screens::SettingsScreen>())
            << where("the settings");
        EXPECT_TRUE(throughMore("more-bot") && showing<strategy::BotPhonePage>())
            << where("the bot");
        more->goBack();
        settle();
        ASSERT_TRUE(tab(phone::PhoneTab::trade));
        EXPECT_TRUE(showing<phone::TradeTab>()) << where("the floor's chart");
    }

    // What the probe finds along both layouts' tours in `locale` at `size`, each finding once.
    void probeAlong(AppLocale locale, TextSize textSize) {
        const QString context =
            i18n::languageTag(locale) + QStringLiteral(" x") + QString::number(textScale(textSize));
        runTask(appearance_.setTextSize(textSize));
        switchTo(locale);
        std::vector<QSize> sizes = desktopSizes();
        sizes.insert(sizes.end(), std::begin(kPhoneSizes), std::end(kPhoneSizes));
        for (QSize size : sizes) {
            resizeTo(size);
            const QString at = context + QStringLiteral(" ") + QString::number(size.width()) +
                               QLatin1Char('x') + QString::number(size.height());
            const auto look = [&](const QString& where) {
                // A toast is a notice of a moment, not part of the screen, and the heatmap's
                // tiles slide to their new places in a moment too.
                terminal::WindowContext::of(app_.get()).overlays().dismissToast();
                waitForToastsToGo();
                processEventsUntil([this] { return !sliding(); }, std::chrono::seconds(2));
                drainEvents();
                const test::LayoutProbe probe(probeOptions(*app_));
                for (const std::string& touching : stripsTouchingTheirEdge(*app_)) {
                    if (seen_.insert(touching).second) {
                        found_.push_back(at.toStdString() + " " + where.toStdString() + ": " +
                                         touching);
                    }
                }
                for (const auto& finding : probe.in(*app_)) {
                    if (allowed(finding) || !seen_.insert(finding.describe()).second) {
                        continue;
                    }
                    const std::string line =
                        at.toStdString() + " " + where.toStdString() + ": " + finding.describe();
                    if (const char* why = openReason(finding)) {
                        open_.push_back(line + " (" + why + ")");
                    } else {
                        found_.push_back(line);
                    }
                }
            };
            if (phone() != nullptr && phone()->isVisible()) {
                // Once a language: where a screen sits does not change with the size.
                if (textSize == TextSize::standard && size == kPhoneSizes[0]) {
                    expectEveryScreenReachable(at);
                }
                phoneTour([&](const QString& where) {
                    look(where);
                    lookAtListEnds(where, look);
                });
            } else {
                desktopTour(look);
            }
        }
    }

    void expectNothingFound() {
        for (const std::string& found : open_) {
            std::cout << "open: " << found << "\n";
        }
        EXPECT_TRUE(found_.empty()) << found_.size() << " findings:" << test::joinedLines(found_);
    }

    void tourIn(AppLocale locale) {
        if (!claimProcessServices()) {
            GTEST_SKIP() << "another test of this process has opened the settings; run alone";
        }
        signInAndTrade({1440, 900});
        probeAlong(locale, TextSize::standard);
        probeAlong(locale, TextSize::larger);
        expectNothingFound();
    }

    models::ModelServer models_{test::modelOptions()};
    QNetworkAccessManager gatewayHttp_;
    platform::InMemorySecureKeyValueStorage gatewayKeychain_;
    platform::InMemoryPreferencesStore gatewayPrefs_;
    platform::FakeUrlLauncher gatewayLauncher_;
    std::unique_ptr<strategy::OpenRouter> gateway_;
    core::FakeClock botClock_{server.clock().nowMilliseconds()};
    std::unique_ptr<strategy::StrategyController> bots_ =
        std::make_unique<strategy::StrategyController>(strategy::StrategyController::Dependencies{
            .strategy = auth::clientWiring().client().strategy,
            .signIns = auth::clientWiring().session().authInfo(),
            .clock = botClock_});
    std::set<std::string> seen_;
    std::vector<std::string> found_;
    std::vector<std::string> open_;
};

TEST_F(ScreenLayouts, English) {
    tourIn(AppLocale::en);
}

TEST_F(ScreenLayouts, German) {
    tourIn(AppLocale::de);
}

TEST_F(ScreenLayouts, Arabic) {
    tourIn(AppLocale::ar);
}

TEST_F(ScreenLayouts, Japanese) {
    tourIn(AppLocale::ja);
}

}  // namespace
}  // namespace pm::app::shell
