#pragma once

// The shell over the local floor in a window of 1200 x 800 with the window's theme: pages by
// branch from the test, a plain account button and no question about push alerts.

#include <QPushButton>
#include <QWidget>

#include <functional>

#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/shell_floor_fixture.h"
#include "app/terminal/ui/window_context.h"

namespace pm::test {

class ShellInAWindow : public ShellOnTheFloor {
  protected:
    using Pages = std::function<QWidget*(int branch, QWidget* parent)>;

    void SetUp() override {
        ShellOnTheFloor::SetUp();
        window.resize(1200, 800);
        app::terminal::WindowContext::install(&window,
                                              {.appearance = &appearance, .styleWindow = false});
    }

    app::shell::AppShell::Options shellOptions(Pages pages) {
        return {
            .services = services(),
            .identity = &identity,
            .appearance = &appearance,
            .prefs = &traderPrefs,
            .pages = std::move(pages),
            .bar = {.identity = &identity,
                    .assets = nullptr,
                    .accountButton =
                        [](std::function<void()>, QWidget* parent) {
                            return new QPushButton(QStringLiteral("account"), parent);
                        }},
            .askForPush = [](QWidget*, const app::terminal::FloorAlert&) {},
        };
    }

    // The shell made and shown in the window, sized to it.
    app::shell::AppShell* showShell(app::shell::AppShell::Options options) {
        auto* shell = new app::shell::AppShell(router, std::move(options), &window);
        shell->resize(window.size());
        window.show();
        return shell;
    }

    // The shell with one branch's page from `page` and empty pages elsewhere.
    app::shell::AppShell* showShellWith(int branch, std::function<QWidget*(QWidget*)> page) {
        return showShell(shellOptions([branch, page](int asked, QWidget* parent) -> QWidget* {
            return asked == branch ? page(parent) : new QWidget(parent);
        }));
    }

    QWidget window;
};

}  // namespace pm::test
