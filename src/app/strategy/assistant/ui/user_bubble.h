#pragma once

#include <QWidget>

#include "app/strategy/assistant/chat_session.h"

class QTextEdit;

namespace pm::app::strategy::ui {

// The trader's message: a raised, bordered bubble on the trailing side of the column, its text
// selectable and shown as typed. Mirrored right to left with the layout.
class UserBubble : public QWidget {
    Q_OBJECT

  public:
    explicit UserBubble(const StrategyUserEntry& entry, QWidget* parent = nullptr);

    // Shows the entry's text; nothing happens when it is unchanged.
    void setEntry(const StrategyUserEntry& entry);
    QString text() const { return text_; }
    // The box, for probes of where the bubble sits.
    QWidget* bubble() const { return bubble_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void restyle();

    QString text_;
    QWidget* bubble_;
    QTextEdit* body_;
};

}  // namespace pm::app::strategy::ui
