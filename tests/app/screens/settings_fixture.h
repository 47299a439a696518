/*
 * Backs the tests of the settings page: route handlers serialise records the test holds, and the
 * services read the answers over HTTP. A test sets the records and switches, signs in if it needs
 * an account, then calls open(), which builds a page inside the window. services() gathers the
 * page's dependencies at that moment, so a later change of pushOn, chatOn, openRouter or admin
 * waits for the next page. A changed record, by contrast, shows in the next answer to a request,
 * even for a page already open.
 */
#pragma once

// The settings page's services: the device's over in-memory stores and fakes, the identity and
// the push and e-mail services over the loopback HTTP server, and a window with its context.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <memory>

#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/email/emails.h"
#include "app/i18n/fmt.h"
#include "app/push/push.h"
#include "app/screens/settings_screen.h"
#include "app/settings/appearance.h"
#include "app/settings/consent.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "platform/push_messaging.h"
#include "support/device_services.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::screens::test {

using pm::test::HttpReply;
using pm::test::runTask;

// A chat room whose share-my-trades answer and muted traders the test sets.
class FakeChatRoom final : public chat::ChatRoomSettings {
  public:
    std::optional<bool> shareTrades() const override { return share; }
    bool shareTradesReadFailed() const override { return readFailed; }
    void rereadShareTrades() override { ++rereads; }
    // Shows the new answer before it is accepted: with share false, refuse set and next true,
    // listeners see true, then false again, and the awaiting caller gets the exception. Nothing
    // here suspends, so listeners hear both changes within the one call.
    QCoro::Task<void> setShareTrades(bool next) override {
        const std::optional<bool> previous = share;
        share = next;
        notifyListeners();
        if (refuse) {
            share = previous;
            notifyListeners();
            throw std::runtime_error("refused");
        }
        // Makes this a coroutine, so a refusal travels in the returned task instead of being
        // thrown out of the call itself.
        co_return;
    }
    std::map<QString, QString> mutedHandles() const override { return muted; }
    // The map is keyed by user id, with the handle as its value. An unknown id removes nothing,
    // but listeners are still told.
    void unmute(const QString& userId) override {
        muted.erase(userId);
        notifyListeners();
    }
    // Writing the public fields directly tells nobody; a test that does so under an open page
    // calls this afterwards.
    void changed() { notifyListeners(); }

    std::optional<bool> share;
    bool readFailed = false;
    bool refuse = false;
    int rereads = 0;
    std::map<QString, QString> muted;
};

// Declaration order matters here: remote comes before identity, user, push and emails, whose
// initialisers take references into it, and user and messaging come before push. Members that are
// used but not declared here, such as preferences and appearance, come from DeviceServices, which
// is constructed first.
class SettingsFixture : public ::testing::Test, public pm::test::DeviceServices {
  protected:
    SettingsFixture() {
        // The handler reads the record when a request comes, not when the route is set, so a test
        // may change handle and reload.
        remote.server.route("/rpc/exchange/handle", [this](const pm::test::HttpRequest&) {
            return HttpReply::ok(handle.writeToBuffer());
        });
        remote.server.route("/rpc/push/settings", [this](const pm::test::HttpRequest&) {
            return HttpReply::ok(pushRecord.writeToBuffer());
        });
        remote.server.route("/rpc/emails/settings", [this](const pm::test::HttpRequest&) {
            return HttpReply::ok(emailRecord.writeToBuffer());
        });
        answerGitHubHandle();
        remote.server.route("/rpc/emails/setLanguage", HttpReply::ok());
        remote.server.route("/rpc/push/register", HttpReply::ok());
        window->resize(1000, 800);
        context = &terminal::WindowContext::install(window.get(), {.appearance = &appearance,
                                                                   .systemBrightness = &brightness,
                                                                   .timers = &clock,
                                                                   .styleWindow = false});
    }
    ~SettingsFixture() override {
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::en));
        // The window owns the page, so resetting it here destroys the page while the services it
        // points to are still alive; events left over are then run before those services go.
        window.reset();
        pm::test::drainEvents();
    }

    // The record has to be in place before reload() asks for it. Each call signs in the same
    // trader, so calling it again changes the account's name and flags, not the trader.
    void signIn(api::TraderNameWire wire) {
        handle = std::move(wire);
        remote.signIn(pm::test::kTraderA);
        runTask(identity.reload());
    }

    // The server answers the GitHub handle: gitHubHandle, or the name of a GitHub account.
    void answerGitHubHandle() {
        remote.server.route("/rpc/username/gitHubHandle", [this](const pm::test::HttpRequest&) {
            // A set but empty gitHubHandle counts as an answer, so the server replies with an
            // empty handle. Unset, a GitHub account named "ann" gets "ann" and an account without
            // GitHub gets an empty string.
            const QString answer =
                gitHubHandle.value_or(handle.github ? handle.name.value_or("") : QString());
            return HttpReply::ok(
                api::UsernameGitHubHandleResponse{.value = answer}.writeToBuffer());
        });
    }

    // The account line of a newly opened page, once the page has the server's answer on the
    // handle (or, where the server holds its answer, once the server was asked); the page is
    // closed again.
    QString settledAccountLine(bool answered = true) {
        // Both counts are taken before open(), because the new page may ask at once and earlier
        // pages have already raised them.
        const int answers = *handleAnswers;
        const qsizetype requests = remote.server.requestsTo("/rpc/username/gitHubHandle").size();
        open();
        // With a held reply handleAnswers would not rise, so that case waits for the request to
        // arrive instead. EXPECT is used because ASSERT cannot return from a function that has a
        // value to return.
        EXPECT_TRUE(pm::test::processEventsUntil([&] {
            return answered
                       ? *handleAnswers > answers
                       : remote.server.requestsTo("/rpc/username/gitHubHandle").size() > requests;
        }));
        pm::test::drainEvents();
        const QString line = screen->accountRow()->floorNameLabel()->text();
        delete screen;
        screen = nullptr;
        return line;
    }

    SettingsScreen::Services services() {
        return {.appearance = &appearance,
                .language = &language,
                .voice = &voice,
                .analytics = &analytics,
                .crashReports = &crashReports,
                .identity = &identity,
                .push = pushOn ? &push : nullptr,
                .emails = &emails,
                .chat = chatOn ? &chat : nullptr,
                .openLegal = [this](shell::LegalDoc doc) { opened.push_back(doc.page()); },
                .openRouter = openRouter,
                .admin = admin,
                .gitHubHandle = [this] { return countedHandle(); }};
    }

    // The handle from the server, counted in handleAnswers once it came or failed. The count is
    // shared with the question: a question the server held may end after the fixture went.
    QCoro::Task<QString> countedHandle() {
        // The destructor counts on every way out, by value or by exception. It touches just its
        // own copy of the shared pointer, so a late end does not reach into the fixture.
        const struct Counted {
            std::shared_ptr<int> answers;
            ~Counted() { ++*answers; }
        } counted{handleAnswers};
        co_return co_await remote.client.username.gitHubHandle();
    }

    // The window is the page's parent and owns it. A second call does not remove the first page,
    // so a test deletes the old one first; otherwise find() could return a widget of either.
    SettingsScreen* open(bool page = true, int width = 1000) {
        window->resize(width, 800);
        screen = new SettingsScreen(services(), page, window.get());
        screen->setGeometry(window->rect());
        window->show();
        pm::test::drainEvents();
        return screen;
    }

    template <typename T = QWidget>
    T* find(const QString& key) const {
        return window->findChild<T*>(key);
    }

    void click(QWidget* widget) {
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        pm::test::drainEvents();
    }

    pm::test::SignedInClient remote;
    // The assistant's sections: none leaves their empty places.
    strategy::OpenRouter* openRouter = nullptr;
    std::optional<AdminCalls> admin;
    api::TraderNameWire handle;
    // The GitHub handle the server answers; none: the name of a GitHub account.
    std::optional<QString> gitHubHandle;
    // How many of the page's questions for the handle were answered (or failed).
    std::shared_ptr<int> handleAnswers = std::make_shared<int>(0);
    // The strategy choice is left unset on purpose of the record: the page has to cope with its
    // absence.
    api::PushSettingsWire pushRecord{
        .stops = true, .liquidation = true, .fills = true, .rank = true, .mentions = true};
    api::EmailSettingsWire emailRecord{
        .dailyRecap = true, .weeklyDigest = true, .address = QStringLiteral("ann@example.com")};
    // Read at each call of apply, so a test can switch the failure on after the service was built.
    bool failAnalytics = false;
    shell::Analytics analytics{{.preferences = preferences,
                                .setUp = [](bool) -> QCoro::Task<void> { co_return; },
                                .apply = [this](bool) -> QCoro::Task<void> {
                                    if (failAnalytics) {
                                        throw std::runtime_error("the client refused");
                                    }
                                    co_return;
                                },
                                .capture = [](const QString&, const QVariantMap&) {}}};
    // Makes starting fail; stopping still succeeds, so reports can be turned off first and then
    // fail to turn on.
    bool failCrash = false;
    shell::CrashReports crashReports{{.preferences = preferences,
                                      .start = [this]() -> QCoro::Task<void> {
                                          if (failCrash) {
                                              throw std::runtime_error("no DSN");
                                          }
                                          co_return;
                                      },
                                      .stop = []() -> QCoro::Task<void> { co_return; },
                                      .capture = [](const QString&, const QString&) {}}};
    auth::Identity identity{
        {.handle = [this] { return remote.client.exchange.handle(); }, .session = remote.session}};
    auth::SignedInUser user{remote.session};
    // Push and e-mail listen to this notifier, not to the language service the page changes, and
    // their language tag stays "en".
    core::ChangeNotifier languageChanges;
    platform::FakePushMessaging messaging;
    push::Push push{{.messaging = messaging,
                     .endpoint = remote.client.push,
                     .signedInUser = user,
                     .language = languageChanges,
                     .languageTag = [] { return QStringLiteral("en"); },
                     .preferences = preferences,
                     .lifecycle = lifecycle}};
    email::Emails emails{{.endpoint = remote.client.emails,
                          .signedInUser = user,
                          .language = languageChanges,
                          .languageTag = [] { return QStringLiteral("en"); }}};
    FakeChatRoom chat;
    bool pushOn = false;
    bool chatOn = false;
    QStringList opened;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    terminal::WindowContext* context = nullptr;
    SettingsScreen* screen = nullptr;
};

}  // namespace pm::app::screens::test
