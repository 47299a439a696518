#pragma once

#include <QString>
#include <QStringList>
#include <set>
#include <vector>

#include "core/observable.h"
#include "market/timeframe.h"

namespace pm::app::i18n {
class Translations;
}

namespace pm::app::terminal::chart_controls {

// Orders intervals by menu section (ticks, seconds, minutes, hours, days, ranges, then any
// other), then by length: the count for tick and range intervals, the seconds for the rest.
int compareIntervals(const market::Timeframe& a, const market::Timeframe& b);
// "2 hours", "45 minutes", "1 week" in the trader's language; whole hours read as hours.
QString intervalLongLabel(const i18n::Translations& t, const market::Timeframe& interval);
// The shown title of a menu section ("Minutes"); a name of no section is returned unchanged.
QString intervalSectionLabel(const i18n::Translations& t, const QString& section);

// The favourite intervals, the trader's custom intervals and the folded menu sections of one
// interval button. Held in memory only: a new button starts again from the defaults.
class IntervalPrefs : public core::ChangeNotifier {
    Q_OBJECT

  public:
    explicit IntervalPrefs(QObject* parent = nullptr);

    // Sorted by compareIntervals, without repeats; 1, 5, 15 and 60 minutes at start.
    std::vector<market::Timeframe> favorites() const { return favorites_; }
    // Sorted, without repeats, never an interval of the built-in table.
    const std::vector<market::Timeframe>& custom() const { return custom_; }
    const std::set<QString>& collapsed() const { return collapsed_; }

    bool isFavorite(const market::Timeframe& interval) const;
    bool isCustom(const market::Timeframe& interval) const;

    void toggleFavorite(const market::Timeframe& interval);
    // Nothing for a built-in interval or one held already.
    void addCustom(const market::Timeframe& interval);
    // Also drops it from the favourites; notifies only when it was there.
    void removeCustom(const market::Timeframe& interval);
    void toggleSection(const QString& name);

    // Parses interval texts, skipping unreadable ones and repeats, sorted.
    static std::vector<market::Timeframe> parseAll(const QStringList& texts);

  private:
    std::vector<market::Timeframe> favorites_;
    std::vector<market::Timeframe> custom_;
    std::set<QString> collapsed_;
};

// The units of the custom interval dialog, in its order.
enum class CustomIntervalType { minutes, hours };

// The largest count offered: one day (1440 minutes, 24 hours).
int customIntervalMax(CustomIntervalType type);
// The minute interval of a count, clamped to 1..max first; hours are held as minutes.
market::Timeframe customIntervalOf(CustomIntervalType type, long long count);

}  // namespace pm::app::terminal::chart_controls
