// Telling rows of the Russian table: the plural forms of ICU's Russian rule, texts whose exact
// characters matter, study labels, and the fallback to English of a key the table lacks. Expected
// texts are written out by hand.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

// The rows and the tests at the end read this one tree; the fallback test builds its own, since it
// needs a table with gaps.
const Translations& russian() {
    return test::languageTree<AppLocale::ru>();
}

// The Row holds all that a test needs, so the fixture is empty. Plural, Exact, Studies and Trading
// instantiate it under separate prefixes.
class RussianText : public ::testing::TestWithParam<Row> {};

// Each row is a test of its own and is reported under its suite's prefix and its index, so adding
// a row in the middle renumbers those after it.
TEST_P(RussianText, ReadsAsWritten) {
    test::expectRow(russian(), GetParam());
}

// one: 1, 21, 101; few: 2-4, 22-24; many: 0, 5-20, 25-30, 111; other: fractions.
INSTANTIATE_TEST_SUITE_P(
    Plural, RussianText,
    ::testing::Values(
        Row{u"trail.ticks", {{u"count", "1"}, {u"n", 1}}, u"1 тик"},
        Row{u"trail.ticks", {{u"count", "2"}, {u"n", 2}}, u"2 тика"},
        Row{u"trail.ticks", {{u"count", "5"}, {u"n", 5}}, u"5 тиков"},
        Row{u"trail.ticks", {{u"count", "11"}, {u"n", 11}}, u"11 тиков"},
        Row{u"trail.ticks", {{u"count", "21"}, {u"n", 21}}, u"21 тик"},
        Row{u"trail.ticks", {{u"count", "22"}, {u"n", 22}}, u"22 тика"},
        Row{u"trail.ticks", {{u"count", "25"}, {u"n", 25}}, u"25 тиков"},
        Row{u"trail.ticks", {{u"count", "0"}, {u"n", 0}}, u"0 тиков"},
        Row{u"trail.ticks", {{u"count", "111"}, {u"n", 111}}, u"111 тиков"},
        Row{u"trail.ticks", {{u"count", "1,5"}, {u"n", 1.5}}, u"1,5 тика"},
        Row{u"chart.interval.minutes", {{u"n", 0}}, u"0 минут"},
        Row{u"chart.interval.minutes", {{u"n", 101}}, u"101 минута"},
        Row{u"chart.interval.minutes", {{u"n", 3}}, u"3 минуты"},
        Row{u"ticket.contractCount", {{u"count", "3"}, {u"n", 3}}, u"3 контракта"},
        Row{u"ticket.contractCount", {{u"count", "5"}, {u"n", 5}}, u"5 контрактов"},
        Row{u"ticket.bracketInTicks",
            {{u"count", "12"}, {u"label", "Стоп-лосс"}, {u"n", 12}},
            u"Стоп-лосс: 12 тиков"},
        Row{u"alerts.ordersPlaced", {{u"count", "1"}, {u"n", 1}}, u"Выставлен 1 ордер"},
        Row{u"alerts.ordersPlaced", {{u"count", "24"}, {u"n", 24}}, u"Выставлено 24 ордера"},
        Row{u"listing.starsGained", {{u"count", "5"}, {u"n", 5}}, u"5 новых звёзд за 7 дней"},
        // The form follows n; the text shows failed and total.
        Row{u"floor.cancelFailed",
            {{u"details", "нет маржи"}, {u"failed", "2"}, {u"n", 21}, {u"total", "21"}},
            u"Отмена отклонена для 2 из 21 ордера: нет маржи"},
        Row{u"strategy.rules.pickTop",
            {{u"count", "3"}, {u"n", 3}},
            u"Держит 3 контракта с лучшим рангом"}));

// Some of these texts begin or end with a blank or a comma, such as " и ", "Бид " and ", в
// пределах лимита…". Those characters are part of the text, and trimming them in the table fails
// the row. Arguments go in by name, in whatever order the row lists them, and may be numbers:
// trail.ticksShort gets 7 as a number and gives "7т".
INSTANTIATE_TEST_SUITE_P(
    Exact, RussianText,
    ::testing::Values(
        Row{u"ticket.flatten", {}, u"Закрыть всё"},
        Row{u"ticket.flattenLong", {{u"qty", "3"}}, u"Закрыть лонг 3"},
        // The value moves to the end, after a colon.
        Row{u"shell.deleteTypeToConfirm",
            {{u"word", "удалить"}},
            u"Для подтверждения введите: удалить"},
        Row{u"strategyTrading.chatBot", {{u"handle", "ada"}}, u"Бот ada"},
        Row{u"chart.crosshairDate",
            {{u"day", "5"}, {u"month", "мар"}, {u"weekday", "Вт"}, {u"year", "24"}},
            u"Вт, 5 мар '24"},
        Row{u"ticket.trailRunning",
            {{u"phase", "взведён"}, {u"symbol", "RUST"}},
            u"RUST: трейлинг уже работает на сервере (взведён); ордер с автотрейлингом заменит "
            u"его план. Управление \u2014 в разделе \u00abПозиции\u00bb."},
        Row{u"ticket.sizeTipLimit", {{u"limit", "50"}}, u", в пределах лимита позиции (50 контр.)"},
        Row{u"trail.ticksShort", {{u"ticks", 7}}, u"7т"},
        Row{u"trail.highAtLeast", {}, u"максимумом \u2265"},
        Row{u"ticket.closing", {}, u"Закрытие\u2026"}, Row{u"signIn.agreeBetween", {}, u" и "},
        Row{u"quote.bidLabel", {}, u"Бид "},
        Row{u"listing.rule.stars", {}, u"Не менее 5 000 звёзд"},
        Row{u"search.noMatch",
            {{u"query", "zig"}},
            u"По запросу \u00abzig\u00bb ничего не найдено."},
        Row{u"positions.trailOn",
            {{u"state", "Взведён"}, {u"plan", "ATR"}, {u"summary", "старт 2"}, {u"note", "N"}},
            u"Взведён\nATR (старт 2) \u2014 нажмите, чтобы выключить\nN"},
        Row{u"strategyChat.connect.keyHint", {}, u"sk-or-\u2026"},
        Row{u"strategyChat.creditsOut",
            {},
            u"На вашем аккаунте OpenRouter закончились кредиты. Пополните их на "
            u"https://openrouter.ai/settings/credits и попробуйте ещё раз."}));

// The last part of a choice key is the option's own value, with its blanks, plus signs, slashes
// and brackets, so a key path can't be treated as a chain of identifiers. Input labels belong to
// their study: "length" is "Период" for kama but "Длина" for advdec, and changing one must not
// change the other. Some labels are expected in Latin letters, such as "SMMA (RMA)", "HL2" and
// "p".
INSTANTIATE_TEST_SUITE_P(
    Studies, RussianText,
    ::testing::Values(
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + полосы Боллинджера"},
        Row{u"studies.bb.choices.maType.SMMA (RMA)", {}, u"SMMA (RMA)"},
        Row{u"studies.vpfr.choices.volume.Up/Down", {}, u"Вверх/вниз"},
        Row{u"studies.cks.name", {}, u"Стоп Чанде \u2014 Кролла"},
        Row{u"studies.kama.inputs.length", {}, u"Период"},
        Row{u"studies.advdec.inputs.length", {}, u"Длина"},
        Row{u"studies.vwap.inputs.show1", {}, u"Множитель полос #1"},
        Row{u"studies.fisher.bands.m075", {}, u"-0.75"}, Row{u"studies.cks.inputs.p", {}, u"p"},
        Row{u"studies.sources.close", {}, u"Закрытие"}, Row{u"studies.sources.hl2", {}, u"HL2"}));

// The heatmap tooltip: the change after "за сегодня"; the chart's order-type label is "Лимит",
// where the other order-type labels say "Лимитный".
INSTANTIATE_TEST_SUITE_P(
    Trading, RussianText,
    ::testing::Values(Row{u"heatmap.tooltip",
                          {{u"change", "+1 %"},
                           {u"last", "10"},
                           {u"name", "N"},
                           {u"symbol", "ABC"},
                           {u"traded", "5"}},
                          u"N \u00b7 ABC\nПоследняя 10   за сегодня +1 %\nОборот за сегодня 5"},
                      Row{u"chart.orderTypes.limit", {}, u"Лимит"},
                      Row{u"ticket.kind.limit", {}, u"Лимитный"}));

// Reaches the same table through typed members and the study map, where the rows above use key
// paths.
TEST(RussianTexts, TypedAccessorsAndTheStudyMapGiveTheTableTexts) {
    const Translations& t = russian();
    EXPECT_EQ(t.locale(), AppLocale::ru);
    EXPECT_EQ(t.ticket.flattenShort({.qty = "2"}), u"Закрыть шорт 2");
    // The arguments stand in the order of the struct's fields, as C++ asks of designated
    // initializers. The Russian sentence has an order of its own, with the trail of 3 before the
    // step of 2, so swapped placeholders would show.
    EXPECT_EQ(t.trail.summary({.start = "1", .step = "2", .trail = "3", .when = "каждый тик"}),
              u"старт 1, трейлинг 3, шаг 2, каждый тик");
    // Zero takes the "many" form in Russian, the same one as 5 or 11.
    EXPECT_EQ(t.trail.ticks({.count = "0", .n = 0}), u"0 тиков");
    // Kept in a local so that the pointer from find() is used while the map is alive.
    const StudyTextMap map = t.studies();
    const StudyTexts* vol = map.find(u"vol");
    // ASSERT, because the checks below dereference the pointer.
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(vol->name, u"Объём");
    EXPECT_EQ(vol->shortName, u"Объём");
}

// Asks the table about each key rather than comparing texts, so a key that silently falls back to
// English is caught even where no row covers it.
TEST(RussianTexts, EveryKeyIsTranslated) {
    const LocaleTexts& texts = russian().texts();
    // Counts through the keys by number, which needs TextKey to run from 0 without gaps up to
    // kTextKeyCount.
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        // EXPECT keeps the loop going, so one run lists the path of every untranslated key.
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(RussianTexts, AKeyTheTableLacksGivesTheEnglishText) {
    // Removes one plain and one plural text. It must outlive the tree below, which is given only a
    // pointer to it.
    const test::TableWithout without(builtInTable(AppLocale::ru),
                                     {u"common.retry", u"ticket.contractCount"});
    const Translations partial(AppLocale::ru, without.get());
    // Compared with the English tree here and with the written-out word below, so the fallback is
    // checked both through the typed member and by key path.
    EXPECT_EQ(partial.common.retry(), test::englishTree().common.retry());
    EXPECT_EQ(partial[u"common.retry"]->text(), u"Retry");
    // A plural text the table lacks takes the English forms by the English rule.
    EXPECT_EQ(partial.ticket.contractCount({.count = "21", .n = 21}), u"21 contracts");
    // Its neighbours stay Russian.
    EXPECT_EQ(partial.common.delete_(), u"Удалить");
    // The number 21 tells the two rules apart. Russian puts it with 1 and gives "21 тик"; English
    // puts it with the plurals and gives "21 contracts" above. Had the missing text been chosen by
    // the Russian rule, it would have taken the English singular form.
    EXPECT_EQ(partial.trail.ticks({.count = "21", .n = 21}), u"21 тик");
}

}  // namespace
}  // namespace pm::app::i18n
