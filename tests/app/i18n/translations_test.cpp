#include "app/i18n/translations.h"
#include "app/i18n/text_errors.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace pm::app::i18n {

namespace generated {
extern const CompiledTable kTable_test_ru;
}

namespace {

TEST(Translations, FixedTextsComeAsSharedConstants) {
    const Translations& t = test::englishTree();
    EXPECT_EQ(t.common.zld(), u"ZLD");
    EXPECT_EQ(t.settings.savedOnDevice(), u"Saved on this device.");
    // The same object on every read: no text is built for a fixed key.
    EXPECT_EQ(&t.common.zld(), &t.common.zld());
    EXPECT_EQ(&t.settings.account, &t.settings.account);
}

TEST(Translations, TypedTextWithParameters) {
    const Translations& t = test::englishTree();
    EXPECT_EQ(t.settings.account.floorNameGithub({.signedInWith = u"Signed in with GitHub"}),
              u"Signed in with GitHub. Your GitHub handle is your floor name.");
    EXPECT_EQ(t.settings.admin.changedBy({.date = "3 Mar", .handle = "ada", .time = "10:15"}),
              u"Last changed by ada, 3 Mar 10:15.");
}

TEST(Translations, TypedPluralTextChoosesByN) {
    const Translations& t = test::englishTree();
    EXPECT_EQ(t.ticket.contractCount({.count = "1", .n = 1}), u"1 contract");
    EXPECT_EQ(t.ticket.contractCount({.count = "0", .n = 0}), u"0 contracts");
    EXPECT_EQ(t.ticket.contractCount({.count = "2", .n = 2}), u"2 contracts");
    // The form follows n, not the shown count.
    EXPECT_EQ(t.floor.cancelFailed({.details = "x", .failed = "3", .n = 1, .total = "1"}),
              u"Cancel rejected for 3 of 1 order: x");
}

TEST(Translations, LookupByDottedKey) {
    const Translations& t = test::englishTree();
    ASSERT_TRUE(t[u"common.zld"]);
    EXPECT_FALSE(t[u"common.zld"]->isFunction());
    EXPECT_EQ(t[u"common.zld"]->text(), u"ZLD");
    for (const char16_t* unknown :
         {u"Common.zld", u"common.zld ", u"common", u"", u"settings.account"})
        EXPECT_FALSE(t[unknown]) << QString::fromUtf16(unknown).toStdString();

    const auto github = t[u"settings.account.floorNameGithub"];
    ASSERT_TRUE(github);
    EXPECT_TRUE(github->isFunction());
    EXPECT_EQ((*github)({{u"signedInWith", "X"}}), u"X. Your GitHub handle is your floor name.");
    EXPECT_THROW((*github)({}), TextArgumentError);
    EXPECT_THROW((*github)({{u"signedInwith", "X"}}), TextArgumentError);
    EXPECT_THROW((*github)({{u"signedInWith", "X"}, {u"extra", "Y"}}), TextArgumentError);
    EXPECT_THROW((*github)({{u"signedInWith", "X"}, {u"signedInWith", "Y"}}), TextArgumentError);
    EXPECT_THROW(github->text(), TextArgumentError);

    const auto contracts = t[u"ticket.contractCount"];
    ASSERT_TRUE(contracts);
    EXPECT_EQ((*contracts)({{u"n", 1}, {u"count", "1"}}), u"1 contract");
    EXPECT_EQ((*contracts)({{u"n", 3}, {u"count", "3"}}), u"3 contracts");
    EXPECT_EQ((*contracts)({{u"n", 1.0}, {u"count", "1"}}), u"1 contract");
    EXPECT_EQ((*contracts)({{u"n", 1.5}, {u"count", "1.5"}}), u"1.5 contracts");
    EXPECT_THROW((*contracts)({{u"n", "1"}, {u"count", "1"}}), TextArgumentError);
    EXPECT_THROW((*contracts)({{u"count", "1"}}), TextArgumentError);
}

TEST(Translations, KeyOnlyAndMapTextsAreFoundByKey) {
    const Translations& t = test::englishTree();
    ASSERT_TRUE(t[u"floor.orderType.stop"]);
    EXPECT_EQ(t[u"floor.orderType.stop"]->text(), u"stop");
    EXPECT_FALSE(t[u"floor.orderType"]);
    EXPECT_TRUE(t[u"ladder.recenter"]);
    EXPECT_TRUE(t[u"push.mentionTitle"]);
    EXPECT_TRUE(t[u"studies.bb.choices.maType.SMMA (RMA)"]);
}

TEST(Translations, ALanguageFallsBackToEnglishPerKey) {
    const Translations ru(AppLocale::ru, &generated::kTable_test_ru);
    EXPECT_EQ(ru.meta().locale, AppLocale::ru);
    EXPECT_EQ(ru.common.ok(), u"ОК");
    EXPECT_EQ(ru.common.zld(), u"ZLD");  // not in the test table: English
    EXPECT_EQ(ru[u"floor.orderType.stop"]->text(), u"стоп");
    EXPECT_EQ(ru[u"floor.orderType.limit"]->text(),
              test::englishTree()[u"floor.orderType.limit"]->text());
    EXPECT_FALSE(ru[u"common.okay"]);
    // Russian forms by ICU's Russian rule; English forms keep the English rule.
    EXPECT_EQ(ru.ticket.contractCount({.count = "1", .n = 1}), u"1 контракт");
    EXPECT_EQ(ru.ticket.contractCount({.count = "3", .n = 3}), u"3 контракта");
    EXPECT_EQ(ru.ticket.contractCount({.count = "0", .n = 0}), u"0 контрактов");
    EXPECT_EQ(ru.ticket.contractCount({.count = "21", .n = 21}), u"21 контракт");
    EXPECT_EQ(ru.journal.tradeCount({.count = "21", .n = 21}), u"21 trades");
}

// The interface's trees of a right-to-left language put each value that reads left to right in
// an isolate, so that a leading figure does not make the line read left to right and two figures
// keep their order; the tables as written (and English, and a key that falls back to English)
// join their values as given.
TEST(Translations, TheInterfacesRightToLeftTextsIsolateTheirLeftToRightValues) {
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    const auto isolated = [&](const char16_t* value) {
        return lri + QString::fromUtf16(value) + pdi;
    };
    const Translations ar(AppLocale::ar, builtInTable(AppLocale::ar), ValueRuns::isolated);
    // Arabic's percent sign stands between two left-to-right marks.
    const QString pct = QStringLiteral("26\u200e%\u200e");
    EXPECT_EQ(ar.ticket.sizeOfMax({.max = "97", .pct = pct}),
              lri + pct + pdi + QStringLiteral(" من الحد الأقصى ") + isolated(u"97"));
    // A value with Arabic letters, an isolated one and one of signs only are taken as given.
    EXPECT_EQ(
        ar.orders.cancelOrderTooltip({.price = isolated(u"12.5"), .symbol = "RUST", .type = "حد"}),
        QStringLiteral("إلغاء أمر حد على ") + isolated(u"RUST") + QStringLiteral(" بسعر ") +
            isolated(u"12.5"));
    EXPECT_EQ(ar.ticket.lossAtStop({.fees = "\u2014", .risk = "\u2014"}),
              QStringLiteral("الخسارة عند الإيقاف ≈ \u2014 (شاملة رسوم \u2014)"));
    // Plural texts and texts by dotted key alike.
    EXPECT_EQ(ar.ticket.contractCount({.count = "5", .n = 5}),
              isolated(u"5") + QStringLiteral(" عقود"));
    EXPECT_EQ((*ar[u"ticket.sizeOfMax"])({{u"max", "97"}, {u"pct", "26%"}}),
              isolated(u"26%") + QStringLiteral(" من الحد الأقصى ") + isolated(u"97"));
    // Hebrew as Arabic; Latin letters the template writes against a value read in its run,
    // a Hebrew prefix letter and its hyphen stay out of it.
    const Translations hebrew(AppLocale::he, builtInTable(AppLocale::he), ValueRuns::isolated);
    EXPECT_EQ(hebrew.ticket.contractCount({.count = "7", .n = 7}),
              isolated(u"7") + QStringLiteral(" חוזים"));
    EXPECT_EQ(hebrew.positions.ticksShort({.ticks = "\u200e-40"}), isolated(u"\u200e-40t"));
    EXPECT_EQ(
        hebrew.orders.cancelOrderTooltip({.price = "12.5", .symbol = "RUST", .type = "לימיט"}),
        QStringLiteral("ביטול פקודת לימיט של ") + isolated(u"RUST") + QStringLiteral(" ב-") +
            isolated(u"12.5"));
    // As written, the table joins its values as they come.
    const Translations plain(AppLocale::ar, builtInTable(AppLocale::ar));
    EXPECT_EQ(plain.ticket.sizeOfMax({.max = "97", .pct = "26%"}),
              QStringLiteral("26% من الحد الأقصى 97"));
    // English texts, and an Arabic tree's key that falls back to English, read left to right.
    const Translations english(AppLocale::en, &englishTable(), ValueRuns::isolated);
    EXPECT_EQ(english.ticket.sizeOfMax({.max = "97", .pct = "26%"}), u"26% of max 97");
    const test::TableWithout gaps(builtInTable(AppLocale::ar), {u"ticket.sizeOfMax"});
    const Translations partial(AppLocale::ar, gaps.get(), ValueRuns::isolated);
    EXPECT_EQ(partial.ticket.sizeOfMax({.max = "97", .pct = "26%"}), u"26% of max 97");
}

}  // namespace
}  // namespace pm::app::i18n
