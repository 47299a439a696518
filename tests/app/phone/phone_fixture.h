#pragma once

// The app shell in a real top-level window on the local floor server, with stand-in branch
// pages, for the phone layout's tests: resize the window below 840 and the phone shell appears.

#include <QPushButton>
#include <QTest>

#include "app/phone/more_tab.h"
#include "app/phone/phone_shell.h"
#include "app/phone/phone_stand_ins.h"
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/shell/ui/shell_floor_fixture.h"
#include "app/strategy/strategy_controller.h"
#include "app/terminal/ui/window_context.h"
#include "platform/animation_setting.h"

namespace pm::test {

class PhoneOnTheFloor : public ShellOnTheFloor {
  protected:
    PhoneOnTheFloor() = default;
    explicit PhoneOnTheFloor(floor::FloorOptions options) : ShellOnTheFloor(std::move(options)) {}

    void SetUp() override {
        ShellOnTheFloor::SetUp();
        window.resize(1200, 800);
        app::terminal::WindowContext::install(&window,
                                              {.appearance = &appearance, .styleWindow = false});
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete appShell;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellOnTheFloor::TearDown();
    }

    // realPages: the desktop branches' own pages (the floor's workspace, the screens) instead of
    // stand-ins.
    app::shell::AppShell* makeShell(int width, bool realPages = false) {
        app::shell::AppShell::Options options{
            .services = services(),
            .identity = &identity,
            .appearance = &appearance,
            .prefs = &traderPrefs,
            .pages =
                [](int branch, QWidget* parent) {
                    auto* page = new QWidget(parent);
                    page->setObjectName(QStringLiteral("page-") + QString::number(branch));
                    return page;
                },
            .bar = {.identity = &identity,
                    .assets = nullptr,
                    .accountButton =
                        [](std::function<void()>, QWidget* parent) {
                            return new QPushButton(QStringLiteral("account"), parent);
                        }},
            .askForPush = [](QWidget*, const app::terminal::FloorAlert&) {},
        };
        options.strategy = bots.get();
        options.animations = &animations;
        if (realPages) {
            options.pages = {};
        }
        window.resize(width, 800);
        appShell = new app::shell::AppShell(router, std::move(options), &window);
        appShell->resize(window.size());
        window.show();
        drainEvents();
        return appShell;
    }

    void resizeTo(int width, int height = 800) {
        window.resize(width, height);
        appShell->resize(window.size());
        drainEvents();
    }

    app::phone::PhoneShell* phone() const { return appShell->phoneShell(); }
    app::shell::FloorHostState& host() const { return appShell->floorHost()->state(); }
    app::phone::PhoneStandInPage* standIn(app::phone::PhoneTab tab) const {
        return qobject_cast<app::phone::PhoneStandInPage*>(phone()->page(tab));
    }

    // The More tab, or null before its first visit.
    app::phone::MoreTab* moreTab() const {
        return qobject_cast<app::phone::MoreTab*>(phone()->page(app::phone::PhoneTab::more));
    }

    QWidget window;
    QPointer<app::shell::AppShell> appShell;
    // Whether the phone views animate.
    platform::FakeAnimationSetting animations{true};

    // The bot pages' controller over the test's client.
    std::unique_ptr<app::strategy::StrategyController> bots =
        std::make_unique<app::strategy::StrategyController>(
            app::strategy::StrategyController::Dependencies{
                .strategy = client.strategy, .signIns = manager.authInfo(), .clock = deskClock});
};

}  // namespace pm::test
