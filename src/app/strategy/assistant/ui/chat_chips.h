#pragma once

#include <QPoint>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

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

// The chips side by side in one row that scrolls sideways, compact, labels at 11 points: where the
// column is too narrow for them all, the chip at its edge shows in part, the cue that there are
// more. The wheel, a drag and the keyboard's focus scroll it; no scroll bar covers the chips. A
// chip is enabled only while no turn runs; pressing it sends its text or fills the composer.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();

    Actions actions_;
    std::vector<ChatChip> chips_;
    std::vector<QToolButton*> buttons_;
    // A press that may become a drag of the row: where it started and the scroll then.
    std::optional<QPoint> pressAt_;
    int pressScroll_ = 0;
    bool dragged_ = false;
};

}  // namespace pm::app::strategy::ui
