#pragma once

#include <QWidget>

#include <memory>

#include "app/terminal/trading/ticket_model.h"
#include "core/observable.h"

class QFrame;
class QScrollArea;

namespace pm::app::terminal::ui {

class TicketExitsSection;
class TicketHeader;
class TicketKindRow;
class TicketPositionActions;
class TicketPriceBlock;
class TicketQuoteRow;
class TicketSubmitBlock;
class TicketUnitsSection;

// The order ticket on screen: the header, quote row, kind tabs, price block, units, exits and
// position actions scrolling together above the fixed submit block. Docked it is 300 wide on
// the panel colour with a border on its leading side; as a sheet it takes the height it needs,
// the scrolling part shrinking first. It owns its ticket model.
class TicketPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDockedWidth = 300;

    explicit TicketPanel(trading::TicketPanel panel, QWidget* parent = nullptr);
    ~TicketPanel() override;

    trading::TicketModel& model() const { return *model_; }
    // The window's asks moved to another object (or none).
    void setAsks(trading::TicketAsks* asks) { model_->setAsks(asks); }
    QScrollArea* scrollArea() const { return scroll_; }
    TicketSubmitBlock* submitBlock() const { return submit_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refresh();

    std::unique_ptr<trading::TicketModel> model_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QFrame* rule_ = nullptr;
    TicketHeader* header_ = nullptr;
    TicketQuoteRow* quote_ = nullptr;
    TicketKindRow* kind_ = nullptr;
    TicketPriceBlock* price_ = nullptr;
    TicketUnitsSection* units_ = nullptr;
    TicketExitsSection* exits_ = nullptr;
    TicketPositionActions* actions_ = nullptr;
    TicketSubmitBlock* submit_ = nullptr;
    core::ListenerList<>::Handle modelListener_;
    core::ListenerList<>::Handle qtyListener_;
    core::ListenerList<>::Handle trailsListener_;
};

}  // namespace pm::app::terminal::ui
