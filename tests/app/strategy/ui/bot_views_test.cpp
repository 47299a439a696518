#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstring>

#include "app/i18n/direction_controls.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/rule_text.h"
#include "app/strategy/ui/strategy_panel.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "broker/broker_records.h"
#include "support/layout_probe.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace {

using terminal::argb;

// A window with its context, the way the pages place these views.
class BotViews : public ::testing::Test {
  protected:
    void SetUp() override {
        terminal::WindowContext::install(&window, {.styleWindow = false});
        window.resize(420, 300);
        column = new QVBoxLayout(&window);
    }

    template <typename View>
    View* place(View* view) {
        column->addWidget(view);
        window.show();
        pm::test::settle();
        return view;
    }

    terminal::TerminalTheme theme() const { return terminal::WindowContext::themeOf(&window); }
    QColor textColour(const QLabel& label) const {
        return label.palette().color(QPalette::WindowText);
    }

    QWidget window;
    QVBoxLayout* column = nullptr;
};

TEST_F(BotViews, APnlIsColouredBySignAndZeroShowsNoSign) {
    auto* zero = place(new PnlText(0.0));
    auto* tiny = place(new PnlText(0.004));
    auto* loss = place(new PnlText(
        -1.0, {.size = 13, .label = [](const QString& amount) { return "Today " + amount; }}));
    const terminal::TerminalTheme shown = theme();
    EXPECT_EQ(textColour(*zero), argb(shown.chart->textSoft.value_or(shown.chart->text)));
    EXPECT_EQ(textColour(*tiny), argb(shown.chart->textSoft.value_or(shown.chart->text)))
        << "what shows as 0.00 is neither a gain nor a loss";
    EXPECT_EQ(textColour(*loss), argb(shown.chart->down));
    EXPECT_FALSE(zero->text().contains(u'+'));
    EXPECT_FALSE(tiny->text().contains(u'+'));
    EXPECT_TRUE(loss->text().startsWith(u"Today "));
    EXPECT_EQ(loss->textFormat(), Qt::PlainText);
}

TEST_F(BotViews, TheClosedBannerWashesInTheWarningColour) {
    auto* banner = place(new BotClosedBanner);
    EXPECT_EQ(banner->objectName(), "bot-closed-banner");
    EXPECT_EQ(banner->label()->text(), i18n::t().strategy.closed.banner());
    const QImage image = pm::test::rendered(*banner);
    QColor wash = argb(theme().chrome.warning);
    const QColor probe = image.pixelColor(image.width() - 2, 1);
    EXPECT_NEAR(probe.alphaF(), 0.12, 0.02);
    EXPECT_NEAR(probe.red(), wash.red(), 3);
}

TEST_F(BotViews, TheStateLabelPaintsItsDotInTheStateColour) {
    auto* label = place(new BotStateLabel(QStringLiteral("paused")));
    EXPECT_EQ(label->word(), "Paused");
    const QImage image = pm::test::rendered(*label);
    EXPECT_EQ(image.pixelColor(4, image.height() / 2).rgb(), argb(theme().chrome.warning).rgb());
    label->setState(QStringLiteral("whatever"));
    EXPECT_EQ(label->word(), "Not set up");
}

api::StrategyRuleWire scoreRule() {
    return {.section = "ranking",
            .key = "score",
            .args = R"({"timeframe":"1h","expr":{"text":"ta.sma(close, 20) - fast","names":[)"
                    R"({"start":0,"end":6,"name":"ta.sma","builtIn":true},)"
                    R"({"start":20,"end":24,"name":"fast","builtIn":false}]}})",
            .line = {}};
}

TEST_F(BotViews, ARuleDescribesItsBuiltInsOnAClickAndLeavesNamesPlain) {
    auto* text = place(new RuleText(scoreRule()));
    EXPECT_EQ(text->paragraph(), "Ranks them by ta.sma(close, 20) - fast, highest first (1h bars)");
    ASSERT_EQ(text->described().size(), 1u);  // ta.sma, not the let name
    const QString description = i18n::t()[u"strategy.functions.ta_sma"]->text();
    EXPECT_EQ(text->described()[0].description, description);

    const QRectF builtIn = text->describedRect(0);
    ASSERT_FALSE(builtIn.isEmpty());
    // A click shows the description as hovering does.
    QTest::mouseClick(text, Qt::LeftButton, {}, builtIn.center().toPoint());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QToolTip::isVisible()) << "on a click";
    EXPECT_EQ(QToolTip::text(), terminal::plainToolTip(description));
    QToolTip::hideText();
    QHelpEvent hover(QEvent::ToolTip, builtIn.center().toPoint(),
                     text->mapToGlobal(builtIn.center().toPoint()));
    QCoreApplication::sendEvent(text, &hover);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QToolTip::isVisible()) << "on hover";
    EXPECT_EQ(QToolTip::text(), terminal::plainToolTip(description));
    QToolTip::hideText();
    EXPECT_EQ(text->accessibleName(),
              "Ranks them by ta.sma(close, 20) - fast, highest first (1h bars)");
}

TEST_F(BotViews, RightToLeftARuleStartsAtTheRightEdge) {
    auto* text = new RuleText(scoreRule());
    text->setLayoutDirection(Qt::RightToLeft);
    place(text);
    text->resize(900, text->heightForWidth(900));
    const QRectF builtIn = text->describedRect(0);
    ASSERT_FALSE(builtIn.isEmpty());
    EXPECT_GT(builtIn.left(), text->width() / 2) << "the short sentence sits at the right";
}

// A rule's code in an Arabic or Hebrew sentence is one left-to-right run in its place, also when
// the view reads its sentence before the formatter follows the language: each of its characters
// stands right of the one before, the words before it stand at its right and the timeframe's words
// after it at its left, as measured where each character is set; the probe finds nothing out of
// order.
TEST_F(BotViews, RightToLeftARulesCodeReadsLeftToRightInItsPlace) {
    const auto rule = [](const char* key, const char* code) {
        return api::StrategyRuleWire{
            .section = "entries",
            .key = key,
            .args = QStringLiteral(R"({"timeframe":"1h","expr":{"text":"%1","names":[]}})")
                        .arg(QString::fromLatin1(code)),
            .line = {}};
    };
    window.resize(700, 300);
    auto* exit = place(new RuleText(rule("exitIf", "close < ta.sma(close, 20)")));
    auto* stop = place(new RuleText(rule("stop", "2 * ta.atr(14)")));
    for (const auto locale : {i18n::AppLocale::ar, i18n::AppLocale::he}) {
        SCOPED_TRACE(i18n::languageTag(locale).toStdString());
        // As the language service switches: the texts, and the views read them, before the
        // formatter follows.
        pm::test::runTask(i18n::LocaleSettings::instance().setLocale(locale));
        terminal::WindowContext::followDirection(window, true);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&window, &change);
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(locale));
        pm::test::settle();
        for (const auto& [text, code] :
             {std::pair{exit, QStringLiteral("close < ta.sma(close, 20)")},
              std::pair{stop, QStringLiteral("2 * ta.atr(14)")}}) {
            const auto lines = pm::test::LayoutProbe().linesOf(window, *text);
            ASSERT_EQ(lines.size(), 1u) << text->accessibleName().toStdString();
            const pm::test::LayoutProbe::SetLine& line = lines[0];
            const qsizetype first = line.text.indexOf(code);
            ASSERT_GE(first, 0) << line.text.toStdString();
            const auto at = [&](qsizetype i) { return line.x[static_cast<std::size_t>(i)]; };
            std::optional<double> previous;
            for (qsizetype i = first; i < first + code.size(); ++i) {
                if (code[i - first] == u' ') {
                    continue;
                }
                ASSERT_TRUE(at(i)) << code.toStdString() << " at " << i - first;
                EXPECT_FALSE(line.rightToLeft[static_cast<std::size_t>(i)])
                    << code.toStdString() << " shaped right to left (mirrored) at " << i - first;
                if (previous) {
                    EXPECT_GT(*at(i), *previous) << code.toStdString() << " at " << i - first;
                }
                previous = at(i);
            }
            // The letter just before the code and the first letter after it.
            const auto letter = [&](qsizetype from, int step) {
                for (qsizetype i = from; i >= 0 && i < line.text.size(); i += step) {
                    if (line.text[i].isLetter() && line.text[i].unicode() > 0x0590 && at(i)) {
                        return *at(i);
                    }
                }
                return -1.0;
            };
            EXPECT_GT(letter(first - 1, -1), *at(first + code.size() - 1)) << "the words before";
            const double after = letter(first + code.size(), 1);
            EXPECT_GE(after, 0);
            EXPECT_LT(after, *at(first)) << "the timeframe's words after";
        }
        for (const auto& finding : pm::test::LayoutProbe().in(window)) {
            EXPECT_NE(finding.kind, pm::test::LayoutProbe::Kind::reordered) << finding.describe();
        }
    }
    pm::test::runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::en));
    terminal::WindowContext::followDirection(window, false);
}

// A rule's code is anyone's text and may bring marks of direction of its own: an isolate it
// opens closes in it and a close of its own is dropped, so that in Arabic the code's run still
// closes right after it, and an override in it reaches nothing of the sentence after it.
TEST_F(BotViews, ARulesOwnDirectionMarksCloseInItsCode) {
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    const QString rlo(QChar(0x202E));
    const QString pdf(QChar(0x202C));
    const struct {
        QString code;
        QString shown;
    } cases[] = {
        {lri + "close > 1", lri + "close > 1" + pdi},
        {"close" + pdi + " > 1", "close > 1"},
        {rlo + "close > 1", rlo + "close > 1" + pdf},
    };
    pm::test::runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::ar));
    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::ar));
    for (const auto& c : cases) {
        auto* text = place(new RuleText(api::StrategyRuleWire{
            .section = "entries",
            .key = "exitIf",
            .args =
                QStringLiteral(R"({"timeframe":"1h","expr":{"text":"%1","names":[]}})").arg(c.code),
            .line = {}}));
        const QString paragraph = text->paragraph();
        EXPECT_TRUE(paragraph.contains(lri + c.shown + pdi)) << paragraph.toStdString();
        EXPECT_TRUE(i18n::directionControlsBalanced(paragraph)) << paragraph.toStdString();
    }
    pm::test::runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::en));
}

// The Bot page's rules whose code ends in a bracket, their built-ins described, in Arabic and
// Hebrew at every width from where the code alone nearly fills a line to where the sentence fits
// on one: the code stands whole on one line, left to right, its closing bracket at its right end
// and none of its brackets mirrored; the words before it on that line stand at its right, the
// words after it at its left; the probe finds nothing out of order. Where a sentence wraps, its
// line ends before the code rather than inside it.
TEST_F(BotViews, RightToLeftARulesCodeEndingInABracketStaysWholeWhereItsSentenceWraps) {
    struct Case {
        const char* section;
        const char* key;
        QString code;
        const char* builtIn;  // the built-in the rule's names describe
    };
    const std::vector<Case> cases = {
        {"universe", "skip", QStringLiteral("close < ta.sma(close, 20)"), "ta.sma"},
        {"ranking", "score", QStringLiteral("ta.roc(close, 6)"), "ta.roc"},
        {"entries", "exitIf", QStringLiteral("close < ta.sma(close, 20)"), "ta.sma"},
        {"brackets", "stop", QStringLiteral("2 * ta.atr(14)"), "ta.atr"},
    };
    std::vector<RuleText*> texts;
    for (const Case& each : cases) {
        const qsizetype start = each.code.indexOf(QLatin1String(each.builtIn));
        const QString args =
            QStringLiteral(R"({"timeframe":"1h","expr":{"text":"%1","names":[)"
                           R"({"start":%2,"end":%3,"name":"%4","builtIn":true}]}})")
                .arg(each.code)
                .arg(start)
                .arg(start + qsizetype(std::strlen(each.builtIn)))
                .arg(QLatin1String(each.builtIn));
        auto* text = new RuleText(
            {.section = each.section, .key = each.key, .args = args, .line = {}}, &window);
        text->setObjectName(QString::fromLatin1(each.key));
        column->addWidget(text);
        texts.push_back(text);
    }
    window.show();
    for (const auto locale : {i18n::AppLocale::ar, i18n::AppLocale::he}) {
        SCOPED_TRACE(i18n::languageTag(locale).toStdString());
        pm::test::runTask(i18n::LocaleSettings::instance().setLocale(locale));
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(locale));
        terminal::WindowContext::followDirection(window, true);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&window, &change);
        int wrapped = 0;
        for (int width = 240; width <= 600; width += 6) {
            window.resize(width, 600);
            pm::test::settle();
            for (std::size_t c = 0; c < cases.size(); ++c) {
                const QString& code = cases[c].code;
                SCOPED_TRACE(std::string(cases[c].key) + " at " + std::to_string(width));
                const auto lines = pm::test::LayoutProbe().linesOf(window, *texts[c]);
                ASSERT_FALSE(lines.empty());
                wrapped += lines.size() > 1 ? 1 : 0;
                const qsizetype first = lines[0].text.indexOf(code);
                ASSERT_GE(first, 0) << lines[0].text.toStdString();
                const qsizetype end = first + code.size();
                // The one line that sets the code's characters.
                const auto sets = [&](const pm::test::LayoutProbe::SetLine& line, qsizetype i) {
                    return code[i - first] != u' ' && line.x[static_cast<std::size_t>(i)];
                };
                std::vector<const pm::test::LayoutProbe::SetLine*> holding;
                for (const auto& line : lines) {
                    for (qsizetype i = first; i < end; ++i) {
                        if (sets(line, i)) {
                            holding.push_back(&line);
                            break;
                        }
                    }
                }
                ASSERT_EQ(holding.size(), 1u) << code.toStdString() << " set on several lines";
                const pm::test::LayoutProbe::SetLine& line = *holding[0];
                const auto at = [&](qsizetype i) { return *line.x[static_cast<std::size_t>(i)]; };
                std::optional<double> previous;
                for (qsizetype i = first; i < end; ++i) {
                    if (code[i - first] == u' ') {
                        continue;
                    }
                    ASSERT_TRUE(sets(line, i)) << code.toStdString() << " at " << i - first;
                    EXPECT_FALSE(line.rightToLeft[static_cast<std::size_t>(i)])
                        << code.toStdString() << " mirrored at " << i - first;
                    if (previous) {
                        EXPECT_GT(at(i), *previous) << code.toStdString() << " at " << i - first;
                    }
                    previous = at(i);
                }
                // The nearest right-to-left letter on the code's line before it and after it.
                const auto letter = [&](qsizetype from, int step) -> std::optional<double> {
                    for (qsizetype i = from; i >= 0 && i < line.text.size(); i += step) {
                        if (line.text[i].unicode() > 0x0590 && line.text[i].isLetter() &&
                            line.x[static_cast<std::size_t>(i)]) {
                            return at(i);
                        }
                    }
                    return std::nullopt;
                };
                if (const auto before = letter(first - 1, -1)) {
                    EXPECT_GT(*before, at(end - 1)) << "the words before";
                }
                if (const auto after = letter(end, 1)) {
                    EXPECT_LT(*after, at(first)) << "the words after";
                }
            }
            for (const auto& finding : pm::test::LayoutProbe().in(window)) {
                EXPECT_NE(finding.kind, pm::test::LayoutProbe::Kind::reordered)
                    << width << ": " << finding.describe();
            }
        }
        EXPECT_GT(wrapped, 0) << "some sentences wrap";
    }
    pm::test::runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::en));
    terminal::WindowContext::followDirection(window, false);
}

// A German rule's timeframe ("1h-Bars") never ends a line at its hyphen, however narrow.
TEST_F(BotViews, ATimeframesCompoundKeepsItsHyphenOnOneLine) {
    pm::test::runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::de));
    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::de));
    api::StrategyRuleWire skip = scoreRule();
    skip.section = QStringLiteral("universe");
    skip.key = QStringLiteral("skip");
    auto* text = place(new RuleText(skip));
    ASSERT_TRUE(text->paragraph().contains(u"1h-Bars")) << text->paragraph().toStdString();
    for (const int width : {120, 160, 200, 240, 280, 320, 400}) {
        window.resize(width, 400);
        pm::test::settle();
        for (const auto& line : pm::test::LayoutProbe().linesOf(window, *text)) {
            QString shown;
            for (qsizetype i = 0; i < line.text.size(); ++i) {
                if (line.x[static_cast<std::size_t>(i)] || line.text[i] == u' ') {
                    shown += line.text[i];
                }
            }
            EXPECT_FALSE(shown.trimmed().endsWith(u"1h-")) << width << ": " << shown.toStdString();
        }
    }
    ASSERT_GE(text->described().size(), 1u);
    EXPECT_FALSE(text->describedRect(0).isEmpty());
    pm::test::runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::en));
}

TEST_F(BotViews, AScriptRuleShowsItsCodeBelowTheSentence) {
    auto* text = place(new RuleText(
        {.section = "ranking", .key = "calc", .args = R"({"code":"x = 1\ny = 2"})", .line = {}}));
    EXPECT_EQ(text->paragraph(), "Runs a script:");
    const int oneLine = RuleText({.section = "ranking", .key = "calc", .args = "{}", .line = {}})
                            .heightForWidth(300);
    EXPECT_GT(text->heightForWidth(300), oneLine + 20);
}

api::StrategyEventWire eventAt(const char* kind, const char* detail, std::int64_t atMs) {
    return {.atMs = atMs, .version = 1, .kind = kind, .detail = detail};
}

TEST_F(BotViews, TheEventListOpensARowsContractAndSaysWhenThereIsNothing) {
    QStringList opened;
    auto* list =
        place(new BotEventList({.limit = std::nullopt,
                                .onSymbol = [&](const QString& symbol) { opened << symbol; },
                                .catalog = nullptr}));
    EXPECT_TRUE(list->findChild<QLabel*>()->isVisible());
    EXPECT_EQ(list->findChild<QLabel*>()->text(), "Nothing yet today.");

    list->setData({eventAt("add", R"({"symbol":"AAA"})", 2000), eventAt("kill", "{}", 1000)}, {});
    pm::test::settle();
    ASSERT_EQ(list->rows().size(), 2u);
    QWidget* withSymbol = list->rowView(0);
    QWidget* without = list->rowView(1);
    ASSERT_NE(withSymbol, nullptr);
    EXPECT_EQ(withSymbol->objectName(), "bot-event-0");
    QTest::mouseClick(withSymbol, Qt::LeftButton);
    QTest::mouseClick(without, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"AAA"});

    list->setData({}, {});
    pm::test::settle();
    EXPECT_FALSE(withSymbol->isVisible());
}

// The middle of the first line `text` sets, in the window's coordinates.
std::optional<double> firstLineMiddle(QWidget& window, const QWidget& text) {
    std::optional<QRectF> first;
    const QString path = pm::test::LayoutProbe::pathOf(text);
    for (const auto& shown : pm::test::LayoutProbe().texts(window)) {
        if (shown.where == path && (!first || shown.rect.top() < first->top())) {
            first = shown.rect;
        }
    }
    return first ? std::optional(first->center().y()) : std::nullopt;
}

TEST_F(BotViews, EachMarkStandsAtTheMiddleOfItsTextsFirstLine) {
    // Narrow, so that the sentences take two lines: a mark stands by the first.
    window.resize(240, 400);
    api::StrategyRuleWire universe = scoreRule();
    universe.key = QStringLiteral("top");
    auto* rules = place(new RuleList({scoreRule(), universe}, false));
    auto* events = place(new BotEventList({.limit = std::nullopt, .onSymbol = {}, .catalog = {}}));
    events->setData({eventAt("add", R"({"symbol":"AAA"})", 2000),
                     eventAt("kill", R"({"reason":"the day's loss passed its limit"})", 1000)},
                    {});
    pm::test::settle();
    struct Marked {
        QWidget* mark;
        QWidget* text;
    };
    std::vector<Marked> marked;
    for (QWidget* dot : rules->findChildren<QWidget*>(QStringLiteral("rule-dot"))) {
        // Rows named apart, so that the probe's paths tell their sentences apart.
        dot->parentWidget()->setObjectName(QStringLiteral("rule-row-%1").arg(marked.size()));
        marked.push_back({dot, dot->parentWidget()->findChild<QWidget*>("rule-sentence")});
    }
    for (QWidget* mark : events->findChildren<QWidget*>(QStringLiteral("bot-event-mark"))) {
        QLabel* sentence = nullptr;
        for (QLabel* label : mark->parentWidget()->findChildren<QLabel*>()) {
            sentence = label->wordWrap() ? label : sentence;
        }
        marked.push_back({mark, sentence});
    }
    ASSERT_EQ(marked.size(), 4u);
    bool twoLines = false;
    for (const Marked& each : marked) {
        ASSERT_NE(each.text, nullptr);
        const std::optional<double> ink = pm::test::inkMiddle(*each.mark, window);
        const std::optional<double> line = firstLineMiddle(window, *each.text);
        ASSERT_TRUE(ink && line) << each.mark->objectName().toStdString();
        // Within the rounding of a line's height to whole pixels.
        EXPECT_NEAR(*ink, *line, 1.5) << each.mark->objectName().toStdString();
        twoLines = twoLines || each.text->height() > 2 * each.text->fontMetrics().height();
    }
    EXPECT_TRUE(twoLines) << "a sentence of two lines or more among them";
}

TEST_F(BotViews, TheDayPnlShowsTheOpenFigureOnlyWhileTheBotHoldsAPosition) {
    AccountValue account;
    api::StrategyStatusWire status;
    status.todayPnl = 12.5;
    status.locked = {QStringLiteral("AAA")};
    auto* day = place(new BotDayPnl(status, {.account = &account, .size = 12}));
    EXPECT_TRUE(day->today()->text().startsWith(u"Today "));
    EXPECT_FALSE(day->open()->isVisible());

    broker::AccountState holding;
    holding.positions = {{.symbol = "AAA",
                          .qty = 2,
                          .avgPrice = 1,
                          .unrealizedPnl = 0.0,
                          .takeProfit = std::nullopt,
                          .stopLoss = std::nullopt}};
    account.set(std::make_shared<const broker::AccountState>(holding));
    pm::test::settle();
    EXPECT_TRUE(day->open()->isVisible());  // an open P&L of exactly 0 is a figure
    EXPECT_EQ(day->open()->objectName(), "bot-open-pnl");
    EXPECT_TRUE(day->open()->text().startsWith(u"open "));
}

TEST_F(BotViews, WithoutAFloorTheOpenFigureIsADash) {
    api::StrategyStatusWire status;
    status.locked = {QStringLiteral("AAA")};
    auto* open = place(new BotOpenPnl(status));
    EXPECT_EQ(open->value(), std::nullopt);
    EXPECT_TRUE(open->dash()->isVisible());
    EXPECT_EQ(open->dash()->text(), QStringLiteral("\u2014"));
    EXPECT_FALSE(open->figure()->isVisible());
}

}  // namespace
}  // namespace pm::app::strategy
