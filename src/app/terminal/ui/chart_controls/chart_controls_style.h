#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QWidget>

class QDialog;
class QPainter;
class QPushButton;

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

// The chart's dialogs (the indicator picker, a study's settings, a custom interval) are drawn
// as a rounded panel in the chart's panel colour.
void paintDialogPanel(QWidget& dialog);
// A dialog's flat close glyph, which rejects it. It is never the default button: Enter belongs
// to the dialog's fields.
QPushButton* makeDialogClose(QDialog& dialog, const QString& key);
// The dialog's window title, and the close button's tip and name in the current language.
void showDialogTitle(QDialog& dialog, const QString& title, QAbstractButton& close);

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
