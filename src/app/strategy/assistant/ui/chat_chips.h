#pragma once

#include <QPoint>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class QFontMetrics;
class QToolButton;

namespace pm::app::strategy::ui {

// A suggestion under the chat: a whole question that is sent at once, or the start of a
// sentence that fills the composer for the trader to finish (it ends with a space).
struct ChatChip {
    QString id;
    QString label;
    QString text;
    bool sendsAtOnce = false;
    bool operator==(const ChatChip&) const = default;
};

// The chips for a trader with a bot (reviews and questions about it) or without (what to build).
std::vector<ChatChip> chatChips(bool hasBot);

// The room a row of chips lays them out in, in pixels along the row.
struct ChipRowMetrics {
    int margin = 0;   // before the first chip and after the last
    int spacing = 0;  // between two chips, and between a chip and an arrow
    int arrow = 0;    // an arrow's width at either end
};

// The run of whole chips a row shows when it starts at the chip `first`, measured from the
// row's leading edge. A row too short for every chip shows no chip in part: an arrow at an
// end stands for the chips beyond it.
struct ChipWindow {
    int first = 0;
    int last = -1;         // the last chip shown (inclusive); -1 without chips
    bool earlier = false;  // chips before `first`: the leading arrow shows
    bool later = false;    // chips after `last`: the trailing arrow shows
    int offset = 0;        // how far the row is moved toward its leading edge
    int lead = 0;          // the room before the shown chips (the leading arrow's)
    int span = 0;          // the width that shows the chips, after `lead`
    bool operator==(const ChipWindow&) const = default;
};

// The window of chips of these widths that starts at `first` (clamped to the chips there are,
// and back to the last start that still fills the row) in a row `room` pixels wide.
ChipWindow chipWindow(std::span<const int> widths, int first, int room,
                      const ChipRowMetrics& metrics);
// The window one step on toward the trailing end (it shows at least the next hidden chip), or
// back toward the leading end (it shows the chip before); the same window at either end.
ChipWindow chipWindowAfter(std::span<const int> widths, const ChipWindow& now, int room,
                           const ChipRowMetrics& metrics);
ChipWindow chipWindowBefore(std::span<const int> widths, const ChipWindow& now, int room,
                            const ChipRowMetrics& metrics);
// The nearest window to `now` that shows the chip `index` whole.
ChipWindow chipWindowShowing(std::span<const int> widths, const ChipWindow& now, int index,
                             int room, const ChipRowMetrics& metrics);

// A chip's label on one line where it fits in `room` pixels, else on two, broken at the space
// that leaves the lines most even (a label without a space stays on one).
QString chipLabelIn(const QString& label, const QFontMetrics& metrics, int room);

// The chips side by side in one row that scrolls sideways, compact, labels at 11 points. Where
// the column is too narrow for them all, it shows whole chips only, and an arrow at each end
// beyond which more chips wait; the arrow, the wheel, a drag and the keyboard's focus move the
// row by whole chips; a chip too wide for the row between the arrows takes a second line. A chip
// is enabled only while no turn runs; pressing it sends its text or fills the composer.
class ChatChips final : public QScrollArea {
    Q_OBJECT

  public:
    struct Actions {
        std::function<void(const QString& text)> send;
        std::function<void(const QString& text)> prefill;
    };

    explicit ChatChips(Actions actions, QWidget* parent = nullptr);

    void present(bool hasBot, bool enabled);
    const std::vector<ChatChip>& chips() const { return chips_; }
    // The row of chips inside the scrolling area.
    QWidget* row() const { return widget(); }
    // The arrows before the shown chips and after them ("strategy-chips-earlier",
    // "strategy-chips-later"), shown only while chips wait beyond them.
    QToolButton* earlierArrow() const { return earlier_; }
    QToolButton* laterArrow() const { return later_; }
    const ChipWindow& shownChips() const { return window_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void rebuild();
    void restyle();
    // Gives a label too wide for the room between the two arrows a second line.
    void fitLabels();
    std::vector<int> chipWidths() const;
    ChipRowMetrics metrics() const;
    // Lays the row out at the window that starts at `first`.
    void showFrom(int first);
    void applyWindow(const ChipWindow& window);
    void stepLater();
    void stepEarlier();
    void reveal(const QToolButton* chip);

    Actions actions_;
    std::vector<ChatChip> chips_;
    std::vector<QToolButton*> buttons_;
    QToolButton* earlier_ = nullptr;
    QToolButton* later_ = nullptr;
    ChipWindow window_;
    bool placing_ = false;
    // The wheel's turns not yet a whole step (a touchpad sends small ones).
    int wheelRest_ = 0;
    // A press that may become a drag of the row: where it started and what of it is not yet
    // a whole step.
    std::optional<QPoint> pressAt_;
    int dragDone_ = 0;
    bool dragged_ = false;
};

}  // namespace pm::app::strategy::ui
