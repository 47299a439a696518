#pragma once

#include <QWidget>

namespace pm::app::screens {

// The entry screens of the main window: sign-in, the name claim, settings and the analytics
// consent card.
//
// Placeholders until the entry screens land: each does the least the router and the shell need
// of it (the sign-in buttons and their snack bars, the name claim, a titled settings page, the
// consent card's two answers). Their full design comes with their own work.

// The page of "/settings"; as a page it has its own title.
class SettingsScreen : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsScreen(bool page, QWidget* parent = nullptr);
};

}  // namespace pm::app::screens
