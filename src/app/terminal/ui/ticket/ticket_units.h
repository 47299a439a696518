#pragma once

#include <QWidget>

#include <array>

#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/ticket/ticket_presenter.h"
#include "app/terminal/ui/view_colors.h"
#include "core/observable.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace pm::app::terminal::ui {

class TicketField;

// How many contracts to trade and what the order costs and risks: the quantity row, the
// presets, the size slider against the largest order, the sizing card and the loss at the stop.
// The presets, the slider and the card follow the desk's live data; the rest the ticket.
class TicketUnitsSection : public QWidget {
    Q_OBJECT

  public:
    TicketUnitsSection(trading::TicketModel& ticket, QWidget* parent = nullptr);
    ~TicketUnitsSection() override;
    void refresh();
    // The presets, the slider and the card.
    void refreshLive();
    const UnitsView& view() const { return view_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QWidget* makeQtyRow(QWidget* parent);
    QWidget* makeSliderRow(QWidget* parent);
    QWidget* makeCard(QWidget* parent);
    // The share of the largest order beside the slider while its design box holds it, on a line
    // of its own under the slider where a longer translation needs more.
    void placeSizeText();

    trading::TicketModel& ticket_;
    bool touch_;
    SectionFold fold_;
    TicketField* qty_;
    QLabel* contracts_;
    QToolButton* down_ = nullptr;
    QToolButton* up_ = nullptr;
    std::array<QPushButton*, std::size(kQtyPresets)> presets_{};
    QWidget* sliderRow_;
    QLabel* sizeCaption_;
    QSlider* slider_;
    QLabel* sizeText_;
    QHBoxLayout* sliderLine_ = nullptr;
    QVBoxLayout* sliderColumn_ = nullptr;
    bool sizeTextBelow_ = false;
    std::array<QLabel*, 3> cardLabels_{};
    std::array<QLabel*, 3> cardValues_{};
    QLabel* risk_;
    UnitsView view_;
    std::optional<std::int64_t> maxQty_;
    struct Shown {
        UnitsInput input;
        ViewColors colors;
        const i18n::Translations* texts;
        const i18n::Fmt* fmt;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    LastShown<Shown> shown_;
    // The presets' style sheets (chosen, other), made again only when the colours change.
    LastShown<ViewColors> presetColors_;
    std::array<QString, 2> presetSheets_;
    core::ListenerList<>::Handle liveListener_;
};

}  // namespace pm::app::terminal::ui
