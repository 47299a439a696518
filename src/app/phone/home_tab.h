#pragma once

// The phone's first tab: the trader and the connection, the value block, four quick actions and
// a switchable short list of the watchlist, the open positions or the working orders.

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/phone/home_value.h"
#include "app/phone/phone_shell.h"
#include "app/phone/underline_tabs.h"
#include "broker/broker_records.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pm::app::auth {
class Identity;
}

namespace pm::app::phone {

class HomeHeader;
class MarketRow;

// The lists Home can show, in the switcher's order.
enum class HomeList { watchlist, positions, orders };
inline constexpr std::array<HomeList, 3> kHomeLists{HomeList::watchlist, HomeList::positions,
                                                    HomeList::orders};
QString homeListName(HomeList list);

// The switcher's counts: none without an account state; positions counts those not flat, orders
// every working order (bracket legs too).
struct HomeListCounts {
    int positions = 0;
    int orders = 0;
};
std::optional<HomeListCounts> homeListCounts(const broker::AccountState* state);
// The positions Home lists: those whose quantity is not zero, in the account's order.
std::vector<broker::Position> homePositions(const broker::AccountState& state);

// The one font size of the four quick-action labels: 12, or less when the widest label measured
// at 12 is wider than a quarter of the row less 4.
double quickActionFontSize(std::span<const double> widthsAt12, double rowWidth);

// One of the four quick actions: a 52-px circle with its icon over a one-line label.
class QuickActionButton : public QAbstractButton {
    Q_OBJECT

  public:
    QuickActionButton(QString id, int icon, QWidget* parent);
    const QString& id() const { return id_; }
    double labelSize() const { return labelSize_; }
    void setLabelSize(double size);
    QFont labelFont(double size) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString id_;
    int icon_;
    double labelSize_ = 12;
};

// The row of quick actions: heatmap, portfolio, journal and ranks.
class QuickActions : public QWidget {
    Q_OBJECT

  public:
    explicit QuickActions(QWidget* parent);
    QuickActionButton* button(const QString& id) const;
    const std::array<QuickActionButton*, 4>& buttons() const { return buttons_; }
    void retranslate();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fitLabels();
    std::array<QuickActionButton*, 4> buttons_{};
};

// One row of the short lists: the contract's icon, title over subtitle, and a trailing view.
class CompactRow : public QAbstractButton {
    Q_OBJECT

  public:
    CompactRow(const QString& key, QWidget* parent);
    void set(const QString& symbol, const QString& title, const QString& subtitle,
             const QColor& subtitleColour, std::function<void()> onTap);
    // Replaces the trailing view (owned by the row).
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return trailing_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    bool tappable() const { return static_cast<bool>(onTap_); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Symbols and names are left-to-right text: a label would align them by their own
    // direction, so the row sets the side from its layout's.
    void alignTexts();

    QWidget* icon_ = nullptr;
    QString symbol_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* trailing_ = nullptr;
    std::function<void()> onTap_;
};

// The Home tab. Made by the shell on its first visit; the chosen list lives as long as the tab.
class HomeTab : public PhoneTabPage {
    Q_OBJECT

  public:
    struct Options {
        // None: the process's.
        auth::Identity* identity = nullptr;
        HomeValueOptions value;
    };
    explicit HomeTab(QWidget* parent) : HomeTab(Options{}, parent) {}
    HomeTab(Options options, QWidget* parent);
    ~HomeTab() override;

    void refresh(const PhoneFloor& floor, const PhoneRequests& requests) override;

    HomeList list() const { return list_; }
    void choose(HomeList list);
    HomeValue* value() const { return value_; }
    QuickActions* quickActions() const { return actions_; }
    // The list switcher: the three lists sharing the width, with their icons and counts.
    UnderlineTabs* switcher() const { return switcher_ ? switcher_->widget() : nullptr; }
    // The count badge shown on a list, or none.
    std::optional<int> badge(HomeList list) const;
    // The rows shown now, by key ("watch:<symbol>", "position:<symbol>", "order:<id>"): the
    // watchlist's are market rows, the others compact rows.
    QWidget* rowWidget(const QString& key) const { return rows_.value(key); }
    CompactRow* row(const QString& key) const;
    MarketRow* marketRow(const QString& key) const;
    QStringList rowKeys() const;
    // The loading or empty note shown instead of rows, or an empty text.
    QString note() const;

  private:
    void build(const PhoneFloor& floor);
    void refreshList();
    void showRows(std::vector<QString> keys);
    void showNote(const QString& text);
    void relabelSwitcher();
    CompactRow* rowFor(const QString& key);
    void fillWatched();
    void fillPositions(const broker::AccountState& state);
    void fillOrders(const broker::AccountState& state);

    Options options_;
    HomeList list_ = HomeList::watchlist;
    QPointer<terminal::SymbolDesk> desk_;
    terminal::AccountFeed* feed_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    HomeHeader* header_ = nullptr;
    HomeValue* value_ = nullptr;
    QuickActions* actions_ = nullptr;
    std::unique_ptr<TypedUnderlineTabs<HomeList>> switcher_;
    class PortfolioNote* note_ = nullptr;
    QHash<QString, QWidget*> rows_;
    std::vector<QString> order_;
    QHash<QString, broker::WorkingOrder> shownOrders_;
    core::ListenerList<>::Handle feedListening_;
    core::ListenerList<>::Handle accountListening_;
};

}  // namespace pm::app::phone
