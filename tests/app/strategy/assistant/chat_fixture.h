/*
 * Signs a trader in on the floor server, loads the strategy controller, and connects an OpenRouter
 * client to the model server with a test key held in memory; the chat session is then built on
 * both. A test sends a message, which runs until the turn is over, and reads what came of it from
 * the session's entries, picked out by type. The session works on references to the controller,
 * the router and the clock, so they are made before it and must outlive it. Client time comes from
 * a fake clock that moves when a test advances it.
 */
#pragma once

// The assistant's chat in a test: the local floor server with a signed-in trader and the
// strategy controller over it, the local model server as the gateway, and a chat session made
// with both.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <memory>

#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/editor/strategy_diff.h"
#include "app/strategy/strategy_controller.h"
#include "core/clock.h"
#include "floor_server/floor_fixture.h"
#include "model_server/model_fixture.h"
#include "platform/headless_web_auth.h"
#include "platform/preferences_store.h"
#include "platform/secure_key_value_storage.h"
#include "platform/url_launcher.h"

namespace pm::test {

class ChatOnTheFloor : public FloorTest {
  protected:
    // The model server takes its options when it is constructed, before SetUp() runs, so a derived
    // fixture has to pass its own through this constructor.
    explicit ChatOnTheFloor(models::ModelOptions options = chatModelOptions())
        : models(std::move(options)) {
        // An empty sink drops the server's log lines from the test output.
        models.setLogSink([](const QByteArray&) {});
    }

    static models::ModelOptions chatModelOptions() { return modelOptions(); }

    // The order matters: the controller is refreshed for a trader who is already signed in, and
    // the session needs the router to exist.
    void SetUp() override {
        signIn();
        runTask(controller->refresh(), std::chrono::seconds(20));
        router = makeRouter(models.apiUrl());
        session = makeSession(*router);
    }
    // The session goes first because it refers to the controller. Events are drained last, while
    // the servers, the clock and the stores that leftover work may refer to still exist.
    void TearDown() override {
        session.reset();
        controller.reset();
        drainEvents();
    }

    // The API address is a parameter, so a test can point the router elsewhere; the web addresses
    // stay those of the two local servers.
    std::unique_ptr<app::strategy::OpenRouter> makeRouter(
        const QUrl& api, const QString& model = QStringLiteral("anthropic/claude-sonnet-4.5")) {
        platform::DeploymentSettings settings;
        settings.openRouterApiUrl = api;
        settings.openRouterWebUrl = models.url();
        settings.webUrl = server.url();
        auto made =
            std::make_unique<app::strategy::OpenRouter>(app::strategy::OpenRouter::Dependencies{
                .http = routerHttp,
                .keychain = routerKeychain,
                .preferences = preferences,
                .sheet = [](QUrl, QString) -> QCoro::Task<QString> { co_return QString(); },
                .launcher = launcher,
                .random = *random,
                .settings = settings,
            });
        // The key has to be in the keychain before load(), which would otherwise find none.
        runTask(routerKeychain.set(app::strategy::OpenRouter::kKeyEntry, kTestKey));
        runTask(made->load().task());
        // Set after loading, so that the model asked for here has the last word.
        made->setModel(model);
        return made;
    }

    // The gateway is held by reference and has to outlive the returned session.
    std::unique_ptr<app::strategy::StrategyChatSession> makeSession(
        app::strategy::OpenRouter& gateway) {
        return std::make_unique<app::strategy::StrategyChatSession>(
            app::strategy::StrategyChatSession::Dependencies{
                .controller = *controller, .openRouter = gateway, .clock = clock});
    }

    void send(const QString& text) { runTask(session->send(text), std::chrono::seconds(60)); }

    // Keeps the session's order and shares its entries instead of copying them, so a later change
    // to an entry shows through the returned pointers.
    template <typename Entry>
    std::vector<std::shared_ptr<Entry>> entriesOf() const {
        std::vector<std::shared_ptr<Entry>> out;
        for (const auto& entry : session->entries()) {
            if (const auto* one = std::get_if<std::shared_ptr<Entry>>(&entry)) {
                out.push_back(*one);
            }
        }
        return out;
    }

    // What the assistant made of one ask, in a chat of its own on text in the editor: the cards
    // it proposed and its last reply; none (with the failure said) where the chat failed or gave
    // no reply.
    struct Answer {
        std::vector<std::shared_ptr<app::strategy::StrategyProposal>> proposals;
        QString reply;
    };
    // Clearing first means the entries afterwards belong to this ask alone. Failures are added
    // with ADD_FAILURE because the fatal assertions cannot be used in a function that returns a
    // value.
    std::optional<Answer> answerOnItsOwn(const QString& text, const QString& ask) {
        session->clear();
        controller->edit(text);
        send(ask);
        if (session->error()) {
            ADD_FAILURE() << session->error()->toStdString();
            return std::nullopt;
        }
        const auto replies = entriesOf<app::strategy::StrategyAssistantEntry>();
        if (replies.empty()) {
            ADD_FAILURE() << "no reply";
            return std::nullopt;
        }
        // A turn can leave more than one reply, so the last one counts as the answer.
        return Answer{.proposals = entriesOf<app::strategy::StrategyProposal>(),
                      .reply = replies.back()->text};
    }

    models::ModelServer models;
    // Reads the floor server's time once, at construction, and does not follow it afterwards.
    core::FakeClock clock{server.clock().nowMilliseconds()};
    std::unique_ptr<app::strategy::StrategyController> controller =
        std::make_unique<app::strategy::StrategyController>(
            app::strategy::StrategyController::Dependencies{
                .strategy = client.strategy, .signIns = manager.authInfo(), .clock = clock});
    QNetworkAccessManager routerHttp;
    platform::InMemorySecureKeyValueStorage routerKeychain;
    platform::InMemoryPreferencesStore preferences;
    platform::FakeUrlLauncher launcher;
    // A fixed seed gives the same sequence in each run. Declared before the router, which refers
    // to it, so it is destroyed after it.
    std::unique_ptr<core::RandomSource> random = core::RandomSource::seeded(7);
    std::unique_ptr<app::strategy::OpenRouter> router;
    std::unique_ptr<app::strategy::StrategyChatSession> session;
};

// A proposal's diff against the text it started from: its removed and its added lines, in order.
inline std::pair<QStringList, QStringList> diffOf(const app::strategy::StrategyProposal& proposal) {
    // Lines of other kinds go into neither list, so two empty lists mean that the proposal changes
    // nothing.
    QStringList removed, added;
    for (const app::strategy::StrategyDiffLine& line :
         app::strategy::diffStrategy(proposal.base, proposal.text)) {
        if (line.kind == app::strategy::StrategyDiffKind::removed)
            removed << line.text;
        if (line.kind == app::strategy::StrategyDiffKind::added)
            added << line.text;
    }
    return {removed, added};
}

}  // namespace pm::test
