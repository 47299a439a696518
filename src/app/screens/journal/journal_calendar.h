#pragma once

#include <QHash>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/screens/journal/calendar_grid.h"

class QLabel;
class QVariantAnimation;

namespace pm::app::screens::journal {

// The month grid of the journal: a header of weekday names, one row per week and, on the
// desktop, each week's total. It draws the grid it is given; a day that is not in the future
// reports a tap. Fill changes fade over 200 ms.
class JournalCalendar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kFadeMs = 200;

    explicit JournalCalendar(std::function<void(std::int64_t day)> onSelect,
                             QWidget* parent = nullptr);
    ~JournalCalendar() override;

    void set(const CalendarInput& input, bool compact);

    const CalendarGrid& grid() const { return grid_; }
    bool compact() const { return compact_; }
    // Where a day of the grid is drawn; empty when it is not in the grid.
    QRect cellRect(std::int64_t key) const;
    QRect weekRect(int week) const;
    // The fill a day shows now (mid-fade, between the old and the new).
    QColor shownFill(std::int64_t key) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int columns() const { return compact_ ? 7 : 8; }
    int cellHeight() const { return compact_ ? 56 : 74; }
    int spacing() const { return compact_ ? 2 : 3; }
    int padding() const { return compact_ ? 4 : 6; }
    QMargins frame() const;
    int headerHeight() const;
    QRectF columnBox(int row, int column) const;
    void placeBotLines();
    void paintCell(QPainter& painter, const CalendarCell& cell, const QRectF& box,
                   const QColor& fill);

    std::function<void(std::int64_t)> onSelect_;
    CalendarGrid grid_;
    bool compact_ = false;
    QStringList headers_;
    std::vector<QColor> from_;
    std::vector<QColor> to_;
    QVariantAnimation* fade_ = nullptr;
    QHash<std::int64_t, QLabel*> botLines_;
};

// The six boxes of the month's figures, in a row that wraps.
class MonthSummary : public QWidget {
    Q_OBJECT

  public:
    explicit MonthSummary(QWidget* parent = nullptr);

    void set(const std::vector<SummaryStat>& stats);
    // The value label of each box, in order.
    const std::vector<QLabel*>& values() const { return values_; }
    const std::vector<QLabel*>& labels() const { return labels_; }
    const std::vector<QWidget*>& boxes() const { return boxes_; }

  private:
    std::vector<QWidget*> boxes_;
    std::vector<QLabel*> labels_;
    std::vector<QLabel*> values_;
};

}  // namespace pm::app::screens::journal
