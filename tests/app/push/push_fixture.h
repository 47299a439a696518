#pragma once

// A push service over the fake push platform, with the server's "push" calls answered and
// recorded by a loopback server: register and unregister record what they were sent.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/auth/client_wiring.h"
#include "app/push/push.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::push {

using namespace std::chrono_literals;
using test::HttpReply;
using test::runTask;

class FakeLanguage : public core::ChangeNotifier {
  public:
    void change(QString next) {
        tag = std::move(next);
        notifyListeners();
    }
    QString tag = QStringLiteral("en");
};

struct Sent {
    QString token;
    QString platform;
    QString language;
    bool operator==(const Sent&) const = default;
};

inline void PrintTo(const Sent& sent, std::ostream* out) {
    *out << sent.token.toStdString() << "/" << sent.platform.toStdString() << "/"
         << sent.language.toStdString();
}

class PushTest : public ::testing::Test {
  protected:
    PushTest() {
        remote.server.route(kRegister, [this](const test::HttpRequest& request) {
            const auto sent = api::PushRegisterRequest::fromBuffer(request.body);
            registered.push_back({sent.token, sent.platform, sent.language});
            HttpReply reply =
                failing ? HttpReply::withStatus(500, "Internal Server Error") : HttpReply::ok();
            reply.delay = delay;
            return reply;
        });
        remote.server.route(kUnregister, [this](const test::HttpRequest& request) {
            unregistered.push_back(api::PushUnregisterRequest::fromBuffer(request.body).token);
            return failUnregister ? HttpReply::withStatus(500, "Internal Server Error")
                                  : HttpReply::ok();
        });
    }

    std::unique_ptr<Push> make() {
        return std::make_unique<Push>(Push::Dependencies{
            .messaging = messaging,
            .endpoint = remote.client.push,
            .signedInUser = user,
            .language = language,
            .languageTag = [this] { return language.tag; },
            .preferences = preferences,
            .lifecycle = lifecycle,
        });
    }

    // Waits until the registration loop is idle again.
    void settle() {
        ASSERT_TRUE(test::processEventsUntil([&] { return !push->isSyncing(); }));
    }

    void startGranted() {
        messaging.current = PushPermission::granted;
        runTask(push->start());
        settle();
    }

    static Sent sentWith(QString language, QString token = QStringLiteral("fcm-token-1")) {
        return {std::move(token), QStringLiteral("linux"), std::move(language)};
    }

    static constexpr const char* kRegister = "/rpc/push/register";
    static constexpr const char* kUnregister = "/rpc/push/unregister";
    test::SignedInClient remote;
    auth::SignedInUser user{remote.session};
    FakeLanguage language;
    platform::FakePushMessaging messaging;
    platform::InMemoryPreferencesStore preferences;
    platform::FakeAppLifecycle lifecycle;
    std::unique_ptr<Push> push = make();
    std::vector<Sent> registered;
    std::vector<QString> unregistered;
    bool failing = false;
    bool failUnregister = false;
    std::chrono::milliseconds delay{0};
};

using SentList = std::vector<Sent>;

}  // namespace pm::app::push
