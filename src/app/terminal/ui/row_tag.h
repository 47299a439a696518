#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "app/settings/terminal_theme.h"

class QPainter;

namespace pm::app::terminal {

// The small capitalised badge table rows carry ("BOT", "LIQUIDATED"): bold 10 px text (at the
// text scale of the table) in one colour on that colour at 15 %, with the theme's small corners.
QSizeF rowTagSize(const QString& text, double textScale = 1);
void paintRowTag(QPainter& painter, QPointF topLeft, const QString& text, const QColor& colour,
                 double textScale = 1);

// One kind of badge: its text and tooltip in the current language, and its colour in a theme.
struct RowTagKind {
    QString (*text)();
    QString (*tooltip)();
    QColor (*colour)(const TerminalTheme& theme);
};

// A row the trader's bot owns, and a trade closed by liquidation.
extern const RowTagKind kBotTag;
extern const RowTagKind kLiquidatedTag;

// A badge as a widget of its own, with its tooltip; it follows language changes. Callers give it
// its element key where a row has one ("position-bot", "order-bot", "trade-bot").
class RowTag : public QWidget {
    Q_OBJECT

  public:
    explicit RowTag(const RowTagKind& kind, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    const RowTagKind& kind_;
};

}  // namespace pm::app::terminal
