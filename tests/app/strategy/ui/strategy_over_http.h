#pragma once

// Bot views over a strategy controller fed by a loopback HTTP server: the status, versions,
// templates and report the test sets are the server's answers; a method in `failing` answers 500,
// and the report may come late. A window with its context (on the test's clock) holds the views.

#include <gtest/gtest.h>

#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/strategy/strategy_controller.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "support/widget_probes.h"

namespace pm::test {

class StrategyOverHttp : public ::testing::Test {
  protected:
    StrategyOverHttp() {
        net.signIn(kTraderA);
        route("status", [this] { return status.writeToBuffer(); });
        route("versions",
              [this] { return api::StrategyVersionsResponse{.value = versions}.writeToBuffer(); });
        route("contracts", [] { return api::StrategyContractsResponse{}.writeToBuffer(); });
        route("templates", [this] {
            return api::StrategyTemplatesResponse{.value = templates}.writeToBuffer();
        });
        route("report", [this] { return report.writeToBuffer(); });
        app::terminal::WindowContext::install(&window, {.timers = &clock, .styleWindow = false});
        window.resize(520, 900);
        new QVBoxLayout(&window);
    }
    ~StrategyOverHttp() override {
        // The views go before the controller they attached to.
        qDeleteAll(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        controller.reset();
        drainEvents();
    }

    static QByteArray path(const char* method) { return QByteArray("/rpc/strategy/") + method; }
    void route(const char* method, std::function<QByteArray()> answer) {
        const QByteArray address = path(method);
        net.server.route(address, [this, address, answer](const HttpRequest&) {
            if (failing.contains(address))
                return HttpReply::withStatus(500, "Internal Server Error", "down");
            HttpReply reply = HttpReply::ok(answer());
            if (address == path("report"))
                reply.delay = reportDelay;
            return reply;
        });
    }
    qsizetype requests(const char* method) const {
        return net.server.requestsTo(path(method)).size();
    }
    // Adds the view to the window and shows it.
    template <typename View>
    View* shown(View* view) {
        window.layout()->addWidget(view);
        window.show();
        return view;
    }
    // As `shown`, once its events have run.
    template <typename View>
    View* place(View* view) {
        shown(view);
        settle();
        return view;
    }
    // The controller's first status, versions and templates, as a view's first show asks.
    void load() {
        runTask(controller->refresh());
        settle();
    }
    app::terminal::TerminalTheme theme() const {
        return app::terminal::WindowContext::themeOf(&window);
    }

    SignedInClient net;
    core::FakeClock clock{1'700'000'000'000};
    api::StrategyStatusWire status{.state = "none", .available = true};
    std::vector<api::StrategyVersionWire> versions;
    std::vector<api::StrategyTemplateWire> templates;
    api::StrategyReportWire report;
    QSet<QByteArray> failing;
    std::chrono::milliseconds reportDelay{0};
    std::unique_ptr<app::strategy::StrategyController> controller =
        std::make_unique<app::strategy::StrategyController>(
            app::strategy::StrategyController::Dependencies{.strategy = net.client.strategy,
                                                            .signIns = net.session.authInfo(),
                                                            .clock = clock});
    QWidget window;
};

}  // namespace pm::test
