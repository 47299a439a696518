#pragma once

#include <QWidget>

#include <QColor>

#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/screens/leaderboard/leaderboard_texts.h"
#include "app/settings/ui/avatars.h"

class QPainter;
class QScrollArea;

namespace pm::app::screens {

// One row of the board: painted, with the trader's avatar as its one child; a tap opens it.
// Named "leader-row-" and the trader's user id.
class LeaderLine : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWideHeight = 48;
    static constexpr int kNarrowHeight = 56;

    LeaderLine(api::LeaderRow row, bool narrow, shell::HandleAvatar::Options avatar,
               std::function<void(const api::LeaderRow&)> onOpen, QWidget* parent = nullptr);

    const api::LeaderRow& row() const { return row_; }
    const LeaderRowTexts& texts() const { return texts_; }
    bool narrow() const { return narrow_; }
    // The width the wide trader cell needs: avatar, handle and the "you" chip.
    int traderWidth() const;
    // The room of the "you" chip after the handle, on the trader's own row.
    double chipRoom() const;
    void setTraderCell(int width);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void paintWide(QPainter& painter, const terminal::TerminalTheme& theme);
    void paintNarrow(QPainter& painter, const terminal::TerminalTheme& theme);
    QRectF paintChip(QPainter& painter, QPointF at, double lineHeight,
                     const terminal::TerminalTheme& theme);
    void placeAvatar();

    api::LeaderRow row_;
    bool narrow_;
    LeaderRowTexts texts_;
    std::function<void(const api::LeaderRow&)> onOpen_;
    shell::HandleAvatar* avatar_ = nullptr;
    int traderCell_ = 180;
};

// The ranking table: a header, then each row as received, "···" where ranks were left out and
// a divider between items. Narrow rows below 700; wide rows otherwise, scrolling sideways when
// the trader column grows wider than the space.
class LeaderBoard : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTableWidth = 700;  // the five figure cells (448) plus 252
    static constexpr int kHeaderHeight = 34;
    static constexpr int kNarrowHeaderHeight = 34;
    static constexpr int kGapHeight = 22;

    LeaderBoard(std::vector<api::LeaderRow> rows, shell::HandleAvatar::Options avatar,
                std::function<void(const api::LeaderRow&)> onOpen, QWidget* parent = nullptr);

    // New rows in place: the sideways scroll stays where it was.
    void setRows(std::vector<api::LeaderRow> rows);
    bool narrow() const { return narrow_; }
    int gapLines() const;
    // The width the wide table takes (at least the board's).
    int tableWidth() const;
    QScrollArea* scroller() const { return scroll_; }
    std::vector<LeaderLine*> lines() const { return lines_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void rebuild(bool narrow);
    void place();
    int contentHeight(bool narrow) const;

    std::vector<api::LeaderRow> rows_;
    shell::HandleAvatar::Options avatar_;
    std::function<void(const api::LeaderRow&)> onOpen_;
    bool narrow_ = false;
    bool built_ = false;
    int traderCells_ = 180;  // the wide trader column, read by the header
    QScrollArea* scroll_ = nullptr;
    QWidget* border_ = nullptr;
    QWidget* table_ = nullptr;
    std::vector<LeaderLine*> lines_;
    std::vector<QWidget*> items_;  // header, rows and gap lines, top to bottom
};

// The board's frame, which the leaderboard's messages share: the window colour inside a 1-point
// border in the theme's border colour, with the large radius.
struct BoardFrameParts {
    bool fill = true;
    bool border = true;
    // Paints what lies outside the rounded corners in this colour.
    std::optional<QColor> outside;
};
void paintBoardFrame(QPainter& painter, const QRect& bounds, const terminal::TerminalTheme& theme,
                     BoardFrameParts parts = {});

// A box with the board's frame drawn behind what it holds, in its window's theme.
class BoardFrameBox final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pm::app::screens
