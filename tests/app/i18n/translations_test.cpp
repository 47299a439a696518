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

}  // namespace
}  // namespace pm::app::i18n
