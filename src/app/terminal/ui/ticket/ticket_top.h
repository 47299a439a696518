#pragma once

// The upper half of the ticket: the symbol header, the quote row, the order-kind tabs and the
// price block. Each part refreshes from the ticket's presenter; the quote row and the price block
// also on the desk's live data.

#include <QAbstractButton>
#include <QWidget>

#include <array>

#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/ticket/ticket_presenter.h"
#include "app/terminal/ui/view_colors.h"
#include "core/observable.h"

class QLabel;
class QPushButton;
class QToolButton;
class QStackedWidget;

namespace pm::app::terminal::ui {

class ElidedLabel;
class QuoteHalf;
class TicketField;

// The symbol in large bold text and, when it differs, the contract's name as an outlined badge.
class TicketHeader : public QWidget {
    Q_OBJECT

  public:
    TicketHeader(trading::TicketModel& ticket, QWidget* parent = nullptr);
    void refresh();
    QLabel* symbol() const { return symbol_; }
    ElidedLabel* badge() const { return badge_; }

  private:
    trading::TicketModel& ticket_;
    terminal::SymbolIcon* icon_;
    QLabel* symbol_;
    ElidedLabel* badge_;
    std::optional<TicketHeaderView> shown_;
    core::ListenerList<>::Handle liveListener_;
};

// Sell at the bid, the spread over the quantity, buy at the ask; laid out left to right always.
class TicketQuoteRow : public QWidget {
    Q_OBJECT

  public:
    TicketQuoteRow(trading::TicketModel& ticket, QWidget* parent = nullptr);
    ~TicketQuoteRow() override;
    void refresh();
    const QuoteRowView& view() const { return view_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    trading::TicketModel& ticket_;
    QuoteHalf* sell_;
    QuoteHalf* buy_;
    QLabel* spread_;
    QLabel* qty_;
    QuoteRowView view_;
    struct Shown {
        QuoteRowView view;
        ViewColors colors;
        const i18n::Translations* texts;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    LastShown<Shown> shown_;
    core::ListenerList<>::Handle liveListener_;
};

// One order-kind tab: the label over an underline.
class KindTab : public QAbstractButton {
    Q_OBJECT

  public:
    KindTab(int height, QWidget* parent = nullptr);
    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override { return {60, height_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int height_;
    bool chosen_ = false;
};

// Market, limit and stop; a tap always reseeds, also on the chosen tab.
class TicketKindRow : public QWidget {
    Q_OBJECT

  public:
    TicketKindRow(trading::TicketModel& ticket, QWidget* parent = nullptr);
    void refresh();

  private:
    trading::TicketModel& ticket_;
    std::array<KindTab*, 3> tabs_{};
};

// "Price" over the price (a field, or a read-only box for market orders), re-sync, and the
// at-touch button (limit) or the source chip (market, stop).
class TicketPriceBlock : public QWidget {
    Q_OBJECT

  public:
    TicketPriceBlock(trading::TicketModel& ticket, QWidget* parent = nullptr);
    ~TicketPriceBlock() override;
    void refresh();
    const PriceBlockView& view() const { return view_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    trading::TicketModel& ticket_;
    QLabel* caption_;
    QStackedWidget* price_;
    TicketField* field_;
    QLabel* marketBox_;
    QToolButton* resync_;
    QPushButton* atTouch_;
    QLabel* source_;
    PriceBlockView view_;
    struct Shown {
        PriceBlockView view;
        QString priceText;
        ViewColors colors;
        const i18n::Translations* texts;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    LastShown<Shown> shown_;
    core::ListenerList<>::Handle liveListener_;
};

}  // namespace pm::app::terminal::ui
