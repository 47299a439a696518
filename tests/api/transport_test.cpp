// The RPC transport end to end against a loopback HTTP server of our own.
#include <gtest/gtest.h>

#include <qcorotimer.h>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>

#include "api/client.h"
#include "api/client_exceptions.h"
#include "api/generated/records.h"
#include "api/rpc_transport.h"
#include "api_test_generated/endpoints.h"
#include "core/clock.h"
#include "core/shared_task.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

namespace pm::api {
namespace {

using namespace std::chrono_literals;
using pm::test::HttpReply;
using pm::test::HttpTestServer;
using pm::test::runTask;

// A session with a settable token whose refresh is shared while it runs, as the session
// manager's is.
class FakeSession : public AuthSession {
  public:
    // Two different empty states: nullopt means there is no session at all, while an empty string
    // is a session whose token cannot be sent.
    std::optional<QString> token = QStringLiteral("t1");
    QString tokenAfterRefresh = QStringLiteral("t2");
    // What the next refresh reports. Anything but success leaves `token` as it was, so a test can
    // set the outcome and the token separately.
    RefreshResult result = RefreshResult::success;
    int refreshes = 0;
    // Not owned; set through attachHost so that a test can see which client the session was handed
    // to.
    Client* host = nullptr;

    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    QCoro::Task<std::optional<QString>> accessToken() override {
        co_return std::optional<QString>(token);
    }

    QCoro::Task<RefreshResult> refresh(bool) override {
        // Joins a running refresh and starts a new one only when none has run yet or the last has
        // finished. Two calls refused together therefore raise `refreshes` by 1, while a call
        // refused after that refresh ended raises it again.
        if (!inFlight_.isValid() || inFlight_.isFinished()) {
            inFlight_ = core::SharedTask<RefreshResult>(runRefresh());
        }
        co_return co_await inFlight_;
    }

    bool hasSession() const override { return token.has_value(); }
    void attachHost(Client* client) override { host = client; }

  private:
    QCoro::Task<RefreshResult> runRefresh() {
        // Counted before the first suspension, so the number is of refreshes started, whether or
        // not they succeed.
        ++refreshes;
        co_await QCoro::sleepFor(30ms);  // long enough for a second 401 to arrive meanwhile
        // The token changes before the shared task finishes, so callers waiting on it find the new
        // token when they resume and retry.
        if (result == RefreshResult::success) {
            token = tokenAfterRefresh;
        }
        co_return result;
    }

    core::SharedTask<RefreshResult> inFlight_;
};

// Encodes the error record that the server puts in the body of a failed reply. The tests leave
// `code`, `message` or `payload` empty to see what the transport falls back to.
QByteArray envelope(const QString& code, const QString& message, QByteArray payload = {}) {
    return PbRpcError{.code = code, .payload = std::move(payload), .message = message}
        .writeToBuffer();
}

class TransportTest : public ::testing::Test {
  protected:
    // Builds the client on the server's address plus "/base", which is why routes in these tests
    // start with /base/rpc. The key maker counts up from `keys`, so the first key drawn is "key-1"
    // and the next "key-2"; tests read from the number how many were drawn. No session is attached
    // here: a test that wants one calls setAuthSessionManager itself.
    TransportTest()
        : client(server.url(QStringLiteral("/base")).toString(), QStringLiteral("test/1"),
                 Client::Options{.makeIdempotencyKey =
                                     [this] { return QStringLiteral("key-%1").arg(++keys); }}),
          demo(client.caller()),
          module(client.caller()) {}

    // Runs `call` and gives the client exception it fails with.
    template <class Task>
    CorvaneClientException clientError(Task task) {
        // Exceptions of other types pass through and fail the test by themselves.
        try {
            runTask(std::move(task));
        } catch (const CorvaneClientException& error) {
            // Returned by value as the base class, so only the message and status survive. Tests
            // that care about the derived type catch the exception themselves.
            return error;
        }
        ADD_FAILURE() << "the call did not fail with a client exception";
        // ADD_FAILURE does not leave the function, so something must still be returned; status 0
        // matches none of the statuses the callers expect.
        return CorvaneClientException(QString(), 0);
    }

    // Members are initialised in this order, and it matters: `client` needs the server's address,
    // and `demo` and `module` need the client's caller.
    HttpTestServer server;
    int keys = 0;
    Client client;
    wire_test::EndpointDemo demo;
    wire_test::EndpointModule module;
    FakeSession session;
};

// The four calls run one after another, so the recorded requests can be checked by index: login,
// ping, isUp, drop.
TEST_F(TransportTest, PostsTheRequestWithItsHeaders) {
    server.route("/base/rpc/demo/login",
                 HttpReply::ok(wire_test::Inner{.name = QStringLiteral("n")}.writeToBuffer()));
    // 0x08 is field 1 as a varint and 0x01 its value, so the reply reads as true.
    server.route("/base/rpc/demo/ping", HttpReply::ok(QByteArray::fromHex("0801")));
    server.route("/base/rpc/demo_module.status/isUp", HttpReply::ok());
    // drop gives no result, so a body that is no record at all does not make it fail.
    server.route("/base/rpc/demo/drop", HttpReply::ok("ignored"));
    client.setAuthSessionManager(&session);
    EXPECT_EQ(session.host, &client);

    const wire_test::Inner inner = runTask(
        demo.login({.code = QStringLiteral("c0de"), .verifier = QStringLiteral("verifier")}));
    EXPECT_EQ(inner.name, QStringLiteral("n"));
    EXPECT_TRUE(runTask(demo.ping()));
    EXPECT_FALSE(runTask(module.isUp())) << "an empty reply reads as false";
    runTask(demo.drop());

    const auto& requests = server.requests();
    // An ASSERT, since the indexing below would run past the end if a request were missing.
    ASSERT_EQ(requests.size(), 4);
    const auto& login = requests[0];
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.header("content-type"), "application/x-protobuf");
    EXPECT_FALSE(login.hasHeader("authorization")) << "sent without the bearer token";
    EXPECT_EQ(login.header("idempotency-key"), "key-1");
    // code, the fixed redirect address (always sent), the verifier; no first name.
    wire_test::DemoLoginRequest expected;
    expected.code = QStringLiteral("c0de");
    expected.redirectUri = QStringLiteral("app://back");
    expected.verifier = QStringLiteral("verifier");
    EXPECT_EQ(login.body, expected.writeToBuffer());
    // The expected bytes come from the same record writer, so a field lost in writing would be
    // missing on both sides of the comparison. Looking for the literal address in the body catches
    // that.
    EXPECT_NE(login.body.indexOf("app://back"), -1);

    EXPECT_EQ(requests[1].header("authorization"), "Bearer t1");
    EXPECT_FALSE(requests[1].hasHeader("idempotency-key")) << "reads send no key";
    EXPECT_TRUE(requests[1].body.isEmpty());
    EXPECT_EQ(requests[2].path, "/base/rpc/demo_module.status/isUp");
    // "key-2" also shows that neither ping nor isUp drew a key: login took the first, and a key
    // drawn in between would have moved this number on.
    EXPECT_EQ(requests[3].header("idempotency-key"), "key-2");
}

TEST_F(TransportTest, ReplyValueAndFixedRequestField) {
    // The first reply is field 1 of 5 bytes, the wrapper, holding field 1 of 3 bytes, "abc". The
    // wrapper lets an absent list be told from one that is there: the second reply has no wrapper
    // and reads as nullopt, not as an empty vector.
    server.routeSequence("/base/rpc/demo_module.status/hello",
                         {HttpReply::ok(QByteArray::fromHex("0a050a03616263")), HttpReply::ok()});
    EXPECT_EQ(runTask(module.hello()), (std::vector<QString>{QStringLiteral("abc")}));
    EXPECT_EQ(runTask(module.hello()), std::nullopt) << "no wrapper: no list";
    ASSERT_EQ(server.requests().size(), 2);
    // The caller passes nothing, yet the body carries field 1 with the 7 bytes "pm-test": the
    // generated method fills in the fixed value.
    EXPECT_EQ(server.requests()[0].body, QByteArray::fromHex("0a07") + "pm-test");
}

TEST_F(TransportTest, NoAuthorizationWithoutASessionOrWithAnEmptyToken) {
    server.route("/base/rpc/demo/ping", HttpReply::ok());
    runTask(demo.ping());
    // A null QString inside the optional still counts as a session, so this covers a token that
    // exists but is empty. The first ping, made before the session was attached, covers having no
    // session.
    session.token = QString();
    client.setAuthSessionManager(&session);
    runTask(demo.ping());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[0].hasHeader("authorization"));
    EXPECT_FALSE(server.requests()[1].hasHeader("authorization"));
}

TEST_F(TransportTest, StatusTable) {
    // One reply from the server and the failure it must turn into: `message` and `status` are
    // compared exactly, and `kind` names the exception class, with "plain" for one that is none of
    // the five classes tested for below.
    struct Case {
        const char* name;
        HttpReply reply;
        QString message;
        int status;
        const char* kind;
    };
    // Kept in a variable because the same bytes serve twice: a 503 with a code other than
    // StoreBusy is not unpacked, so its whole raw body, read as UTF-8, becomes the message.
    const QByteArray storeBusyOther = envelope(QStringLiteral("Other"), QStringLiteral("x"));
    // Where the message comes from depends on the status. A 400 takes the envelope's message, or
    // an unknown code if that is empty: "Nope" alone gives "Nope", with "why" it gives "why".
    // StoreBusy has no such fallback and stays empty. 404 and 413 have fixed texts, and 403 takes
    // the reason phrase even when there is a body. The 500 and remaining 503 rows use the body,
    // then the reason; with neither, as in the 204 row, it is "HTTP 204". The 201 and 204 rows
    // show that a 2xx status other than 200 is a failure too.
    const Case cases[] = {
        {"400 empty body", HttpReply::withStatus(400, "Bad Request"), QString(), 400, "BadRequest"},
        {"400 not an envelope", HttpReply::withStatus(400, "Bad Request", "\x07"), QString(), 400,
         "BadRequest"},
        {"400 no code", HttpReply::withStatus(400, "", envelope(QString(), QStringLiteral("bad"))),
         QStringLiteral("bad"), 400, "BadRequest"},
        {"400 unknown code",
         HttpReply::withStatus(400, "", envelope(QStringLiteral("Nope"), QString())),
         QStringLiteral("Nope"), 400, "plain"},
        {"400 unknown code with message",
         HttpReply::withStatus(400, "", envelope(QStringLiteral("Nope"), QStringLiteral("why"))),
         QStringLiteral("why"), 400, "plain"},
        {"400 another module's prefix",
         HttpReply::withStatus(
             400, "",
             envelope(QStringLiteral("corvane_auth_idp.RefreshTokenExpiredException"), QString())),
         QStringLiteral("corvane_auth_idp.RefreshTokenExpiredException"), 400, "plain"},
        {"403", HttpReply::withStatus(403, "Forbidden", "denied"), QStringLiteral("Forbidden"), 403,
         "Forbidden"},
        {"404", HttpReply::withStatus(404, "Not Found"), QStringLiteral("Not found"), 404,
         "NotFound"},
        {"413", HttpReply::withStatus(413, "Payload Too Large"),
         QStringLiteral("Request too large"), 413, "plain"},
        {"503 store busy",
         HttpReply::withStatus(503, "Service Unavailable",
                               envelope(QStringLiteral("StoreBusy"), QString())),
         QString(), 503, "StoreBusy"},
        {"503 store busy with message",
         HttpReply::withStatus(503, "",
                               envelope(QStringLiteral("StoreBusy"), QStringLiteral("later"))),
         QStringLiteral("later"), 503, "StoreBusy"},
        {"503 another code", HttpReply::withStatus(503, "", storeBusyOther),
         QString::fromUtf8(storeBusyOther), 503, "plain"},
        {"503 without body", HttpReply::withStatus(503, "Service Unavailable"),
         QStringLiteral("Service Unavailable"), 503, "plain"},
        {"500 invalid UTF-8",
         HttpReply::withStatus(500, "Internal",
                               "a\xff"
                               "b"),
         QStringLiteral("a\uFFFDb"), 500, "plain"},
        {"500 with a byte-order mark", HttpReply::withStatus(500, "Internal", "\xEF\xBB\xBFoops"),
         QStringLiteral("\uFEFFoops"), 500, "plain"},
        {"204 without reason", HttpReply::withStatus(204, ""), QStringLiteral("HTTP 204"), 204,
         "plain"},
        {"201 with reason", HttpReply::withStatus(201, "Created"), QStringLiteral("Created"), 201,
         "plain"},
        {"401 without a token", HttpReply::withStatus(401, "Unauthorized"),
         QStringLiteral("Unauthorized"), 401, "Unauthorized"},
    };
    for (const Case& c : cases) {
        // Each round replaces the reply for the same path, so the one ping call meets every case
        // in turn.
        server.route("/base/rpc/demo/ping", c.reply);
        try {
            runTask(demo.ping());
            // Records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const CorvaneClientException& error) {
            EXPECT_EQ(error.message(), c.message) << c.name;
            EXPECT_EQ(error.statusCode(), c.status) << c.name;
            // The exception is caught by reference, so the casts see its real class. The result is
            // a std::string so that the comparison with `c.kind` compares text and not two
            // pointers.
            const std::string kind =
                dynamic_cast<const CorvaneClientBadRequest*>(&error)     ? "BadRequest"
                : dynamic_cast<const CorvaneClientUnauthorized*>(&error) ? "Unauthorized"
                : dynamic_cast<const CorvaneClientForbidden*>(&error)    ? "Forbidden"
                : dynamic_cast<const CorvaneClientNotFound*>(&error)     ? "NotFound"
                : dynamic_cast<const StoreBusyException*>(&error)        ? "StoreBusy"
                                                                         : "plain";
            EXPECT_EQ(kind, c.kind) << c.name;
            // The printed form keeps the base class's name for every kind, so the derived classes
            // must not bring in their own.
            EXPECT_EQ(error.toString(), QStringLiteral("CorvaneClientException: ") + c.message +
                                            QStringLiteral(", statusCode = ") +
                                            QString::number(c.status))
                << c.name;
        }
    }
    // No session was attached to the client, so the 401 row ends in Unauthorized at once, with
    // nothing to refresh.
    EXPECT_EQ(session.refreshes, 0);
}

// A 400 whose code names a known record is raised as that record, not as a client exception. The
// payload is empty here, and an empty buffer decodes to a record with all defaults, hence the
// comparison with a default-built one and the `unknown` code.
TEST_F(TransportTest, RemoteErrorsAreRaisedAsTheirRecords) {
    server.route("/base/rpc/demo/ping",
                 HttpReply::withStatus(
                     400, "", envelope(QStringLiteral("OrderRejectedException"), QString())));
    try {
        runTask(demo.ping());
        ADD_FAILURE() << "no failure";
    } catch (const OrderRejectedException& error) {
        EXPECT_EQ(error, OrderRejectedException{});
        EXPECT_EQ(error.code, OrderRejection::unknown);
    }
    // The code is accepted both bare and with this module prefix. The prefix has to match:
    // StatusTable sends the same name under another module and gets a plain client exception.
    for (const QString& code : {QStringLiteral("RefreshTokenExpiredException"),
                                QStringLiteral("corvane_auth_core.RefreshTokenExpiredException")}) {
        server.route("/base/rpc/demo/ping",
                     HttpReply::withStatus(400, "", envelope(code, QString())));
        EXPECT_THROW(runTask(demo.ping()), RefreshTokenExpiredException) << code.toStdString();
    }
    // A known code whose payload does not decode fails with the decoding error.
    server.route("/base/rpc/demo/ping",
                 HttpReply::withStatus(400, "",
                                       envelope(QStringLiteral("ChatRefusedException"), QString(),
                                                QByteArray("\x0a\x05", 2))));
    // The payload 0x0a 0x05 opens field 1 and promises 5 bytes, but none follow.
    EXPECT_THROW(runTask(demo.ping()), PbFormatError);
    // A 200 reply that is not the reply record fails in the method with the decoding error.
    server.route("/base/rpc/demo/ping", HttpReply::ok(QByteArray(1, 0)));
    // A single zero byte is a tag with field number 0, which the wire format does not allow.
    EXPECT_THROW(runTask(demo.ping()), PbFormatError);
}

TEST_F(TransportTest, RedirectsAreNotFollowed) {
    server.route("/base/rpc/demo/ping", [this](const pm::test::HttpRequest&) {
        HttpReply reply = HttpReply::withStatus(302, "Found");
        reply.headers.append({"Location", server.url(QStringLiteral("/elsewhere")).toEncoded()});
        return reply;
    });
    // This target would answer a valid true. If the redirect were followed, the ping would succeed
    // and clientError would report that no exception came.
    server.route("/elsewhere", HttpReply::ok(QByteArray::fromHex("0801")));
    // Attached so that the request carries a bearer token, the thing that must not travel on to
    // the redirect's target.
    client.setAuthSessionManager(&session);
    const CorvaneClientException error = clientError(demo.ping());
    EXPECT_EQ(error.statusCode(), 302);
    EXPECT_EQ(error.message(), QStringLiteral("Found"));
    EXPECT_TRUE(server.requestsTo("/elsewhere").isEmpty()) << "the token went to another place";
}

TEST_F(TransportTest, TransportFailureIsToldApart) {
    server.route("/base/rpc/demo/ping", HttpReply::closed());
    const CorvaneClientException error = clientError(demo.ping());
    // No HTTP status was received, and -1 marks that: it cannot be mistaken for a status the
    // server sent.
    EXPECT_EQ(error.statusCode(), -1);
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("Failed call: demo.ping: ")))
        << error.message().toStdString();
    // The text after the prefix comes from the failure below the transport, so the test asks only
    // that there is some.
    EXPECT_GT(error.message().size(), QStringLiteral("Failed call: demo.ping: ").size());
}

TEST_F(TransportTest, AReplyCutShortIsATransportFailureNotABody) {
    // The four bytes would decode by themselves, as field 1 set to 1 twice. A transport that
    // handed on the part it had received would return true here instead of failing.
    server.route("/base/rpc/demo/ping", HttpReply::cutShort(QByteArray::fromHex("08010801"), 100));
    const CorvaneClientException error = clientError(demo.ping());
    EXPECT_EQ(error.statusCode(), -1);
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("Failed call: demo.ping: ")))
        << error.message().toStdString();
}

// The first attempt is refused, the session refreshes from "t1" to "t2", and the second attempt
// carries the new token.
TEST_F(TransportTest, UnauthorizedRefreshesOnceAndRetriesWithTheSameKey) {
    server.routeSequence("/base/rpc/demo/drop",
                         {HttpReply::withStatus(401, "Unauthorized"), HttpReply::ok()});
    client.setAuthSessionManager(&session);
    runTask(demo.drop());
    EXPECT_EQ(session.refreshes, 1);
    const auto requests = server.requestsTo("/base/rpc/demo/drop");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer t1");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer t2");
    EXPECT_EQ(requests[0].header("idempotency-key"), "key-1");
    // The key is drawn once per call and not per attempt. A server can then recognise the retry as
    // the same operation and not carry it out twice.
    EXPECT_EQ(requests[1].header("idempotency-key"), "key-1");
}

TEST_F(TransportTest, TheCallersKeyGoesWithEveryAttemptInsteadOfANewOne) {
    server.routeSequence("/base/rpc/demo/drop",
                         {HttpReply::withStatus(401, "Unauthorized"), HttpReply::ok()});
    client.setAuthSessionManager(&session);
    // The reply sequence makes this call take two attempts, so the given key is checked on the
    // first request and on the retry.
    runTask(demo.drop(CallOptions{.idempotencyKey = QStringLiteral("the-callers-key")}));
    runTask(demo.drop());
    const auto requests = server.requestsTo("/base/rpc/demo/drop");
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].header("idempotency-key"), "the-callers-key");
    EXPECT_EQ(requests[1].header("idempotency-key"), "the-callers-key");
    // Still "key-1" after an earlier call: a key given by the caller replaces the generated one
    // without using up a number.
    EXPECT_EQ(requests[2].header("idempotency-key"), "key-1") << "none given: the transport's own";
}

TEST_F(TransportTest, ConcurrentUnauthorizedCallsShareOneRefresh) {
    // Every request with the old token is refused.
    server.route("/base/rpc/demo/drop", [](const pm::test::HttpRequest& request) {
        // The answer depends on the token and not on a fixed sequence, because the order in which
        // two calls and their retries arrive is not settled.
        return request.header("authorization") == "Bearer t1"
                   ? HttpReply::withStatus(401, "Unauthorized")
                   : HttpReply::ok();
    });
    client.setAuthSessionManager(&session);
    // A QCoro task starts running when it is created, so both calls are under way before the first
    // runTask. The event loop that runs for `first` drives `second` as well, and the delay in
    // FakeSession's refresh leaves time for the second 401 to join it.
    auto first = demo.drop();
    auto second = demo.drop();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(session.refreshes, 1);
    const auto requests = server.requestsTo("/base/rpc/demo/drop");
    // Two refused requests with "t1" and one retry for each call with "t2".
    ASSERT_EQ(requests.size(), 4);
    int retried = 0;
    for (const auto& request : requests) {
        retried += request.header("authorization") == "Bearer t2" ? 1 : 0;
    }
    EXPECT_EQ(retried, 2);
}

TEST_F(TransportTest, UnauthorizedTwiceOrAfterAFailedRefreshGivesUp) {
    // Every ping is refused, whatever its token. The counts of refreshes and requests below are
    // running totals across the whole test, so each step adds to the one before.
    server.route("/base/rpc/demo/ping", HttpReply::withStatus(401, "Unauthorized"));
    client.setAuthSessionManager(&session);
    EXPECT_THROW(runTask(demo.ping()), CorvaneClientUnauthorized);
    EXPECT_EQ(session.refreshes, 1);
    // The first attempt and one retry with the refreshed token. The second 401 ends the call
    // without another refresh, which is what keeps a server that always refuses from causing an
    // endless loop.
    EXPECT_EQ(server.requests().size(), 2);

    session.result = RefreshResult::failedUnauthorized;
    // The first step left "t2" behind; this puts the old token back. The refused refresh will not
    // replace it.
    session.token = QStringLiteral("t1");
    EXPECT_THROW(runTask(demo.ping()), CorvaneClientUnauthorized);
    EXPECT_EQ(session.refreshes, 2);
    EXPECT_EQ(server.requests().size(), 3) << "no retry after a refused refresh";

    // A refresh that failed otherwise (no answer in time) leaves a session in place: the call
    // fails as one without an answer does, never as the end of the session.
    session.result = RefreshResult::failedOther;
    // The handler for Unauthorized has to stand before the one for its base class, which would
    // otherwise catch it first and hide the wrong outcome.
    try {
        runTask(demo.ping());
        ADD_FAILURE() << "no failure";
    } catch (const CorvaneClientUnauthorized&) {
        ADD_FAILURE() << "the call failed as a session that is over";
    } catch (const CorvaneClientException& failed) {
        EXPECT_EQ(failed.statusCode(), -1);
        EXPECT_EQ(failed.message(),
                  QStringLiteral("Failed call: demo.ping: the access token could not be renewed"));
    }
    EXPECT_EQ(session.refreshes, 3);
    EXPECT_EQ(server.requests().size(), 4) << "no retry after a failed refresh";

    // A call sent without the bearer token never triggers a refresh.
    server.route("/base/rpc/demo/login", HttpReply::withStatus(401, "Unauthorized"));
    // The login route answers 401 as well, but a new token could not help a request that carries
    // none, so the error is raised at once and the total stays at 3.
    EXPECT_THROW(runTask(demo.login({})), CorvaneClientUnauthorized);
    EXPECT_EQ(session.refreshes, 3);
}

TEST(TransportTimeout, TheWaitEndsAfterTwentySecondsButTheRequestRunsOn) {
    HttpTestServer server;
    server.route("/rpc/demo/ping", HttpReply::held());
    // Time moves only when the test advances it, so the twenty-second limit is reached without
    // waiting. Declared before the client, which holds a pointer to it, so that it is destroyed
    // after the client.
    core::FakeClock clock;
    Client client(server.url().toString(), QStringLiteral("test/1"),
                  Client::Options{.clock = &clock});
    wire_test::EndpointDemo demo(client.caller());
    auto call = demo.ping();
    // The call is already running though nothing awaits it yet. Time is advanced only once the
    // request has reached the server, so the limit runs out on a request that is really waiting.
    ASSERT_TRUE(server.waitForRequests(1));
    // Together the two steps make exactly 20,000 ms, so a limit even one millisecond longer would
    // not have run out.
    clock.advance(19'999ms);
    clock.advance(1ms);
    try {
        runTask(std::move(call));
        ADD_FAILURE() << "no time-out";
    } catch (const CorvaneClientException& error) {
        EXPECT_EQ(error.statusCode(), -1);
        // Status and message alone would not let a caller react to a time-out separately, so the
        // class is checked too.
        EXPECT_NE(dynamic_cast<const CorvaneClientTimeout*>(&error), nullptr)
            << "a time-out is told apart from other transport failures";
        EXPECT_EQ(error.message(),
                  QStringLiteral("Failed call: demo.ping: TimeoutException after 0:00:20.000000: "
                                 "Future not completed"));
    }
    // Let the left request end before the client goes (Qt sends it once more on a closed
    // connection, so that attempt is refused too).
    server.route("/rpc/demo/ping", HttpReply::closed());
    server.releaseHeld();
    // A real wait that keeps the event loop running: the fake clock has no say over the sockets.
    QTest::qWait(200);
}

TEST(TransportTimeout, ALateReplyAfterTheTimeOutIsDropped) {
    HttpTestServer server;
    HttpReply late = HttpReply::ok(QByteArray::fromHex("0801"));
    // Counted in real time by the server, while the client's limit runs on the fake clock.
    // Advancing that by 20 s at once ends the wait well before these 200 ms are over.
    late.delay = 200ms;
    server.route("/rpc/demo/ping", late);
    core::FakeClock clock;
    Client client(server.url().toString(), QStringLiteral("test/1"),
                  Client::Options{.clock = &clock});
    wire_test::EndpointDemo demo(client.caller());
    auto call = demo.ping();
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(20s);
    EXPECT_THROW(runTask(std::move(call)), CorvaneClientException);
    // The request was left to finish; its reply comes and goes without harm.
    QTest::qWait(300);
    // The 300 ms wait outlasts the reply's 200 ms delay, so the late reply has had time to arrive.
    // One request in total shows that the time-out did not send the call again.
    EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace
}  // namespace pm::api
