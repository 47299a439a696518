#pragma once

#include <QWidget>

#include <array>
#include <vector>

#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/ticket/ticket_presenter.h"
#include "core/observable.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace pm::app::terminal::ui {

class CaptionedField;
class TicketField;
class ToggleSwitch;
class TrailChoice;
class TrailServerNote;
class TrailWorth;

// One bracket: the label and its switch over the price field and the list of tick counts.
struct TicketBracketRow {
    QWidget* row = nullptr;
    QLabel* label = nullptr;
    ToggleSwitch* toggle = nullptr;
    TicketField* field = nullptr;
    QComboBox* ticks = nullptr;
    std::vector<std::int64_t> choices;
};

// The take-profit and stop-loss rows and the auto-trail block. The worth lines follow the
// desk's live data; the rest the ticket.
class TicketExitsSection : public QWidget {
    Q_OBJECT

  public:
    TicketExitsSection(trading::TicketModel& ticket, QWidget* parent = nullptr);
    ~TicketExitsSection() override;
    void refresh();
    void refreshWorth();
    const TicketBracketRow& takeProfit() const { return rows_[0]; }
    const TicketBracketRow& stopLoss() const { return rows_[1]; }

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void makeBracketRow(std::size_t index, QWidget* parent);
    QWidget* makeTrailBlock(QWidget* parent);
    void refreshBracket(std::size_t index);
    void refreshTrail();
    void setBreakEven(bool on);

    trading::TicketModel& ticket_;
    bool touch_;
    SectionFold fold_;
    std::array<TicketBracketRow, 2> rows_;
    QLabel* trailLabel_;
    ToggleSwitch* trailSwitch_;
    QLabel* running_;
    QWidget* trailBody_;
    TrailChoice* distance_;
    TrailChoice* update_;
    std::array<CaptionedField*, 6> trailFields_{};  // by trading::TrailField
    TrailWorth* worth_;
    QWidget* breakEvenRow_;
    QCheckBox* breakEven_;
    QLabel* breakEvenText_;
    TrailServerNote* serverNote_;
    QLabel* note_;
    core::ListenerList<>::Handle liveListener_;
};

}  // namespace pm::app::terminal::ui
