// Telling rows of the English texts, read by dotted key and through the typed accessors. Expected
// texts are written out by hand.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {
namespace {

using test::Row;

class EnglishText : public ::testing::TestWithParam<Row> {};

TEST_P(EnglishText, ReadsAsWritten) {
    test::expectRow(test::englishTree(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Fixed, EnglishText,
    ::testing::Values(
        Row{u"common.ok", {}, u"OK"}, Row{u"common.zld", {}, u"ZLD"},
        Row{u"settings.notifications.rank", {}, u"Today's top 10"},
        Row{u"settings.emails.accountEmails",
            {},
            u"Account emails are always sent: the welcome, a repo you listed being delisted, your "
            u"account "
            u"deleted."},
        Row{u"heatmap.loadFailed", {}, u"Could not load the market. Retrying\u2026"},
        Row{u"username.status.invalid",
            {},
            u"3\u201320 letters, digits, - or _, starting with a letter or digit."},
        Row{u"consent.bodyWeb",
            {},
            u"May we use a cookie to see how plovermint is used? It is not linked to your account, "
            u"and the game "
            u"works the same either way. You can change this in Settings. "},
        Row{u"signIn.agreeBefore",
            {},
            u"By continuing with GitHub, Google or Apple, you agree to the "},
        Row{u"signIn.agreeBetween", {}, u" and the "},
        Row{u"shell.deleteConfirmWord", {}, u"delete"},
        Row{u"trail.highAtLeast", {}, u"a high \u2265"},
        Row{u"trail.lowAtMost", {}, u"a low \u2264"}, Row{u"alerts.listSeparator", {}, u", "},
        Row{u"alerts.feedStale", {}, u"No data from the exchange for 20s"},
        Row{u"quote.bidLabel", {}, u"Bid "}, Row{u"quote.askLabel", {}, u"Ask "},
        Row{u"listing.tickerHint", {}, u"2\u20135 letters"},
        Row{u"search.hintKeys",
            {},
            u"\u2191\u2193 move \u00b7 Enter or click adds to the watchlist, or removes"},
        Row{u"floor.orderType.market", {}, u"market"},
        Row{u"voice.lines.feedLost", {}, u"Connection lost"},
        Row{u"rivals.iac", {}, u"Infrastructure as code"}, Row{u"category.ai", {}, u"AI / ML"}));

INSTANTIATE_TEST_SUITE_P(
    WithParameters, EnglishText,
    ::testing::Values(
        Row{u"settings.admin.changedAt",
            {{u"time", "10:00"}, {u"date", "1 May"}},
            u"Last changed 1 May 10:00."},
        Row{u"appearance.theme.hint",
            {{u"dark", "Ink"}, {u"light", "Paper"}},
            u"Ink in dark, Paper in light."},
        Row{u"journal.windowLocal",
            {{u"from", "01:00"}, {u"to", "01:00"}},
            u"00:00 to 24:00 UTC (01:00 to 01:00 your time)"},
        Row{u"journal.dayTotals",
            {{u"trades", "3 trades"},
             {u"won", "67%"},
             {u"gross", "+12"},
             {u"fees", "1"},
             {u"best", "+9"},
             {u"worst", "-2"}},
            u"3 trades \u00b7 67% won \u00b7 gross +12 \u00b7 fees 1 \u00b7 best +9 \u00b7 worst "
            u"-2"},
        Row{u"journal.sizeAt",
            {{u"qty", "2"}, {u"entry", "10.5"}, {u"exit", "11"}},
            u"2 @ 10.5 \u2192 11"},
        Row{u"heatmap.tooltip",
            {{u"name", "Rust"},
             {u"symbol", "RUST"},
             {u"last", "12.3"},
             {u"change", "+1.2%"},
             {u"traded", "9k"}},
            u"Rust \u00b7 RUST\nLast 12.3   +1.2% today\nValue traded today 9k"},
        Row{u"heatmap.below", {{u"bound", "-5%"}}, u"<-5%"},
        Row{u"profile.rankLine",
            {{u"rank", "4"}, {u"when", "today"}, {u"trades", "2 trades"}, {u"won", "50% won"}},
            u"Rank #4 today \u00b7 2 trades \u00b7 50% won"},
        Row{u"signIn.agreeAfter",
            {{u"age", 13}},
            u", and confirm you are at least 13 years old (with a parent's permission if you are a "
            u"minor where you "
            u"live)."},
        Row{u"signIn.signingInWith", {{u"provider", "GitHub"}}, u"Signing in with GitHub\u2026"},
        Row{u"errors.chat.length", {{u"max", 280}}, u"A message is 1 to 280 characters."},
        Row{u"floor.cancelFailedOne", {{u"order", "#12"}, {u"reason", "filled"}}, u"#12 (filled)"},
        Row{u"ticket.lossAtStop",
            {{u"risk", "40"}, {u"fees", "2"}},
            u"Loss at the stop \u2248 40 (incl. 2 fees)"},
        Row{u"ticket.sizeTipLimit", {{u"limit", "50"}}, u", within the 50-contract position limit"},
        Row{u"trail.ticksShort", {{u"ticks", 7}}, u"7t"},
        Row{u"trail.atrTimesOf",
            {{u"n", "2"}, {u"length", 14}, {u"bars", "5m"}},
            u"2\u00d7ATR(14) 5m"},
        Row{u"alerts.roundTripClosed", {{u"pnl", ""}}, u"A position opened and closed"},
        Row{u"alerts.roundTripClosed", {{u"pnl", ", +5"}}, u"A position opened and closed, +5"},
        Row{u"alerts.reduced",
            {{u"head", "Sold 1 RUST"}, {u"pnl", ", +2"}, {u"position", "long 1"}},
            u"Sold 1 RUST, +2; long 1 left"},
        Row{u"status.secondsAgo", {{u"n", 5}}, u"5s ago"},
        Row{u"bottomPane.tabCount", {{u"label", "Orders"}, {u"count", "3"}}, u"Orders 3"},
        Row{u"positions.trailOff",
            {{u"plan", "ticks"}, {u"note", "Runs on the server."}},
            u"Auto trail off - click to trail the stop (ticks); right-click to change the "
            u"plan\nRuns on the server."},
        Row{u"positions.trailOn",
            {{u"state", "Armed"}, {u"plan", "ATR"}, {u"summary", "start 2"}, {u"note", "N"}},
            u"Armed\nATR (start 2) - click to turn off\nN"},
        Row{u"trades.unavailable",
            {{u"error", "timeout"}},
            u"trade history unavailable \u2014 timeout"},
        Row{u"quote.change", {{u"change", "+0.5"}, {u"pct", "+1.0%"}}, u"+0.5 (+1.0%)"},
        Row{u"search.noMatch", {{u"query", "zig"}}, u"No symbols match \"zig\"."},
        Row{u"ladder.atPrice", {{u"price", "10.25"}}, u" @ 10.25"},
        Row{u"ladder.hoverInfo",
            {{u"price", "10"}, {u"traded", "40"}, {u"exit", " \u00b7 exit here +3"}},
            u"10 \u00b7 40 traded today \u00b7 exit here +3"}));

INSTANTIATE_TEST_SUITE_P(
    Plural, EnglishText,
    ::testing::Values(
        Row{u"journal.tradeCount", {{u"count", "1"}, {u"n", 1}}, u"1 trade"},
        Row{u"journal.tradeCount", {{u"count", "0"}, {u"n", 0}}, u"0 trades"},
        Row{u"journal.tradeCount", {{u"count", "2"}, {u"n", 2}}, u"2 trades"},
        Row{u"chat.online", {{u"count", "1"}, {u"n", 1}}, u"1 online"},
        Row{u"chat.online", {{u"count", "7"}, {u"n", 7}}, u"7 online"},
        Row{u"chat.event.listedByScout",
            {{u"count", "1"}, {u"n", 1.0}, {u"price", "5"}, {u"repo", "a/b"}, {u"symbol", "AB"}},
            u"The scout listed AB (a/b) at 5: 1 new star in 7 days"},
        Row{u"chat.event.graduated",
            {{u"count", "12"}, {u"n", 12}, {u"symbol", "AB"}},
            u"AB graduated: 12 traders traded it in 14 days. It stays listed"},
        Row{u"floor.cancelFailed",
            {{u"details", "d"}, {u"failed", "1"}, {u"n", 5}, {u"total", "5"}},
            u"Cancel rejected for 1 of 5 orders: d"},
        Row{u"ticket.bracketInTicks",
            {{u"count", "1"}, {u"label", "Stop loss"}, {u"n", 1}},
            u"Stop loss in 1 tick"},
        Row{u"orders.cancelAllTitle",
            {{u"count", "1,000"}, {u"n", 1}},
            u"Cancel 1,000 working order?"},
        Row{u"orders.cancelAllTitle",
            {{u"count", "1,000"}, {u"n", 1000}},
            u"Cancel 1,000 working orders?"},
        Row{u"orders.contracts", {{u"count", "1.5"}, {u"n", 1.5}}, u"1.5 contracts"},
        Row{u"orders.stopsFor", {{u"count", "2"}, {u"n", 2}, {u"size", "4"}}, u"2 stops for 4"},
        Row{u"search.symbolCount", {{u"count", "1"}, {u"n", 1}}, u"1 symbol"},
        Row{u"listing.starsGained", {{u"count", "0"}, {u"n", 0}}, u"0 new stars in 7 days"}));

INSTANTIATE_TEST_SUITE_P(
    PhoneToUpdateFixed, EnglishText,
    ::testing::Values(
        Row{u"phone.loadingMarkets", {}, u"Loading markets\u2026"},
        Row{u"phone.order.stopLossLower", {}, u"stop loss"},
        Row{u"phone.sheets.emptyLeg", {}, u"Empty: no order on this side"},
        Row{u"chart.types.pointAndFigure", {}, u"Point & figure"},
        Row{u"chart.compactUnits.trillion", {}, u"T"}, Row{u"chart.ohlc.close", {}, u"C"},
        Row{u"chart.indicators.onChart", {}, u"ON THE CHART"},
        Row{u"chart.scrollToRealtime", {}, u"Scroll to realtime (snap back to the newest bar)"},
        Row{u"push.rankFirstTitle", {}, u"You're #1 today"},
        Row{u"pushPrompt.body",
            {},
            u"A notification on this device when your stop loss or take profit closes a position, "
            u"an order fills, you move on today's top 10, or someone @mentions you. Change them "
            u"any "
            u"time in Settings."},
        Row{u"email.footerMadeBy",
            {},
            u"plovermint, made by KESTRAVON. Play money, simulated prices."},
        Row{u"email.footerRecap",
            {},
            u"You get this because the daily recap is on in Settings \u2192 Emails."},
        Row{u"macStatus.quit", {}, u"Quit PloverMint"},
        Row{u"macMenu.settings", {}, u"Settings\u2026"},
        Row{u"macMenu.closePosition", {}, u"Close Position"},
        Row{u"macWindow.openInNewWindow", {}, u"Open in New Window"},
        Row{u"strategy.functions.ta_wpr", {}, u"Williams %R"},
        Row{u"strategy.functions.ta_rma", {}, u"Wilder's moving average"},
        Row{u"strategy.activity.separator", {}, u" \u00b7 "},
        Row{u"strategy.activity.listComma", {}, u", "},
        Row{u"strategy.activity.unavailable", {}, u"The Bot is closed for now."},
        Row{u"strategyTrading.explain.skip.skipIf", {}, u"Skipped by skip if"},
        Row{u"strategyEditor.hint", {}, u"One rule per line, e.g. score ta.roc(close, 168)"},
        Row{u"strategyChat.chips.contractsText", {}, u"Trade "},
        Row{u"strategyChat.chips.whatIfText", {}, u"What would have happened if "},
        Row{u"strategyChat.chips.whatIf", {}, u"What would have happened if \u2026?"},
        Row{u"strategyChat.connect.keyHint", {}, u"sk-or-\u2026"},
        Row{u"strategyChat.creditsOut",
            {},
            u"Your OpenRouter account is out of credits. Add credits at "
            u"https://openrouter.ai/settings/credits, then try again."},
        Row{u"update.body",
            {},
            u"This version of plovermint is no longer supported. Update the app to keep "
            u"trading."}));

INSTANTIATE_TEST_SUITE_P(
    PhoneToUpdateWithParameters, EnglishText,
    ::testing::Values(
        Row{u"phone.connection.withReason",
            {{u"reason", "timeout"}, {u"status", "Disconnected"}},
            u"Disconnected: timeout"},
        Row{u"phone.home.rank", {{u"rank", "3"}}, u"Rank #3 today"},
        Row{u"phone.sheets.moveLegTitle",
            {{u"leg", "stop loss"}, {u"quantity", "2"}, {u"side", "sell"}, {u"symbol", "CLD"}},
            u"Move CLD stop loss \u00b7 sell 2"},
        Row{u"phone.trades.tally",
            {{u"losses", "1"}, {u"trades", "4 trades"}, {u"wins", "3"}},
            u"4 trades \u00b7 3 W / 1 L"},
        Row{u"chart.crosshairDate",
            {{u"day", "5"}, {u"month", "Mar"}, {u"weekday", "Tue"}, {u"year", "24"}},
            u"Tue 5 Mar '24"},
        Row{u"chart.range.months", {{u"n", 6}}, u"6M"},
        Row{u"chart.indicators.noMatch", {{u"query", "rsx"}}, u"No indicators match \"rsx\""},
        Row{u"push.mentionBody", {{u"text", "  hi @you  "}}, u"  hi @you  "},
        Row{u"push.strategyDailyBody",
            {{u"stops", "1"}, {u"targets", "2"}, {u"trades", "3"}},
            u"Trades 3 \u00b7 targets 2 \u00b7 stops 1"},
        Row{u"email.tradeResult", {{u"pnl", "+5.00 ZLD"}, {u"symbol", "CLD"}}, u"CLD +5.00 ZLD"},
        Row{u"email.listingDelistedBody1",
            {{u"reason", "its repo was archived"}, {u"repo", "a/b"}, {u"symbol", "AB"}},
            u"AB, the contract you listed for a/b, left the floor: its repo was archived."},
        Row{u"macWindow.title", {{u"symbol", "CLD"}}, u"CLD \u2014 PloverMint"},
        Row{u"strategy.rules.strategy", {{u"name", "Momentum"}}, u"Named \u201cMomentum\u201d"},
        Row{u"strategy.rules.unknown", {{u"text", " hedge "}}, u" hedge "},
        Row{u"strategy.backtest.range",
            {{u"from", "1 May"}, {u"to", "9 May"}},
            u"1 May \u2013 9 May"},
        Row{u"strategy.pending.detail",
            {{u"trading", "3"}, {u"version", "4"}},
            u"v4 is saved and takes over at the next rebalance. Until then the bot trades v3, and "
            u"its picks are v3's."},
        Row{u"strategyTrading.fills.stop",
            {{u"fill", "Sold 2 CLD at 9"}},
            u"Sold 2 CLD at 9 (stop)"},
        Row{u"strategyEditor.at", {{u"col", 7}, {u"line", 12}}, u"line 12, col 7"},
        Row{u"strategyChat.tools.checkOk", {{u"name", "Dip"}}, u"Checked \"Dip\": no errors"},
        Row{u"strategyChat.usage.reply",
            {{u"cost", "$0.01"}, {u"input", "1k"}, {u"output", "200"}},
            u"1k in \u00b7 200 out \u00b7 $0.01"},
        Row{u"strategyChat.settings.limitMonthly",
            {{u"limit", "$5"}, {u"remaining", "$2"}},
            u"$2 left of $5 this month"}));

INSTANTIATE_TEST_SUITE_P(
    PhoneToUpdatePlural, EnglishText,
    ::testing::Values(
        Row{u"phone.orders.working", {{u"count", "1"}, {u"n", 1}}, u"1 working"},
        Row{u"phone.orders.working", {{u"count", "3"}, {u"n", 3}}, u"3 working"},
        Row{u"phone.trades.count", {{u"count", "0"}, {u"n", 0}}, u"0 trades"},
        Row{u"chart.interval.seconds", {{u"n", 1}}, u"1 second"},
        Row{u"chart.interval.seconds", {{u"n", 0}}, u"0 seconds"},
        Row{u"chart.interval.ranges", {{u"n", 2}}, u"2 ranges"},
        Row{u"strategy.rules.pickTop",
            {{u"count", "1"}, {u"n", 1}},
            u"Holds the best-ranked contract"},
        Row{u"strategy.rules.pickTop",
            {{u"count", "2"}, {u"n", 2}},
            u"Holds the 2 best-ranked contracts"},
        Row{u"strategy.today.refusal",
            {{u"count", "1"}, {u"n", 1}, {u"symbol", "CLD"}},
            u"Order refused in CLD"},
        Row{u"strategy.today.refusal",
            {{u"count", "3"}, {u"n", 3}, {u"symbol", "CLD"}},
            u"3 orders refused, the first in CLD"},
        Row{u"strategy.activity.waitingCount", {{u"count", "1"}, {u"n", 1}}, u"1 waiting"},
        Row{u"strategyTrading.botOrdersKept",
            {{u"count", "1"}, {u"n", 1}},
            u"Your bot's order stays working."},
        Row{u"strategyTrading.botOrdersKept",
            {{u"count", "4"}, {u"n", 4}},
            u"Your bot's 4 orders stay working."},
        Row{u"strategyEditor.unchanged", {{u"count", "0"}, {u"n", 0}}, u"0 unchanged lines"},
        Row{u"strategyEditor.errors", {{u"count", "1"}, {u"n", 1}}, u"1 error"}));

TEST(EnglishTexts, TypedAccessorsGiveTheTextsOfTheKeys) {
    const Translations& t = test::englishTree();
    EXPECT_EQ(t.ticket.quickQty.oneMore(), t[u"ticket.quickQty.oneMore"]->text());
    EXPECT_EQ(t.common.delete_(), t[u"common.delete"]->text());
    EXPECT_EQ(t.profile.long_({.qty = "3"}), u"Long 3");
    EXPECT_EQ(t.ticket.quickQty.setQuantity({.qty = 25}), u"Set quantity to 25");
    EXPECT_EQ(t.trail.atrOfBars({.bars = "1h", .length = 14}), u"ATR(14) 1h");
    EXPECT_EQ(t.chat.event.graduated({.count = "1", .n = 1, .symbol = "ZIG"}),
              u"ZIG graduated: 1 trader traded it in 14 days. It stays listed");
    EXPECT_EQ(t.orders.contracts({.count = "1", .n = 1.0}), u"1 contract");
    EXPECT_EQ(
        t.heatmap.tooltip({.change = "c", .last = "l", .name = "n", .symbol = "s", .traded = "t"}),
        u"n \u00b7 s\nLast l   c today\nValue traded today t");
}

TEST(EnglishTexts, EveryKeyIsWritten) {
    const LocaleTexts& texts = test::englishTree().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        const QString path = keyPath(key).toString();
        EXPECT_TRUE(texts.isTranslated(key)) << path.toStdString();
        if (keyInfo(key).kind == TextKind::Fixed) {
            EXPECT_FALSE(texts.fixed(key).isEmpty()) << path.toStdString();
        }
    }
}

}  // namespace
}  // namespace pm::app::i18n
