#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/push/push_targets.h"
#include "core/observable.h"

class QLabel;

namespace pm::app::shell {
class FloorHostState;
class Router;
}  // namespace pm::app::shell

namespace pm::app::phone {

// The narrow-window shell. It registers with the floor host around it while it lives, so that
// tapped notifications switch its tabs.
//
// Placeholder until the phone layout lands: the tab shown and the More page are state only, and
// the view shows the current branch's name ("phone-shell"); the cards, sheets and bottom bar come
// with the phone layout's own work.
class PhoneShell : public QWidget, public push::PhoneShellActions {
    Q_OBJECT

  public:
    // `router`: its current branch picks the first tab; `symbol` opens the trade tab.
    PhoneShell(shell::Router& router, std::optional<QString> symbol, QWidget* parent);
    ~PhoneShell() override;

    void showTab(push::PhoneTab tab) override;
    void showMore(push::MoreSection section) override;
    void openChat() override;
    void openChart(const QString& symbol) override;

    push::PhoneTab tab() const { return tab_; }
    std::optional<push::MoreSection> moreSection() const { return more_; }
    bool chatRequested() const { return chatRequested_; }
    void setSymbol(const std::optional<QString>& symbol);

  private:
    void refresh();

    shell::Router& router_;
    QPointer<shell::FloorHostState> host_;
    push::PhoneTab tab_ = push::PhoneTab::home;
    std::optional<push::MoreSection> more_;
    bool chatRequested_ = false;
    QLabel* label_ = nullptr;
    core::ListenerList<>::Handle routerListener_;
};

}  // namespace pm::app::phone
