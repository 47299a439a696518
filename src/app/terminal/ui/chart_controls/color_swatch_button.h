#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "chart/indicators_plugin.h"

namespace pm::app::terminal::ui {

// The palette of the swatch button's menu: the 40 colours as squares, ten to a row, the one
// matching the current colour (red, green and blue) outlined in the strong text colour.
class ColorPalette : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSquare = 20;
    static constexpr int kGap = 2;
    static constexpr int kWidth = 220;
    static constexpr int kColumns = 10;

    ColorPalette(chart::Argb current, QWidget* parent = nullptr);

    // Where square `index` sits in the palette.
    static QRect squareRect(int index);

  signals:
    void picked(chart::Argb square);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    chart::Argb current_;
};

// A 28 x 22 box filled with a colour; a tap opens the palette just below it and a picked square
// reports the current colour's alpha with the square's red, green and blue. Closing the menu
// any other way reports nothing.
class ColorSwatchButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kWidth = 28;
    static constexpr int kHeight = 22;

    explicit ColorSwatchButton(chart::Argb colour, QWidget* parent = nullptr);

    chart::Argb colour() const { return colour_; }
    void setColour(chart::Argb colour);
    std::function<void(chart::Argb)> onPicked;

    // The open palette menu, or null.
    QMenu* menu() const { return menu_.data(); }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void openMenu();

    chart::Argb colour_;
    QPointer<QMenu> menu_;
};

}  // namespace pm::app::terminal::ui
