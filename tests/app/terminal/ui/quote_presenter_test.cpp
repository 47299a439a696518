#include "app/terminal/ui/quote_presenter.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::terminal {
namespace {

const i18n::Fmt& fmt() {
    return i18n::Fmt::current();
}

market::SymbolInfo contract(QString symbol = QStringLiteral("CLD"), int decimals = 2) {
    market::SymbolInfo info;
    info.symbol = symbol;
    info.name = QStringLiteral("Cloud Index");
    info.decimals = decimals;
    return info;
}

QuoteInput input(double last, std::optional<double> open) {
    QuoteInput in;
    in.contract = contract();
    in.last = last;
    if (open) {
        in.quote = WatchQuote{.info = *in.contract, .last = last, .dayOpen = *open};
    }
    return in;
}

TEST(QuotePresenterTest, ChangeTextToneArrowAndLastColour) {
    struct Case {
        double last;
        std::optional<double> open;
        QString text;
        ChangeTone tone;
        std::optional<ChangeTone> arrow;
        bool lastStrong;
    };
    const Case cases[] = {
        {101.25, 100.0, QStringLiteral("+1.25 (+1.25%)"), ChangeTone::up, ChangeTone::up, false},
        // The locale's minus, as every other figure writes it.
        {99.50, 100.0, QStringLiteral("-0.50 (-0.50%)"), ChangeTone::down, ChangeTone::down, false},
        {100.0, 100.0, QStringLiteral("0.00 (0.00%)"), ChangeTone::soft, std::nullopt, true},
        // A change that shows as zero has no sign, no colour and no arrow; each figure is
        // signed as it shows.
        {100.004, 100.0, QStringLiteral("0.00 (0.00%)"), ChangeTone::soft, std::nullopt, true},
        {99.996, 100.0, QStringLiteral("0.00 (0.00%)"), ChangeTone::soft, std::nullopt, true},
        {1000.01, 1000.0, QStringLiteral("+0.01 (0.00%)"), ChangeTone::up, ChangeTone::up, false},
        // No quote of the contract: nothing to compare with.
        {100.0, std::nullopt, QStringLiteral("—"), ChangeTone::soft, std::nullopt, true},
        // An open of 0: no percent, so no text, but the change still colours and points.
        {5.0, 0.0, QStringLiteral("—"), ChangeTone::up, ChangeTone::up, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        const QuotePresentation p = presentQuote(input(c.last, c.open), fmt(), i18n::t());
        ASSERT_FALSE(p.waiting);
        EXPECT_EQ(p.changeText, c.text);
        EXPECT_EQ(p.tone, c.tone);
        EXPECT_EQ(p.arrow, c.arrow);
        EXPECT_EQ(p.lastStrong, c.lastStrong);
        EXPECT_EQ(p.rows.at(1).value, c.text) << "the change row repeats the chip";
    }
}

TEST(QuotePresenterTest, WaitsWithoutAContractOrAPositiveLast) {
    QuoteInput none;
    none.last = 100;
    EXPECT_TRUE(presentQuote(none, fmt(), i18n::t()).waiting);
    EXPECT_TRUE(presentQuote(input(0.0, 100.0), fmt(), i18n::t()).waiting);
    EXPECT_TRUE(presentQuote(input(-1.0, 100.0), fmt(), i18n::t()).waiting);
    EXPECT_FALSE(presentQuote(input(0.01, 100.0), fmt(), i18n::t()).waiting);
}

TEST(QuotePresenterTest, TouchSpread) {
    struct Case {
        std::optional<double> bid;
        std::optional<double> ask;
        int decimals;
        QString text;
    };
    const Case cases[] = {
        {99.50, 100.50, 2, QStringLiteral("1.00 · 100.0 bps")},
        {99.95, 100.05, 2, QStringLiteral("0.10 · 10.0 bps")},
        {std::nullopt, 100.5, 2, QStringLiteral("—")},
        {99.5, std::nullopt, 2, QStringLiteral("—")},
        // A mid that is not above zero has no basis points.
        {-1.0, 1.0, 1, QStringLiteral("2.0 · 0.0 bps")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(touchSpreadText(c.bid, c.ask, c.decimals, fmt(), i18n::t()), c.text);
    }
}

TEST(QuotePresenterTest, DayRangePositionIsClampedAndFlatRangesSitInTheMiddle) {
    struct Case {
        double last;
        double low;
        double high;
        double position;
    };
    const Case cases[] = {
        {90, 100, 110, 0.0},  {105, 100, 110, 0.5}, {110, 100, 110, 1.0},
        {120, 100, 110, 1.0}, {100, 100, 100, 0.5}, {90, 100, 100, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(dayRangePosition(c.last, c.low, c.high), c.position)
            << c.last << " in " << c.low << ".." << c.high;
    }
}

TEST(QuotePresenterTest, RivalFigures) {
    const WatchQuote zeroOpen{.info = contract(), .last = 12, .dayOpen = 0};
    const WatchQuote up{.info = contract(), .last = 102.5, .dayOpen = 100};
    const WatchQuote down{.info = contract(), .last = 97, .dayOpen = 100};
    const WatchQuote flat{.info = contract(), .last = 100, .dayOpen = 100};

    EXPECT_EQ(rivalFigure(nullptr, fmt()), (RivalFigure{QStringLiteral("—"), ChangeTone::soft}));
    EXPECT_EQ(rivalFigure(&zeroOpen, fmt()),
              (RivalFigure{QStringLiteral("0.0%"), ChangeTone::soft}));
    EXPECT_EQ(rivalFigure(&flat, fmt()), (RivalFigure{QStringLiteral("0.0%"), ChangeTone::soft}));
    EXPECT_EQ(rivalFigure(&up, fmt()), (RivalFigure{QStringLiteral("+2.5%"), ChangeTone::up}));
    const RivalFigure fell = rivalFigure(&down, fmt());
    EXPECT_EQ(fell.tone, ChangeTone::down);
    EXPECT_TRUE(fell.text.endsWith(QStringLiteral("3.0%"))) << fell.text.toStdString();
    EXPECT_FALSE(fell.text.startsWith(u'+'));
}

TEST(QuotePresenterTest, OnlyHttpsOrDevelopmentLoopbackCreditsOpen) {
    struct Case {
        std::optional<QString> address;
        bool loopbackHttp;
        bool opens;
    };
    const Case cases[] = {
        {std::nullopt, true, false},
        {QStringLiteral(""), true, false},
        {QStringLiteral("https://data.example.com/feed"), false, true},
        {QStringLiteral("HTTPS://Data.Example.com"), false, true},
        {QStringLiteral("http://data.example.com/feed"), true, false},
        {QStringLiteral("http://127.0.0.1:8080/feed"), true, true},
        {QStringLiteral("http://localhost/feed"), true, true},
        {QStringLiteral("http://127.0.0.1:8080/feed"), false, false},
        {QStringLiteral("javascript:alert(1)"), true, false},
        {QStringLiteral("file:///etc/passwd"), true, false},
        {QStringLiteral("data:text/html,<b>x</b>"), true, false},
        {QStringLiteral("plovermint://open"), true, false},
        {QStringLiteral("https://"), true, false},
        {QStringLiteral("not an address"), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openableCreditUrl(c.address, c.loopbackHttp).has_value(), c.opens)
            << c.address.value_or(QStringLiteral("<none>")).toStdString() << " loopback "
            << c.loopbackHttp;
    }
}

TEST(QuotePresenterTest, RowsRangeAndTouch) {
    QuoteInput in = input(90, 100);
    in.bid = 89.5;
    in.ask = std::nullopt;
    const QuotePresentation without = presentQuote(in, fmt(), i18n::t());
    EXPECT_FALSE(without.range) << "no day statistics, no range line";
    ASSERT_EQ(without.rows.size(), 7u);
    const QStringList labels = {"Last", "Change", "Bid", "Ask", "Day high", "Day low", "Volume"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(without.rows[i].label, labels[i]);
    }
    EXPECT_EQ(without.rows[0].value, "90.00");
    EXPECT_EQ(without.rows[2].value, "89.50");
    EXPECT_EQ(without.rows[2].colour, QuoteValueColour::bid);
    EXPECT_EQ(without.rows[3].value, "—");
    EXPECT_EQ(without.rows[3].colour, QuoteValueColour::ask);
    EXPECT_EQ(without.rows[4].value, "—");
    EXPECT_EQ(without.rows[5].value, "—");
    EXPECT_EQ(without.rows[6].value, "—");
    EXPECT_EQ(without.spreadText, "—");

    in.dayStats = DayStats{.high = 110, .low = 100, .volume = 1500};
    const QuotePresentation with = presentQuote(in, fmt(), i18n::t());
    ASSERT_TRUE(with.range);
    EXPECT_EQ(with.range->low, "100.00");
    EXPECT_EQ(with.range->high, "110.00");
    EXPECT_DOUBLE_EQ(with.range->position, 0.0) << "last below the low: the left end";
    EXPECT_EQ(with.rows[4].value, "110.00");
    EXPECT_EQ(with.rows[5].value, "100.00");
    EXPECT_EQ(with.rows[6].value, fmt().compact(1500));
}

TEST(QuotePresenterTest, SparklineEndsAtTheLastPrice) {
    EXPECT_TRUE(quoteSparkline({}, 101).empty());
    EXPECT_EQ(quoteSparkline({99, 100}, 101), (std::vector<double>{99, 100, 101}));
}

}  // namespace
}  // namespace pm::app::terminal
