#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "api/generated/records.h"
#include "app/screens/rivals/rivals_presenter.h"
#include "app/terminal/contract_catalog.h"
#include "core/observable.h"

class QLabel;
class QScrollArea;

namespace pm::app::terminal {
class AccountFeed;
}

namespace pm::app::screens {

struct RivalsScreenOptions {
    // None: the floor host's feed.
    terminal::AccountFeed* feed = nullptr;
    // A tapped contract; none: the floor host selects it and shows the floor.
    std::function<void(const QString& symbol)> onSymbol;
    // None: the app's catalog.
    terminal::ContractCatalog* catalog = nullptr;
};

namespace rivals {

// One contract of a rivalry: its icon, symbol and name (or the leading badge), last price and
// change since the day's open. Tapping it reports the symbol.
class RivalRow : public QWidget {
    Q_OBJECT

  public:
    RivalRow(std::function<void(const QString&)> onTap, QWidget* parent);
    void set(const RivalRowTexts& texts, bool compact);
    const RivalRowTexts& texts() const { return texts_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void(const QString&)> onTap_;
    RivalRowTexts texts_;
    bool compact_ = false;
};

// One rivalry: its name and a row per contract, in the rivalry's order.
class RivalCard : public QWidget {
    Q_OBJECT

  public:
    RivalCard(std::function<void(const QString&)> onTap, QWidget* parent);
    void set(const api::RivalryWire& rivalry, const std::vector<RivalRowTexts>& rows, bool compact);
    const std::vector<RivalRow*>& rows() const { return rows_; }
    int heightFor() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place();
    std::function<void(const QString&)> onTap_;
    QLabel* name_;
    std::vector<RivalRow*> rows_;
};

}  // namespace rivals

// The catalog's rivalries as cards of their contracts' prices and day changes, each card marking
// the contract that leads today. Redraws when the catalog or the feed notifies; polls nothing.
class RivalsScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 1200;

    explicit RivalsScreen(QWidget* parent = nullptr)
        : RivalsScreen(RivalsScreenOptions{}, parent) {}
    explicit RivalsScreen(RivalsScreenOptions options, QWidget* parent = nullptr);
    ~RivalsScreen() override;

    bool compact() const { return compact_; }
    int columns() const { return columns_; }
    // Room kept below the last row for what floats over the screen's bottom (the phone's bar):
    // the content still scrolls under it, and its end clears it.
    void setBottomInset(int inset);
    int bottomInset() const { return bottomInset_; }

    QLabel* title() const { return title_; }
    QLabel* caption() const { return caption_; }
    QLabel* message() const { return message_; }
    rivals::RivalCard* card(const QString& id) const { return cards_.value(id); }
    QList<rivals::RivalCard*> cards() const { return cards_.values(); }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void refreshCards();
    void placeCards();
    void followFeed();
    terminal::ContractCatalog& catalog() const;
    terminal::AccountFeed* feed() const;
    void tap(const QString& symbol);

    RivalsScreenOptions options_;
    bool compact_ = false;
    int bottomInset_ = 0;
    int columns_ = 1;
    QWidget* column_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QHash<QString, rivals::RivalCard*> cards_;
    std::vector<QString> order_;
    terminal::ContractCatalog::Listener catalogListener_;
    QPointer<terminal::AccountFeed> followed_;
    core::ListenerList<>::Handle feedListener_;
};

}  // namespace pm::app::screens
