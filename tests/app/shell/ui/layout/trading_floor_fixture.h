#pragma once

// The main window as a trader's first day leaves it, for the layout tours: signed in for the first
// time on a floor open to bots, a position with its take-profit and stop-loss legs beside one
// without, a working order, the Bollinger bands on the chart, a closed trade, the trader's lines in
// the floor chat, a running bot that holds positions of its own (with its stops), and the assistant
// connected for the first time through its connect card, with a conversation that drafted and
// backtested a strategy. Languages are picked as a trader picks them, in Settings' language box,
// through its own list; the window follows as the program makes it follow (its direction, then a
// language change).

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../language_tour.h"
#include "../main_window_fixture.h"
#include "api/client.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/phone/phone_shell.h"
#include "app/screens/settings_screen.h"
#include "app/settings/language.h"
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/consent.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/ui/open_router_dialogs.h"
#include "app/strategy/strategy_controller.h"
#include "app/terminal/chart_controls/study_picker.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_market.h"
#include "model_server/model_fixture.h"
#include "platform/headless_web_auth.h"
#include "platform/run_sign_in.h"
#include "platform/secure_key_value_storage.h"
#include "support/run_task.h"

namespace pm::app::shell::trading_floor {

// A bot's strategy: three contracts the trader does not hold, so that the bot keeps to its own,
// two of them held at a time. Its exit and stop rules put code with brackets into the rules'
// sentences, and its stop gives each of its positions a stop-loss leg.
inline const QString kBotStrategy = QStringLiteral(
    "strategy \"Mine\"\nuniverse SLV, CPR, NGS\nscore close - close[1]\n"
    "pick top 2\nrebalance hourly\nexit if close < ta.sma(close, 20)\nstop 2 * ta.atr(14)\n");
inline const QString kAssistantRequest =
    QStringLiteral("Write me a slow momentum bot on all contracts, rebalanced daily.");

// The sizes of traders' windows. 1440 × 900 maximised under a window manager: openbox leaves the
// window 1438 × 873 of the screen (a 22-point title, 1-point sides and a 5-point foot), which is
// what a trader's first start fills. Then 1920 × 1080, 1280 × 720, a window of 1100 × 760, and
// the phone layout (below 840).
constexpr QSize kMaximised{1438, 873};
constexpr QSize kFullHd{1920, 1080};
constexpr QSize kHd{1280, 720};
constexpr QSize kSmall{1100, 760};
// Phones as traders hold them: a common one and a small one.
constexpr QSize kPhone{420, 860};
constexpr QSize kSmallPhone{360, 740};

}  // namespace pm::app::shell::trading_floor

namespace pm::app::shell {

class TradingFloorWindow : public MainWindowOnTheFloor {
  protected:
    TradingFloorWindow() : MainWindowOnTheFloor(withBotsOpen()) {
        models_.setLogSink([](const QByteArray&) {});
    }
    static floor::FloorOptions withBotsOpen() {
        floor::FloorOptions options = withoutBots();
        options.strategyLaunched = true;
        return options;
    }

    void TearDown() override {
        // The process's language back to English, as the services set it (the window goes).
        if (app_) {
            test::useLanguage(*app_, i18n::AppLocale::en, [this](const QString& tag) {
                catalogLanguage = tag;
                language_.notify();
            });
        }
        // The window's bot views and chat go before the controller and the gateway they show.
        app_.reset();
        test::drainEvents();
        strategy::OpenRouter::setInstance(nullptr);
    }

    // A moment of the way in that a tour looks at (`where` names it), in `window`.
    virtual void atMoment(QWidget& window, const std::string& where) {
        (void)window;
        (void)where;
    }

    struct Day {
        // Whether the assistant is connected and asked (the tours of its chat).
        bool assistant = true;
    };

    void signInAndTrade(QSize size, Day day) {
        animations_.set(false);
        // The activity bar's own account button, with the trader's avatar.
        openTheGateway();
        open([this](AppShell::Options& options) {
            options.bar.accountButton = {};
            options.strategy = bots_.get();
        });
        following_ = std::make_unique<i18n::TranslationProvider>();
        translations_ = following_->addListener([this] { followTheLanguage(); });
        ASSERT_NO_FATAL_FAILURE(signInFirstTime(size));
        auto& wired = auth::clientWiring();
        FloorHostState& floor = host();
        const double last = floor.desk().last();
        const auto place = [&](const char* symbol, const char* side, const char* kind,
                               std::int64_t qty, std::optional<double> price,
                               std::optional<double> takeProfit = std::nullopt,
                               std::optional<double> stopLoss = std::nullopt) {
            test::runTask(wired.client().exchange.place(
                api::ExchangePlaceRequest{.symbol = QString::fromLatin1(symbol),
                                          .side = QString::fromLatin1(side),
                                          .kind = QString::fromLatin1(kind),
                                          .qty = qty,
                                          .price = price,
                                          .takeProfit = takeProfit,
                                          .stopLoss = stopLoss}));
        };
        // The chart's contract with both legs as the ticket proposes them (80 and 40 ticks from
        // the price); an index, whose prices run to five figures, with its stop-loss leg; and one
        // without legs.
        const double tick = floor.desk().contract()->tickSize;
        place("CLD", "buy", "market", 3, std::nullopt, last + 80 * tick, last - 40 * tick);
        place("CLD", "sell", "market", 1, std::nullopt);
        // A working order a little under the price, where the chart shows it by its price: an
        // order and a leg both beyond what the chart shows stand at its edge over each other.
        place("CLD", "buy", "limit", 1, last - 15 * tick);
        place("GLD", "buy", "market", 2, std::nullopt);
        const auto index = floor.feed().quotes().constFind(QStringLiteral("NDQ"));
        ASSERT_NE(index, floor.feed().quotes().constEnd()) << "the watchlist quotes the index";
        place("NDQ", "buy", "market", 1, std::nullopt, std::nullopt, index->last * 0.97);
        ASSERT_TRUE(stepUntil([&] {
            const auto state = floor.feed().account.value();
            return state && !state->orders.empty() && floor.feed().positionFor("CLD") &&
                   floor.feed().positionFor("GLD") && floor.feed().positionFor("NDQ");
        }));
        ASSERT_NO_FATAL_FAILURE(addTheBands());
        // The trader's own words in the floor chat, beside what the floor posts: a short line,
        // a ticker and a long message that must wrap.
        for (const char* text :
             {"Long CLD into the close", "Watching $GLD near the highs",
              "The spread on the index contracts has been wide all morning, so I am working "
              "limits only and leaving the market orders for the quiet hours after lunch"}) {
            test::runTask(
                wired.client().chat.send(api::ChatSendRequest{.text = QString::fromUtf8(text)}));
        }
        ASSERT_NO_FATAL_FAILURE(startTheBot());
        if (day.assistant) {
            ASSERT_NO_FATAL_FAILURE(connectTheAssistant());
            ASSERT_NO_FATAL_FAILURE(askTheAssistant());
        }
    }

    // The Bollinger bands on the chart, picked from the indicators' list as a trader picks them:
    // their values near the price stand on the price axis beside the last price's pill and its
    // countdown, the position's and the working order's pills, and their line joins the legend.
    void addTheBands() {
        const auto& offered = terminal::chart_controls::chartableStudies();
        const auto bands = std::find_if(offered.begin(), offered.end(),
                                        [](const auto& study) { return study->meta().id == "bb"; });
        ASSERT_NE(bands, offered.end()) << "the indicators' list offers the Bollinger bands";
        terminal::chart_controls::addStudy(host().desk().chart(), *bands);
        settle();
    }

    // The assistant's gateway on the local model server, with nothing kept yet: the bot page's
    // chat shows its connect card until the trader connects.
    void openTheGateway() {
        platform::DeploymentSettings settings;
        settings.openRouterApiUrl = models_.apiUrl();
        settings.openRouterWebUrl = models_.url();
        settings.webUrl = server.url();
        gateway_ = std::make_unique<strategy::OpenRouter>(strategy::OpenRouter::Dependencies{
            .http = gatewayHttp_,
            .keychain = gatewayKeychain_,
            .preferences = gatewayPrefs_,
            .sheet =
                [this](QUrl address, QString scheme) {
                    return gatewaySheet_.authenticate(gatewayVouching_.vouched(address),
                                                      std::move(scheme));
                },
            .launcher = gatewayVouching_,
            .random = *random,
            .settings = settings,
        });
        test::runTask(gateway_->load().task());
        strategy::OpenRouter::setInstance(gateway_.get());
        strategy::StrategyConsent::give();
    }

    // A saved strategy started as the trader's bot and rebalanced at once, so that it holds its
    // positions (with their stops) beside the trader's.
    void startTheBot() {
        auto& wired = auth::clientWiring();
        test::runTask(wired.client().strategy.save(api::StrategySaveRequest{
            .text = trading_floor::kBotStrategy, .note = std::nullopt, .applyNow = false}));
        test::runTask(wired.client().strategy.start());
        test::runTask(bots_->refresh(), std::chrono::seconds(20));
        ASSERT_TRUE(bots_->running());
        test::runTask(bots_->rebalanceNow(), std::chrono::seconds(20));
        FloorHostState& floor = host();
        ASSERT_TRUE(stepUntil([&] { return floor.feed().botMarks.value().held().size() >= 2; }))
            << "the bot holds its positions";

        terminal::clearSnackBars(terminal::WindowContext::of(app_.get()).overlays());
    }

    // The assistant connected as a trader first connects it: the Bot page's connect card, its
    // button, the gateway's page in the sheet. The chat then lays out as after a restart.
    void connectTheAssistant() {
        router_->goBranch(kBotBranch);
        settle();
        auto* card = app_->findChild<strategy::ui::OpenRouterConnectCard*>();
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(card->isVisible());
        QTest::mouseClick(card->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(test::processEventsUntil([&] { return gateway_->key().has_value(); },
                                             std::chrono::seconds(20)));
        settle();
        atMoment(*app_, "bot, after the assistant's first connection");
        router_->goBranch(kFloorBranch);
        settle();
    }

    // A backtest of the bot's strategy on the Bot page's tab, and a turn of the assistant that
    // drafts, checks and backtests a strategy of its own.
    void askTheAssistant() {
        gateway_->setModel(QStringLiteral("anthropic/claude-sonnet-4.5"));
        test::runTask(bots_->backtestDraft(), std::chrono::seconds(60));
        ASSERT_NE(bots_->backtest(), nullptr);
        strategy::StrategyChatSession& chat = strategy::StrategyChatSession::of(*bots_);
        test::runTask(chat.send(trading_floor::kAssistantRequest), std::chrono::seconds(60));
        ASSERT_TRUE(
            test::processEventsUntil([&] { return !chat.running(); }, std::chrono::seconds(60)));
        ASSERT_GE(chat.entries().size(), 2U);
    }

    // The first sign-in as a new trader meets it, through the sign-in page's own GitHub button
    // with the consent banner still asking: the page's snack bar tells of the sign-in while the
    // username screen comes (another trader holds annie's handle, so that it says why). Then the
    // name is claimed.
    void signInFirstTime(QSize size) {
        takeAnniesHandle();
        app_->resize(size);
        settle();
        auto* gitHub = find<NativeSignIn>("sign-in-github");
        ASSERT_NE(gitHub, nullptr);
        gitHub->button()->click();
        ASSERT_TRUE(test::processEventsUntil([&] { return app_->screen() == Screen::username; }));
        auto* field = find<QLineEdit>("username-field");
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(test::processEventsUntil([&] { return !field->text().isEmpty(); }));
        test::drainEvents();
        atMoment(*app_, "first sign-in, username");
        auto& wired = auth::clientWiring();
        // A handle as long as a new trader's: a name is cut only where it does not fit.
        test::runTask(wired.client().username.claimUsername(QStringLiteral("newcomer_4821")));
        test::runTask(identity_->reload());
        ASSERT_TRUE(test::processEventsUntil([&] { return app_->screen() == Screen::shell; }));
        FloorHostState& floor = host();
        ASSERT_TRUE(stepUntil([&] {
            return floor.feed().account.value() != nullptr && floor.desk().contract() &&
                   floor.desk().last() > 0;
        }));
        terminal::clearSnackBars(terminal::WindowContext::of(app_.get()).overlays());
    }

    phone::PhoneShell* phone() const { return app_->shell()->phoneShell(); }

    // Lets a screen's loads from the floor come in, and the market move a little.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
            test::processEventsUntil([] { return false; }, std::chrono::milliseconds(40));
        }
        test::drainEvents();
    }

    // The language picked in the wide layout's Settings, in its language box's own list, from
    // the screen the window shows, which it shows again after.
    void switchTo(i18n::AppLocale locale) {
        if (i18n::LocaleSettings::instance().currentLocale() == locale &&
            &i18n::Fmt::current() == &i18n::Fmt::forLocale(locale)) {
            return;
        }
        ASSERT_TRUE(phone() == nullptr || !phone()->isVisible())
            << "the language is picked in the wide layout's Settings";
        const QString back = router_->path();
        router_->goBranch(kSettingsBranch);
        settle();
        auto* page = showingSettings();
        ASSERT_NE(page, nullptr);
        QComboBox* box = page->languageBox();
        const auto& all = i18n::allAppLocales();
        const int entry =
            1 + static_cast<int>(std::find(all.begin(), all.end(), locale) - all.begin());
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible());
        list->setCurrentIndex(list->model()->index(entry, box->modelColumn()));
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(test::processEventsUntil([&] {
            return i18n::LocaleSettings::instance().currentLocale() == locale &&
                   &i18n::Fmt::current() == &i18n::Fmt::forLocale(locale) &&
                   catalog_->loadedLanguage() == i18n::languageTag(locale);
        }));
        test::drainEvents();
        router_->go(back);
        settle();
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

    models::ModelServer models_{test::modelOptions()};
    QNetworkAccessManager gatewayHttp_;
    platform::InMemorySecureKeyValueStorage gatewayKeychain_;
    platform::InMemoryPreferencesStore gatewayPrefs_;
    platform::FakeUrlLauncher gatewayLauncher_;
    platform::RunSignInLauncher gatewayVouching_{gatewayLauncher_, test::kRunSecret};
    platform::HeadlessWebAuthSession gatewaySheet_;
    std::unique_ptr<strategy::OpenRouter> gateway_;
    core::FakeClock botClock_{server.clock().nowMilliseconds()};
    std::unique_ptr<strategy::StrategyController> bots_ =
        std::make_unique<strategy::StrategyController>(strategy::StrategyController::Dependencies{
            .strategy = auth::clientWiring().client().strategy,
            .signIns = auth::clientWiring().session().authInfo(),
            .clock = botClock_});

  private:
    // The settings page the wide layout shows, once its rows are there.
    screens::SettingsScreen* showingSettings() {
        for (auto* page : app_->findChildren<screens::SettingsScreen*>()) {
            if (page->isVisible() && page->languageBox() != nullptr) {
                return page;
            }
        }
        return nullptr;
    }

    // What the program does on each change of language: the window's direction, then a language
    // change to every view; the catalog's names come in the new language.
    void followTheLanguage() {
        const i18n::AppLocale locale = i18n::LocaleSettings::instance().currentLocale();
        catalogLanguage = i18n::languageTag(locale);
        language_.notify();
        if (app_) {
            terminal::WindowContext::followDirection(*app_, i18n::Fmt::forLocale(locale).rtl());
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(app_.get(), &change);
        }
    }

    std::unique_ptr<i18n::TranslationProvider> following_;
    core::ListenerList<>::Handle translations_;
};

}  // namespace pm::app::shell
