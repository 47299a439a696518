#pragma once

#include <qcoro/qcorotask.h>
#include <QTimeZone>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/screens/journal/calendar_grid.h"
#include "app/screens/journal/journal_source.h"
#include "core/life_token.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pm::core {
class Clock;
}
namespace pm::app::terminal {
class ContractCatalog;
}

namespace pm::app::screens {

class ShownPoller;

namespace journal {
class JournalCalendar;
class MonthSummary;
class TradesList;
class TradesTable;
}  // namespace journal

// Loads a bot trade's reasons (the journal source's explain).
using ExplainLoader = std::function<QCoro::Task<api::StrategyExplainWire>(std::int64_t tradeId)>;
// Opens the sheet that explains a bot trade: the view it opens over, the loader, the trade's
// symbol and id.
using ShowExplain = std::function<void(QWidget* context, ExplainLoader loader,
                                       const QString& symbol, std::int64_t tradeId)>;

struct JournalScreenOptions {
    // The poll's timers and the time of day; none: the system clock.
    core::Clock* clock = nullptr;
    // The zone trade times and the subtitle's local times are shown in; none: the device's.
    std::optional<QTimeZone> zone;
    // None: the app's catalog (the price decimals).
    const terminal::ContractCatalog* catalog = nullptr;
    // "Why?" of a bot trade; none: the bot's explanation sheet.
    ShowExplain showExplain;
};

// The trader's closed trades by UTC trading day: the month's summary and calendar and the
// selected day's totals and trades. Loads when shown, then every 30 seconds while shown; a failed
// refresh keeps what is shown. The selection and the shown month survive refreshes.
class JournalScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kPollInterval{30'000};
    static constexpr int kMaxWidth = 1200;

    explicit JournalScreen(JournalSource source = {}, QWidget* parent = nullptr)
        : JournalScreen(source, JournalScreenOptions{}, parent) {}
    JournalScreen(JournalSource source, JournalScreenOptions options, QWidget* parent = nullptr);
    ~JournalScreen() override;

    // State, for the views' tests.
    const std::optional<journal::JournalDays>& days() const { return days_; }
    bool failed() const { return failed_; }
    std::int64_t month() const { return month_; }
    const std::optional<std::int64_t>& selected() const { return selected_; }
    const std::optional<std::vector<api::TradeWire>>& trades() const { return trades_; }
    bool tradesFailed() const { return tradesFailed_; }
    bool botOnly() const { return botOnly_; }
    bool ticking() const;
    bool compact() const { return compact_; }
    // Room kept below the last row for what floats over the screen's bottom (the phone's bar):
    // the content still scrolls under it, and its end clears it.
    void setBottomInset(int inset);
    int bottomInset() const { return bottomInset_; }

    QLabel* title() const { return title_; }
    QLabel* monthLabel() const { return monthLabel_; }
    QLabel* subtitle() const { return subtitle_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QPushButton* todayButton() const { return today_; }
    QPushButton* botFilter() const { return botFilter_; }
    QLabel* message() const { return message_; }
    QPushButton* retryButton() const { return retry_; }
    journal::MonthSummary* summary() const { return summary_; }
    journal::JournalCalendar* calendar() const { return calendar_; }
    QLabel* dayTitle() const { return dayTitle_; }
    QLabel* dayTotals() const { return dayTotals_; }
    QLabel* dayNet() const { return dayNet_; }
    QLabel* daySplit() const { return daySplit_; }
    QLabel* dayMessage() const { return dayMessage_; }
    QPushButton* dayRetryButton() const { return dayRetry_; }
    journal::TradesTable* table() const { return table_; }
    journal::TradesList* list() const { return list_; }

    // The screen's actions: load (first load, refresh, retry), select a day, move the month.
    void load();
    void select(std::int64_t day, bool keepMonth = false);
    void shiftMonth(int delta);
    void setBotOnly(bool on);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<void> loadDays();
    QCoro::Task<void> loadTrades(std::int64_t day);
    // The selection's state change, whole: another day clears the trades shown.
    void applySelection(std::int64_t day, bool keepMonth);
    void why(const api::TradeWire& trade);
    void buildHeader();
    void buildDetail();
    void refresh();
    void refreshHeader();
    void refreshBody();
    void refreshDetail();
    void showTrades(const std::vector<api::TradeWire>& shown);
    void dropTrades();
    void placeColumn();
    std::int64_t now() const;
    std::int64_t today() const;
    QTimeZone zone() const;

    JournalSource source_;
    JournalScreenOptions options_;
    std::optional<journal::JournalDays> days_;
    bool failed_ = false;
    std::int64_t month_ = 0;
    std::optional<std::int64_t> selected_;
    std::optional<std::vector<api::TradeWire>> trades_;
    bool tradesFailed_ = false;
    bool botOnly_ = false;
    bool compact_ = false;

    QVBoxLayout* columnLayout_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* previous_ = nullptr;
    QLabel* monthLabel_ = nullptr;
    QToolButton* next_ = nullptr;
    QPushButton* today_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* filterRow_ = nullptr;
    QPushButton* botFilter_ = nullptr;
    QWidget* messageFrame_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* body_ = nullptr;
    journal::MonthSummary* summary_ = nullptr;
    journal::JournalCalendar* calendar_ = nullptr;
    QWidget* detail_ = nullptr;
    QLabel* dayTitle_ = nullptr;
    QLabel* dayTotals_ = nullptr;
    QLabel* dayNet_ = nullptr;
    QLabel* daySplit_ = nullptr;
    QWidget* dayMessageFrame_ = nullptr;
    QLabel* dayMessage_ = nullptr;
    QPushButton* dayRetry_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    journal::TradesTable* table_ = nullptr;
    journal::TradesList* list_ = nullptr;
    ShownPoller* poller_ = nullptr;
    core::LifeToken life_;
    int bottomInset_ = 0;
};

}  // namespace pm::app::screens
