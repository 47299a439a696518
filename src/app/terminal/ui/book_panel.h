#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/book_ladder.h"
#include "core/observable.h"

class QAbstractButton;
class QListView;
class QMenu;
class QStackedWidget;
class QLabel;

namespace pm::app::terminal {

class SymbolDesk;
class WindowContext;

// The fonts and colours the ladder is painted with.
struct LadderLook {
    QFont price;
    QFont size;
    QFont total;
    QFont last;
    QFont caption;
    QColor strong;  // sizes
    LadderPalette palette;

    static LadderLook of(const TerminalTheme& theme);
};

// Paints a ladder layout: depth bars, the three columns of each level, the middle row and the
// pressure footer. Nothing is computed here.
void paintLadder(QPainter& painter, const LadderLayout& layout, const LadderLook& look);

namespace book_detail {
class LadderView;
class PrintsModel;
}  // namespace book_detail

// The depth and tape of one desk's contract: a tab with the price ladder (side filter, price
// grouping, bid/ask pressure) and a tab with the newest market trades. It only reads the desk;
// rows do not react to input. Ladder, captions and trades stay left to right in every language.
class BookPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTradeRowHeight = 22;

    explicit BookPanel(SymbolDesk& desk, QWidget* parent = nullptr);
    ~BookPanel() override;

    bool showsTrades() const { return showTrades_; }
    BookSides sides() const { return sides_; }
    int group() const { return group_; }
    bool upTick() const { return lastTick_.upTick; }
    BookPricing pricing() const;

    // The ladder area and its latest layout (none while the desk has no book).
    QWidget* ladderView() const;
    std::optional<LadderLayout> ladderLayout() const;
    QListView* tradesView() const { return trades_; }
    QMenu* groupingMenu() const { return groupMenu_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* makeTabs();
    QWidget* makeToolbar();
    QWidget* makeTradesPage();
    void onMarket();
    void refresh();
    void refreshGroupMenu();
    void setShowTrades(bool trades);
    void setSides(BookSides sides);
    void setGroup(int group);
    void followWindow();

    SymbolDesk& desk_;
    bool showTrades_ = false;
    BookSides sides_ = BookSides::both;
    int group_ = 1;
    LastTick lastTick_;

    std::vector<QAbstractButton*> tabs_;
    std::vector<QAbstractButton*> sideButtons_;
    QAbstractButton* groupButton_ = nullptr;
    QMenu* groupMenu_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QWidget* captions_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    book_detail::LadderView* ladder_ = nullptr;
    QListView* trades_ = nullptr;
    book_detail::PrintsModel* printsModel_ = nullptr;
    QLabel* noTrades_ = nullptr;
    QPointer<WindowContext> context_;

    core::ListenerList<>::Handle marketListener_;
    core::ListenerList<>::Handle bookListener_;
    core::ListenerList<>::Handle printsListener_;
};

}  // namespace pm::app::terminal
