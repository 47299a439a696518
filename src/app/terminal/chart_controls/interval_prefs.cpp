/*
 * Orders and labels chart intervals, and holds the favourites, custom intervals and folded
 * sections of an interval button. Insertions into either list are followed by sortIntervals, so
 * the order is that of compareIntervals, and an erase leaves the rest in order. The changing
 * methods call notifyListeners last, once the new state is in place. customIntervalOf stands apart
 * from that state: it turns a dialog's count into a Timeframe that a caller can hand to addCustom.
 */
#include "app/terminal/chart_controls/interval_prefs.h"

#include <algorithm>

#include "app/i18n/translations.h"

namespace pm::app::terminal::chart_controls {

using market::IntervalUnit;
using market::Timeframe;

namespace {

int sectionIndex(const Timeframe& interval) {
    const QString section = interval.section();
    const auto& sections = market::intervalSections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].title == section)
            return static_cast<int>(i);
    }
    // A section missing from the table gets the index after the last one, so its intervals sort
    // behind the known sections.
    return static_cast<int>(sections.size());
}

// Tick and range counts are no span of time, so the count itself is the length. Lengths are
// comparable within one section, which is why compareIntervals settles the section first.
std::int64_t lengthOf(const Timeframe& interval) {
    if (interval.unit == IntervalUnit::tick || interval.unit == IntervalUnit::range)
        return interval.count;
    return interval.seconds();
}

void sortIntervals(std::vector<Timeframe>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Timeframe& a, const Timeframe& b) {
        return compareIntervals(a, b) < 0;
    });
}

bool contains(const std::vector<Timeframe>& list, const Timeframe& interval) {
    return std::find(list.begin(), list.end(), interval) != list.end();
}

}  // namespace

int compareIntervals(const Timeframe& a, const Timeframe& b) {
    const int bySection = sectionIndex(a) - sectionIndex(b);
    if (bySection != 0)
        return bySection;
    const std::int64_t la = lengthOf(a);
    const std::int64_t lb = lengthOf(b);
    // Compares instead of subtracting, since a 64-bit difference might not fit the int result.
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

QString intervalLongLabel(const i18n::Translations& t, const Timeframe& interval) {
    const auto& texts = t.chart.interval;
    const std::int64_t n = interval.count;
    switch (interval.unit) {
        case IntervalUnit::tick:
            return texts.ticks({.n = n});
        case IntervalUnit::second:
            return texts.seconds({.n = n});
        case IntervalUnit::minute:
            // 120 minutes read as 2 hours, while 90 is no multiple of 60 and stays 90 minutes.
            if (n % 60 == 0)
                return texts.hours({.n = n / 60});
            return texts.minutes({.n = n});
        case IntervalUnit::day:
            return texts.days({.n = n});
        case IntervalUnit::week:
            return texts.weeks({.n = n});
        case IntervalUnit::month:
            return texts.months({.n = n});
        case IntervalUnit::range:
            break;
    }
    return texts.ranges({.n = n});
}

QString intervalSectionLabel(const i18n::Translations& t, const QString& section) {
    const auto& texts = t.chart.interval.sections;
    if (section == u"Ticks")
        return texts.ticks();
    if (section == u"Seconds")
        return texts.seconds();
    if (section == u"Minutes")
        return texts.minutes();
    if (section == u"Hours")
        return texts.hours();
    if (section == u"Days")
        return texts.days();
    if (section == u"Ranges")
        return texts.ranges();
    return section;
}

IntervalPrefs::IntervalPrefs(QObject* parent)
    : ChangeNotifier(parent),
      favorites_(parseAll({QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("15"),
                           QStringLiteral("60")})) {}

std::vector<Timeframe> IntervalPrefs::parseAll(const QStringList& texts) {
    std::vector<Timeframe> out;
    for (const QString& text : texts) {
        const std::optional<Timeframe> parsed = Timeframe::parse(text);
        // The search is linear and needs no order, so sorting can wait until the list is complete.
        if (parsed && !contains(out, *parsed))
            out.push_back(*parsed);
    }
    sortIntervals(out);
    return out;
}

bool IntervalPrefs::isFavorite(const Timeframe& interval) const {
    return contains(favorites_, interval);
}

bool IntervalPrefs::isCustom(const Timeframe& interval) const {
    return contains(custom_, interval);
}

void IntervalPrefs::toggleFavorite(const Timeframe& interval) {
    // std::erase returns how many entries it removed, so one call both tests and removes; 0 means
    // the interval was no favourite yet.
    if (std::erase(favorites_, interval) == 0) {
        favorites_.push_back(interval);
        sortIntervals(favorites_);
    }
    notifyListeners();
}

void IntervalPrefs::addCustom(const Timeframe& interval) {
    if (contains(Timeframe::all(), interval) || contains(custom_, interval))
        return;
    custom_.push_back(interval);
    sortIntervals(custom_);
    notifyListeners();
}

void IntervalPrefs::removeCustom(const Timeframe& interval) {
    if (std::erase(custom_, interval) == 0)
        return;
    // Without this a deleted custom interval would stay a favourite. Erasing one that is no
    // favourite does nothing.
    std::erase(favorites_, interval);
    notifyListeners();
}

void IntervalPrefs::toggleSection(const QString& name) {
    if (collapsed_.erase(name) == 0)
        collapsed_.insert(name);
    notifyListeners();
}

int customIntervalMax(CustomIntervalType type) {
    return type == CustomIntervalType::minutes ? 1440 : 24;
}

Timeframe customIntervalOf(CustomIntervalType type, long long count) {
    // 30 hours become 24 and then 1440 minutes, and a count of 0 or below becomes 1. Clamping
    // before the multiplication keeps it from overflowing.
    const long long clamped = std::clamp<long long>(count, 1, customIntervalMax(type));
    const long long minutes = type == CustomIntervalType::minutes ? clamped : clamped * 60;
    // 2 hours and 120 minutes give the same Timeframe, so addCustom treats them as one interval.
    return Timeframe{.unit = IntervalUnit::minute, .count = minutes};
}

}  // namespace pm::app::terminal::chart_controls
