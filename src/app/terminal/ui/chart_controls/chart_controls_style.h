#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QWidget>

class QPainter;

namespace pm::app::terminal::ui {

// The colours and radii the chart's controls draw with, from the terminal theme of the
// widget's window (missing optional chart colours fall back to the chart's text colour).
struct ChartControlsStyle {
    QColor background;  // chart background
    QColor panel;       // chart panel, else background
    QColor text;
    QColor textStrong;
    QColor textSoft;
    QColor border;     // chrome border
    QColor highlight;  // chrome highlight
    QColor accent;
    QColor onAccent;
    QColor chromeText;
    double radiusSm = 4;
    double radiusMd = 6;

    static ChartControlsStyle of(const QWidget* widget);
};

// The highlight a toolbar button shows under the pointer or while pressed.
void paintButtonGround(QPainter& painter, const QAbstractButton& button,
                       const ChartControlsStyle& style);

// A line in the chrome's border colour: `thickness` x `extent` with the line centred across
// it (a 9 px high horizontal divider draws one line in its middle).
class ChartDivider : public QWidget {
  public:
    ChartDivider(Qt::Orientation orientation, int extent, QWidget* parent = nullptr,
                 int length = 0);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::Orientation orientation_;
};

// A pop-up panel under an anchor, closed by a click outside it; deletes itself on close.
class ChartPopup : public QFrame {
    Q_OBJECT

  public:
    explicit ChartPopup(QWidget* anchor);
    // Shows the panel `gap` px below the anchor's bottom-left corner.
    void showBelow(QWidget* anchor, int gap);

  signals:
    void closed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace pm::app::terminal::ui
