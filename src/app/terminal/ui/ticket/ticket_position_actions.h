#pragma once

#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/terminal/ui/ticket/ticket_actions_presenter.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "core/observable.h"

namespace pm::app::terminal::trading {
class TicketModel;
}

namespace pm::app::terminal::ui {

// A 14-point progress spinner; it turns only while shown.
class WorkingSpinner : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSize = 14;
    explicit WorkingSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer timer_;
    int angle_ = 0;
};

// An outlined button with the spinner at its start while its action is under way.
class TicketActionButton : public QPushButton {
    Q_OBJECT

  public:
    explicit TicketActionButton(QWidget* parent = nullptr);
    void display(const ActionButtonView& view);
    WorkingSpinner* spinner() const { return spinner_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    WorkingSpinner* spinner_;
};

// Reverse ("ticket-reverse") above flatten ("ticket-flatten") for the ticket symbol's position.
class TicketPositionActions : public QWidget {
    Q_OBJECT

  public:
    explicit TicketPositionActions(trading::TicketModel& ticket, QWidget* parent = nullptr);
    ~TicketPositionActions() override;

    const PositionActionsView& view() const { return view_; }

  private:
    void refresh();

    trading::TicketModel& ticket_;
    TicketActionButton* reverse_;
    TicketActionButton* flatten_;
    PositionActionsView view_;
    LastShown<PositionActionsView> shown_;
    core::ListenerList<>::Handle ticketListener_;
    core::ListenerList<>::Handle liveListener_;
    core::ListenerList<>::Handle closingListener_;
};

}  // namespace pm::app::terminal::ui
