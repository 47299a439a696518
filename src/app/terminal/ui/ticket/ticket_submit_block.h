#pragma once

#include <QWidget>

#include "app/terminal/ui/ticket/ticket_actions_presenter.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/view_colors.h"
#include "core/observable.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace pm::app::terminal::trading {
class TicketModel;
}

namespace pm::app::strategy {
class BotLockBanner;
}

namespace pm::app::terminal::ui {

// The foot of the ticket: the submit button ("ticket-submit") in the side's colour with the side
// and the order's summary, or, while the bot holds the symbol, the bot-lock banner
// ("bot-lock-banner").
class TicketSubmitBlock : public QWidget {
    Q_OBJECT

  public:
    explicit TicketSubmitBlock(trading::TicketModel& ticket, QWidget* parent = nullptr);
    ~TicketSubmitBlock() override;

    const SubmitBlockView& view() const { return view_; }
    QPushButton* button() const { return button_; }
    strategy::BotLockBanner* banner() const { return banner_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void press();

    trading::TicketModel& ticket_;
    QStackedLayout* stack_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* side_ = nullptr;
    QLabel* summary_ = nullptr;
    strategy::BotLockBanner* banner_ = nullptr;
    SubmitBlockView view_;
    struct Shown {
        SubmitBlockInput input;
        ViewColors colors;
        const i18n::Translations* texts;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    LastShown<Shown> shown_;
    core::ListenerList<>::Handle ticketListener_;
    core::ListenerList<>::Handle liveListener_;
};

}  // namespace pm::app::terminal::ui
