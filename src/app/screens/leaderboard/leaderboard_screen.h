#pragma once

#include <qcoro/qcorotask.h>
#include <QTimeZone>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/shell/ui/avatars.h"
#include "app/terminal/ui/segmented_choice.h"
#include "core/life_token.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pm::api {
class EndpointExchange;
}
namespace pm::core {
class Clock;
}

namespace pm::app::screens {

class LeaderBoard;
class ShownPoller;

struct LeaderboardScreenOptions {
    // None: the app's client.
    api::EndpointExchange* exchange = nullptr;
    // The poll's timers and the subtitle's time; none: the system clock.
    core::Clock* clock = nullptr;
    // The subtitle's local time; none: the device's zone.
    std::optional<QTimeZone> zone;
    // A chosen row; none: its trader's profile for the shown period.
    std::function<void(const api::LeaderRow& row, api::LeaderPeriod period)> onOpen;
    shell::HandleAvatar::Options avatar;
};

// The traders ranked by the net of their closed trades over the day, week or all time: the top
// 25 of the chosen period, the signed-in trader's row marked. Loads every 30 seconds while shown;
// a reply for a period no longer chosen is dropped. As a page it shows its own title.
class LeaderboardScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kPollInterval{30'000};
    static constexpr int kLimit = 25;
    static constexpr int kNarrowWidth = 520;
    static constexpr int kMaxWidth = 1200;

    explicit LeaderboardScreen(bool page, QWidget* parent = nullptr)
        : LeaderboardScreen(page, LeaderboardScreenOptions{}, parent) {}
    LeaderboardScreen(bool page, LeaderboardScreenOptions options, QWidget* parent = nullptr);
    ~LeaderboardScreen() override;

    api::LeaderPeriod period() const { return period_; }
    const std::optional<std::vector<api::LeaderRow>>& rows() const { return rows_; }
    bool failed() const { return failed_; }
    bool ticking() const;
    bool narrow() const { return narrow_; }
    // Room kept below the last row for what floats over the screen's bottom (the phone's bar):
    // the content still scrolls under it, and its end clears it.
    void setBottomInset(int inset);
    int bottomInset() const { return bottomInset_; }
    terminal::SegmentedChoiceOf<api::LeaderPeriod>* periodChoice() const { return choice_; }
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    // The framed message shown instead of the board, and its Retry.
    QLabel* message() const { return message_; }
    QPushButton* retryButton() const { return retry_; }
    LeaderBoard* board() const { return board_; }

    // Chooses a period: the board clears to "Loading…" and loads at once.
    void select(api::LeaderPeriod period);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    void placeColumn();
    void refreshBody();
    void load();
    QCoro::Task<void> fetch(api::LeaderPeriod period);
    void openRow(const api::LeaderRow& row);
    api::EndpointExchange& exchange() const;
    core::Clock& clock() const;

    bool page_;
    LeaderboardScreenOptions options_;
    api::LeaderPeriod period_ = api::LeaderPeriod::day;
    std::optional<std::vector<api::LeaderRow>> rows_;
    bool failed_ = false;
    bool narrow_ = false;
    bool bodyStale_ = true;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    terminal::SegmentedChoiceOf<api::LeaderPeriod>* choice_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* messageFrame_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* retry_ = nullptr;
    LeaderBoard* board_ = nullptr;
    ShownPoller* poller_ = nullptr;
    core::LifeToken life_;
    int bottomInset_ = 0;
};

}  // namespace pm::app::screens
