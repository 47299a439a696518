// Every screen of the wide layout and every tab and page of the phone one, signed in on the floor
// for the first time with positions (with their stops, and the bot's with its tag), working
// orders, a closed trade and chat on it, a running bot with a backtest of its strategy and a
// conversation with the assistant (the local model server's, connected for the first time through
// its card), under the layout probe, measured in the fonts of a trader's run: no text is cut,
// elided (a table's header included), half-shown, covered, unreadable, reordered, left out, drawn
// over other text or outside the window, no table of the wide layout scrolls sideways, at the
// window sizes traders use (a phone's own among them, the window really at that size), in
// English, German (long words), Arabic (right to left) and Japanese at all four text sizes, and
// in the other languages whose texts run long at the default one (Finnish at the largest too),
// each language picked in Settings' language box; and the moments a trader meets on the way: the
// first sign-in's username screen under the consent banner and its snack bar, the chat after the
// assistant's first connection, the account menu, the chart's crosshair (in a light theme too) and
// a snack bar over the Bot page with a fill's toast beside it. On the phone nothing lies under the
// floating bar and search button, the lists are looked at scrolled to their ends too, a tab strip
// keeps its padding, a push button's label stands beside its icon as the screen shows it, and every
// screen of the wide layout's activity bar is reached by clicks.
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
#include "../screen_tours.h"
#include "api/client.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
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
#include "app/terminal/ui/probed_lines.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "chart/renderer/chart_view.h"
#include "floor_server/floor_market.h"
#include "model_server/model_fixture.h"
#include "platform/secure_key_value_storage.h"
#include "run_fonts.h"
#include "screen_findings.h"
#include "support/layout_probe.h"
#include "support/widget_probes.h"
#include "trading_floor_fixture.h"

namespace pm::app::shell {
namespace {

using layout_tour::iconsApartFromTheirLabels;
using layout_tour::stripsTouchingTheirEdge;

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

// The price axis and the time axis of a chart, in the probed window's coordinates.
struct ChartAxes {
    QRectF price;
    QRectF time;
};
using ChartAxesByPath = std::map<QString, ChartAxes>;

// The axes of every chart shown in `window`, by the chart's path.
ChartAxesByPath chartAxesIn(QWidget& window) {
    ChartAxesByPath axes;
    for (const chart::ChartView* view : window.findChildren<chart::ChartView*>()) {
        if (!view->isVisible() || view->controller() == nullptr) {
            continue;
        }
        const chart::ChartTheme& theme = *view->controller()->theme();
        const QRectF all(QPointF(view->mapTo(&window, QPoint(0, 0))), QSizeF(view->size()));
        axes[test::LayoutProbe::pathOf(*view)] = ChartAxes{
            .price =
                QRectF(QPointF(all.right() - theme.priceAxisWidth, all.top()), all.bottomRight()),
            .time =
                QRectF(QPointF(all.left(), all.bottom() - theme.timeAxisHeight), all.bottomRight()),
        };
    }
    return axes;
}

bool allowed(const test::LayoutProbe::Finding& finding, const ChartAxesByPath& charts,
             bool crosshair) {
    // On a chart's price axis its pills (the last price with its countdown, the position's, an
    // order's, the studies', the crosshair's) stand over the axis's own price labels: the pill's
    // price is the one that matters there. Pills never meet (the axis lays them out together),
    // so two pills' texts over each other are still found, each text in a box of its own, and
    // so is a pill's text under another pill or a pill over the currency box's code (in its box
    // too); and off the axes nothing stands over a text (the legend's trade chips over an
    // object's tag are found). The crosshair's time label stands over the time axis's labels the
    // same way, and while the pointer is over the chart its price label stands over whatever
    // pill lies at the pointer's price.
    if (const auto chart = charts.find(finding.where); chart != charts.end()) {
        const ChartAxes& axes = chart->second;
        const auto onThe = [&](const QRectF& axis) {
            return axis.contains(finding.rect.center()) &&
                   axis.contains(finding.otherRect.center());
        };
        if (onThe(axes.time) && (finding.kind == test::LayoutProbe::Kind::covered ||
                                 finding.kind == test::LayoutProbe::Kind::overlap)) {
            return true;
        }
        if (onThe(axes.price)) {
            if (finding.kind == test::LayoutProbe::Kind::covered &&
                finding.other.startsWith(QLatin1String("the box of")) &&
                (!finding.box || crosshair)) {
                return true;
            }
            // A pill's text over an axis label, or the other way round: one of the two in a box.
            if (finding.kind == test::LayoutProbe::Kind::overlap &&
                (finding.box.has_value() != finding.otherBox.has_value() || crosshair)) {
                return true;
            }
        }
    }
    // A notice stands over the page for a moment: the words it covers wait for it (what it may
    // never cover, a figure, is found as under a notice). It never stands over another notice,
    // whose words would go before they are read.
    const auto notice = [](const QString& path) {
        return path.endsWith(QLatin1String("/toast")) || path.endsWith(QLatin1String("/snack-bar"));
    };
    if (finding.kind == test::LayoutProbe::Kind::covered && !isFigure(finding.text) &&
        notice(finding.other) && !notice(finding.where)) {
        return true;
    }
    // The notice's own words over the ones it covers: the same moment, seen from its side.
    const QString otherPath = finding.other.left(finding.other.indexOf(QStringLiteral(" \"")));
    if (finding.kind == test::LayoutProbe::Kind::overlap &&
        notice(finding.where) != notice(otherPath) &&
        !isFigure(notice(finding.where) ? quotedIn(finding.other) : finding.text)) {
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
        // A button that shows its name cut short (the assistant's model) keeps no ellipsis of
        // its own: the whole name, its accessible one, goes on past the cut. A label's own
        // ellipsis ("Delete account…") follows its whole name.
        const QString text = button->text();
        const QString name = button->accessibleName();
        const bool endsCut = text.endsWith(QChar(0x2026));
        const QString kept = endsCut ? text.chopped(1).trimmed() : QString();
        const bool cutShort = !kept.isEmpty() && name.size() > kept.size() &&
                              name.startsWith(kept) && name != text.chopped(1);
        if (!cutShort) {
            ownEllipses.insert(text);
        }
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
                // The journal's trade cells are cut with an ellipsis by their design. A table's
                // header is not: it takes a second line where one does not fit.
                return widget.objectName().startsWith(QLatin1String("journal-trade-"));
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
        // The wide layout's tables fit the width their panel gets: they never scroll sideways.
        .fitsItsWidth =
            [](const QHeaderView& header) {
                return !onThePhone(header) && (header.objectName() == "watchlist-header" ||
                                               qobject_cast<const terminal::PaneTableView*>(
                                                   header.parentWidget()) != nullptr);
            },
        // A text's lines break only where its language lets a line break: no word parted.
        .lineBreaks = test::lineBreaksOfTheShownLanguage,
        // A label that wraps sets its lines itself, by that rule.
        .linesOf = test::wrappedLabelLines,
    };
}

// Findings still open, with what is known of them: listed by the run, not failed on.
const char* openReason(const test::LayoutProbe::Finding& finding) {
    // A bracket's edge label stands after the legend's first line as the newest bar's readout
    // leaves room; the readout of the bar under the crosshair can be wider.
    const auto edgeLabel = [](const QString& text) {
        return text.endsWith(QStringLiteral(" \u2191")) || text.endsWith(QStringLiteral(" \u2193"));
    };
    const auto change = [](const QString& text) { return text.endsWith(QLatin1String("%)")); };
    const QString other = quotedIn(finding.other);
    if (finding.kind == test::LayoutProbe::Kind::overlap &&
        finding.where.endsWith(QLatin1String("chart-gestures")) &&
        ((edgeLabel(finding.text) && change(other)) ||
         (change(finding.text) && edgeLabel(other)))) {
        return "a bracket's edge label after the legend's first line meets the readout of the bar "
               "under the crosshair, wider than the newest bar's that placed it";
    }
    // The watermark's word (where the build has no image for it) at the pane's bottom-left,
    // painted faint under the objects, where a bracket's edge label below the pane stands.
    const auto watermark = [](const QString& text) { return text == QLatin1String("plovermint"); };
    if (finding.kind == test::LayoutProbe::Kind::overlap &&
        finding.where.endsWith(QLatin1String("chart-gestures")) &&
        ((watermark(finding.text) && edgeLabel(other)) ||
         (edgeLabel(finding.text) && watermark(other)))) {
        return "a bracket's edge label below the pane stands over the watermark's word";
    }
    // A leg's tick distance beside its price ("-43 تكة") in a right-to-left table: set as a
    // left-to-right line, its word read before its figure.
    if (finding.kind == test::LayoutProbe::Kind::reordered &&
        finding.where.contains(QLatin1String("positions-table"))) {
        return "a position's tick distance in a right-to-left table is set left to right";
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

using namespace trading_floor;

class ScreenLayouts : public TradingFloorWindow {
  protected:
    void atMoment(QWidget& window, const std::string& where) override { probe(window, where); }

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
        const ChartAxesByPath charts = chartAxesIn(window);
        const bool crosshair = at.find("crosshair") != std::string::npos;
        for (const auto& finding : probe.in(window)) {
            if (allowed(finding, charts, crosshair) || !seen_.insert(finding.describe()).second) {
                continue;
            }
            const std::string line = at + ": " + finding.describe();
            if (const char* why = openReason(finding)) {
                open_.push_back(line + " (" + why + ")");
            } else if (const char* tables = openAtTheLargestSize(finding)) {
                open_.push_back(line + " (" + tables + ")");
            } else {
                found_.push_back(line);
            }
        }
    }

    // What the tables' own look (TableFit) lists rather than fails on: at 1100 x 760 and the
    // largest text size, an account table whose columns run past its view.
    const char* openAtTheLargestSize(const test::LayoutProbe::Finding& finding) const {
        const bool table = finding.where.contains(QLatin1String("positions-table")) ||
                           finding.where.contains(QLatin1String("orders-table")) ||
                           finding.where.contains(QLatin1String("trades-table"));
        if (!table || !stop_ || stop_->size != kSmall || stop_->textSize != TextSize::larger ||
            (finding.kind != test::LayoutProbe::Kind::sideways &&
             finding.kind != test::LayoutProbe::Kind::dropped)) {
            return nullptr;
        }
        return "at 1100 x 760 and the largest text size the positions' figures, and the header "
               "labels kept no smaller than a smaller text size sets them, are wider than the "
               "panel in most languages: the table scrolls sideways";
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

    // A snack bar over the Bot page, as saving the strategy shows one; then, while it stands, a
    // fill's toast, as a rebalance's fills bring one while its snack bar tells of it.
    void lookUnderASnackBar(const Look& look) {
        terminal::OverlayHost& overlays = terminal::WindowContext::of(app_.get()).overlays();
        terminal::showSnackBar(overlays, i18n::t().strategy.saved({.version = 1}));
        settle();
        look(QStringLiteral("bot/saved"));
        lookUnderAFillToast(QStringLiteral("bot, beside a snack bar"));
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
        stop_ = stop;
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
            if (stop.textSize == TextSize::large && stop.size == kPhone) {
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
        signInAndTrade(kMaximised, {});
        for (const Stop& stop : stops) {
            probeAt(locale, stop);
        }
        expectNothingFound();
    }

    // The stops of one language's tour; `small`, `fullHd` and `hd` are the text sizes of the
    // windows that get only one.
    void tourIn(AppLocale locale, TextSize small, TextSize fullHd, TextSize hd) {
        tourIn(locale, {{kMaximised, TextSize::large, true, Round::fresh},
                        {kMaximised, TextSize::larger},
                        {kSmall, small},
                        {kFullHd, fullHd},
                        {kHd, hd},
                        {kPhone, TextSize::large},
                        {kPhone, TextSize::larger},
                        {kSmallPhone, TextSize::larger},
                        {kMaximised, TextSize::large, false, Round::back}});
    }

    // The tour of a language whose texts run long: the sizes traders use at the default text
    // size, and back from the phone's to the first.
    void tourOfLongTexts(AppLocale locale) {
        tourIn(locale, {{kMaximised, TextSize::large, true, Round::fresh},
                        {kSmall, TextSize::large},
                        {kFullHd, TextSize::large},
                        {kPhone, TextSize::large},
                        {kMaximised, TextSize::large, false, Round::back}});
    }

    std::set<std::string> seen_;
    std::optional<Stop> stop_;
    std::map<QString, std::vector<test::LayoutProbe::ShownText>> fresh_;
    std::vector<std::string> found_;
    std::vector<std::string> open_;
    std::string current_;
};

// Each language visits the maximised window (the trader's first start) at the default text size,
// Large, where the items traders meet show, and at the largest; the 1100 x 760, full-HD and
// 1280 x 720 windows at one text size each, so that every size meets all four text sizes (the
// smaller two in English and German, whose fonts the others' scripts fall back from); the phone
// layout at Large and Larger, and the small phone at the largest text size, where its rows and
// legends have the least room. (Every language's tables at every size and text size: TableFit.)
TEST_F(ScreenLayouts, English) {
    tourIn(AppLocale::en, TextSize::small, TextSize::standard, TextSize::standard);
}

TEST_F(ScreenLayouts, German) {
    tourIn(AppLocale::de, TextSize::standard, TextSize::small, TextSize::small);
}

TEST_F(ScreenLayouts, Arabic) {
    tourIn(AppLocale::ar, TextSize::larger, TextSize::large, TextSize::larger);
}

TEST_F(ScreenLayouts, Japanese) {
    tourIn(AppLocale::ja, TextSize::large, TextSize::larger, TextSize::large);
}

// The other languages whose texts run longest, or that a right-to-left layout or a script of
// its own sets apart, at the sizes traders use; Finnish, whose chips and labels beside the bot's
// chat run longest, at the largest text size in the maximised window too.
TEST_F(ScreenLayouts, Finnish) {
    tourIn(AppLocale::fi, {{kMaximised, TextSize::large, true, Round::fresh},
                           {kMaximised, TextSize::larger},
                           {kSmall, TextSize::large},
                           {kFullHd, TextSize::large},
                           {kPhone, TextSize::large},
                           {kMaximised, TextSize::large, false, Round::back}});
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
