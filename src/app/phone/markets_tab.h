#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "app/phone/markets_pages.h"
#include "app/phone/phone_shell.h"
#include "core/observable.h"

class QAction;
class QToolButton;
class QVBoxLayout;

namespace pm::api {
class EndpointListings;
}
namespace pm::app::auth {
class Identity;
}

namespace pm::app::phone {

class MarketRowDelegate;
class MarketsList;
struct MarketsEntry;
class SwipePager;
class UnderlineTabs;

// The phone's Markets tab: the strip of pages (watchlist, all, a page per category, heatmap,
// rivals) with the markets menu beside it, over the pages side by side. A tab tap slides to its
// page without selecting the pages passed; a request jumps there at once. Rows open their chart;
// a long press opens the row menu where one is offered.
class MarketsTab : public PhoneTabPage {
    Q_OBJECT

  public:
    // The height of the markets menu's item.
    static constexpr int kMenuItemHeight = 48;

    struct Options {
        // The signed-in trader (who may delist); none: the process's.
        auth::Identity* identity = nullptr;
        // Delisting and listing; none: the app's client.
        api::EndpointListings* listings = nullptr;
        // The list-a-repository sheet, giving the new contract's symbol; none: the app's sheet.
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> listRepo;
        core::Clock* clock = nullptr;  // the long press's; none: the system's
    };

    explicit MarketsTab(Options options, QWidget* parent = nullptr);
    explicit MarketsTab(QWidget* parent = nullptr) : MarketsTab(Options{}, parent) {}
    ~MarketsTab() override;

    void refresh(const PhoneFloor& floor, const PhoneRequests& requests) override;

    const MarketsPage& page() const { return page_; }
    const MarketsPages& pages() const { return pages_; }
    std::optional<int> target() const { return target_; }
    UnderlineTabs* strip() const { return strip_; }
    SwipePager* pager() const { return pager_; }
    QToolButton* menuButton() const { return menu_; }
    // The body of a page, once built.
    QWidget* body(const MarketsPage& page) const;
    // The list of a watchlist, all or category page, once built.
    MarketsList* list(const MarketsPage& page) const;
    // The note a list page shows instead of its list (loading, empty watchlist), or null.
    QWidget* note(const MarketsPage& page) const;
    // Whether the trader may delist the contract of `symbol`.
    bool canDelist(const QString& symbol) const;
    // A tab tap.
    void choose(int index);
    // The row menu of a contract; a watchlist row gives its index and the number of rows.
    void openRowMenu(const QString& symbol, std::optional<std::pair<int, int>> place);

  private:
    void build(const PhoneFloor& floor);
    void onFeed();
    void relist();
    // The menu's texts and every page's labels and headers in the language now shown.
    void retranslate();
    void fillList(const MarketsPage& page, QWidget* body);
    std::vector<MarketsEntry> entriesOf(const MarketsPage& page) const;
    auth::Identity& identity() const;
    QWidget* makeBody(const MarketsPage& page);
    void openChart(const QString& symbol);
    void landed(int index);
    void follow();
    void listRepo();
    QString contentsSignature() const;

    Options options_;
    terminal::AccountFeed* feed_ = nullptr;
    std::unique_ptr<MarketRowDelegate> delegate_;
    MarketsPage page_ = MarketsPage::of(MarketsView::watchlist);
    MarketsPages pages_;
    std::optional<int> target_;
    std::optional<std::uint64_t> seen_;
    QString listed_;  // the page keys the pager holds
    QString contents_;
    QVBoxLayout* column_ = nullptr;
    UnderlineTabs* strip_ = nullptr;
    QToolButton* menu_ = nullptr;
    QAction* listRepoAction_ = nullptr;
    SwipePager* pager_ = nullptr;
    QHash<QString, QPointer<QWidget>> bodies_;
    bool followQueued_ = false;
    bool relistQueued_ = false;
    core::ListenerList<>::Handle feedListener_;
};

}  // namespace pm::app::phone
