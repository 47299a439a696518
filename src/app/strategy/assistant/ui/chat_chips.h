#pragma once

#include <QString>
#include <QWidget>

#include <functional>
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

// The chips side by side, going on to further lines where the column is too narrow for them
// all, so that every chip reads whole. A chip is enabled only while no turn runs; pressing it
// sends its text or fills the composer with it.
class ChatChips final : public QWidget {
    Q_OBJECT

  public:
    struct Actions {
        std::function<void(const QString& text)> send;
        std::function<void(const QString& text)> prefill;
    };

    explicit ChatChips(Actions actions, QWidget* parent = nullptr);

    void present(bool hasBot, bool enabled);
    const std::vector<ChatChip>& chips() const { return chips_; }

  private:
    void rebuild();

    Actions actions_;
    std::vector<ChatChip> chips_;
    std::vector<QToolButton*> buttons_;
};

}  // namespace pm::app::strategy::ui
