#pragma once

// The program's start-up against the local floor server in the test process: fake platform
// services, a relay in front of the floor that can hold the session check, a main window view
// registered as the host registers it, and the start-up table with the client wired to the
// relay. The app's services live for the process, as in the program: one start per test binary.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

#include "api/stream/stream_session.h"
#include "app/app_start.h"
#include "app/auth/client_wiring.h"
#include "app/mac/ui/host_view.h"
#include "app/mac/view_registry.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_test_http.h"
#include "platform/headless_web_auth.h"
#include "platform/method_channel.h"
#include "platform/platform_services.h"
#include "support/floor_deployment.h"
#include "support/run_task.h"

namespace pm::test {

// A loopback relay in front of a server: every connection is piped to the server byte for
// byte (HTTP and WebSocket alike), but for the Host of its request, which names the server as a
// reverse proxy's does, and except that while holding, a request whose first line names
// `marker` waits, with everything after it on that connection, until release().
class HoldingRelay : public QObject {
  public:
    HoldingRelay(quint16 upstreamPort, QByteArray marker)
        : upstreamPort_(upstreamPort), marker_(std::move(marker)) {
        connect(&server_, &QTcpServer::newConnection, this, &HoldingRelay::onConnection);
        server_.listen(QHostAddress::LocalHost, 0);
    }

    // "http://127.0.0.1:<port>/".
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()));
    }
    void hold() { holding_ = true; }
    // Requests held so far.
    int held() const { return held_; }
    // Sends what waits and holds nothing more.
    void release() {
        holding_ = false;
        for (const Waiting& waiting : std::exchange(waiting_, {})) {
            if (waiting.up) {
                waiting.up->write(waiting.data);
            }
        }
    }

  private:
    void onConnection() {
        while (QTcpSocket* down = server_.nextPendingConnection()) {
            auto* up = new QTcpSocket(down);
            up->connectToHost(QHostAddress::LocalHost, upstreamPort_);
            connect(down, &QTcpSocket::readyRead, this, [this, down, up] { fromClient(down, up); });
            connect(up, &QTcpSocket::readyRead, down, [down, up] { down->write(up->readAll()); });
            connect(down, &QTcpSocket::disconnected, down, &QObject::deleteLater);
            connect(up, &QTcpSocket::disconnected, down, [down] { down->disconnectFromHost(); });
        }
    }

    void fromClient(QTcpSocket* down, QTcpSocket* up) {
        QByteArray data = down->readAll();
        data.replace("Host: 127.0.0.1:" + QByteArray::number(server_.serverPort()) + "\r\n",
                     "Host: 127.0.0.1:" + QByteArray::number(upstreamPort_) + "\r\n");
        for (Waiting& waiting : waiting_) {
            if (waiting.up == up) {
                waiting.data += data;
                return;
            }
        }
        const QByteArray firstLine = data.left(data.indexOf('\r'));
        if (holding_ && firstLine.contains(marker_)) {
            ++held_;
            waiting_.push_back({up, data});
            return;
        }
        up->write(data);  // buffered until the connection to the server is up
    }

    QTcpServer server_;
    quint16 upstreamPort_;
    QByteArray marker_;
    bool holding_ = false;
    int held_ = 0;
    struct Waiting {
        QPointer<QTcpSocket> up;
        QByteArray data;
    };
    std::vector<Waiting> waiting_;
};

class StartTest : public ::testing::Test {
  public:
    StartTest()
        : server(floorOptions()),
          relay(server.port(), QByteArrayLiteral("isSignedIn")),
          random(core::RandomSource::fixed({0x03020100u, 0x07060504u})) {
        pointAtFloor(settings, relay.url());

        auto fakes = platform::PlatformServices::createFakes(directory.path());
        fakes->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
        platform = fakes.get();
        // Never ended: the app's services made during the start keep them for the process.
        static auto* const kept =
            new std::vector<std::unique_ptr<platform::ScopedPlatformServices>>;
        kept->push_back(std::make_unique<platform::ScopedPlatformServices>(std::move(fakes)));
        registry.registerView(&view);
    }
    ~StartTest() override {
        view.setContent(nullptr);
        drainEvents();
        if (std::unique_ptr<app::auth::ClientWiring> wiring =
                app::auth::takeClientWiringForTests()) {
            wiring->client().socket().closeAll();
            drainEvents();
            // Kept, like the services that follow it: they live for the process.
            (void)wiring.release();
        }
    }

    app::HostApi host() { return {.messenger = messenger, .registry = registry}; }

    // A wiring of the client to the relay with the test's settings, clock and random source.
    std::unique_ptr<app::auth::ClientWiring> makeWiring() {
        return std::make_unique<app::auth::ClientWiring>(app::auth::ClientWiring::Dependencies{
            .serverUrl = relay.url(),
            .clientName = QStringLiteral("test/1"),
            .platform = *platform,
            .settings = settings,
            .clock = &server.clock(),
            .random = random.get(),
            .listenToConnectivity = false,
        });
    }

    // The program's table, its client wired to the relay instead of the build's server.
    app::StartSteps steps() {
        app::StartSteps table = app::startSteps(host());
        for (app::StartStep& step : table) {
            if (step.name == QStringLiteral("initializeClient")) {
                step.call = [this] { return installWiring(this); };
            }
        }
        return table;
    }

    static QCoro::Task<void> installWiring(StartTest* test) {
        app::auth::installClientWiring(test->makeWiring());
        co_return;
    }

    QTemporaryDir directory;
    floor::FloorServer server;
    HoldingRelay relay;
    std::unique_ptr<core::RandomSource> random;
    platform::DeploymentSettings settings;
    platform::PlatformServices* platform = nullptr;
    platform::Messenger messenger;
    app::mac::ViewRegistry registry;
    app::mac::HostView view;
};

}  // namespace pm::test
