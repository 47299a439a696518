/*
 * Checks how chart intervals are ordered, labelled, parsed and limited, and how IntervalPrefs
 * keeps the user's favourites, custom intervals and collapsed sections. The free functions are
 * tested with tables, whereas the preferences are changed step by step on one object, so each
 * check there builds on the calls before it. A signal spy counts notifications, because a call
 * that changes nothing must also stay silent.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/i18n/translations.h"
#include "app/terminal/chart_controls/interval_prefs.h"

namespace pm::app::terminal::chart_controls {
namespace {

using market::IntervalUnit;
using market::Timeframe;

Timeframe tf(IntervalUnit unit, std::int64_t count) {
    return {.unit = unit, .count = count};
}
Timeframe minutes(std::int64_t count) {
    return tf(IntervalUnit::minute, count);
}

// The section decides first and the length only within it: 1000 ticks come before 1 second, and
// ranges come after 12 months. Weeks lie between days and months.
TEST(CompareIntervals, SectionThenLength) {
    struct Case {
        Timeframe a;
        Timeframe b;
        int sign;
    };
    const Case cases[] = {
        {tf(IntervalUnit::tick, 1000), tf(IntervalUnit::second, 1), -1},
        {tf(IntervalUnit::week, 1), tf(IntervalUnit::day, 1), 1},
        {tf(IntervalUnit::week, 1), tf(IntervalUnit::month, 1), -1},
        {minutes(45), minutes(60), -1},  // 60 is in Hours
        {minutes(90), minutes(45), 1},
        {minutes(300), minutes(240), 1},
        {minutes(120), minutes(120), 0},
        {tf(IntervalUnit::range, 1), tf(IntervalUnit::month, 12), 1},
        {tf(IntervalUnit::range, 10), tf(IntervalUnit::range, 100), -1},
        {tf(IntervalUnit::tick, 10), tf(IntervalUnit::tick, 1), 1},
    };
    for (const Case& c : cases) {
        const int result = compareIntervals(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only the sign of a comparison matters and not
        // its size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.a.code().toStdString() << " vs " << c.b.code().toStdString();
        // Swapping the arguments must flip the sign; sorting with a comparison that breaks this
        // rule gives undefined results.
        const int reverse = compareIntervals(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
}

TEST(IntervalLabels, LongLabelsAndSections) {
    const i18n::Translations en;
    struct Case {
        Timeframe interval;
        const char* text;
    };
    // Minutes turn into hours only when they divide evenly: 120 becomes "2 hours" but 90 stays "90
    // minutes". A count of 1 takes the singular.
    const Case cases[] = {
        {minutes(1), "1 minute"},
        {minutes(45), "45 minutes"},
        {minutes(60), "1 hour"},
        {minutes(90), "90 minutes"},
        {minutes(120), "2 hours"},
        {tf(IntervalUnit::tick, 10), "10 ticks"},
        {tf(IntervalUnit::second, 1), "1 second"},
        {tf(IntervalUnit::day, 1), "1 day"},
        {tf(IntervalUnit::week, 1), "1 week"},
        {tf(IntervalUnit::month, 3), "3 months"},
        {tf(IntervalUnit::range, 100), "100 ranges"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(intervalLongLabel(en, c.interval), QString::fromUtf8(c.text));

    EXPECT_EQ(intervalSectionLabel(en, QStringLiteral("Minutes")), QStringLiteral("Minutes"));
    EXPECT_EQ(intervalSectionLabel(en, QStringLiteral("Ranges")), QStringLiteral("Ranges"));
    // A section name without a translation comes back as it was given.
    EXPECT_EQ(intervalSectionLabel(en, QStringLiteral("Other")), QStringLiteral("Other"));
    const i18n::Translations de(i18n::AppLocale::de, i18n::builtInTable(i18n::AppLocale::de));
    // The expected text is read from the same translation table, so the check holds even if the
    // German wording changes.
    EXPECT_EQ(intervalSectionLabel(de, QStringLiteral("Hours")),
              de.chart.interval.sections.hours());
}

TEST(IntervalPrefs, DefaultsFavouritesAndCustom) {
    IntervalPrefs prefs;
    EXPECT_EQ(prefs.favorites(),
              (std::vector<Timeframe>{minutes(1), minutes(5), minutes(15), minutes(60)}));
    EXPECT_TRUE(prefs.custom().empty());
    EXPECT_TRUE(prefs.collapsed().empty());
    QSignalSpy changes(&prefs, &core::ChangeNotifier::changed);

    // A new favourite is placed by interval order and not at the end, so 30 lands between 15 and
    // 60.
    prefs.toggleFavorite(minutes(30));
    EXPECT_EQ(prefs.favorites(), (std::vector<Timeframe>{minutes(1), minutes(5), minutes(15),
                                                         minutes(30), minutes(60)}));
    prefs.toggleFavorite(minutes(1));
    EXPECT_FALSE(prefs.isFavorite(minutes(1)));
    // One notification for each of the two toggles, whether it adds or removes.
    EXPECT_EQ(changes.count(), 2);

    prefs.addCustom(minutes(300));
    prefs.addCustom(minutes(90));
    prefs.addCustom(minutes(90));   // a repeat
    prefs.addCustom(minutes(120));  // built in
    EXPECT_EQ(prefs.custom(), (std::vector<Timeframe>{minutes(90), minutes(300)}));
    // Four calls but only two more notifications, from 2 to 4: the repeated 90 and the built-in
    // 120 are ignored without a signal. The list is sorted, so 90 stands before 300 although it
    // was added later.
    EXPECT_EQ(changes.count(), 4);

    prefs.toggleFavorite(minutes(90));
    // Removing a custom interval also takes it out of the favourites; otherwise a favourite would
    // remain for an interval that is no longer offered.
    prefs.removeCustom(minutes(90));
    EXPECT_FALSE(prefs.isFavorite(minutes(90)));
    EXPECT_EQ(prefs.custom(), std::vector<Timeframe>{minutes(300)});
    // Taken afresh here, so the check does not depend on how many notifications the toggle and the
    // removal above sent.
    const int before = changes.count();
    prefs.removeCustom(minutes(7));  // never there
    EXPECT_EQ(changes.count(), before);

    prefs.toggleSection(QStringLiteral("Minutes"));
    EXPECT_TRUE(prefs.collapsed().contains(QStringLiteral("Minutes")));
    prefs.toggleSection(QStringLiteral("Minutes"));
    EXPECT_TRUE(prefs.collapsed().empty());
}

TEST(IntervalPrefs, ParseAllSkipsBadTextsAndRepeats) {
    // "60" and "1H" are two spellings of one interval, so repeats are judged after parsing and not
    // by text. The "x" is dropped without spoiling the rest, and the result is sorted: 5, then 60.
    EXPECT_EQ(
        IntervalPrefs::parseAll({QStringLiteral("60"), QStringLiteral("x"), QStringLiteral("5"),
                                 QStringLiteral("1H"), QStringLiteral("5")}),
        (std::vector<Timeframe>{minutes(5), minutes(60)}));
}

TEST(CustomIntervalType, MaxAndClamp) {
    struct Case {
        CustomIntervalType type;
        long long count;
        std::int64_t minutes;
    };
    // The count is clamped in its own unit before it is converted: 30 hours become 24 and then
    // 1440 minutes, and -4 hours become 1 and then 60. Both types thus end at the same longest
    // interval of one day.
    const Case cases[] = {
        {CustomIntervalType::minutes, 1, 1},       {CustomIntervalType::minutes, 90, 90},
        {CustomIntervalType::minutes, 2000, 1440}, {CustomIntervalType::minutes, 0, 1},
        {CustomIntervalType::hours, 3, 180},       {CustomIntervalType::hours, 5, 300},
        {CustomIntervalType::hours, 30, 1440},     {CustomIntervalType::hours, -4, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(customIntervalOf(c.type, c.count), minutes(c.minutes)) << c.count;
    EXPECT_EQ(customIntervalMax(CustomIntervalType::minutes), 1440);
    EXPECT_EQ(customIntervalMax(CustomIntervalType::hours), 24);
}

}  // namespace
}  // namespace pm::app::terminal::chart_controls
