#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/quote_presenter.h"
#include "core/clock.h"
#include "core/life_token.h"
#include "core/observable.h"

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace pm::platform {
class UrlLauncher;
}
namespace pm::app::listing {
class ListingCredit;
}

namespace pm::app::terminal {

class AccountFeed;
class SparklineView;
class SymbolDesk;
class SymbolIcon;
class WindowContext;

namespace quote_detail {
class Card;
class ChangePill;
class CreditLink;
class ElidedLine;
class FitText;
class FlowBox;
class GlyphLabel;
class RangeTrack;
class RivalChip;
}  // namespace quote_detail

// The snapshot card of a desk's active contract: symbol, name and change chip, the data
// credit, the rivals, the last price over today's path, the day range, the touch and seven
// figure rows, scrolling as one column. Rival chips ("quote-rival:<symbol>") hand their symbol
// to `onPick`; the data credit ("quote-data-credit") opens its address in the browser when the
// address may be opened. While the panel is shown it reloads today's path every 300 s; hidden
// (a background tab, a maximised neighbour) it loads nothing.
class QuotePanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds kPathReload{300};
    static constexpr int kInset = 10;
    static constexpr int kRowHeight = 34;
    static constexpr int kSparklineHeight = 64;
    static constexpr int kIconSize = 22;
    static constexpr int kChipHeight = 26;
    static constexpr int kCompactChipHeight = 44;
    static constexpr int kCreditHeight = 24;

    using DayPath = std::function<QCoro::Task<std::vector<double>>()>;

    struct Options {
        // Opens the data credit and the listed repository; none: the platform's launcher.
        platform::UrlLauncher* launcher = nullptr;
        // Plain http credits to a loopback host may open; none: when this build's server is on
        // loopback.
        std::optional<bool> allowLoopbackHttp;
        // Today's closes of the active contract; none: the desk's dayPath.
        DayPath dayPath;
    };

    QuotePanel(SymbolDesk& desk, AccountFeed& feed, std::function<void(QString)> onPick,
               QWidget* parent = nullptr);
    QuotePanel(SymbolDesk& desk, AccountFeed& feed, std::function<void(QString)> onPick,
               Options options, QWidget* parent = nullptr);
    ~QuotePanel() override;

    // What the card shows now.
    const QuotePresentation& presentation() const { return shown_; }
    bool waiting() const { return shown_.waiting; }
    // Today's closes of the symbol shown, as last loaded.
    const std::vector<double>& dayPath() const { return dayPath_; }
    bool active() const { return active_; }
    // How many day-path loads were started, for checks of the reload rule.
    int pathLoads() const { return pathLoads_; }
    // The listing credit of the contract shown (hidden for contracts without a repository).
    listing::ListingCredit* listingCredit() const { return listingCredit_; }
    // The data credit's address when it is tappable.
    std::optional<QUrl> creditUrl() const { return creditUrl_; }

    SparklineView* sparkline() const { return sparkline_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* makeCard();
    QWidget* makeTouchLine();
    QWidget* makeRows();
    void setActive(bool active);
    void onMarket();
    void loadPath();
    QCoro::Task<void> loadPathFor(QString symbol);
    void refresh();
    void refreshCard(const TerminalTheme& theme);
    void refreshCredit(const TerminalTheme& theme);
    void refreshRivals(const TerminalTheme& theme);
    void refreshTouchAndRows(const TerminalTheme& theme);
    void openCredit();
    void followWindow();
    QColor valueColour(QuoteValueColour colour, const TerminalTheme& theme) const;

    SymbolDesk& desk_;
    AccountFeed& feed_;
    std::function<void(QString)> onPick_;
    platform::UrlLauncher* launcher_;
    bool allowLoopbackHttp_;
    DayPath loadDayPath_;

    std::optional<QString> seenSymbol_;
    std::vector<double> dayPath_;
    core::Timer pathTimer_;
    bool active_ = false;
    int pathLoads_ = 0;
    QuotePresentation shown_;
    std::optional<QUrl> creditUrl_;

    QStackedWidget* pages_ = nullptr;
    QLabel* waitingLabel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    quote_detail::Card* card_ = nullptr;
    SymbolIcon* icon_ = nullptr;
    QLabel* symbolLabel_ = nullptr;
    quote_detail::ElidedLine* nameLabel_ = nullptr;
    quote_detail::ChangePill* changePill_ = nullptr;
    listing::ListingCredit* listingCredit_ = nullptr;
    quote_detail::CreditLink* credit_ = nullptr;
    QWidget* rivalsLine_ = nullptr;
    quote_detail::FlowBox* rivalsFlow_ = nullptr;
    QLabel* versusLabel_ = nullptr;
    std::map<QString, quote_detail::RivalChip*> rivalChips_;
    std::vector<QString> rivalOrder_;
    quote_detail::GlyphLabel* arrow_ = nullptr;
    quote_detail::FitText* lastPrice_ = nullptr;
    SparklineView* sparkline_ = nullptr;
    QWidget* rangeLine_ = nullptr;
    quote_detail::FitText* rangeLow_ = nullptr;
    quote_detail::FitText* rangeHigh_ = nullptr;
    quote_detail::RangeTrack* rangeTrack_ = nullptr;
    QLabel* bidLabel_ = nullptr;
    quote_detail::FitText* bidValue_ = nullptr;
    quote_detail::ChangePill* spreadPill_ = nullptr;
    QLabel* askLabel_ = nullptr;
    quote_detail::FitText* askValue_ = nullptr;
    std::vector<QLabel*> rowLabels_;
    std::vector<quote_detail::FitText*> rowValues_;
    std::vector<QWidget*> rowDividers_;
    QPointer<WindowContext> context_;

    core::ListenerList<>::Handle marketListener_;
    ContractCatalog::Listener catalogListener_;
    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::terminal
