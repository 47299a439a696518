#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/strategy/editor/strategy_completion.h"

namespace pm::app::strategy {

class StrategyCompletionRow;

// The completion list: a frameless box floating over the editor's window, one row per entry
// (at most 8 shown, the rest scroll). It never takes the focus from the text; a click on a row
// takes its entry.
class StrategyCompletionList : public QWidget {
  public:
    explicit StrategyCompletionList(QWidget* overlay);
    ~StrategyCompletionList() override;

    // Shows the entries with `selected` highlighted and kept in view.
    void setEntries(const std::vector<StrategyCompletion>& items, int selected,
                    const terminal::TerminalTheme& theme);
    void setSelected(int selected);
    int selected() const { return selected_; }
    int rowCount() const { return int(items_.size()); }
    // The first row in view.
    int firstShown() const { return first_; }

    // A click on a row.
    std::function<void(int)> onTake;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    // Places the rows in view; with `followSelection` the selected row is brought into view.
    void layoutRows(bool followSelection = true);

    std::vector<StrategyCompletion> items_;
    std::vector<StrategyCompletionRow*> rows_;
    terminal::TerminalTheme theme_;
    int selected_ = 0;
    int first_ = 0;
};

}  // namespace pm::app::strategy
