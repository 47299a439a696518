// Every screen of the wide layout and every tab and page of the phone one, signed in on the floor
// with a position, working orders, a closed trade and chat on it, a running bot with a backtest of
// its strategy and a conversation with the assistant (the local model server's), under the layout
// probe: no text
// is cut, covered, drawn over other text or outside the window, at the window sizes traders use,
// in English, German (long words), Arabic (right to left) and Japanese, at the standard and the
// largest text size.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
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
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/consent.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_phone_page.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/pane_table.h"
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

// What the probe takes as meant: pagers scroll their pages, the heatmap's group names are cut
// with an ellipsis, and a text of the tables, a label, a button or a field's hint may end in its
// own ellipsis.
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
            [](const QWidget& widget, const QString&) {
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
        ASSERT_NO_FATAL_FAILURE(signInAsAnnie(size, [this] { settle(); }));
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

    // What the probe finds along both layouts' tours in `locale` at `size`, each finding once.
    void probeAlong(AppLocale locale, TextSize textSize) {
        const QString context =
            i18n::languageTag(locale) + QStringLiteral(" x") + QString::number(textScale(textSize));
        runTask(appearance_.setTextSize(textSize));
        switchTo(locale);
        for (QSize size :
             {QSize(1440, 900), QSize(1920, 1080), QSize(1280, 720), QSize(800, 1000)}) {
            app_->resize(size);
            settle();
            const QString at = context + QStringLiteral(" ") + QString::number(size.width()) +
                               QLatin1Char('x') + QString::number(size.height());
            const auto look = [&](const QString& where) {
                // A toast is a notice of a moment, not part of the screen, and the heatmap's
                // tiles slide to their new places in a moment too.
                terminal::WindowContext::of(app_.get()).overlays().dismissToast();
                processEventsUntil([this] { return !sliding(); }, std::chrono::seconds(2));
                drainEvents();
                const test::LayoutProbe probe(probeOptions(*app_));
                for (const auto& finding : probe.in(*app_)) {
                    if (allowed(finding, *app_) || !seen_.insert(finding.describe()).second) {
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
                phoneTour(look);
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
