#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <set>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/strategy/editor/strategy_diff.h"

class QVBoxLayout;

namespace pm::app::strategy {

// Two strategy texts compared line by line as a reviewer reads a change: removed and added
// lines on tinted rows with their tokens coloured as in the editor, `context` unchanged lines
// around each change, and the longer unchanged stretches folded into a row that opens on a
// click (and stays open until the texts change).
class StrategyDiffView : public QWidget {
    Q_OBJECT

  public:
    explicit StrategyDiffView(QWidget* parent = nullptr);

    // Computes the diff again, and forgets the opened folds, only when a text changed.
    void setTexts(const QString& before, const QString& after);
    void setContext(int context);

    const std::vector<StrategyDiffLine>& diff() const { return diff_; }
    const std::set<int>& openedFolds() const { return opened_; }
    // Opens the fold whose first line has that index in the diff.
    void openFold(int index);

  private:
    void rebuild();
    QWidget* rowFor(const StrategyDiffRow& row);

    QString before_;
    QString after_;
    bool computed_ = false;
    int context_ = 3;
    std::vector<StrategyDiffLine> diff_;
    std::set<int> opened_;
    terminal::TerminalTheme theme_;
    QVBoxLayout* rows_ = nullptr;
    QHash<QString, QWidget*> byKey_;
};

}  // namespace pm::app::strategy
