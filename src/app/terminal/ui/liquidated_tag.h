#pragma once

#include <QWidget>

#include "app/terminal/terminal_theme.h"

namespace pm::app::terminal {

// The small "LIQ" tag of a trade closed by liquidation, with its explaining tooltip.
class LiquidatedTag : public QWidget {
    Q_OBJECT

  public:
    explicit LiquidatedTag(QWidget* parent = nullptr);

    // The tag's size, and the tag painted with its top-left at a point; for delegates.
    static QSizeF sizeFor(const QString& text);
    static void paint(QPainter& painter, QPointF topLeft, const QString& text,
                      const TerminalTheme& theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
};

}  // namespace pm::app::terminal
