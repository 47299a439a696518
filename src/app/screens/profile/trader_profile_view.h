#pragma once

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/profile/trader_profile.h"
#include "app/settings/ui/avatars.h"
#include "core/clock.h"
#include "core/life_token.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pm::app::auth {
class Identity;
}
namespace pm::app::terminal {
class ContractCatalog;
}
namespace pm::platform {
class UrlLauncher;
}

namespace pm::app::screens {

// The holdings ring: the track, then each share clockwise from 12 o'clock with flat ends, gaps
// between two or more slices. Only draws.
class DonutPainter : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSize = 168;
    static constexpr double kThickness = 0.16;
    static constexpr double kGapRadians = 0.025;

    explicit DonutPainter(QWidget* parent = nullptr);
    void set(std::vector<double> shares, std::vector<QColor> colours, QColor track);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<double> shares_;
    std::vector<QColor> colours_;
    QColor track_;
};

// The bars of the last 30 days, oldest at the left in every layout direction. Only draws.
class DayBarsPainter : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 56;

    explicit DayBarsPainter(QWidget* parent = nullptr);
    void set(std::array<std::optional<double>, 30> values, QColor up, QColor down, QColor baseline);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::array<std::optional<double>, 30> values_;
    QColor up_, down_, baseline_;
};

struct TraderProfileOptions {
    // Value-initialised here: its constructor is explicit, and a designated initialiser that
    // leaves it out would copy-initialise it from {}.
    profile::TraderProfileSource source{};
    // Margins and the legend's place follow it; none: the window's layout.
    std::optional<bool> compact;
    // None: the app's catalog, identity, launcher and the system clock.
    terminal::ContractCatalog* catalog = nullptr;
    auth::Identity* identity = nullptr;
    platform::UrlLauncher* launcher = nullptr;
    core::Clock* clock = nullptr;
    shell::HandleAvatar::Options avatar;
};

// A trader's public card: the header from the row at once, then the holdings and the last 30
// days once the profile loaded, or a note with Retry when it failed.
class TraderProfileView : public QWidget {
    Q_OBJECT

  public:
    enum class Content { loading, failed, loaded };

    TraderProfileView(api::LeaderRow row, api::LeaderPeriod period, TraderProfileOptions options,
                      QWidget* parent = nullptr);
    ~TraderProfileView() override;

    Content content() const { return content_; }
    QPushButton* retryButton() const { return retry_; }
    shell::HandleAvatar* avatar() const { return avatar_; }
    // Compact, the view asks for all the height its bottom sheet allows.
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* makeHeader();
    void load();
    QCoro::Task<void> loadProfile();
    void showNote(const QString& text, bool retry);
    void showProfile(const api::TraderProfileWire& profile);
    QWidget* makePortfolio(const std::vector<api::HoldingWire>& positions, QWidget* parent);
    QWidget* makeJournal(const std::vector<api::JournalDayWire>& days, QWidget* parent);
    bool compact() const;

    api::LeaderRow row_;
    api::LeaderPeriod period_;
    TraderProfileOptions options_;
    Content content_ = Content::loading;
    int loadSerial_ = 0;
    shell::HandleAvatar* avatar_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QPushButton* retry_ = nullptr;
    core::LifeToken life_;
};

// Shows the profile of `row` for `period` over the window of `context`: a dialog at most 640
// wide and 85 % high, or in a compact window a phone sheet with a drag handle at 90 % of the
// height. Completes when closed.
QCoro::Task<void> showTraderProfile(QWidget* context, api::LeaderPeriod period, api::LeaderRow row,
                                    TraderProfileOptions options = {});

struct OpenTraderProfileOptions {
    TraderProfileOptions view;
    // The signed-in trader; none: the session's.
    std::optional<QUuid> signedInUser;
};

// The profile of a trader named in the chat: today's standing, or the zero row without one.
QCoro::Task<void> openTraderProfile(QWidget* context, bool github, QString handle, QString userId,
                                    OpenTraderProfileOptions options = {});

}  // namespace pm::app::screens
