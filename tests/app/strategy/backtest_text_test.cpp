/*
 * Exercises the functions that turn a backtest report into what the user reads and sees: failure
 * messages, the note on simulated history, the rows of figures, the sweep's inputs and the
 * geometry of the equity chart. Each test fills wire structs by hand, calls one function and
 * compares the exact text or coordinates. Texts, formatter and label sizes come from the fixture
 * and are const, so tests can run in any order. The layout tests pick round widths, heights and
 * times, so that the expected pixels can be worked out by hand from the scale.
 */
#include "app/strategy/backtest_text.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "core/errors.h"

namespace pm::app::strategy {
namespace backtest_text_test {

// NaN compares unequal even to itself, so the tests look for its effect, such as a dropped point
// or a missing line, and don't compare against it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The three times cut the report in two: fromMs to splitMs is the earlier history, splitMs to toMs
// the held-back part. The start equity of 100 is what equityLayout turns into startY, so the
// curves in the tests are chosen around it.
api::BacktestReportWire report(std::int64_t fromMs, std::int64_t splitMs, std::int64_t toMs) {
    api::BacktestReportWire r;
    r.fromMs = fromMs;
    r.splitMs = splitMs;
    r.toMs = toMs;
    r.startEquity = 100;
    return r;
}

// A NaN or infinite equity passes through unchanged, which the layout's edge cases rely on.
api::EquityPointWire point(std::int64_t timeMs, double equity) {
    api::EquityPointWire p;
    p.timeMs = timeMs;
    p.equity = equity;
    return p;
}

// Wraps the refusal in an exception_ptr without throwing it. When no limit is given the field
// keeps its default, and the tooMany text then says 30; a given limit, such as 12, replaces that
// number.
std::exception_ptr refusal(api::StrategyRefusal code, std::optional<int> limit = std::nullopt) {
    api::StrategyRefusedException refused;
    refused.code = code;
    if (limit)
        refused.limit = *limit;
    return std::make_exception_ptr(refused);
}

// Shared inputs for all the tests here. They are const, so a test that needs another language or
// another report makes its own.
class BacktestText : public ::testing::Test {
  protected:
    const i18n::Translations texts;
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    // Fixed sizes keep the expected positions free of font metrics. With a gap of 2 above or below
    // a label 11 high, a label at the foot of an area 108 high sits at 108 − 11 − 2 = 95, and of
    // one 100 high at 87.
    const EquityLabelSizes labels{.heldBackWidth = 40, .killWidth = 50, .height = 11};
};

TEST_F(BacktestText, EveryFailureHasItsText) {
    // notAdmin has no sentence of its own and gets the general refusal, while an error that isn't
    // a refusal gets "could not run". The empty exception_ptr has to be caught before any rethrow,
    // because std::rethrow_exception on a null pointer is undefined behaviour.
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {refusal(api::StrategyRefusal::doesNotCheck), "The text has errors. Fix them to backtest."},
        {refusal(api::StrategyRefusal::busy), "Another backtest of yours is still running."},
        {refusal(api::StrategyRefusal::tooMany),
         "You ran 30 backtests in the last hour. Try again later."},
        {refusal(api::StrategyRefusal::tooMany, 12),
         "You ran 12 backtests in the last hour. Try again later."},
        {refusal(api::StrategyRefusal::tooLong),
         "The backtest ran out of time. Try a smaller universe."},
        {refusal(api::StrategyRefusal::badSweep), "The sweep doesn't fit the strategy's inputs."},
        {refusal(api::StrategyRefusal::lookbackTooLong),
         "Simulated history warms a strategy up for at most 120 days, and this one looks back "
         "further. Shorten its longest lookback, or wait for real history."},
        {refusal(api::StrategyRefusal::notAdmin), "The backtest was refused."},
        {std::make_exception_ptr(core::TimeoutError("slow")), "The backtest could not run."},
        {std::exception_ptr(), "The backtest could not run."},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(backtestFailure(texts, error), text);
}

// The count in the sentence is neededDays less days: 30 − 29 gives "1 day", 30 − 25 gives "5
// days".
TEST_F(BacktestText, SimulatedHistoryCountsTheMissingDays) {
    api::BacktestHistoryWire history;
    history.sinceMs = 1'760'000'000'000;
    history.neededDays = 30;
    // The expected date goes through the same local-time conversion and formatter as the text, so
    // the test holds in whatever time zone it runs.
    const QString date = fmt.date(QDateTime::fromMSecsSinceEpoch(history.sinceMs).toLocalTime());
    history.days = 29;
    EXPECT_EQ(simulatedText(texts, history, fmt), "Simulated history: the market changed on " +
                                                      date +
                                                      ". Real history replaces it in 1 day.");
    history.days = 25;
    EXPECT_EQ(simulatedText(texts, history, fmt), "Simulated history: the market changed on " +
                                                      date +
                                                      ". Real history replaces it in 5 days.");
}

// The missing days stand inside the sentence, so each language's form takes the case its
// preposition asks for: German "in" the dative, Icelandic "eftir" the accusative, Arabic "بعد"
// the genitive dual. "{c}" is the count as the language writes it.
TEST_F(BacktestText, SimulatedHistoryNamesTheDaysInTheSentencesCase) {
    // Only the end of the sentence is compared, since that is where the count and its noun stand.
    // The endings are UTF-16 literals, so that each script can be written as it reads.
    struct Case {
        const char* tag;
        std::int64_t missing;
        const char16_t* ending;
    };
    // Languages with several plural forms get one row for each form under test: Russian 1, 2 and
    // 5, Arabic 2, 3 and 11. The Arabic and Hebrew duals say "two days" in one word, so their
    // endings hold no "{c}" and the replacement below leaves them as they are.
    const std::vector<Case> cases = {
        {"en", 1, u"in {c} day."},
        {"en", 2, u"in {c} days."},
        {"de", 1, u"ersetzt sie in {c} Tag."},
        {"de", 2, u"ersetzt sie in {c} Tagen."},
        {"is", 1, u"eftir {c} dag."},
        {"is", 2, u"eftir {c} daga."},
        {"ar", 2, u"بعد يومين."},
        {"ar", 3, u"بعد {c} أيام."},
        {"ar", 11, u"بعد {c} يومًا."},
        {"he", 2, u"בעוד יומיים."},
        {"he", 5, u"בעוד {c} ימים."},
        {"ru", 1, u"через {c} день."},
        {"ru", 2, u"через {c} дня."},
        {"ru", 5, u"через {c} дней."},
        {"da", 2, u"om {c} dage."},
        {"nb", 2, u"om {c} dager."},
        {"sv", 2, u"om {c} dagar."},
        {"fi", 2, u"ajassa {c} päivää."},
        {"fr", 2, u"dans {c} jours."},
        {"es", 2, u"dentro de {c} días."},
        {"it", 2, u"tra {c} giorni."},
        {"pt", 2, u"em {c} dias."},
        {"hi", 2, u"{c} दिन में इसकी जगह लेगा।"},
        {"ja", 2, u"{c}日後に実際の履歴に置き換わります。"},
        {"ko", 2, u"{c}일 후 실제 기록으로 대체돼요."},
        {"zh-Hans", 2, u"将在 {c} 天后取而代之。"},
        {"zh-Hant", 2, u"{c} 天後將由真實歷史取代。"},
    };
    for (const Case& c : cases) {
        // Each tag in the table has to be one that appLocaleFromTag knows, because the optional is
        // dereferenced at once.
        const i18n::AppLocale locale = *i18n::appLocaleFromTag(QString::fromLatin1(c.tag));
        const i18n::Translations language(locale, i18n::builtInTable(locale));
        const i18n::Fmt& its = i18n::Fmt::forLocale(locale);
        api::BacktestHistoryWire history;
        history.sinceMs = 1'760'000'000'000;
        history.neededDays = 40;
        // Works back from the wanted count: for 11 missing days the history holds 40 − 11 = 29.
        history.days = history.neededDays - c.missing;
        // The count is written by the locale's own formatter, so the expectation follows the
        // digits that language uses instead of assuming ASCII ones.
        const QString ending = QString::fromUtf16(c.ending).replace(
            QStringLiteral("{c}"), its.number(static_cast<double>(c.missing), 0));
        const QString text = simulatedText(language, history, its);
        EXPECT_TRUE(text.endsWith(ending))
            << c.tag << " " << c.missing << ": " << text.toStdString();
    }
}

TEST_F(BacktestText, FiguresSumThePeriodsAndTakeTheLargerDrawdown) {
    // The shown drawdown is never positive, whichever sign the inputs have: 12.5 and 8 give -12.5.
    // For -3 and -7 the result is -3, the larger signed value. A NaN in one period gives way to
    // the other period's figure, so NaN and 8 give -8.
    struct Case {
        double earlierDrawdown, heldBackDrawdown;
        double shown;
    };
    for (const Case& c : std::vector<Case>{{12.5, 8, -12.5}, {-3, -7, -3}, {kNaN, 8, -8}}) {
        api::BacktestReportWire r = report(0, 50, 100);
        r.earlier.maxDrawdownPercent = c.earlierDrawdown;
        r.heldBack.maxDrawdownPercent = c.heldBackDrawdown;
        const std::vector<FigureRow> rows = figureRows(texts, fmt, r);
        // An assertion that stops the test, since the lines below index into the rows.
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[1].label, "Max drawdown");
        EXPECT_EQ(rows[1].value, fmt.percent(c.shown, {.decimals = 1})) << c.earlierDrawdown;
    }

    // Trades and fees are summed over both periods, 40 + 12 = 52 and 10.4 + 2.2 = 12.6, but the
    // returns are not: row 0 shows the earlier period's and row 4 the held-back one's. The report
    // spans only 100 ms while the tips speak of 14 days, so that number doesn't come from the
    // report's times.
    api::BacktestReportWire r = report(0, 50, 100);
    r.earlier.trades = 40;
    r.heldBack.trades = 12;
    r.earlier.fees = 10.4;
    r.heldBack.fees = 2.2;
    r.earlier.returnPercent = 4.25;
    r.heldBack.returnPercent = -1;
    const std::vector<FigureRow> rows = figureRows(texts, fmt, r);
    EXPECT_EQ(rows[0].label, "Return");
    EXPECT_EQ(rows[0].tone, FigureTone::up);
    EXPECT_EQ(rows[0].tip, "Over the earlier history, before the last 14 days");
    // Where a label leaves its span unsaid, the tip says it.
    EXPECT_EQ(rows[1].tip,
              "The largest fall from the highest equity over the whole test, as the kill switch "
              "measures it");
    EXPECT_EQ(rows[2].value, "52");
    EXPECT_EQ(rows[2].tip, "Over the whole test: the earlier history and the last 14 days");
    EXPECT_EQ(rows[3].tip, rows[2].tip);
    // 12.6 is rounded to 13 because the fees are shown without decimals.
    EXPECT_EQ(rows[3].value, fmt.zld(13, {.decimals = 0}));
    // The line above compares the formatter with itself; this one pins down that the number and
    // the currency really appear.
    EXPECT_TRUE(rows[3].value.contains(u"13") && rows[3].value.contains(u"ZLD"));
    EXPECT_EQ(rows[4].label, "Held-back return");
    EXPECT_EQ(rows[4].tone, FigureTone::down);
    EXPECT_EQ(rows[4].tip, "The last 14 days, not used to choose the inputs");
    // Zero counts as up. NaN fails every ordered comparison and ends up as down.
    EXPECT_EQ(returnTone(0), FigureTone::up);
    EXPECT_EQ(returnTone(kNaN), FigureTone::down);
}

// A whole value is written without decimals, 10, and a fraction with two, so 2.5 becomes "2.50".
TEST_F(BacktestText, SweepInputsKeepTheirOrderAndDecimals) {
    core::InsertionOrderedMap<QString, double> inputs;
    inputs[QStringLiteral("fast")] = 10;
    inputs[QStringLiteral("slow")] = 2.5;
    EXPECT_EQ(sweepInputsText(fmt, inputs), "fast 10 · slow 2.50");
    EXPECT_EQ(sweepInputsText(fmt, {}), "");
}

TEST_F(BacktestText, EquityLayoutMapsTimesAndEquityIntoTheArea) {
    // The span of 1000 ms fills a width of 400, so x = (time − 1000) × 0.4. The split at 1750
    // falls at 300 and the shade takes the remaining 100; the label starts 4 to the right of the
    // shade's edge and 2 below the top.
    api::BacktestReportWire r = report(1000, 1750, 2000);
    r.equity = {point(1000, 100), point(1500, 120), point(2000, 80)};
    r.hold = {point(1000, 100), point(2000, 110)};
    const EquityLayout layout = equityLayout(r, 400, 108, labels);
    ASSERT_TRUE(layout.shade.has_value());
    EXPECT_EQ(*layout.shade, QRectF(300, 0, 100, 108));
    EXPECT_EQ(layout.heldBackLabel, QPointF(304, 2));
    // 120 is at the top margin, 80 at the bottom one: y = (120 − e) / 40 × 100 + 4.
    ASSERT_EQ(layout.strategy.size(), 3);
    EXPECT_EQ(layout.strategy[0], QPointF(0, 54));
    EXPECT_EQ(layout.strategy[1], QPointF(200, 4));
    EXPECT_EQ(layout.strategy[2], QPointF(400, 104));
    ASSERT_EQ(layout.hold.size(), 2);
    // The hold curve shares the strategy's scale: 110 lies at (120 − 110) / 40 × 100 + 4 = 29.
    EXPECT_EQ(layout.hold[1], QPointF(400, 29));
    // The start equity of 100 uses that scale too, so its line meets the first point of the
    // strategy at 54.
    EXPECT_EQ(layout.startY, 54);
    EXPECT_FALSE(layout.killX.has_value());
}

// The "Held back" label keeps to the top of the shade unless a curve passes through it there;
// then it goes to the shade's foot, when nothing passes there either.
TEST_F(BacktestText, TheHeldBackLabelGoesWhereNoLinePassesThroughIt) {
    // A label's expected corner is (304, 2) at the top of the shade or (304, 95) at its foot; the
    // shade starts at 300 in each case.
    struct Case {
        const char* what;
        std::vector<api::EquityPointWire> equity;
        std::vector<api::EquityPointWire> hold;
        QPointF label;
    };
    // The label covers x 304 to 344 and, at the top, y 2 to 13. In the second case the peak at
    // 1800 lies at x 320, y 4, inside that box, while the foot is free. In the third the start
    // line runs at y 4 across the whole width. In the fourth the hold curve stays at 80, so y 104
    // crosses the foot as well, and the label returns to the top.
    const std::vector<Case> cases = {
        {"nothing passes at the top", {point(1000, 100), point(2000, 110)}, {}, {304, 2}},
        {"the curve peaks at the top",
         {point(1000, 80), point(1800, 120), point(2000, 80)},
         {},
         {304, 95}},
        {"the start line passes at the top", {point(1000, 100), point(2000, 80)}, {}, {304, 95}},
        {"a line passes at the foot too",
         {point(1000, 80), point(1800, 120), point(2000, 80)},
         {point(1000, 80), point(2000, 80)},
         {304, 2}},
    };
    for (const Case& c : cases) {
        api::BacktestReportWire r = report(1000, 1750, 2000);
        r.startEquity = 100;
        r.equity = c.equity;
        r.hold = c.hold;
        const EquityLayout layout = equityLayout(r, 400, 108, labels);
        EXPECT_EQ(layout.heldBackLabel, c.label) << c.what;
    }
}

TEST_F(BacktestText, EquityLayoutEdgeCases) {
    {  // no held-back part: no shade, no label
        // A split equal to fromMs is read as no held-back part, not as a shade over the whole
        // chart.
        const EquityLayout layout = equityLayout(report(1000, 1000, 2000), 400, 100, labels);
        EXPECT_FALSE(layout.shade.has_value());
        EXPECT_FALSE(layout.heldBackLabel.has_value());
    }
    {  // a shade narrower than the label and 8: shade only
        // The shade is 480 × 100 / 1000 = 48 wide, exactly the label's 40 and 8 more, and even
        // that gets no label.
        const EquityLayout layout = equityLayout(report(0, 900, 1000), 480, 100, labels);
        ASSERT_TRUE(layout.shade.has_value());
        EXPECT_DOUBLE_EQ(layout.shade->width(), 48);
        EXPECT_FALSE(layout.heldBackLabel.has_value());
    }
    {  // a flat curve and its start line lie at mid height
        // Highest and lowest equity are equal here, so scaling by their difference would divide by
        // zero; half of the height of 90 is used instead.
        api::BacktestReportWire r = report(0, 50, 100);
        r.equity = {point(0, 100), point(100, 100)};
        const EquityLayout layout = equityLayout(r, 200, 90, labels);
        EXPECT_EQ(layout.startY, 45);
        ASSERT_EQ(layout.strategy.size(), 2);
        EXPECT_EQ(layout.strategy[0].y(), 45);
        EXPECT_EQ(layout.strategy[1].y(), 45);
    }
    {  // one equity point and two hold points: only hold drawn, the range holds all three
        // A single point makes no line, yet its 140 still stretches the range to 100 to 140. That
        // puts the hold point of 120 at (140 − 120) / 40 × 100 + 4 = 54; without it, 120 would be
        // the highest value, at y 4.
        api::BacktestReportWire r = report(0, 50, 100);
        r.equity = {point(50, 140)};
        r.hold = {point(0, 100), point(100, 120)};
        const EquityLayout layout = equityLayout(r, 100, 108, labels);
        EXPECT_TRUE(layout.strategy.isEmpty());
        ASSERT_EQ(layout.hold.size(), 2);
        EXPECT_EQ(layout.hold[0].y(), 104);
        EXPECT_EQ(layout.hold[1].y(), 54);
    }
    {  // an empty area or span draws nothing
        api::BacktestReportWire r = report(0, 50, 100);
        r.equity = {point(0, 1), point(100, 2)};
        // With a kill time inside the span, the missing marker can only be due to the empty area.
        r.killedAtMs = 50;
        for (const auto& [w, h] : std::vector<std::pair<double, double>>{{0, 100}, {100, 0}}) {
            const EquityLayout layout = equityLayout(r, w, h, labels);
            EXPECT_FALSE(layout.shade || layout.startY || layout.killX);
            EXPECT_TRUE(layout.strategy.isEmpty());
        }
        // A span of no length has no scale for time, since mapping a point would divide by toMs −
        // fromMs = 0.
        EXPECT_TRUE(equityLayout(report(100, 100, 100), 100, 100, labels).strategy.isEmpty());
    }
    {  // points that are not numbers stay out of the range and the curve
        // The finite points alone set the range, 100 to 120, which puts them at y 104 and 4. An
        // infinite value let into the range would make every other position meaningless.
        api::BacktestReportWire r = report(0, 50, 100);
        r.equity = {point(0, 100), point(50, kNaN), point(100, 120),
                    point(60, std::numeric_limits<double>::infinity())};
        r.startEquity = kNaN;
        const EquityLayout layout = equityLayout(r, 100, 108, labels);
        ASSERT_EQ(layout.strategy.size(), 2);
        EXPECT_EQ(layout.strategy[0], QPointF(0, 104));
        EXPECT_EQ(layout.strategy[1], QPointF(100, 4));
        EXPECT_FALSE(layout.startY.has_value());
        // With no finite point left there is no range, so even a valid start equity of 100 gets no
        // line.
        r.equity = {point(0, kNaN), point(100, kNaN)};
        r.startEquity = 100;
        const EquityLayout none = equityLayout(r, 100, 108, labels);
        EXPECT_TRUE(none.strategy.isEmpty());
        EXPECT_FALSE(none.startY.has_value());
    }
}

TEST_F(BacktestText, KillMarkerAndItsLabel) {
    // A label of nullopt means the marker is drawn without its text.
    struct Case {
        const char* name;
        std::int64_t killedAtMs;
        double width;
        double x;
        std::optional<QPointF> label;
    };
    // x is the kill time's share of the width, held within the area: -500 gives 0 and 5000 gives
    // 400. The label goes 4 to the right of the marker if its 50 fit, as at 200 + 4 = 204. At 380
    // it would end at 434, past 400, so it goes to the left, 380 − 4 − 50 = 326. In a width of 60
    // with the marker at 30, it would end at 84 or start at -24, so it is left out.
    const std::vector<Case> cases = {
        {"before the start", -500, 400, 0, QPointF(4, 87)},
        {"inside", 500, 400, 200, QPointF(204, 87)},
        {"near the right edge", 950, 400, 380, QPointF(326, 87)},
        {"after the end", 5000, 400, 400, QPointF(346, 87)},
        {"no room either side", 500, 60, 30, std::nullopt},
    };
    for (const Case& c : cases) {
        api::BacktestReportWire r = report(0, 1000, 1000);
        r.equity = {point(0, 100), point(1000, 90)};
        r.killedAtMs = c.killedAtMs;
        const EquityLayout layout = equityLayout(r, c.width, 100, labels);
        // Comparing the optional with a plain number also fails when the marker is missing.
        EXPECT_EQ(layout.killX, c.x) << c.name;
        EXPECT_EQ(layout.killLabel, c.label) << c.name;
    }
    // A report without points draws only the shade.
    api::BacktestReportWire empty = report(0, 500, 1000);
    // A kill time inside the span isn't enough for a marker: without points in the curves there is
    // none.
    empty.killedAtMs = 700;
    const EquityLayout layout = equityLayout(empty, 400, 100, labels);
    EXPECT_TRUE(layout.shade.has_value());
    EXPECT_FALSE(layout.killX || layout.startY);
}

}  // namespace backtest_text_test
}  // namespace pm::app::strategy
