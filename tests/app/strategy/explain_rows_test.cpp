#include "app/strategy/explain_rows.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {
namespace explain_rows_test {

api::StrategyCandidateWire candidate(const char* symbol, std::optional<double> score,
                                     std::optional<int> rank,
                                     std::optional<QString> skip = std::nullopt) {
    api::StrategyCandidateWire c;
    c.symbol = QString::fromUtf8(symbol);
    c.score = score;
    c.rank = rank;
    c.skip = std::move(skip);
    return c;
}

class ExplainRows : public ::testing::Test {
  protected:
    std::vector<ExplainRow> rows(std::vector<api::StrategyCandidateWire> candidates,
                                 const char* traded = "CCC") const {
        api::StrategyExplainWire explain;
        explain.symbol = QString::fromUtf8(traded);
        explain.candidates = std::move(candidates);
        return explainRows(texts, fmt, explain);
    }

    const i18n::Translations texts;
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
};

TEST_F(ExplainRows, RankedByRankThenUnrankedBySymbol) {
    const std::vector<ExplainRow> shown =
        rows({candidate("BBB", std::nullopt, std::nullopt, QStringLiteral("noScore")),
              candidate("R3", 0.25, 3), candidate("AAA", -2, std::nullopt, QStringLiteral("x")),
              candidate("R1", 1.5, 1), candidate("R2", 1, 2), candidate("AA", 0, std::nullopt)});
    QStringList order;
    for (const ExplainRow& row : shown)
        order << row.symbol;
    EXPECT_EQ(order, QStringList({"R1", "R2", "R3", "AA", "AAA", "BBB"})) << "a prefix first";
    EXPECT_EQ(shown[0].score, "1.50");
    EXPECT_EQ(shown[0].rank, "1");
    EXPECT_EQ(shown[0].outcome, "Ranked");
    EXPECT_EQ(shown[4].rank, "—");
    EXPECT_EQ(shown[4].score, "-2.00");
    EXPECT_EQ(shown[5].score, "—");
    EXPECT_EQ(shown[5].outcome, "No score");
    for (const ExplainRow& row : shown)
        EXPECT_FALSE(row.traded);
}

TEST_F(ExplainRows, TheTradedRowAndEverySkipWord) {
    struct Case {
        std::optional<QString> skip;
        QString outcome;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "This trade"},
        {QStringLiteral("trader"), "Skipped, yours"},
        {QStringLiteral("skipIf"), "Skipped by skip if"},
        {QStringLiteral("noScore"), "No score"},
        {QStringLiteral("afterExitWait"), "Waiting after an exit"},
        {QStringLiteral("<b>new</b>"), "Skipped"},
    };
    for (const Case& c : cases) {
        const std::vector<ExplainRow> shown =
            rows({candidate("OTHER", 1, 1), candidate("CCC", 2, 2, c.skip)});
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_TRUE(shown[1].traded);
        EXPECT_EQ(shown[1].outcome, c.outcome);
        EXPECT_FALSE(shown[0].traded);
        EXPECT_EQ(shown[0].outcome, "Ranked");
    }
    EXPECT_TRUE(rows({}).empty());
}

}  // namespace explain_rows_test
}  // namespace pm::app::strategy
