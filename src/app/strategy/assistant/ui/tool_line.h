#pragma once

#include <QWidget>

#include "app/strategy/assistant/chat_session.h"

class QLabel;

namespace pm::app::strategy::ui {

// One tool call of the model, as a line: the tool's icon (the failure icon in the warning colour
// when the call did not go through) and what it did. Keyed "strategy-tool-" and the tool's id.
class ToolLine : public QWidget {
    Q_OBJECT

  public:
    explicit ToolLine(const StrategyToolEntry& entry, QWidget* parent = nullptr);

    void setEntry(const StrategyToolEntry& entry);
    QString text() const;
    QLabel* icon() const { return icon_; }

  private:
    void refresh();

    StrategyToolEntry entry_;
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace pm::app::strategy::ui
