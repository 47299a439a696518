#pragma once

#include <QString>
#include <QWidget>

#include "app/terminal/terminal_theme.h"

namespace pm::app::terminal {

// The small "BOT" badge of a row the trader's bot owns, with its tooltip. Callers give it its
// element key ("position-bot", "order-bot", "trade-bot").
class BotTag : public QWidget {
    Q_OBJECT

  public:
    explicit BotTag(const QString& key, QWidget* parent = nullptr);

    // The badge's size, and the badge painted with its top-left at a point; for delegates.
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
