// The run command's two servers as it starts them, as processes with their state files and the
// run's secret: what a trader made survives a stop by SIGTERM (the run's end, whatever ended the
// program) and a kill of the floor, which loses at most its save interval, and nothing of a
// sign-in or a fill made a second before it; a final save that fails is said and ends the server
// with an error status; the addresses the pages answered stay answered across a restart on the
// run's secret.
// Across the real client: a session made before the restart refreshes after it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <sys/resource.h>
#include <csignal>
#include <memory>
#include <optional>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "floor_server/identity_providers.h"
#include "floor_test_http.h"
#include "floor_trader.h"
#include "platform/secure_key_value_storage.h"
#include "server_process.h"
#include "support/file_size_limit.h"
#include "support/run_task.h"
#include "tool_support/server_guard.h"

namespace run_servers_test {

using namespace pm;
using namespace pm::api;
using pm::test::runTask;
using pm::test::ServerProcess;

constexpr int kSaveSeconds = 1;

// The project's client with its keychain, kept across the servers' restarts.
using Trader = test::FloorTrader;

class RunServers : public ::testing::Test {
  protected:
    RunServers()
        : floorState(dir.filePath("floor-state.json")),
          modelsState(dir.filePath("models-state.json")),
          secretFile(writeSecret(dir.filePath("run-secret"))),
          floor(QStringLiteral(PLOVERMINT_FLOOR_PROGRAM),
                {"--state-file", floorState, "--state-save-seconds", QString::number(kSaveSeconds),
                 "--history-days", "2", "--secret-file", secretFile}),
          models(QStringLiteral(PLOVERMINT_MODELS_PROGRAM),
                 {"--state-file", modelsState, "--state-save-seconds",
                  QString::number(kSaveSeconds), "--secret-file", secretFile}) {}

    static constexpr char kSecret[] = "a-run-secret-as-run-sh-makes-one";
    static QString writeSecret(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(kSecret) + '\n');
        return path;
    }
    // The GitHub sign-in as a browser goes through it: the authorize page (with the run's proof,
    // as the run's program opens it) and its form, then the page that says the sign-in is done
    // and hands the app its address.
    AuthSuccess signIn(Trader& trader) {
        const QString verifier = QStringLiteral("v").repeated(42) + QString::number(++signIns % 10);
        const QUrl page = test::openedByTheRun(
            test::gitHubAuthorizePage(floor.url(), {.verifier = verifier, .state = "s"}), kSecret);
        const test::FetchReply done = test::fetch(http, test::withMore(page, "&trader=ann"));
        EXPECT_TRUE(done.body.contains("You are signed in to PloverMint as ann."));
        const QString code = QUrlQuery(QUrl(done.refresh)).queryItemValue("code");
        AuthSuccess success = runTask(trader.client.gitHubIdp.login(GitHubIdpLoginRequest{
            .code = code, .codeVerifier = verifier, .redirectUri = "plovermint://auth"}));
        runTask(trader.manager.updateSignedInUser(success));
        return success;
    }

    // The gateway's authorisation page as the run's program opens it for the connect flow.
    QUrl connectPage(const QString& verifier) {
        QUrl page = models.url().resolved(QUrl(QStringLiteral("auth")));
        QUrlQuery query;
        query.addQueryItem("callback_url", floor.url().toString() + "auth/openrouter");
        query.addQueryItem("code_challenge", floor::IdentityProviders::challengeOf(verifier));
        query.addQueryItem("code_challenge_method", "S256");
        query.addQueryItem("state", "or.app.x");
        query.addQueryItem("key_label", "PloverMint");
        page.setQuery(query);
        return test::openedByTheRun(page, kSecret);
    }
    // The page's Allow, posted from the page itself: where it sends the browser.
    test::FetchReply allow(const QUrl& page) {
        QUrlQuery query(page);
        query.addQueryItem("decision", "allow");
        QNetworkRequest request(page.adjusted(QUrl::RemoveQuery));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        request.setRawHeader("Origin", models.url().adjusted(QUrl::RemovePath).toString().toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* answer = http.post(request, query.toString(QUrl::FullyEncoded).toUtf8());
        test::processEventsUntil([&] { return answer->isFinished(); });
        test::FetchReply allowed{
            .status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            .location = QString::fromUtf8(answer->rawHeader("Location"))};
        allowed.body = answer->readAll();
        answer->deleteLater();
        return allowed;
    }
    // The assistant's key as the connect flow makes it: the gateway's page (Allow), the product
    // site's return page, then the key exchange.
    QString makeAssistantKey() {
        const QString verifier = QStringLiteral("w").repeated(43);
        const test::FetchReply allowed = allow(connectPage(verifier));
        EXPECT_EQ(allowed.status, 302) << allowed.body.toStdString();
        const test::FetchReply back = test::fetch(http, QUrl(allowed.location));
        EXPECT_TRUE(back.body.contains("The AI gateway gave PloverMint a key."));
        const QString code = QUrlQuery(QUrl(back.refresh)).queryItemValue("code");
        const QJsonObject body{
            {"code", code}, {"code_verifier", verifier}, {"code_challenge_method", "S256"}};
        return QJsonDocument::fromJson(
                   post(models.url().resolved(QUrl("api/v1/auth/keys")), body).second)
            .object()
            .value("key")
            .toString();
    }

    // Status and body of the key's record at the gateway.
    std::pair<int, QByteArray> keyRecord(const QString& key) {
        QNetworkRequest request(models.url().resolved(QUrl("api/v1/key")));
        request.setRawHeader("Authorization", ("Bearer " + key).toUtf8());
        return finish(http.get(request));
    }
    std::pair<int, QByteArray> post(const QUrl& url, const QJsonObject& body) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        return finish(http.post(request, QJsonDocument(body).toJson()));
    }
    static std::pair<int, QByteArray> finish(QNetworkReply* reply) {
        test::processEventsUntil([&] { return reply->isFinished(); });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return {status, body};
    }

    static double position(Trader& trader, const QString& symbol) {
        std::optional<double> net;
        core::StreamSubscription feed =
            trader.client.exchange.account().listen([&](const AccountFrameWire& frame) {
                if (!frame.account) {
                    return;
                }
                net = 0.0;
                for (const PositionWire& p : frame.account->positions) {
                    if (p.symbol == symbol) {
                        net = p.netQty;
                    }
                }
            });
        EXPECT_TRUE(test::processEventsUntil([&] { return net.has_value(); }));
        return net.value_or(-1.0);
    }
    static QByteArray read(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }
    static void buy(Trader& trader, std::int64_t qty, const char* side = "buy") {
        runTask(trader.client.exchange.place(
            ExchangePlaceRequest{.symbol = "CLD", .side = side, .kind = "market", .qty = qty}));
    }

    QTemporaryDir dir;
    QString floorState;
    QString modelsState;
    QString secretFile;
    int signIns = 0;
    ServerProcess floor;
    ServerProcess models;
    QNetworkAccessManager http;
};

TEST_F(RunServers, WhatATraderMadeSurvivesTheRunsStopAndAKilledFloorLosesAtMostItsInterval) {
    ASSERT_NO_FATAL_FAILURE(floor.start());
    ASSERT_NO_FATAL_FAILURE(models.start());
    Trader trader(floor.url());
    const AuthSuccess first = signIn(trader);
    buy(trader, 3);
    buy(trader, 1, "sell");
    const std::vector<StrategyTemplateWire> starters = runTask(trader.client.strategy.templates());
    ASSERT_FALSE(starters.empty());
    runTask(trader.client.strategy.save(StrategySaveRequest{
        .text = starters.front().text, .note = QStringLiteral("first"), .applyNow = false}));
    runTask(trader.client.strategy.start());
    ASSERT_EQ(runTask(trader.client.strategy.status()).state, QStringLiteral("running"));
    const std::vector<TradeWire> trades =
        runTask(trader.client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(trades.size(), 1u);
    const QString key = makeAssistantKey();
    ASSERT_TRUE(key.startsWith("sk-or-local-")) << key.toStdString();
    ASSERT_EQ(keyRecord(key).first, 200);

    // The run ends: SIGTERM to both, each saves. The files are their owner's only.
    trader.client.socket().closeAll();
    floor.stop(SIGTERM);
    models.stop(SIGTERM);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    for (const QString& file : {floorState, modelsState}) {
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions{})
            << file.toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(floor.start());
    ASSERT_NO_FATAL_FAILURE(models.start());
    // The stale access token gets 401 and the kept refresh token brings a new session.
    EXPECT_EQ(runTask(trader.client.exchange.handle()).name, QStringLiteral("ann"));
    EXPECT_NE(trader.manager.current()->refreshToken, first.refreshToken) << "refreshed";
    EXPECT_DOUBLE_EQ(position(trader, "CLD"), 2.0);
    const std::vector<TradeWire> tradesAfter =
        runTask(trader.client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(tradesAfter.size(), 1u);
    EXPECT_EQ(tradesAfter.front().toJson(), trades.front().toJson());
    const std::vector<StrategyVersionWire> versions = runTask(trader.client.strategy.versions());
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions.front().text, starters.front().text);
    EXPECT_EQ(versions.front().note, QStringLiteral("first"));
    EXPECT_EQ(runTask(trader.client.strategy.status()).state, QStringLiteral("running"));
    const auto [status, record] = keyRecord(key);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(record).object()["data"].toObject()["label"].toString(),
              QStringLiteral("PloverMint"));

    // A killed floor: what it saved at its last interval is there.
    buy(trader, 1);
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(2500 * kSaveSeconds));
    trader.client.socket().closeAll();
    floor.stop(SIGKILL);
    ASSERT_NO_FATAL_FAILURE(floor.start());
    EXPECT_DOUBLE_EQ(position(trader, "CLD"), 3.0);
    EXPECT_EQ(runTask(trader.client.exchange.handle()).name, QStringLiteral("ann"));
    EXPECT_TRUE(floor.lastStderr().isEmpty()) << floor.lastStderr().toStdString();
}

TEST_F(RunServers, ASignInAndAFillOfASecondAgoSurviveAKilledFloor) {
    // As the run command starts it: saving every 30 seconds, and soon after a trader's change.
    floor.setArguments(
        {"--state-file", floorState, "--history-days", "2", "--secret-file", secretFile});
    ASSERT_NO_FATAL_FAILURE(floor.start());
    Trader trader(floor.url());
    const AuthSuccess first = signIn(trader);
    buy(trader, 2);
    test::processEventsUntil([] { return false; }, std::chrono::seconds(2));
    trader.client.socket().closeAll();
    floor.stop(SIGKILL);

    ASSERT_NO_FATAL_FAILURE(floor.start());
    EXPECT_EQ(runTask(trader.client.exchange.handle()).name, QStringLiteral("ann"));
    EXPECT_NE(trader.manager.current()->refreshToken, first.refreshToken) << "refreshed";
    EXPECT_DOUBLE_EQ(position(trader, "CLD"), 2.0);
}

TEST_F(RunServers, EveryAddressAnsweredBeforeARestartOnTheRunsSecretIsRefusedAfterIt) {
    ASSERT_NO_FATAL_FAILURE(floor.start());
    ASSERT_NO_FATAL_FAILURE(models.start());
    const QUrl signInPage = test::openedByTheRun(
        test::gitHubAuthorizePage(floor.url(), {.verifier = QString(43, u'a'), .state = "s"}),
        kSecret);
    const QUrl connect = connectPage(QString(43, u'c'));
    const QUrl keysPage =
        test::openedByTheRun(models.url().resolved(QUrl("settings/keys")), kSecret);
    const auto signIn = [&](const char* trader) {
        return test::fetch(http, test::withMore(signInPage, QStringLiteral("&trader=") + trader));
    };
    ASSERT_TRUE(signIn("ann").body.contains("You are signed in to PloverMint as ann."));
    ASSERT_EQ(allow(connect).status, 302);
    ASSERT_TRUE(QUrlQuery(QUrl(allow(connect).location)).hasQueryItem("error"));
    ASSERT_EQ(test::fetch(http, keysPage).status, 200);

    // The servers end (killed: what they saved of the answers within the second after them) and
    // the run starts them again on its state and secret.
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(1500));
    floor.stop(SIGKILL);
    models.stop(SIGKILL);
    ASSERT_NO_FATAL_FAILURE(floor.start());
    ASSERT_NO_FATAL_FAILURE(models.start());
    const test::FetchReply replayed = signIn("mallory");
    EXPECT_EQ(replayed.status, 403);
    EXPECT_TRUE(replayed.body.contains("answered already"));
    const test::FetchReply reconnected = allow(connect);
    EXPECT_EQ(reconnected.status, 302);
    EXPECT_EQ(QUrlQuery(QUrl(reconnected.location)).queryItemValue("error"), "invalid_request");
    EXPECT_FALSE(QUrlQuery(QUrl(reconnected.location)).hasQueryItem("code"));
    EXPECT_EQ(test::fetch(http, keysPage).status, 403) << "no session for the keys address";
    // A new address of the run is answered as ever.
    EXPECT_EQ(test::fetch(
                  http, test::openedByTheRun(models.url().resolved(QUrl("settings/keys")), kSecret))
                  .status,
              200);

    // A file of a server before the answers were kept reads, without them.
    floor.stop(SIGTERM);
    models.stop(SIGTERM);
    for (const QString& file : {floorState, modelsState}) {
        QJsonObject state = QJsonDocument::fromJson(read(file)).object();
        QJsonObject sections = state.value("sections").toObject();
        ASSERT_TRUE(sections.contains("answers")) << file.toStdString();
        sections.remove("answers");
        state.insert("sections", sections);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(state).toJson());
    }
    ASSERT_NO_FATAL_FAILURE(floor.start());
    ASSERT_NO_FATAL_FAILURE(models.start());
    EXPECT_TRUE(signIn("ann").body.contains("You are signed in to PloverMint as ann."));
    EXPECT_EQ(test::fetch(http, keysPage).status, 200);
    floor.stop(SIGTERM);
    models.stop(SIGTERM);
    EXPECT_TRUE(floor.lastStderr().isEmpty()) << floor.lastStderr().toStdString();
    EXPECT_TRUE(models.lastStderr().isEmpty()) << models.lastStderr().toStdString();
}

TEST_F(RunServers, AFinalSaveThatFailsIsSaidAndEndsTheServerWithAnErrorStatus) {
    if (const std::optional<std::string> why = test::FileSizeLimit::unavailable(dir.path())) {
        GTEST_SKIP() << *why;
    }
    // A run that ends well leaves a good file of each, and each server ends with status 0.
    for (ServerProcess* server : {&floor, &models}) {
        ASSERT_NO_FATAL_FAILURE(server->start());
        server->stop(SIGTERM);
        EXPECT_EQ(server->lastExitCode(), 0) << server->lastStderr().toStdString();
    }
    const QByteArray goodFloor = read(floorState);
    const QByteArray goodModels = read(modelsState);

    // The next run's disk is full.
    const std::pair<ServerProcess*, QString> runs[] = {{&floor, floorState},
                                                       {&models, modelsState}};
    for (const auto& [server, file] : runs) {
        SCOPED_TRACE(file.toStdString());
        server->limitFileSize(0);
        ASSERT_NO_FATAL_FAILURE(server->start());
        server->stop(SIGTERM);
        EXPECT_EQ(server->lastExitCode(), 1);
        const QString said = QString::fromUtf8(server->lastStderr());
        EXPECT_TRUE(said.contains("cannot save the state file " + file + ": " +
                                  test::FileSizeLimit::reason() + "\n"))
            << said.toStdString();
    }
    EXPECT_EQ(read(floorState), goodFloor);
    EXPECT_EQ(read(modelsState), goodModels);
}

}  // namespace run_servers_test
