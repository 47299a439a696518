#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/symbol_match.h"
#include "core/observable.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;

namespace pm::core {
class Clock;
}

namespace pm::app::terminal {

class AccountFeed;
class WindowContext;

namespace search_detail {
class ResultsDelegate;
class ResultsModel;
}  // namespace search_detail

// What the search is opened with. With `onPick` the search picks a symbol (a tap closes it and
// hands the symbol over); without it, a tap puts the symbol on the watchlist or takes it off and
// the search stays open. `onSymbol` receives a symbol listed from the search.
struct SymbolSearchArgs {
    AccountFeed& feed;
    std::function<void(QString)> onSymbol;
    std::function<void(QString)> onPick;
    // "Now" for the new-listings chip; none: the feed's clock.
    core::Clock* clock = nullptr;
    // Opens the list-a-repository sheet over a view and gives the symbol listed; none: the
    // sheet the start-up installed (setListRepoSheet).
    std::function<QCoro::Task<std::optional<QString>>(QWidget*)> listRepo;
};

// The list-a-repository sheet of every search whose args give none. The listing stands on the
// terminal, so the terminal cannot include its sheet: the app's start-up installs it once, on
// the GUI thread, before any window; without it the search's list-a-repository button does
// nothing.
void setListRepoSheet(std::function<QCoro::Task<std::optional<QString>>(QWidget*)> sheet);

// The search's content: header, query field, filter chips, the result list and the footer. In
// its dialog form it takes the arrow keys, Enter and Escape; in its sheet form (compact
// layout) it has no highlight and no keys.
class SymbolSearchView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 52;
    static constexpr int kDialogMaxWidth = 720;
    static constexpr int kDialogHeight = 560;
    static constexpr int kSheetChipsHeight = 44;

    SymbolSearchView(SymbolSearchArgs args, bool sheet, QWidget* parent = nullptr);
    ~SymbolSearchView() override;

    bool isSheet() const { return sheet_; }
    AccountFeed& feed() const { return args_.feed; }
    bool pickMode() const { return static_cast<bool>(args_.onPick); }
    const std::vector<market::SymbolInfo>& rows() const { return rows_; }
    int highlight() const { return highlight_; }
    const SearchFilter& filter() const { return filter_; }
    const std::vector<SearchChip>& chips() const { return chips_; }
    QLineEdit* queryField() const { return query_; }
    QListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* countLabel() const { return count_; }
    QLabel* hintLabel() const { return hint_; }

    // Chooses a row: picks it (and closes) in pick mode, toggles its watch mark otherwise.
    void choose(int row);
    // Moves the highlight by `delta` rows, wrapping, and scrolls it into view.
    void move(int delta);
    void chooseChip(const SearchFilter& filter);
    // Rebuilds from the feed, the catalog and the search's own state.
    void refresh();

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

  signals:
    // The search should close.
    void closeRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* makeHeader();
    QCoro::Task<void> listRepo();
    QWidget* makeQueryBox();
    QWidget* makeFooter();
    void onQueryEdited();
    void refreshChips();
    void refreshTexts();
    void scrollToHighlight();
    void setHighlight(int row);
    bool handleKey(QKeyEvent* event);

    SymbolSearchArgs args_;
    bool sheet_;
    SearchFilter filter_;
    QSet<QString> fresh_;
    std::vector<market::SymbolInfo> rows_;
    std::vector<SearchChip> chips_;
    int highlight_ = 0;

    QLabel* title_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QPushButton* listRepo_ = nullptr;
    QLineEdit* query_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    QWidget* chipBox_ = nullptr;
    QScrollArea* chipScroll_ = nullptr;
    std::vector<QAbstractButton*> chipButtons_;
    QListView* list_ = nullptr;
    search_detail::ResultsModel* model_ = nullptr;
    search_detail::ResultsDelegate* delegate_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* hint_ = nullptr;

    core::ListenerList<>::Handle feedListener_;
    ContractCatalog::Listener catalogListener_;
};

// The dialog form: at most 720 wide, 560 tall, over the window's dimming barrier.
class SymbolSearchDialog : public QDialog {
    Q_OBJECT

  public:
    SymbolSearchDialog(SymbolSearchArgs args, QWidget* parent);
    SymbolSearchView* view() const { return view_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SymbolSearchView* view_;
};

// Opens the search over the window of `context`: a modal dialog, or a bottom sheet in the
// window's overlay host in the compact layout. Completes when the search closes.
QCoro::Task<void> showSymbolSearch(QWidget* context, SymbolSearchArgs args);

// The search field of the top bar: opens the search with its arguments. Desktop: 300 × 28 with
// the shortcut label "Ctrl+K" and a tooltip; compact: the full width, 44 tall, no tooltip.
class SymbolSearchButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 28;
    static constexpr int kCompactHeight = 44;

    SymbolSearchButton(AccountFeed& feed, std::function<void(QString)> onSymbol,
                       std::function<void(QString)> onPick = {}, QWidget* parent = nullptr);
    ~SymbolSearchButton() override;

    bool compact() const;
    // "Ctrl+K": the modifier this platform names, then K.
    QString shortcutText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void followWindow();

    AccountFeed& feed_;
    std::function<void(QString)> onSymbol_;
    std::function<void(QString)> onPick_;
    QPointer<WindowContext> context_;
};

}  // namespace pm::app::terminal
