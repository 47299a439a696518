#pragma once

// The bot views over a real controller whose server is a scripted loopback HTTP server: every
// strategy method answers from the fixture's fields (no bot, no versions, no templates until a
// test says otherwise), and a window with its context holds the views under test.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "app/strategy/strategy_controller.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "platform/secure_key_value_storage.h"
#include "support/http_test_server.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace pm::test {

class ScriptedStrategyTest : public ::testing::Test {
  protected:
    ScriptedStrategyTest() {
        client.setAuthSessionManager(&session);
        runTask(session.updateSignedInUser(api::AuthSuccess{
            .authStrategy = QStringLiteral("google"),
            .token = QStringLiteral("tok"),
            .authUserId =
                QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-00000000000a}"))}));
        answer("status", [this] { return status.writeToBuffer(); });
        answer("versions", [] { return api::StrategyVersionsResponse{}.writeToBuffer(); });
        answer("contracts", [] { return api::StrategyContractsResponse{}.writeToBuffer(); });
        answer("templates", [this] { return templates.writeToBuffer(); });
        answer("report", [this] { return report.writeToBuffer(); });
        app::terminal::WindowContext::install(window.get(),
                                              {.timers = &clock, .styleWindow = false});
        window->resize(480, 400);
        column = new QVBoxLayout(window.get());
    }
    ~ScriptedStrategyTest() override {
        window.reset();
        controller.reset();
        server.releaseHeld();
        client.setAuthSessionManager(nullptr);
        drainEvents();
    }

    void answer(const char* method, std::function<QByteArray()> body) {
        server.route(QByteArray("/rpc/strategy/") + method,
                     [body](const HttpRequest&) { return HttpReply::ok(body()); });
    }

    void load() {
        runTask(controller->refresh());
        settle();
    }

    template <typename View>
    View* place(View* view) {
        column->addWidget(view);
        window->show();
        settle();
        return view;
    }

    app::terminal::TerminalTheme theme() const {
        return app::terminal::WindowContext::themeOf(window.get());
    }
    QString snackBarText() const {
        const app::terminal::SnackBar* bar = app::terminal::currentSnackBar(
            app::terminal::WindowContext::of(window.get()).overlays());
        return bar ? bar->text() : QString();
    }

    // Noon of a local day, so that the times of these tests stay on it.
    core::FakeClock clock{
        QDateTime(QDate(2026, 12, 19), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch()};
    HttpTestServer server;
    api::Client client{server.url().toString(), QStringLiteral("test/1"),
                       api::Client::Options{.clock = &clock}};
    api::ClientAuthSessionManager session{std::make_shared<api::KeyValueClientAuthSuccessStorage>(
        std::make_shared<platform::InMemorySecureKeyValueStorage>(), QStringLiteral("k"))};
    api::StrategyStatusWire status{.state = QStringLiteral("none"), .available = true};
    api::StrategyTemplatesResponse templates;
    api::StrategyReportWire report;
    std::unique_ptr<app::strategy::StrategyController> controller =
        std::make_unique<app::strategy::StrategyController>(
            app::strategy::StrategyController::Dependencies{
                .strategy = client.strategy, .signIns = session.authInfo(), .clock = clock});
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QVBoxLayout* column = nullptr;
};

}  // namespace pm::test
