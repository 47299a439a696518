#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPoint>
#include <QString>

#include "app/terminal/window_intents.h"

class QAction;
class QMenu;
class QWidget;

namespace pm::app::terminal {

// The value and view key of the open-in-new-window item.
inline const QString kOpenInWindow = QStringLiteral("open-in-window");

// Adds the open-in-new-window item to a row menu: named "open-in-window", "Open in New Window"
// in the current language at 12 px. The menu's item style gives it its 32 px height.
QAction* openInWindowItem(QMenu& menu);

// The pop-up that holds only the open-in-new-window item, parented to the context's window.
QMenu* makeOpenInWindowMenu(QWidget* context);

// Shows that pop-up at the global position; choosing the item asks `open` for a window of the
// symbol (not awaited), dismissing it does nothing. Completes once the menu has closed.
QCoro::Task<void> showOpenInWindowMenu(QWidget* context, QPoint globalPos, QString symbol,
                                       OpenSymbolWindow open);

// Gives a widget the open-in-new-window menu on a secondary click, for `symbol`.
class OpenInWindowMenu : public QObject {
    Q_OBJECT

  public:
    OpenInWindowMenu(QWidget& child, QString symbol, OpenSymbolWindow open);
    const QString& symbol() const { return symbol_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString symbol_;
    OpenSymbolWindow open_;
};

}  // namespace pm::app::terminal
