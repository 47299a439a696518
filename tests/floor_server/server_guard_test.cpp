// The local servers are safe on a trader's desktop, tried over loopback as another local user or
// a web page would: a Host of another name (DNS rebinding) and a page of another site are
// refused on every route, the control endpoint wants the run's secret, bodies and heads over
// their limits are refused before they are read, a stream socket that never says hello or sends
// too big a message is closed, and a crowd of unfinished requests (also one opened again as fast
// as it is closed) leaves room for a client that asks properly and no warning behind. The servers
// as the run command starts them (the floor, the model server and the push distributor), as
// processes where their memory and their own event loops matter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <vector>

#include "floor_server/floor_server.h"
#include "floor_server/identity_providers.h"
#include "floor_test_http.h"
#include "server_process.h"
#include "support/loopback_crowd.h"
#include "support/private_session_bus.h"
#include "support/raw_http.h"
#include "support/run_task.h"
#include "tool_support/http_wire.h"

namespace server_guard_test {

using namespace pm;
using pm::test::rawExchange;
using pm::test::requestHead;
using pm::test::ServerProcess;
using namespace std::chrono_literals;

const QByteArray kSecretHeader = QByteArray("Plovermint-Secret: ") + test::kFloorSecret + "\r\n";

class FloorGuard : public ::testing::Test {
  protected:
    static floor::FloorOptions guarded() {
        floor::FloorOptions options = test::floorOptions();
        options.historyDays = 0;
        options.limits.requestTimeout = 300ms;
        options.limits.helloTimeout = 300ms;
        return options;
    }
    quint16 port() const { return server.port(); }
    int status(const QByteArray& request) { return rawExchange(port(), request).status; }
    QByteArray authorizeTarget() const {
        const QUrl page = test::gitHubAuthorizePage(
            server.url(), {.verifier = QString(43, u'v'), .state = QStringLiteral("s")});
        return page.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded)
            .toUtf8();
    }

    floor::FloorServer server{guarded()};
};

TEST_F(FloorGuard, AForeignHostOrAPageOfAnotherSiteIsRefusedOnEveryRoute) {
    const QByteArray self = "127.0.0.1:" + QByteArray::number(port());
    const QByteArray price = "POST /control/price?symbol=CLD&price=1 HTTP/1.1";
    const QByteArray authorize = "GET " + authorizeTarget() + " HTTP/1.1";
    const QByteArray rpc = "POST /rpc/exchange/heatmap HTTP/1.1";
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"a rebinding name on the sign-in page",
         requestHead(authorize, port(), {}, QByteArray("rebind.attacker.example")), 421},
        {"a rebinding name with the port",
         requestHead(authorize, port(), {},
                     "rebind.attacker.example:" + QByteArray::number(port())),
         421},
        {"a rebinding name on the control endpoint",
         requestHead(price, port(), kSecretHeader, QByteArray("rebind.attacker.example")), 421},
        {"a rebinding name on RPC",
         requestHead(rpc, port(), "Content-Length: 0\r\n", QByteArray("evil.example")), 421},
        {"another port", requestHead("GET / HTTP/1.1", port(), {}, "127.0.0.1:1"), 421},
        {"no Host", requestHead("GET / HTTP/1.1", port(), {}, QByteArray()), 421},
        {"localhost",
         requestHead("GET / HTTP/1.1", port(), {}, "localhost:" + QByteArray::number(port())), 200},
        {"[::1]", requestHead("GET / HTTP/1.1", port(), {}, "[::1]:" + QByteArray::number(port())),
         200},
        {"a control call from another site",
         requestHead(price, port(), kSecretHeader + "Origin: https://evil.example\r\n"), 403},
        {"the sign-in page from another site",
         requestHead(authorize, port(), "Origin: http://evil.example\r\n"), 403},
        {"RPC from a sandboxed page",
         requestHead(rpc, port(), "Origin: null\r\nContent-Length: 0\r\n"), 403},
        {"the server's own page",
         requestHead("GET / HTTP/1.1", port(), "Origin: http://" + self + "\r\n"), 200},
        {"a stream socket from another site",
         requestHead(
             "GET /v2/stream HTTP/1.1", port(),
             "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: https://evil.example\r\n"),
         403},
    };
    const std::int64_t last = server.state().market.lastTicks("CLD");
    for (const auto& c : cases) {
        EXPECT_EQ(status(c.request), c.status) << c.what;
    }
    EXPECT_EQ(server.state().market.lastTicks("CLD"), last) << "no refused print moved the price";
}

// The header lines of a reply's head (the status line left out), each with its line end; a
// line that is no "Name: value" comes as it is, so that a check names it.
QList<QByteArray> headerLines(const QByteArray& reply) {
    const qsizetype end = reply.indexOf("\r\n\r\n");
    QList<QByteArray> lines = reply.left(end < 0 ? reply.size() : end + 2).split('\n');
    lines.removeFirst();
    lines.removeLast();  // after the last line end
    return lines;
}

// What the floor writes in a reply's head: its own headers, each value free of control
// characters, whatever the request held.
void expectOwnHeadersOnly(const QByteArray& reply, const char* what) {
    static const QRegularExpression line(
        "^(Content-Type|Content-Length|Transfer-Encoding|Cache-Control|Connection|Location|"
        "Refresh): [\\x20-\\x7e]*\r$");
    const QList<QByteArray> headers = headerLines(reply);
    EXPECT_FALSE(headers.isEmpty()) << what;
    for (const QByteArray& header : headers) {
        EXPECT_TRUE(line.match(QString::fromLatin1(header)).hasMatch())
            << what << ": " << header.toStdString();
    }
}

// A redirect address, a state or a code with line breaks or other control characters in it is
// refused where it is no address, and encoded where it goes into a header: no reply carries a
// header of the request's choosing (the response splitting of a Location made of its text).
TEST_F(FloorGuard, NoReplyHeaderHoldsARequestsLineBreakOrControlCharacter) {
    const QByteArray google =
        "/o/oauth2/v2/auth?client_id=plovermint-local.apps.googleusercontent.com"
        "&code_challenge_method=S256&code_challenge=" +
        floor::IdentityProviders::challengeOf(QString(43, u'v')).toUtf8();
    const QByteArray planted = "%0D%0ASet-Cookie:%20planted=1";
    const struct {
        const char* what;
        QByteArray target;
        int status;
    } cases[] = {
        {"a line break in the redirect address",
         google + "&response_type=code&redirect_uri=http://127.0.0.1:9/" + planted, 400},
        {"a line break in an own scheme's address",
         google + "&response_type=code&redirect_uri=x-app:/cb" + planted, 400},
        {"another control character", google + "&response_type=code&redirect_uri=x-app:/cb%01x",
         400},
        {"an encoded line break in the address, which stays encoded",
         google + "&response_type=code&redirect_uri=" +
             QUrl::toPercentEncoding("http://127.0.0.1:9/cb%0D%0ASet-Cookie:%20planted=1"),
         302},
        {"a line break in the state of an error sent back",
         google + "&response_type=token&redirect_uri=http://127.0.0.1:9/&state=s" + planted, 302},
        {"a line break in the state of a code sent back",
         google + "&response_type=code&redirect_uri=http://127.0.0.1:9/&state=s" + planted, 302},
        {"a line break in GitHub's state", authorizeTarget() + "&state=s" + planted, 302},
        {"a line break in the gateway's answer", "/auth/openrouter?code=c" + planted, 200},
        {"a control character as it is in the address", "/auth/openrouter?code=c\x01x", 400},
        {"a bare carriage return in the address", "/auth/openrouter?code=c\rSet-Cookie:planted=1",
         400},
    };
    for (const auto& c : cases) {
        const test::RawAnswer answer =
            rawExchange(port(), requestHead("GET " + c.target + " HTTP/1.1", port()));
        EXPECT_EQ(answer.status, c.status) << c.what;
        expectOwnHeadersOnly(answer.bytes, c.what);
    }
    // Apple's form post goes on to the app with its fields in the last page's Refresh.
    const QByteArray form = "state=s" + planted + "&code=c%0Ax";
    const test::RawAnswer apple = rawExchange(
        port(), requestHead("POST /auth/apple/callback HTTP/1.1", port(),
                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                QByteArray::number(form.size()) + "\r\n") +
                    form);
    EXPECT_EQ(apple.status, 200);
    expectOwnHeadersOnly(apple.bytes, "Apple's form post");

    // Whatever a route made of a request, a head with a control character in it never goes out:
    // the request is refused in its place.
    for (const QByteArray& value : {QByteArray("/a\r\nSet-Cookie: planted=1"),
                                    QByteArray("/a\nplanted"), QByteArray("/a\x7fplanted")}) {
        const QByteArray reply = tools::encodeReply(tools::HttpReply{
            .status = 302, .body = "planted body", .headers = {{"Location", value}}});
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 400 ")) << reply.toStdString();
        EXPECT_FALSE(reply.contains("planted")) << reply.toStdString();
    }
    EXPECT_FALSE(tools::replyHead(200, "text/plain\r\nplanted: 1", 0));
    EXPECT_FALSE(tools::replyHead(200, "text/plain", 0, {{"Bad Name", "v"}}));
    EXPECT_TRUE(tools::replyHead(200, "text/plain", 0, {{"Location", "/a%0D%0Ab"}}));
}

TEST_F(FloorGuard, TheControlEndpointWantsTheRunsSecret) {
    const QByteArray price = "POST /control/price?symbol=CLD&price=70 HTTP/1.1";
    const QByteArray secret = test::kFloorSecret;
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"no secret", requestHead(price, port()), 403},
        {"a wrong secret", requestHead(price, port(), "Plovermint-Secret: guess\r\n"), 403},
        {"most of the secret",
         requestHead(price, port(), "Plovermint-Secret: " + secret.chopped(1) + "\r\n"), 403},
        {"the state without it", requestHead("GET /control/state HTTP/1.1", port()), 403},
        {"the secret", requestHead(price, port(), kSecretHeader), 200},
        {"the state with it", requestHead("GET /control/state HTTP/1.1", port(), kSecretHeader),
         200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status(c.request), c.status) << c.what;
    }
    // A floor started without the run's secret keeps its control endpoint closed.
    floor::FloorOptions options = guarded();
    options.runSecret.clear();
    floor::FloorServer closed(options);
    const test::RawAnswer refused =
        rawExchange(closed.port(), requestHead(price, closed.port(), kSecretHeader));
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.body().contains("started without --secret-file"));
}

TEST_F(FloorGuard, AnUnfinishedRequestAndASilentOrOversizedStreamSocketAreClosed) {
    // A head that never ends: closed unanswered once the request timeout passes.
    const test::RawAnswer unfinished = rawExchange(
        port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) + "\r\n");
    EXPECT_TRUE(unfinished.closed);
    EXPECT_EQ(unfinished.status, 0);

    const QUrl stream(QStringLiteral("ws://127.0.0.1:%1/v2/stream").arg(port()));
    QWebSocket silent;
    silent.open(stream);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return silent.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(test::processEventsUntil(
        [&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 5s))
        << "a socket that never says hello is closed";

    QWebSocket large;
    large.open(stream);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return large.state() == QAbstractSocket::ConnectedState; }));
    large.sendBinaryMessage(QByteArray(100 * 1024, '\x0a'));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return large.state() == QAbstractSocket::UnconnectedState; }, 5s));
    EXPECT_EQ(large.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

// The servers as the run command starts them.
class ServerPrograms : public ::testing::Test {
  protected:
    ServerPrograms()
        : secretFile(dir.filePath("run-secret")),
          floor(QStringLiteral(PLOVERMINT_FLOOR_PROGRAM),
                {"--history-days", "0", "--secret-file", secretFile}),
          models(QStringLiteral(PLOVERMINT_MODELS_PROGRAM), {"--secret-file", secretFile}),
          push(QStringLiteral(PLOVERMINT_PUSH_PROGRAM), {"--name", "plovermint_guard"}) {
        QFile file(secretFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a-run-secret-as-run-sh-makes-one\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Their memory is measured as a trader's machine sees it: under AddressSanitizer the
        // freed blocks it holds back to catch a late use (its quarantine, up to 256 MB) counted
        // as the server's, a read piece at a time.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (sanitizer.isEmpty() ? QString() : sanitizer + u':') +
                               QStringLiteral("quarantine_size_mb=0"));
        floor.setEnvironment(environment);
        models.setEnvironment(environment);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        push.setEnvironment(environment);
    }
    void SetUp() override {
        if (!bus.running()) {
            GTEST_SKIP() << "no dbus-daemon on this machine";
        }
        ASSERT_NO_FATAL_FAILURE(floor.start());
        ASSERT_NO_FATAL_FAILURE(models.start());
        ASSERT_NO_FATAL_FAILURE(push.start());
    }

    QTemporaryDir dir;
    QString secretFile;
    test::PrivateSessionBus bus;
    ServerProcess floor;
    ServerProcess models;
    ServerProcess push;

    // A well-formed request each server answers, with the status it answers with.
    struct WellFormedAsk {
        const char* what;
        ServerProcess& server;
        QByteArray ask;
        int status;
    };
    std::vector<WellFormedAsk> wellFormedAsks() {
        return {
            {"floor", floor, "GET /app/versions.json HTTP/1.1", 200},
            {"model server", models, "GET /api/v1/models HTTP/1.1", 200},
            {"push distributor", push, "POST /up/unknown HTTP/1.1\r\nContent-Length: 0", 404},
        };
    }
};

TEST_F(ServerPrograms, BodiesAndHeadsOverTheirLimitsAreRefusedBeforeTheyAreRead) {
    constexpr qint64 kBody = 100 * 1024 * 1024;
    constexpr qint64 kHeader = 1024 * 1024;
    const struct {
        const char* what;
        ServerProcess& server;
        QByteArray post;  // a route that takes a large body
        QByteArray form;  // one that takes a small one
    } servers[] = {
        {"floor", floor, "POST /rpc/exchange/place HTTP/1.1", "POST /token HTTP/1.1"},
        {"model server", models, "POST /api/v1/chat/completions HTTP/1.1",
         "POST /api/v1/auth/keys HTTP/1.1"},
        // A page of any site can post text/plain to a push endpoint without asking first.
        {"push distributor", push, "POST /up/an-endpoint HTTP/1.1\r\nContent-Type: text/plain",
         "POST /up/an-endpoint HTTP/1.1"},
    };
    for (const auto& s : servers) {
        const quint16 port = s.server.port();
        const qint64 before = s.server.peakResidentKb();
        ASSERT_GT(before, 0) << s.what;
        const test::RawAnswer body = rawExchange(
            port,
            requestHead(s.post, port, "Content-Length: " + QByteArray::number(kBody) + "\r\n"),
            kBody);
        EXPECT_EQ(body.status, 413) << s.what;
        // A chunked body is counted as it comes: a chunk of 100 MB, and 5 MB of small ones to a
        // route that takes a form.
        EXPECT_EQ(
            rawExchange(port,
                        requestHead(s.post, port, "Transfer-Encoding: chunked\r\n") + "6400000\r\n",
                        kBody)
                .status,
            413)
            << s.what;
        QByteArray chunks;
        for (int i = 0; i < 80; ++i) {
            chunks += "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
        }
        EXPECT_EQ(rawExchange(port, requestHead(s.form, port, "Transfer-Encoding: chunked\r\n") +
                                        chunks + "0\r\n\r\n")
                      .status,
                  413)
            << s.what;
        const test::RawAnswer header = rawExchange(
            port,
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nX-Filler: ",
            kHeader);
        EXPECT_EQ(header.status, 431) << s.what;
        EXPECT_LT(s.server.peakResidentKb() - before, 8 * 1024)
            << s.what << ": the server's memory peaked above its " << before << " kB";
    }
}

TEST_F(ServerPrograms, SixHundredUnfinishedRequestsLeaveAWellFormedClientItsAnswerAndNoWarning) {
    constexpr int kUnfinished = 600;
    for (const WellFormedAsk& s : wellFormedAsks()) {
        const quint16 port = s.server.port();
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < kUnfinished; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            socket->write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n");
            crowd.push_back(std::move(socket));
        }
        const auto settled = [&] {
            return std::all_of(crowd.begin(), crowd.end(), [](const auto& socket) {
                return (socket->state() == QAbstractSocket::ConnectedState &&
                        socket->bytesToWrite() == 0) ||
                       socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        ASSERT_TRUE(test::processEventsUntil(settled, 20s)) << s.what;
        const test::RawAnswer answer = rawExchange(port, requestHead(s.ask, port));
        EXPECT_EQ(answer.status, s.status) << s.what;
        EXPECT_LT(answer.elapsedMs, 1000) << s.what;
        // The server holds at most its 256 connections: those that sent the least for the longest
        // made room.
        const auto closed = [&] {
            return std::count_if(crowd.begin(), crowd.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        EXPECT_TRUE(test::processEventsUntil([&] { return closed() >= kUnfinished - 256 + 1; }, 5s))
            << s.what << ": " << closed() << " closed";
        // Nothing read a socket closed to make room.
        crowd.clear();
        s.server.stop(SIGTERM);
        EXPECT_FALSE(s.server.lastStderr().contains("QIODevice"))
            << s.what << ": " << s.server.lastStderr().left(300).toStdString();
    }
}

// Unfinished requests, each opened again as soon as the server closes it, on a thread of their
// own so that they keep coming while the test waits for its answers.
class Churn : public QObject {
  public:
    Churn(quint16 port, int count)
        : head_("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n"),
          port_(port) {
        moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(this, [this, count] {
            for (int i = 0; i < count; ++i) {
                openOne();
            }
        });
    }
    ~Churn() override {
        QMetaObject::invokeMethod(
            this,
            [this] {
                running_ = false;
                qDeleteAll(findChildren<QTcpSocket*>());
                moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    // Connections the server closed (or refused), each opened again.
    int reopened() const { return reopened_; }

  private:
    void openOne() {
        auto* socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, socket, [this, socket] { socket->write(head_); });
        connect(socket, &QTcpSocket::stateChanged, this,
                [this, socket](QAbstractSocket::SocketState state) {
                    if (state != QAbstractSocket::UnconnectedState || !running_) {
                        return;
                    }
                    socket->deleteLater();
                    ++reopened_;
                    openOne();
                });
        socket->connectToHost(QHostAddress::LocalHost, port_);
    }

    QByteArray head_;
    quint16 port_;
    QThread thread_;
    bool running_ = true;  // on the churn's thread only
    std::atomic<int> reopened_{0};
};

TEST_F(ServerPrograms,
       TwentyWellFormedRequestsAreAllAnsweredWhileElevenHundredUnfinishedOnesChurn) {
    constexpr int kChurning = 1100;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < kChurning + 512) {
        GTEST_SKIP() << "this process may open " << files.rlim_cur << " files";
    }
    for (const WellFormedAsk& s : wellFormedAsks()) {
        const quint16 port = s.server.port();
        const Churn churn(port, kChurning);
        // Every place taken, and the crowd turning over.
        ASSERT_TRUE(test::processEventsUntil([&] { return churn.reopened() > 2 * kChurning; }, 30s))
            << s.what << ": " << churn.reopened() << " reopened";
        int answered = 0;
        const int before = churn.reopened();
        for (int i = 0; i < 20; ++i) {
            const test::RawAnswer answer = rawExchange(port, requestHead(s.ask, port));
            answered += answer.status == s.status ? 1 : 0;
            EXPECT_EQ(answer.status, s.status) << s.what << ", request " << i;
        }
        EXPECT_EQ(answered, 20) << s.what;
        EXPECT_GT(churn.reopened(), before + 20) << s.what << ": the crowd went on meanwhile";
    }
}

// Another user's 300 clients that declare large bodies and send them fast (about 150 KB/s each,
// opened again as each is closed) take every place there is, and keep coming: a well-formed
// request that comes among them is read and answered, never closed to make room for them. Three
// runs on each server, since which connection the server takes next varies from run to run.
TEST_F(ServerPrograms, TwentyWellFormedRequestsAreAllAnsweredBesideThreeHundredFastBodySenders) {
    constexpr int kSenders = 300;
    const struct {
        const char* what;
        ServerProcess& server;
        QByteArray ask;
        int status;
        const char* bodies;  // a route that takes a large body
    } servers[] = {
        {"floor", floor, "GET /app/versions.json HTTP/1.1", 200, "/rpc/exchange/place"},
        {"model server", models, "GET /api/v1/models HTTP/1.1", 200, "/api/v1/chat/completions"},
    };
    for (const auto& s : servers) {
        const quint16 port = s.server.port();
        for (int run = 0; run < 3; ++run) {
            const test::LoopbackCrowd crowd(
                QStringLiteral(PLOVERMINT_CROWD_PROGRAM),
                {"bodies", QString::number(port), QString::number(kSenders), s.bodies, "150000"});
            // Every place taken, and the crowd turning over.
            ASSERT_TRUE(test::processEventsUntil(
                [&] { return crowd.reopened() > kSenders || !crowd.running(); }, 30s))
                << s.what << ": " << crowd.reopened() << " reopened";
            ASSERT_TRUE(crowd.running()) << s.what;
            const long before = crowd.reopened();
            int answered = 0;
            for (int i = 0; i < 20; ++i) {
                const test::RawAnswer answer = rawExchange(port, requestHead(s.ask, port));
                answered += answer.status == s.status ? 1 : 0;
            }
            EXPECT_EQ(answered, 20) << s.what << ", run " << run;
            EXPECT_TRUE(test::processEventsUntil([&] { return crowd.reopened() > before; }, 5s))
                << s.what << ": the crowd went on meanwhile";
        }
    }
}

}  // namespace server_guard_test
