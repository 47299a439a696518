#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "broker/broker_records.h"

namespace pm::app::terminal {

class SymbolDesk;

// One figure of a row of account figures: its value, then (when given) a gap and its label on
// the same baseline; or a 1 × 16 px rule with 10 px on each side.
struct FigureItem {
    bool rule = false;
    QString value;
    QFont valueFont;
    QColor valueColor;
    QString label;  // empty: the value alone
    QFont labelFont;
    QColor labelColor;
    double gap = 6;
    QString tooltip;
    friend bool operator==(const FigureItem&, const FigureItem&) = default;
};

// A row of figures at its natural size, aligned to the start and scaled down as a whole when
// the width it gets is shorter; the tooltip of the figure under the pointer.
class ScaledFigureRow : public QWidget {
    Q_OBJECT

  public:
    explicit ScaledFigureRow(QWidget* parent = nullptr);

    void setItems(std::vector<FigureItem> items, QColor ruleColor);
    const std::vector<FigureItem>& items() const { return items_; }
    QSizeF naturalSize() const;
    // The factor the row is drawn at (1 when it fits).
    double scale() const;
    // Where an item is drawn, in widget coordinates.
    QRectF itemRect(int item) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QString isolatedFigure(const QString& value) const;
    std::vector<QRectF> naturalRects() const;

    std::vector<FigureItem> items_;
    QColor ruleColor_;
};

// The strip's figures for a width: which figures, labels from 680, rules between them.
struct StripInput {
    const broker::AccountState* account = nullptr;
    std::optional<double> openPnl;
    double width = 0;
};
std::vector<FigureItem> accountStripItems(const StripInput& input, const TerminalTheme& theme);
// The sum of the open positions' unrealised P&L; none without an account, without an open
// position, or when one of them has no value.
std::optional<double> openPnlOf(const SymbolDesk& desk);

// The bottom pane's three metrics: equity, margin in use, free margin, at a text scale.
std::vector<FigureItem> bottomMetricItems(const broker::AccountState* account,
                                          const TerminalTheme& theme, double textScale = 1);

}  // namespace pm::app::terminal
