#pragma once

// The app's client wiring against the local floor server in the test process: fake platform
// services, deployment settings that point every provider at the floor, a fixed random source.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include "app/auth/client_wiring.h"

#include "api/stream/stream_session.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_test_http.h"
#include "support/floor_deployment.h"
#include "support/log_capture.h"
#include "support/run_task.h"

namespace pm::test {

class AuthTest : public ::testing::Test {
  protected:
    explicit AuthTest(floor::FloorOptions options = floorOptions())
        : server(std::move(options)),
          platform(platform::PlatformServices::createFakes(directory.path())),
          random(core::RandomSource::fixed({0x03020100u, 0x07060504u})) {
        pointAtFloor(settings, server.url());
    }
    ~AuthTest() override {
        if (wiring) {
            processEventsUntil([&] { return wiring->sessionRestore().isFinished(); });
            wiring->client().socket().closeAll();
        }
        wiring.reset();
        drainEvents();
    }

    app::auth::ClientWiring& wire() { return wireTo(server.url()); }

    // The client wired to the floor at serverUrl (the floor itself, or something in between),
    // on the floor's clock.
    app::auth::ClientWiring& wireTo(const QUrl& serverUrl) {
        wiring = std::make_unique<app::auth::ClientWiring>(app::auth::ClientWiring::Dependencies{
            .serverUrl = serverUrl,
            .clientName = QStringLiteral("test/1"),
            .platform = *platform,
            .settings = settings,
            .clock = &server.clock(),
            .random = random.get(),
            .listenToConnectivity = false,
        });
        return *wiring;
    }

    platform::FakeWebAuthSession& fakeSheet() {
        return static_cast<platform::FakeWebAuthSession&>(*platform->webAuth);
    }
    platform::FakeGoogleSignIn& fakeGoogle() {
        return static_cast<platform::FakeGoogleSignIn&>(*platform->googleSignIn);
    }
    platform::InMemorySecureKeyValueStorage& keychain() {
        return static_cast<platform::InMemorySecureKeyValueStorage&>(*platform->secureStorage);
    }

    QTemporaryDir directory;
    floor::FloorServer server;
    std::unique_ptr<platform::PlatformServices> platform;
    std::unique_ptr<core::RandomSource> random;
    platform::DeploymentSettings settings;
    std::unique_ptr<app::auth::ClientWiring> wiring;
};

}  // namespace pm::test
