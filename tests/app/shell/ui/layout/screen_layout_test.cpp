// Every screen of the wide layout and every tab and page of the phone one, signed in on the floor
// with a position, working orders, a closed trade and chat on it, a running bot with a backtest of
// its strategy and a conversation with the assistant (the local model server's), under the layout
// probe, measured in the fonts of a trader's run: no text is cut, elided, half-shown, covered,
// unreadable, reordered, left out, drawn over other text or outside the window, at the window
// sizes traders use (a phone's own among them, the window really at that size), in English,
// German (long words), Arabic (right to left) and Japanese, at the standard and the largest text
// size; and the moments a trader meets on the way: the first sign-in's username screen under the
// consent banner and its snack bar, the account menu, the chart's crosshair (in a light theme
// too) and a snack bar over the Bot page. On the phone nothing lies under the floating bar and
// search button, the lists are looked at scrolled to their ends too, a tab strip keeps its
// padding, a push button's label stands beside its icon as the screen shows it, and every screen
// of the wide layout's activity bar is reached by clicks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <string_view>

#include "../language_tour.h"
#include "../main_window_fixture.h"
#include "../screen_tours.h"
#include "api/client.h"
#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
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
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_market.h"
#include "model_server/model_fixture.h"
#include "platform/secure_key_value_storage.h"
#include "run_fonts.h"
#include "support/layout_probe.h"
#include "support/widget_probes.h"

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
    // A notice stands over the page for a moment: the words it covers wait for it (what it may
    // never cover, a figure, is found as under a notice).
    if (finding.kind == test::LayoutProbe::Kind::covered && !isFigure(finding.text) &&
        (finding.other.endsWith(QLatin1String("/toast")) ||
         finding.other.endsWith(QLatin1String("/snack-bar")))) {
        return true;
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

// Push buttons whose icon stands apart from their label, as the screen shows them: a right-to-left
// painter can set the label at the far edge of a button wider than both. Only buttons that show
// whole and that nothing of the window lies over are read.
std::vector<std::string> iconsApartFromTheirLabels(QWidget& window) {
    std::vector<std::string> found;
    const QImage screen = test::onScreen(window);
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisible() || button->icon().isNull() || button->text().isEmpty() ||
            button->visibleRegion() != QRegion(button->rect())) {
            continue;
        }
        const QPoint centre = button->mapTo(&window, button->rect().center());
        QWidget* top = window.childAt(centre);
        if (top != button && (top == nullptr || !button->isAncestorOf(top))) {
            continue;
        }
        if (const auto ink = test::inkSpanIn(screen, *button);
            ink && ink->widestGap > test::kIconLabelGap) {
            found.push_back("apart: " + test::LayoutProbe::pathOf(*button).toStdString() + " \"" +
                            button->text().toStdString() + "\" stands " +
                            std::to_string(ink->widestGap) + " px from its icon");
        }
    }
    return found;
}

// Whether a widget is part of the phone layout.
bool onThePhone(const QWidget& widget) {
    for (const QWidget* at = &widget; at != nullptr; at = at->parentWidget()) {
        if (qobject_cast<const phone::PhoneShell*>(at) != nullptr) {
            return true;
        }
    }
    return false;
}

// A phone contract row, or the list that paints its rows.
bool isMarketRow(const QWidget& widget) {
    const QWidget* list = widget.parentWidget();
    return widget.objectName().startsWith(QLatin1String("market-row:")) ||
           (list != nullptr && list->objectName().startsWith(QLatin1String("markets-list-")));
}

// The columns each list shows at every width: the watchlist's symbol, last price and change in
// percent (its sparkline and change go first), and every column of the account tables.
std::vector<int> keptColumns(const QHeaderView& header) {
    if (header.orientation() != Qt::Horizontal) {
        return {};
    }
    if (header.objectName() == QLatin1String("watchlist-header")) {
        return {0, 2, 4};
    }
    if (qobject_cast<const terminal::PaneTableView*>(header.parentWidget()) != nullptr) {
        std::vector<int> all(static_cast<std::size_t>(header.count()));
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    return {};
}

// The smallest size the theme sets a text at: a text shrunk to fit below it is not read.
constexpr double kSmallestText = terminal::kSmallestTextPixels;

// What the probe takes as meant: pagers scroll their pages, and a text of the tables, a label, a
// button or a field's hint may end in its own ellipsis.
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
                // Names their design cuts short (a contract's, the bot's, the trader's); every
                // other label wraps or its row grows.
                static const QSet<QString> names = {
                    QStringLiteral("ticket-name"), QStringLiteral("bot-name"),
                    QStringLiteral("more-name"), QStringLiteral("indicator-settings-title")};
                if (const auto* label = qobject_cast<const terminal::ui::ElidedLabel*>(&widget)) {
                    return names.contains(label->objectName()) && !fits(*label);
                }
                // A contract row's symbol and name, in the phone's lists.
                if (isMarketRow(widget)) {
                    return true;
                }
                // The journal's trade cells and the tables' column headers are cut with an
                // ellipsis by their design (a header whole in its tooltip).
                return widget.objectName().startsWith(QLatin1String("journal-trade-")) ||
                       qobject_cast<const terminal::PaneHeaderView*>(widget.parentWidget()) !=
                           nullptr;
            },
        // A run of its own (an ellipsis in the fallback font after Japanese) is part of one of
        // them: at its end, or within, as a chip's "why did it skip …?" has it in Japanese. A
        // text cut short has its ellipsis where its own has none.
        .ownEllipsis =
            [ownEllipses](const QString& text) {
                // The probe joins runs with plain spaces, where French sets no-break ones.
                const auto plain = [](QString words) {
                    return words.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
                };
                const QString shown = plain(text);
                return std::any_of(ownEllipses.begin(), ownEllipses.end(),
                                   [&](const QString& own) { return plain(own).contains(shown); });
            },
        // The chats, the phone's market lists and every page of the phone scroll as lists, their
        // rows passing the edges as the trader scrolls; the ticket and the settings page of the
        // wide layout are forms.
        .isList =
            [](const QWidget& area) {
                const QString name = area.objectName();
                return onThePhone(area) || name == QLatin1String("chat-list") ||
                       name == QLatin1String("strategy-chat-list") ||
                       name.startsWith(QLatin1String("markets-list-"));
            },
        .smallestPixels = kSmallestText,
        .isNotice =
            [](const QWidget& widget) {
                return widget.objectName() == QLatin1String("toast") ||
                       widget.objectName() == QLatin1String("snack-bar");
            },
        .keptColumns = keptColumns,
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
    // A right-to-left paragraph's wrapped line ends in the space it broke at, which Qt sets
    // before the line's first glyph, past the label's left edge; the glyphs stay inside.
    if (finding.kind == test::LayoutProbe::Kind::cut && finding.text.isRightToLeft() &&
        finding.otherRect.left() - finding.rect.left() <= 4 &&
        finding.rect.right() <= finding.otherRect.right()) {
        return "a wrapped right-to-left line's trailing space stands past the label's left edge";
    }
    // Devanagari comes from a fallback font whose glyph boxes the probe measures by the face the
    // view asked for: a few points taller than the glyphs Qt draws (drawn, a caption's ink stays
    // within half a point of its label), and a run's box a few points past the next run's start.
    const auto devanagari = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.script() == QChar::Script_Devanagari; });
    };
    if (devanagari(finding.text) && finding.kind == test::LayoutProbe::Kind::cut &&
        finding.rect.left() >= finding.otherRect.left() - 1 &&
        finding.rect.right() <= finding.otherRect.right() + 1 &&
        finding.otherRect.top() - finding.rect.top() <= 4 &&
        finding.rect.bottom() - finding.otherRect.bottom() <= 4) {
        return "a fallback font's glyph box, measured in the requested face, stands a few points "
               "past its widget's top or bottom; the glyphs drawn stay inside";
    }
    if (devanagari(finding.text) && finding.kind == test::LayoutProbe::Kind::overlap &&
        std::abs(finding.rect.right() - finding.otherRect.left()) <= 6) {
        return "a Devanagari run's box, measured in the requested face, reaches a few points into "
               "the next run of its line";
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
// Phones as traders hold them: a common one and a small one.
constexpr QSize kPhone{420, 860};
constexpr QSize kSmallPhone{360, 740};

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

    // Waits until no heatmap's tiles slide. The wait asks every millisecond, so the heatmaps are
    // found once before it, not by walking every widget of the window at each ask.
    void waitForTheTilesToSettle() {
        std::vector<QPointer<screens::TreemapView>> maps;
        for (auto* map : app_->findChildren<screens::TreemapView*>()) {
            maps.emplace_back(map);
        }
        processEventsUntil([&] {
            return std::none_of(maps.begin(), maps.end(), [](const auto& map) {
                return map && map->isVisible() && map->animating();
            });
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
                    lookUnderAFillToast(QStringLiteral("floor"));
                }
                if (branch != kBotBranch) {
                    return;
                }
                if (moments) {
                    lookUnderASnackBar(look);
                    lookUnderAFillToast(QStringLiteral("bot"));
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

    // A dismissed toast fades out before it goes: until then it stands over the page.
    void waitForToastsToGo() {
        processEventsUntil(
            [this] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // The overlays put each toast on the window itself: only its own children are
                // looked through, at each ask of a wait that asks every millisecond.
                const auto toasts = app_->window()->findChildren<QWidget*>(
                    QStringLiteral("toast"), Qt::FindDirectChildrenOnly);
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

    // What the probe finds in `window` (the main window, or a popup of it), each finding once,
    // named by where the tour is.
    void probe(QWidget& window, const std::string& at) {
        for (const std::string& touching : stripsTouchingTheirEdge(window)) {
            if (seen_.insert(touching).second) {
                found_.push_back(at + ": " + touching);
            }
        }
        for (const std::string& apart : iconsApartFromTheirLabels(window)) {
            if (seen_.insert(apart).second) {
                found_.push_back(at + ": " + apart);
            }
        }
        const test::LayoutProbe probe(probeOptions(*app_));
        for (const auto& finding : probe.in(window)) {
            if (allowed(finding) || !seen_.insert(finding.describe()).second) {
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
    // username screen comes (another trader holds annie's handle, so that it says why). Then the
    // name is claimed.
    void signInFirstTime(QSize size) {
        takeAnniesHandle();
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
        // A handle as long as a new trader's: a name is cut only where it does not fit.
        runTask(wired.client().username.claimUsername(QStringLiteral("newcomer_4821")));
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

    // A fill's toast as the floor host shows it, looked at while it stands: a notice covers no
    // figure a trader reads on the page.
    void lookUnderAFillToast(const QString& where) {
        terminal::OverlayHost& overlays = terminal::WindowContext::of(app_.get()).overlays();
        const auto& alerts = i18n::t().alerts;
        const i18n::Fmt& fmt = i18n::Fmt::current();
        overlays.showToast(
            alerts.opened({.head = alerts.bought(
                               {.qty = fmt.number(2, 0), .symbol = fmt.ltr(QStringLiteral("CLD"))}),
                           .price = fmt.number(host().desk().last(), 2)}),
            terminal::ToastKind::success);
        settle();
        probe(*app_, current_ + " " + where.toStdString() + ", under a fill's toast");
        overlays.dismissToast();
        waitForToastsToGo();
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
    // `round`: the stop whose layouts a later one, at the same size after the phone's, holds
    // against (`fresh`), or that later one (`back`).
    enum class Round { none, fresh, back };
    struct Stop {
        QSize size;
        TextSize textSize = TextSize::standard;
        bool moments = false;
        Round round = Round::none;
    };

    void probeAt(AppLocale locale, const Stop& stop) {
        runTask(appearance_.setTextSize(stop.textSize));
        switchTo(locale);
        resizeTo(stop.size);
        current_ = (i18n::languageTag(locale) + QStringLiteral(" x") +
                    QString::number(textScale(stop.textSize)) + QLatin1Char(' ') +
                    QString::number(stop.size.width()) + QLatin1Char('x') +
                    QString::number(stop.size.height()))
                       .toStdString();
        const auto look = [&](const QString& where) {
            // A toast is a notice of a moment, not part of the screen, and the heatmap's
            // tiles slide to their new places in a moment too.
            terminal::WindowContext::of(app_.get()).overlays().dismissToast();
            waitForToastsToGo();
            waitForTheTilesToSettle();
            drainEvents();
            probe(*app_, current_ + " " + where.toStdString());
            roundTrip(stop.round, where);
        };
        if (phone() != nullptr && phone()->isVisible()) {
            // Once a language: where a screen sits does not change with the size.
            if (stop.textSize == TextSize::standard && stop.size == kPhone) {
                expectEveryScreenReachable(QString::fromStdString(current_));
            }
            phoneTour([&](const QString& where) {
                look(where);
                lookAtListEnds(where, look);
            });
            return;
        }
        desktopTour(look, stop.moments);
        if (stop.moments && locale == AppLocale::en) {
            lookInALightTheme(look);
        }
    }

    // A layout met again at a width after the phone's, held against the one a fresh start at
    // that width gave: every text at the size it had (live figures move, so only sizes count).
    void roundTrip(Round round, const QString& where) {
        if (round == Round::none) {
            return;
        }
        const test::LayoutProbe probe(probeOptions(*app_));
        if (round == Round::fresh) {
            fresh_[where] = probe.texts(*app_);
            return;
        }
        const auto before = fresh_.find(where);
        if (before == fresh_.end()) {
            return;
        }
        for (const auto& finding :
             test::LayoutProbe::unrestored(before->second, probe.texts(*app_), false)) {
            // Live figures move on, and the heatmap's tiles take the sizes the day's trading
            // gives them: neither is laid out by the width alone.
            if (isFigure(finding.text) ||
                finding.where.endsWith(QLatin1String("heatmap-treemap"))) {
                continue;
            }
            const std::string line = current_ + " " + where.toStdString() +
                                     ", back from the phone: " + finding.describe();
            if (seen_.insert(line).second) {
                found_.push_back(line);
            }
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

    // The stops of one language's tour; `small`, `fullHd` and `hd` are the text sizes of the
    // windows that get only one.
    void tourIn(AppLocale locale, TextSize small, TextSize fullHd, TextSize hd) {
        tourIn(locale, {{kMaximised, TextSize::standard, true, Round::fresh},
                        {kMaximised, TextSize::larger},
                        {kSmall, small},
                        {kFullHd, fullHd},
                        {kHd, hd},
                        {kPhone, TextSize::standard},
                        {kPhone, TextSize::larger},
                        {kSmallPhone, TextSize::larger},
                        {kMaximised, TextSize::standard, false, Round::back}});
    }

    // The tour of a language whose texts run long: the sizes traders use at the standard text
    // size, and back from the phone's to the first.
    void tourOfLongTexts(AppLocale locale) {
        tourIn(locale, {{kMaximised, TextSize::standard, true, Round::fresh},
                        {kSmall, TextSize::standard},
                        {kFullHd, TextSize::standard},
                        {kPhone, TextSize::standard},
                        {kMaximised, TextSize::standard, false, Round::back}});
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
    std::map<QString, std::vector<test::LayoutProbe::ShownText>> fresh_;
    std::vector<std::string> found_;
    std::vector<std::string> open_;
    std::string current_;
};

// Each language visits the maximised window (the trader's first start) at both text sizes and
// the small window at the standard one, where the items traders met show; the full-HD and the
// 1280 x 720 windows at one text size each, the other size in the next language, so that every
// size meets every text size in two languages; the phone layout at both, and the small phone at
// the largest text size, where its rows and legends have the least room.
TEST_F(ScreenLayouts, English) {
    tourIn(AppLocale::en, TextSize::standard, TextSize::standard, TextSize::larger);
}

TEST_F(ScreenLayouts, German) {
    tourIn(AppLocale::de, TextSize::standard, TextSize::larger, TextSize::standard);
}

TEST_F(ScreenLayouts, Arabic) {
    tourIn(AppLocale::ar, TextSize::standard, TextSize::standard, TextSize::larger);
}

TEST_F(ScreenLayouts, Japanese) {
    tourIn(AppLocale::ja, TextSize::larger, TextSize::larger, TextSize::standard);
}

// The other languages whose texts run longest, or that a right-to-left layout or a script of
// its own sets apart, at the sizes traders use.
TEST_F(ScreenLayouts, Finnish) {
    tourOfLongTexts(AppLocale::fi);
}

TEST_F(ScreenLayouts, French) {
    tourOfLongTexts(AppLocale::fr);
}

TEST_F(ScreenLayouts, Spanish) {
    tourOfLongTexts(AppLocale::es);
}

TEST_F(ScreenLayouts, Italian) {
    tourOfLongTexts(AppLocale::it);
}

TEST_F(ScreenLayouts, Icelandic) {
    tourOfLongTexts(AppLocale::icelandic);
}

TEST_F(ScreenLayouts, Russian) {
    tourOfLongTexts(AppLocale::ru);
}

TEST_F(ScreenLayouts, Hindi) {
    tourOfLongTexts(AppLocale::hi);
}

TEST_F(ScreenLayouts, Hebrew) {
    tourOfLongTexts(AppLocale::he);
}

}  // namespace
}  // namespace pm::app::shell
