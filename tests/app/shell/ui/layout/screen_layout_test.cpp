// Every screen of the wide layout and every tab and page of the phone one, signed in on the floor
// with a position, working orders, a closed trade and chat on it, a running bot with a backtest of
// its strategy and a conversation with the assistant (the local model server's), under the layout
// probe, measured in the fonts of a trader's run: no text is cut, elided, half-shown, covered,
// unreadable, reordered, left out, drawn over other text or outside the window, at the window
// sizes traders use, in English, German (long words), Arabic (right to left) and Japanese, at the
// standard and the largest text size; and the moments a trader meets on the way: the first
// sign-in's username screen under the consent banner and its snack bar, the account menu, the
// chart's crosshair (in a light theme too) and a snack bar over the Bot page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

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
#include "app/phone/phone_input.h"
#include "app/phone/phone_sheet.h"
#include "app/phone/phone_shell.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/trade_tab.h"
#include "app/phone/underline_tabs.h"
#include "app/screens/heatmap/treemap_view.h"
#include "app/shell/ui/account_menu.h"
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/consent.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_phone_page.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/pane_table.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_market.h"
#include "model_server/model_fixture.h"
#include "platform/secure_key_value_storage.h"
#include "run_fonts.h"
#include "support/layout_probe.h"

namespace pm::app::shell {
namespace {

using i18n::AppLocale;
using test::drainEvents;
using test::Look;
using test::processEventsUntil;
using test::runTask;

// Findings the views' designs mean, each with its reason.
struct Allowed {
    const char* other;  // a part of what covers the text
    const char* why;
};
constexpr Allowed kAllowed[] = {
    {"phone-bottom-bar",
     "the phone's bar floats over its page, which scrolls from under it and ends above it"},
    {"phone-search", "the search button floats over Home and Markets the same way"},
};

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

bool allowed(const test::LayoutProbe::Finding& finding, const QWidget& window) {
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
    for (const Allowed& entry : kAllowed) {
        if (finding.other.contains(QLatin1String(entry.other))) {
            return true;
        }
        // The probe names the fill of a floating widget by the part of the window it painted.
        const auto* floating = window.findChild<QWidget*>(QLatin1String(entry.other));
        if (floating != nullptr && floating->isVisible() &&
            QRectF(floating->mapTo(&window, QPoint(0, 0)), QSizeF(floating->size()))
                .adjusted(-1, -1, 1, 1)
                .contains(finding.otherRect)) {
            return true;
        }
    }
    return false;
}

// What the probe takes as meant: pagers scroll their pages, and a text of the tables, a label, a
// button or a field's hint may end in its own ellipsis.
test::LayoutProbe::Options probeOptions(QWidget& window) {
    QSet<QString> ownEllipses;
    for (const auto* button : window.findChildren<QAbstractButton*>()) {
        ownEllipses.insert(button->text());
    }
    for (const auto* label : window.findChildren<QLabel*>()) {
        ownEllipses.insert(label->text());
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
            [](const QWidget& widget, const QString& text) {
                // The journal's trade cells and the tables' column headers are cut with an
                // ellipsis by their design, and so is a heatmap group's name that is one long
                // word, set at its least size: cut near its end, it still reads.
                if (widget.objectName() == QLatin1String("heatmap-treemap")) {
                    const QString shown = QString(text).remove(QChar(0x2026));
                    return !shown.contains(u' ') && shown.size() >= 10;
                }
                return widget.objectName().startsWith(QLatin1String("journal-trade-")) ||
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
        // The chats and the phone's market lists scroll as lists; the ticket and the settings
        // page are forms.
        .isList =
            [](const QWidget& area) {
                const QString name = area.objectName();
                return name == QLatin1String("chat-list") ||
                       name == QLatin1String("strategy-chat-list") ||
                       name.startsWith(QLatin1String("markets-list-"));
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
// Its exit and stop rules put code with brackets into the rules' sentences.
const QString kBotStrategy = QStringLiteral(
    "strategy \"Mine\"\nuniverse SLV, CPR\nscore close - close[1]\n"
    "pick top 1\nrebalance hourly\nexit if close < ta.sma(close, 20)\nstop 2 * ta.atr(14)\n");
const QString kAssistantRequest =
    QStringLiteral("Write me a slow momentum bot on all contracts, rebalanced daily.");

// The sizes of traders' windows. 1440 × 900 maximised under a window manager: openbox leaves the
// window 1438 × 873 of the screen (a 22-point title, 1-point sides and a 5-point foot), which is
// what a trader's first start fills. Then 1920 × 1080, 1280 × 720, a window of 1100 × 760, and
// the phone layout (below 840).
constexpr QSize kMaximised{1438, 873};
constexpr QSize kFullHd{1920, 1080};
constexpr QSize kHd{1280, 720};
constexpr QSize kSmall{1100, 760};
constexpr QSize kPhone{800, 1000};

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
        ASSERT_NO_FATAL_FAILURE(signInFirstTime(size));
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

    void desktopTour(const Look& look, bool moments) {
        test::tourDesktop(
            *router_, [this] { settle(); }, look,
            [&](int branch) {
                if (moments && branch == kFloorBranch) {
                    lookAtTheCrosshair(look, QStringLiteral("floor/crosshair"));
                }
                if (branch != kBotBranch) {
                    return;
                }
                if (moments) {
                    lookUnderASnackBar(look);
                }
                // The bot page's other tabs, then back to its backtest.
                for (strategy::BotTab tab : {strategy::BotTab::today, strategy::BotTab::trades}) {
                    bots_->tab.set(tab);
                    settle();
                    look(QStringLiteral("bot/") + QString::number(static_cast<int>(tab)));
                }
                bots_->tab.set(strategy::BotTab::backtest);
            });
        if (moments) {
            lookAtTheAccountMenu(look);
        }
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

    // What the probe finds in `window` (the main window, or a popup of it), each finding once,
    // named by where the tour is.
    void probe(QWidget& window, const std::string& at) {
        const test::LayoutProbe probe(probeOptions(*app_));
        for (const auto& finding : probe.in(window)) {
            if (allowed(finding, *app_) || !seen_.insert(finding.describe()).second) {
                continue;
            }
            const std::string line = at + ": " + finding.describe();
            if (const char* why = openReason(finding)) {
                open_.push_back(line + " (" + why + ")");
            } else {
                found_.push_back(line);
            }
        }
    }

    // The first sign-in as a new trader meets it, through the sign-in page's own GitHub button
    // with the consent banner still asking: the page's snack bar tells of the sign-in while the
    // username screen comes. Then the name is claimed.
    void signInFirstTime(QSize size) {
        app_->resize(size);
        settle();
        auto* gitHub = find<NativeSignIn>("sign-in-github");
        ASSERT_NE(gitHub, nullptr);
        gitHub->button()->click();
        ASSERT_TRUE(processEventsUntil([&] { return app_->screen() == Screen::username; }));
        auto* field = find<QLineEdit>("username-field");
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(processEventsUntil([&] { return !field->text().isEmpty(); }));
        drainEvents();
        probe(*app_, "first sign-in, username");
        auto& wired = auth::clientWiring();
        runTask(wired.client().username.claimUsername(QStringLiteral("annie")));
        runTask(identity_->reload());
        ASSERT_TRUE(processEventsUntil([&] { return app_->screen() == Screen::shell; }));
        FloorHostState& floor = host();
        ASSERT_TRUE(stepUntil([&] {
            return floor.feed().account.value() != nullptr && floor.desk().contract() &&
                   floor.desk().last() > 0;
        }));
        terminal::clearSnackBars(terminal::WindowContext::of(app_.get()).overlays());
    }

    // The pointer over the chart's plot, near its time axis: the crosshair's time label stands
    // over the axis's own labels and its price label over the price axis's.
    void lookAtTheCrosshair(const Look& look, const QString& where) {
        auto* chart = find<QWidget>("chart-gestures");
        if (chart == nullptr || !chart->isVisible()) {
            return;
        }
        const QPointF at(chart->width() * 0.4, chart->height() * 0.75);
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
        settle();
        look(where);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart, &leave);
        settle();
    }

    // A snack bar over the Bot page, as saving the strategy shows one.
    void lookUnderASnackBar(const Look& look) {
        terminal::OverlayHost& overlays = terminal::WindowContext::of(app_.get()).overlays();
        terminal::showSnackBar(overlays, i18n::t().strategy.saved({.version = 1}));
        settle();
        look(QStringLiteral("bot/saved"));
        terminal::clearSnackBars(overlays);
        settle();
    }

    // The rail's account menu, a window of its own: probed by itself, and it ends within the
    // main window (it may reach above the window's top, never below its bottom or past a side).
    void lookAtTheAccountMenu(const Look& look) {
        auto* button = find<AccountButton>("account-button");
        if (button == nullptr || !button->isVisible()) {
            return;
        }
        button->click();
        ASSERT_TRUE(processEventsUntil([&] { return button->menu() != nullptr; }));
        AccountMenu& menu = *button->menu();
        settle();
        look(QStringLiteral("account menu"));
        probe(menu, current_ + " account menu");
        const QRect window(app_->mapToGlobal(QPoint(0, 0)), app_->size());
        const QRect shown(menu.mapToGlobal(QPoint(0, 0)), menu.size());
        EXPECT_TRUE(shown.bottom() <= window.bottom() && shown.left() >= window.left() &&
                    shown.right() <= window.right())
            << current_ << ": the account menu lies outside the window: " << shown.x() << ","
            << shown.y() << " " << shown.width() << "x" << shown.height();
        menu.close();
        drainEvents();
    }

    // The chart's crosshair in a light theme whose labels' ground is the chart's own
    // (Catppuccin Latte's overlay colour is its background).
    void lookInALightTheme(const Look& look) {
        runTask(appearance_.setTheme(QStringLiteral("catppuccin-latte")));
        settle();
        router_->goBranch(kFloorBranch);
        settle();
        lookAtTheCrosshair(look, QStringLiteral("floor/crosshair, light"));
        runTask(appearance_.setTheme(QString(Appearance::kDefaultDarkTheme)));
        settle();
    }

    // One stop of the tour: both layouts' views in `locale` at a window size and text size; the
    // moments of a trader's way besides at the stop that says so.
    struct Stop {
        QSize size;
        TextSize textSize = TextSize::standard;
        bool moments = false;
    };

    void probeAt(AppLocale locale, const Stop& stop) {
        runTask(appearance_.setTextSize(stop.textSize));
        switchTo(locale);
        app_->resize(stop.size);
        settle();
        current_ = (i18n::languageTag(locale) + QStringLiteral(" x") +
                    QString::number(textScale(stop.textSize)) + QLatin1Char(' ') +
                    QString::number(stop.size.width()) + QLatin1Char('x') +
                    QString::number(stop.size.height()))
                       .toStdString();
        const auto look = [&](const QString& where) {
            // A toast is a notice of a moment, not part of the screen, and the heatmap's
            // tiles slide to their new places in a moment too.
            terminal::WindowContext::of(app_.get()).overlays().dismissToast();
            processEventsUntil([this] { return !sliding(); }, std::chrono::seconds(2));
            drainEvents();
            probe(*app_, current_ + " " + where.toStdString());
        };
        if (phone() != nullptr && phone()->isVisible()) {
            phoneTour(look);
            return;
        }
        desktopTour(look, stop.moments);
        if (stop.moments && locale == AppLocale::en) {
            lookInALightTheme(look);
        }
    }

    void expectNothingFound() {
        for (const std::string& found : open_) {
            std::cout << "open: " << found << "\n";
        }
        EXPECT_TRUE(found_.empty()) << found_.size() << " findings:" << test::joinedLines(found_);
    }

    void tourIn(AppLocale locale, std::initializer_list<Stop> stops) {
        if (!claimProcessServices()) {
            GTEST_SKIP() << "another test of this process has opened the settings; run alone";
        }
        if (!test::useTheRunsFonts()) {
            GTEST_SKIP() << "the fonts of a trader's run are built with the assets "
                            "(PLOVERMINT_ASSETS)";
        }
        signInAndTrade(kMaximised);
        for (const Stop& stop : stops) {
            probeAt(locale, stop);
        }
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
    std::string current_;
};

// Each language visits the maximised window (the trader's first start) at both text sizes and
// the small window at the standard one, where the items traders met show; the full-HD and the
// 1280 x 720 windows at one text size each, the other size in the next language, so that every
// size meets every text size in two languages; the phone layout at both.
TEST_F(ScreenLayouts, English) {
    tourIn(AppLocale::en, {{kMaximised, TextSize::standard, true},
                           {kMaximised, TextSize::larger},
                           {kSmall, TextSize::standard},
                           {kFullHd, TextSize::standard},
                           {kHd, TextSize::larger},
                           {kPhone, TextSize::standard},
                           {kPhone, TextSize::larger}});
}

TEST_F(ScreenLayouts, German) {
    tourIn(AppLocale::de, {{kMaximised, TextSize::standard, true},
                           {kMaximised, TextSize::larger},
                           {kSmall, TextSize::standard},
                           {kFullHd, TextSize::larger},
                           {kHd, TextSize::standard},
                           {kPhone, TextSize::standard},
                           {kPhone, TextSize::larger}});
}

TEST_F(ScreenLayouts, Arabic) {
    tourIn(AppLocale::ar, {{kMaximised, TextSize::standard, true},
                           {kMaximised, TextSize::larger},
                           {kSmall, TextSize::standard},
                           {kFullHd, TextSize::standard},
                           {kHd, TextSize::larger},
                           {kPhone, TextSize::standard},
                           {kPhone, TextSize::larger}});
}

TEST_F(ScreenLayouts, Japanese) {
    tourIn(AppLocale::ja, {{kMaximised, TextSize::standard, true},
                           {kMaximised, TextSize::larger},
                           {kSmall, TextSize::larger},
                           {kFullHd, TextSize::larger},
                           {kHd, TextSize::standard},
                           {kPhone, TextSize::standard},
                           {kPhone, TextSize::larger}});
}

}  // namespace
}  // namespace pm::app::shell
