// Values that bring direction controls of their own (a rule's code, a handle, a listed name):
// what they open closes in them and a close that is not theirs is dropped, so that an isolate
// around a value, and the text after it, hold wherever they stand.
#include "app/i18n/direction_controls.h"
#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

#include <gtest/gtest.h>

namespace pm::app::i18n {
namespace {

// The controls by their names in the texts below: <LRI>, <RLI>, <FSI>, <PDI>, <LRE>, <RLE>,
// <LRO>, <RLO>, <PDF>.
QString withControls(QString text) {
    const struct {
        const char* name;
        char16_t control;
    } names[] = {{"<LRI>", 0x2066}, {"<RLI>", 0x2067}, {"<FSI>", 0x2068},
                 {"<PDI>", 0x2069}, {"<LRE>", 0x202A}, {"<RLE>", 0x202B},
                 {"<PDF>", 0x202C}, {"<LRO>", 0x202D}, {"<RLO>", 0x202E}};
    for (const auto& n : names) {
        text.replace(QLatin1String(n.name), QChar(n.control));
    }
    return text;
}

TEST(DirectionControls, WhatAValueOpensClosesInItAndACloseNotItsOwnIsDropped) {
    const struct {
        const char* value;
        const char* balanced;
    } cases[] = {
        {"close > 1", "close > 1"},
        {"<LRI>close > 1", "<LRI>close > 1<PDI>"},        // an isolate that never closed
        {"ab<PDI>cd", "abcd"},                            // a close of the isolate around it
        {"<RLO>evil", "<RLO>evil<PDF>"},                  // an override to the line's end
        {"<LRI>a<PDI>", "<LRI>a<PDI>"},                   // balanced already
        {"<LRI><RLE>a<PDI>b", "<LRI><RLE>a<PDF><PDI>b"},  // an embedding open at its close
        {"<PDF>a", "a"},                                  // a close of nothing
        {"<RLI>a<PDF>b", "<RLI>ab<PDI>"},                 // no close across an isolate
        {"<LRE>a<PDI>b<PDF>", "<LRE>ab<PDF>"},            // nor an isolate's without one
        {"<FSI><LRO>a", "<FSI><LRO>a<PDF><PDI>"},         // closed innermost first
        {"<LRI><RLI>a<PDI>", "<LRI><RLI>a<PDI><PDI>"},
        {"<PDI><PDI><LRI>", "<LRI><PDI>"},
        {"<RLE><RLE><PDF><PDF><PDF>x", "<RLE><RLE><PDF><PDF>x"},
    };
    for (const auto& c : cases) {
        const QString value = withControls(QString::fromUtf8(c.value));
        const QString balanced = balancedDirectionControls(value);
        EXPECT_EQ(balanced, withControls(QString::fromUtf8(c.balanced))) << c.value;
        EXPECT_TRUE(directionControlsBalanced(balanced)) << c.value;
        EXPECT_EQ(directionControlsBalanced(value), value == balanced) << c.value;
        EXPECT_EQ(balancedDirectionControls(balanced), balanced) << c.value;
    }
    const struct {
        const char* text;
        bool whole;
    } isolates[] = {
        {"<LRI>a<PDI>", true},
        {"<RLI>a<PDI>", true},
        {"<LRI><FSI>a<PDI><PDI>", true},
        {"<LRI>a<PDI><LRI>b<PDI>", false},
        {"a<LRI>b<PDI>", false},
        {"<LRE>a<PDF>", false},
        {"a", false},
    };
    for (const auto& c : isolates) {
        EXPECT_EQ(isWholeIsolate(withControls(QString::fromUtf8(c.text))), c.whole) << c.text;
    }
}

// The interface's texts: a right-to-left language's isolates hold whatever controls a value
// brings, and a left-to-right language's text after a value is no longer carried off by it.
TEST(DirectionControls, TheInterfacesTextsHoldTheirRunsWhateverTheValuesBring) {
    const Translations ar(AppLocale::ar, builtInTable(AppLocale::ar), ValueRuns::isolated);
    const Translations he(AppLocale::he, builtInTable(AppLocale::he), ValueRuns::isolated);
    const Translations en(AppLocale::en, builtInTable(AppLocale::en), ValueRuns::isolated);
    const Translations plain(AppLocale::ar, builtInTable(AppLocale::ar));
    const struct {
        const char* what;
        QString shown;
        const char* expected;
    } cases[] = {
        {"a value that opens its own isolate: closed, and taken as the one run",
         ar.ticket.contractCount({.count = withControls("<LRI>5"), .n = 5}), "<LRI>5<PDI> عقود"},
        {"a value that would close the isolate early",
         ar.orders.cancelOrderTooltip(
             {.price = "12.5", .symbol = withControls("RU<PDI>ST"), .type = "حد"}),
         "إلغاء أمر حد على <LRI>RUST<PDI> بسعر <LRI>12.5<PDI>"},
        {"an override in the run, closed in it before the template's letter",
         he.positions.ticksShort({.ticks = withControls("<RLO>-40")}), "<LRI><RLO>-40<PDF>t<PDI>"},
        {"an isolate the value closes too often",
         he.ticket.contractCount({.count = withControls("<RLI>7<PDI><PDI>"), .n = 7}),
         "<RLI>7<PDI> חוזים"},
        {"left to right: the text after an override is its own",
         en.ticket.sizeOfMax({.max = withControls("97<PDI>"), .pct = withControls("<RLO>26%")}),
         "<RLO>26%<PDF> of max 97"},
        {"the tables as written join the values as given",
         plain.ticket.sizeOfMax({.max = "97", .pct = withControls("<LRI>26%")}),
         "<LRI>26% من الحد الأقصى 97"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, withControls(QString::fromUtf8(c.expected))) << c.what;
    }
    // The figures, handles and names a right-to-left interface isolates by hand.
    EXPECT_EQ(Fmt::forLocale(AppLocale::ar).ltr(withControls("@ann<PDI>a")),
              withControls("<LRI>@anna<PDI>"));
    EXPECT_EQ(Fmt::forLocale(AppLocale::ar).ltr(withControls("<RLO>@ann")),
              withControls("<LRI><RLO>@ann<PDF><PDI>"));
    EXPECT_EQ(Fmt::forLocale(AppLocale::en).ltr(withControls("<RLO>@ann")),
              withControls("<RLO>@ann"));
}

// A right-to-left sentence's Latin names, codes and figures: each stretch that reads left to right
// is one isolate, with the spaces and punctuation inside it, the signs and closing brackets that
// belong to it, and nothing of the right-to-left words or the sentence's own punctuation around it.
TEST(DirectionControls, ARightToLeftSentenceIsolatesEachStretchThatReadsLeftToRight) {
    const struct {
        const char* text;
        const char* isolated;
    } cases[] = {
        {"plovermint لعبة: أموال افتراضية (ZLD) بلا قيمة",
         "<LRI>plovermint<PDI> لعبة: أموال افتراضية (<LRI>ZLD<PDI>) بلا قيمة"},
        {"عبر GitHub أو Google أو Apple، فإنك",
         "عبر <LRI>GitHub<PDI> أو <LRI>Google<PDI> أو "
         "<LRI>Apple<PDI>، فإنك"},
        {"המשך עם Apple", "המשך עם <LRI>Apple<PDI>"},
        {"מחיר Foo Bar, 12% היום", "מחיר <LRI>Foo Bar, 12%<PDI> היום"},  // one stretch, its sign
        {"عبر GitHub (web) فقط", "عبر <LRI>GitHub (web)<PDI> فقط"},      // a pair kept whole
        {"عمرك <LRI>13<PDI> عامًا", "عمرك <LRI>13<PDI> عامًا"},            // isolated already
        {"أ <RLE>ab<PDF> ب", "أ <RLE>ab<PDF> ب"},                        // an embedding's own
        {"الرقم ١٢ فقط", "الرقم ١٢ فقط"},              // Arabic figures read as they are
        {"سطر\nLine two", "سطر\n<LRI>Line two<PDI>"},  // a stretch ends with its line
        {"Émile 😀 ok", "<LRI>Émile 😀 ok<PDI>"},        // neutrals inside a stretch
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isolatedLeftToRightRuns(withControls(QString::fromUtf8(c.text))),
                  withControls(QString::fromUtf8(c.isolated)))
            << c.text;
    }
}

}  // namespace
}  // namespace pm::app::i18n
