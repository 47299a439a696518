#pragma once

// The gateway connection in a test: the local model server as the gateway, the local floor
// server as the product's web site (its "/auth/openrouter" return page), the headless sheet
// that follows their redirects, and in-memory keychain and preferences. Addresses open as the
// run's program opens them, with its proof of the run's secret (which the model server wants),
// in a browser handed a page that leads there.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

#include "app/strategy/assistant/open_router.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_test_http.h"
#include "model_server/model_fixture.h"
#include "platform/headless_web_auth.h"
#include "platform/preferences_store.h"
#include "platform/run_sign_in.h"
#include "platform/secure_key_value_storage.h"
#include "platform/url_launcher.h"
#include "support/hand_off_browser.h"
#include "support/run_task.h"

namespace pm::test {

struct GatewayRig {
    explicit GatewayRig(models::ModelOptions options = modelOptions())
        : models(std::move(options)), floor(floorOptions()) {
        models.setLogSink([](const QByteArray&) {});
    }

    platform::DeploymentSettings settings() const {
        platform::DeploymentSettings s;
        s.openRouterApiUrl = models.apiUrl();
        s.openRouterWebUrl = models.url();
        s.webUrl = floor.url();
        return s;
    }

    std::unique_ptr<app::strategy::OpenRouter> makeRouter(
        app::strategy::OpenRouter::Sheet sheetOverride = {},
        std::optional<platform::DeploymentSettings> at = std::nullopt,
        std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        app::strategy::OpenRouter::Sheet sheetToUse =
            sheetOverride ? std::move(sheetOverride) : [this](QUrl address, QString scheme) {
                return sheet.authenticate(vouching.vouched(address), std::move(scheme));
            };
        return std::make_unique<app::strategy::OpenRouter>(app::strategy::OpenRouter::Dependencies{
            .http = http,
            .keychain = keychain,
            .preferences = preferences,
            .sheet = std::move(sheetToUse),
            .launcher = vouching,
            .random = *random,
            .settings = at.value_or(settings()),
            .requestTimeout = timeout,
        });
    }

    // The code the gateway's page shows for an authorisation address without a callback.
    QString codeShownAt(const QUrl& address) {
        const FetchReply page = fetch(http, address);
        const QByteArray marker = "<code id=\"code\">";
        const qsizetype start = page.body.indexOf(marker);
        if (start < 0) {
            return {};
        }
        const qsizetype from = start + marker.size();
        return QString::fromUtf8(page.body.mid(from, page.body.indexOf("</code>", from) - from));
    }

    models::ModelServer models;
    floor::FloorServer floor;
    QNetworkAccessManager http;
    platform::InMemorySecureKeyValueStorage keychain;
    platform::InMemoryPreferencesStore preferences;
    platform::HeadlessWebAuthSession sheet;
    HandOffBrowser launcher;
    QTemporaryDir runtime;  // the hand-off pages' folder
    platform::RunSignInLauncher vouching{launcher, kRunSecret, core::RandomSource::secure(),
                                         runtime.filePath("hand-off")};
    std::unique_ptr<core::RandomSource> random = core::RandomSource::seeded(7);
};

}  // namespace pm::test
