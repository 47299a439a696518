// One floor server process with 200 stream clients, each on "market" and 5 symbols: the frames
// the server sends a second, its CPU time per frame, and the share of one core it uses. Target:
// the 4 Hz cadence holds for all 200 clients ("steps_per_s" about 4 on every socket) on one core
// ("server_core_share" below 1).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QUrlQuery>
#include <QWebSocket>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "api/client.h"
#include "api/generated/records.h"
#include "support/run_task.h"

namespace {

constexpr int kClients = 200;
constexpr int kSymbolsPerClient = 5;
constexpr auto kMeasured = std::chrono::seconds(5);

// QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are static
// like the object itself. The first call creates it and later calls return the same one.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_floor_server";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// User plus system CPU seconds of a process, from /proc.
double cpuSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The second field is the command name in parentheses, which may itself hold spaces or
    // parentheses. Cutting two characters past the last ")" lands on the third field, the process
    // state.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    // Skips fields 3 to 13, which leaves the stream at user time (14) and system time (15).
    for (int i = 0; i < 11; ++i) {
        fields >> skip;
    }
    double user = 0;
    double system = 0;
    fields >> user >> system;
    // Both values are in clock ticks: with 100 ticks a second, 250 user and 50 system ticks make
    // 3.0 seconds.
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Returns the redirect target if the reply has one, otherwise the body. signIn needs the first,
// framesSent the second.
QByteArray get(QNetworkAccessManager& http, const QUrl& url) {
    QNetworkRequest request(url);
    // The sign-in redirect goes to an app scheme that HTTP cannot follow, and its URL carries the
    // code, so redirects are handed back and not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = http.get(request);
    pm::test::processEventsUntil([&] { return reply->isFinished(); });
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const QByteArray location = reply->rawHeader("Location");
    return location.isEmpty() ? reply->readAll() : location;
}

// A running total kept by the server; the benchmark subtracts two readings to get the frames of
// its window.
std::int64_t framesSent(QNetworkAccessManager& http, const QUrl& server) {
    const QByteArray state = get(http, server.resolved(QUrl("control/state")));
    return QJsonDocument::fromJson(state).object().value("framesSent").toInteger();
}

// An OAuth code exchange with PKCE: the authorize request carries only the SHA-256 of the
// verifier, in unpadded base64url, and the login then presents the verifier itself with the code.
QString signIn(QNetworkAccessManager& http, const QUrl& server) {
    const QString verifier(43, u'b');
    QUrl authorize = server.resolved(QUrl("login/oauth/authorize"));
    authorize.setQuery(
        "client_id=plovermint-local&redirect_uri=plovermint://auth"
        "&response_type=code&code_challenge_method=S256&state=s&code_challenge=" +
        QString::fromLatin1(
            QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    const QUrl redirect(QString::fromUtf8(get(http, authorize)));
    const QString code = QUrlQuery(redirect).queryItemValue("code");
    pm::api::Client client(server.toString(), QStringLiteral("bench/1"));
    return pm::test::runTask(client.gitHubIdp.login({.code = code, .codeVerifier = verifier}))
        .token;
}

// The socket's handlers hold a reference to this record, so it must not move once they are
// connected.
struct StreamClient {
    std::unique_ptr<QWebSocket> socket;
    std::int64_t messages = 0;
    bool welcomed = false;
};

void BM_FloorServer200Clients(benchmark::State& state) {
    app();
    for (auto _ : state) {
        QProcess server;
        server.start(PLOVERMINT_FLOOR_PROGRAM,
                     {"--port", "0", "--approve-as", "bench", "--history-days", "2"});
        QString line;
        // Output may come in pieces, so it is gathered until the address line appears or ten
        // seconds pass with nothing new.
        while (!line.contains("listening on") && server.waitForReadyRead(10000)) {
            line += QString::fromUtf8(server.readAllStandardOutput());
        }
        const QUrl url(line.section("listening on ", 1).trimmed());
        QNetworkAccessManager http;
        const QString token = signIn(http, url);

        // Sized once and never grown, which keeps the references captured by the handlers below
        // valid.
        std::vector<StreamClient> clients(kClients);
        QUrl streamUrl = url.resolved(QUrl("v2/stream"));
        streamUrl.setScheme("ws");
        const std::vector<pm::api::ContractWire> contracts =
            pm::test::runTask(pm::api::Client(url.toString(), "bench/1").catalog.get("en"))
                .contracts;
        for (int i = 0; i < kClients; ++i) {
            StreamClient& c = clients[i];
            c.socket = std::make_unique<QWebSocket>();
            QObject::connect(c.socket.get(), &QWebSocket::connected, [&c, &token] {
                pm::api::PbClientFrame hello;
                hello.hello = pm::api::PbHello{.token = token, .clientName = "bench/1"};
                c.socket->sendBinaryMessage(hello.writeToBuffer());
            });
            QObject::connect(
                c.socket.get(), &QWebSocket::binaryMessageReceived,
                [&c, &contracts, i](const QByteArray&) {
                    ++c.messages;
                    // The first message is taken as the answer to hello and sets off the
                    // subscriptions; later ones are only counted.
                    if (c.welcomed) {
                        return;
                    }
                    c.welcomed = true;
                    std::vector<QString> channels{"market"};
                    for (int k = 0; k < kSymbolsPerClient; ++k) {
                        // Neighbouring clients start one contract apart and step by five: client 3
                        // takes contracts 3, 8, 13, 18 and 23, wrapped at the end of the list. The
                        // five differ as long as there are more than 20 contracts.
                        channels.push_back("symbol/" +
                                           contracts[(i + k * 5) % contracts.size()].symbol);
                    }
                    for (const QString& channel : channels) {
                        pm::api::PbClientFrame subscribe;
                        subscribe.subscribe = pm::api::PbSubscribe{.channel = channel};
                        c.socket->sendBinaryMessage(subscribe.writeToBuffer());
                    }
                });
            c.socket->open(streamUrl);
        }
        const bool ready = pm::test::processEventsUntil(
            [&] {
                // Seven is the welcome plus one message for each of the 1 + 5 channels, so it has
                // to change along with kSymbolsPerClient.
                return std::all_of(clients.begin(), clients.end(),
                                   [](const StreamClient& c) { return c.messages >= 7; });
            },
            std::chrono::seconds(30));
        if (!ready) {
            state.SkipWithError("the clients did not all get their snapshots");
            break;
        }

        // Starts from minus the counts so far, and the counts after the window are added back,
        // which leaves only the messages in between. With 7 each before and 127 after, -1400 +
        // 25400 = 24000.
        std::int64_t received = 0;
        for (const StreamClient& c : clients) {
            received -= c.messages;
        }
        // Asked for before the CPU reading, and at the end after it, so the server's work on these
        // two requests stays mostly out of its CPU figure.
        const std::int64_t frames0 = framesSent(http, url);
        const double cpu0 = cpuSeconds(server.processId());
        const auto t0 = std::chrono::steady_clock::now();
        // The condition is never true, so this runs the event loop for the full window; a plain
        // sleep would leave the sockets unread.
        pm::test::processEventsUntil([] { return false; }, kMeasured);
        // The rates divide by the time that really passed, since the wait can overrun kMeasured.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = cpuSeconds(server.processId()) - cpu0;
        const std::int64_t frames = framesSent(http, url) - frames0;
        for (const StreamClient& c : clients) {
            received += c.messages;
        }

        state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
        // Guards against dividing by zero when no frame was sent. 1.2 CPU seconds over 24000
        // frames is 50 µs a frame, and over 5 seconds a core share of 0.24.
        state.counters["server_cpu_us_per_frame"] = frames > 0 ? cpu * 1e6 / frames : 0;
        state.counters["server_core_share"] = cpu / seconds;
        // Each socket holds 1 + 5 channels with one delta per market step on each.
        state.counters["steps_per_s"] =
            static_cast<double>(received) / (kClients * (1 + kSymbolsPerClient)) / seconds;

        // The sockets go first, while the server is still up and the token and contracts their
        // handlers refer to still exist.
        clients.clear();
        server.terminate();
        server.waitForFinished(5000);
    }
}
// One iteration already includes a server start, 200 connections and the five-second window. The
// reported time covers all of that; the results are in the counters.
BENCHMARK(BM_FloorServer200Clients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
