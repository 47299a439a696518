#pragma once

#include <QScrollArea>
#include <QString>

#include <functional>
#include <vector>

class QHBoxLayout;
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

// The chips side by side in one row that scrolls sideways. A chip is enabled only while no turn
// runs; pressing it sends its text or fills the composer with it.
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

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void fitHeight();

    Actions actions_;
    QWidget* strip_;
    QHBoxLayout* row_;
    std::vector<ChatChip> chips_;
    std::vector<QToolButton*> buttons_;
};

}  // namespace pm::app::strategy::ui
