/*
 * Offers a context menu with a single item that opens a symbol in a window of its own.
 * OpenInWindowMenu watches one widget and turns its context menu event into a call of
 * showOpenInWindowMenu, which pops the menu up, waits for a choice or a dismissal and then calls
 * the given opener. Both the menu and the opening run detached, so the event handler returns
 * without waiting for either.
 */
#include "app/terminal/ui/open_in_window_menu.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/shown_theme.h"
#include "core/detach.h"
#include "core/shared_task.h"

namespace pm::app::terminal {

QAction* openInWindowItem(QMenu& menu) {
    QAction* item = menu.addAction(i18n::t().macWindow.openInNewWindow());
    item->setObjectName(kOpenInWindow);
    // The data is what the triggered handler reads back, so the choice is known by this value and
    // not by the translated text.
    item->setData(kOpenInWindow);
    QFont font(uiFontFamily());
    font.setPixelSize(12);
    item->setFont(font);
    return item;
}

QMenu* makeOpenInWindowMenu(QWidget* context) {
    // Without a context the menu has no parent to delete it; showOpenInWindowMenu deletes it after
    // the choice in either case.
    auto* menu = new QMenu(context != nullptr ? context->window() : nullptr);
    menu->setObjectName(QStringLiteral("open-in-window-menu"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 32px; padding: 0 14px; }"));
    openInWindowItem(*menu);
    return menu;
}

QCoro::Task<void> showOpenInWindowMenu(QWidget* context, QPoint globalPos, QString symbol,
                                       OpenSymbolWindow open) {
    const QPointer<QMenu> menu = makeOpenInWindowMenu(context);
    core::Completer<QString> chosen;
    QObject::connect(
        menu.data(), &QMenu::triggered, menu.data(),
        [chosen](QAction* action) mutable { chosen.tryComplete(action->data().toString()); });
    // The menu hides before it reports the chosen item: a dismissal is settled a turn later.
    QObject::connect(menu.data(), &QMenu::aboutToHide, menu.data(), [chosen]() mutable {
        QTimer::singleShot(0, [chosen]() mutable { chosen.tryComplete(QString()); });
    });
    QObject::connect(menu.data(), &QObject::destroyed,
                     [chosen]() mutable { chosen.tryComplete(QString()); });
    menu->popup(globalPos);
    const core::SharedTask<QString> done = chosen.future();
    const QString value = co_await done;
    if (menu) {
        menu->deleteLater();
    }
    // A dismissed or destroyed menu yields an empty string, which does not match the item.
    if (value == kOpenInWindow && open) {
        core::detach(open(symbol), QStringLiteral("open in window: opening the window failed: "));
    }
}

OpenInWindowMenu::OpenInWindowMenu(QWidget& child, QString symbol, OpenSymbolWindow open)
    : QObject(&child), symbol_(std::move(symbol)), open_(std::move(open)) {
    child.setContextMenuPolicy(Qt::DefaultContextMenu);
    child.installEventFilter(this);
}

bool OpenInWindowMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu || watched != parent()) {
        return QObject::eventFilter(watched, event);
    }
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // The cast is sound because the check above lets only the parent through, and the constructor
    // takes that as a QWidget.
    core::detach(showOpenInWindowMenu(static_cast<QWidget*>(watched), menuEvent->globalPos(),
                                      symbol_, open_),
                 QStringLiteral("open in window: the menu failed: "));
    // Consumes the event, so the widget's own handling does not open a second menu.
    return true;
}

}  // namespace pm::app::terminal
