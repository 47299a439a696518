#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

#include "app/phone/markets_pages.h"
#include "app/phone/phone_shell.h"
#include "core/observable.h"

class QToolButton;
class QVBoxLayout;

namespace pm::app::phone {

class SwipePager;
class UnderlineTabs;

// The phone's Markets tab: the strip of pages (watchlist, all, a page per category, heatmap,
// rivals) with the markets menu beside it, over the pages side by side. A tab tap slides to its
// page without selecting the pages passed; a request jumps there at once. Rows open their chart;
// a long press opens the row menu where one is offered.
class MarketsTab : public PhoneTabPage {
    Q_OBJECT

  public:
    explicit MarketsTab(QWidget* parent = nullptr);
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
    // A tab tap.
    void choose(int index);
    // The row menu of a contract; a watchlist row gives its index and the number of rows.
    void openRowMenu(const QString& symbol, std::optional<std::pair<int, int>> place);

  private:
    void build(const PhoneFloor& floor);
    void onFeed();
    void relist();
    void fillList(const MarketsPage& page, QWidget* body);
    QWidget* makeBody(const MarketsPage& page);
    void landed(int index);
    void follow();
    void listRepo();
    QString contentsSignature() const;

    terminal::AccountFeed* feed_ = nullptr;
    MarketsPage page_ = MarketsPage::of(MarketsView::watchlist);
    MarketsPages pages_;
    std::optional<int> target_;
    std::optional<std::uint64_t> seen_;
    QString listed_;  // the page keys the pager holds
    QString contents_;
    QVBoxLayout* column_ = nullptr;
    UnderlineTabs* strip_ = nullptr;
    QToolButton* menu_ = nullptr;
    SwipePager* pager_ = nullptr;
    QHash<QString, QPointer<QWidget>> bodies_;
    bool followQueued_ = false;
    bool relistQueued_ = false;
    core::ListenerList<>::Handle feedListener_;
};

}  // namespace pm::app::phone
