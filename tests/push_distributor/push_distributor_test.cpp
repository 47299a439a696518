// The development distributor on a private session bus: a program that owns its name registers
// and gets an endpoint; posts to the endpoint are checked as a push service checks them and
// handed to the program's connector; an unregistered endpoint answers 410. Its HTTP side trusts
// no request for coming over loopback: a Host of another name or a page of another site delivers
// nothing, and a request that never ends is closed. (Its memory under large bodies and a crowd of
// unfinished requests: tests/floor_server/server_guard_test.cpp, with the other servers.)
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "platform/web_push_crypto.h"
#include "push_distributor/push_distributor.h"
#include "support/private_session_bus.h"
#include "support/raw_http.h"
#include "support/run_task.h"

namespace push_distributor_test {

using namespace pm;
namespace webpush = pm::platform::webpush;

const QString kApp = QStringLiteral("org.example.PushApp");
const QString kDistributor = QStringLiteral("org.unifiedpush.Distributor.plovermint_dev");

// org.unifiedpush.Connector1 of a program, noting what the distributor tells it.
class RecordingConnector : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Connector1")

  public:
    std::vector<QString> endpoints;
    std::vector<QByteArray> messages;
    int unregistered = 0;

  public slots:
    void Message(const QString& token, const QByteArray& message, const QString& id) {
        (void)token;
        (void)id;
        messages.push_back(message);
    }
    void NewEndpoint(const QString& token, const QString& endpoint) {
        (void)token;
        endpoints.push_back(endpoint);
    }
    void Unregistered(const QString& token) {
        (void)token;
        ++unregistered;
    }
};

class PushDistributorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus.running()) {
            GTEST_SKIP() << "no dbus-daemon on this machine";
        }
        QString error;
        ASSERT_TRUE(distributor.start(&error)) << error.toStdString();
        app.registerObject(QStringLiteral("/org/unifiedpush/Connector"),
                           QStringLiteral("org.unifiedpush.Connector1"), &connector,
                           QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(app.registerService(kApp));
    }

    QDBusPendingCall call(QDBusConnection& from, const QString& method, const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kDistributor, QStringLiteral("/org/unifiedpush/Distributor"),
            QStringLiteral("org.unifiedpush.Distributor1"), method);
        message.setArguments(args);
        QDBusPendingCall pending = from.asyncCall(message);
        EXPECT_TRUE(pm::test::processEventsUntil([&] { return pending.isFinished(); }));
        return pending;
    }

    QString registerApp(QDBusConnection& from, const QString& service) {
        QDBusPendingReply<QString, QString> reply =
            call(from, QStringLiteral("Register"), {service, QStringLiteral("tok-1"), "Test"});
        return reply.argumentAt<0>();
    }

    int post(const QString& endpoint, const QList<QPair<QByteArray, QByteArray>>& headers,
             const QByteArray& body) {
        QNetworkRequest request{QUrl(endpoint)};
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply* reply = http.post(request, body);
        EXPECT_TRUE(pm::test::processEventsUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    pm::test::PrivateSessionBus bus;
    tools::PushDistributor distributor{
        {.bus = bus.connect(QStringLiteral("pm-distributor")),
         .name = QStringLiteral("plovermint_dev"),
         .port = 0,
         .now = {},
         .limits = {.requestTimeout = std::chrono::milliseconds(300)}}};
    QDBusConnection app = bus.connect(QStringLiteral("pm-app"));
    QDBusConnection stranger = bus.connect(QStringLiteral("pm-stranger"));
    RecordingConnector connector;
    QNetworkAccessManager http;
};

TEST_F(PushDistributorTest, PostsAreCheckedAsAPushServiceChecksThemAndReachTheConnector) {
    ASSERT_EQ(registerApp(app, kApp), QStringLiteral("REGISTRATION_SUCCEEDED"));
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return connector.endpoints.size() == 1; }));
    const QString endpoint = connector.endpoints.front();
    EXPECT_TRUE(endpoint.startsWith(distributor.baseUrl().toString() + "up/"));

    const webpush::KeyPair vapid = webpush::KeyPair::generate();
    const QByteArray good =
        webpush::vapidAuthorization(QUrl(endpoint), vapid, "mailto:a@example.invalid",
                                    QDateTime::currentSecsSinceEpoch() + 600);
    const QByteArray expired = webpush::vapidAuthorization(
        QUrl(endpoint), vapid, "mailto:a@example.invalid", QDateTime::currentSecsSinceEpoch() - 5);
    const QPair<QByteArray, QByteArray> ttl{"TTL", "60"};
    const QPair<QByteArray, QByteArray> coding{"Content-Encoding", "aes128gcm"};
    const struct {
        const char* what;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int status;
    } cases[] = {
        {"a message", {ttl, coding}, "sealed", 201},
        {"a signed message", {ttl, coding, {"Authorization", good}}, "sealed", 201},
        {"no TTL", {coding}, "sealed", 400},
        {"another coding", {ttl, {"Content-Encoding", "aesgcm"}}, "sealed", 415},
        {"too large", {ttl, coding}, QByteArray(5000, 'x'), 413},
        {"an expired signature", {ttl, coding, {"Authorization", expired}}, "sealed", 401},
    };
    int handed = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(post(endpoint, c.headers, c.body), c.status) << c.what;
        handed += c.status == 201 ? 1 : 0;
    }
    EXPECT_TRUE(pm::test::processEventsUntil([&] { return connector.messages.size() == 2u; }));
    EXPECT_EQ(connector.messages.front(), QByteArray("sealed"));
    EXPECT_EQ(distributor.delivered(), handed);
    EXPECT_EQ(post(distributor.baseUrl().toString() + "up/unknown", {ttl, coding}, "x"), 404);
}

TEST_F(PushDistributorTest, AForeignHostOrAnotherSitesPageDeliversNothingAndSlowRequestsClose) {
    ASSERT_EQ(registerApp(app, kApp), QStringLiteral("REGISTRATION_SUCCEEDED"));
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return connector.endpoints.size() == 1; }));
    const QUrl endpoint(connector.endpoints.front());
    const quint16 port = distributor.baseUrl().port();
    const QByteArray self = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray message = "POST " + endpoint.path().toUtf8() + " HTTP/1.1";
    const QByteArray sealed = "TTL: 60\r\nContent-Encoding: aes128gcm\r\nContent-Length: 6\r\n";
    const struct {
        const char* what;
        QByteArray head;
        int status;
    } cases[] = {
        {"a rebinding name",
         pm::test::requestHead(message, port, sealed, QByteArray("evil.example")), 421},
        {"a rebinding name with the port",
         pm::test::requestHead(message, port, sealed, "evil.example:" + QByteArray::number(port)),
         421},
        {"another port", pm::test::requestHead(message, port, sealed, QByteArray("127.0.0.1:1")),
         421},
        {"no Host", pm::test::requestHead(message, port, sealed, QByteArray()), 421},
        {"a page of another site",
         pm::test::requestHead(message, port, sealed + "Origin: https://evil.example\r\n"), 403},
        {"a page of another site, as text",
         pm::test::requestHead(
             message, port,
             sealed + "Origin: https://evil.example\r\nContent-Type: text/plain\r\n"),
         403},
        {"a sandboxed page", pm::test::requestHead(message, port, sealed + "Origin: null\r\n"),
         403},
        {"a push service", pm::test::requestHead(message, port, sealed), 201},
        {"localhost",
         pm::test::requestHead(message, port, sealed, "localhost:" + QByteArray::number(port)),
         201},
    };
    int delivered = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(pm::test::rawExchange(port, c.head + "sealed").status, c.status) << c.what;
        delivered += c.status == 201 ? 1 : 0;
    }
    EXPECT_TRUE(pm::test::processEventsUntil(
        [&] { return connector.messages.size() == static_cast<std::size_t>(delivered); }));
    EXPECT_EQ(distributor.delivered(), delivered) << "no refused post was handed on";

    // Heads and bodies past their limits are refused before they are read; a head that never
    // ends and a body that never comes are closed unanswered.
    EXPECT_EQ(pm::test::rawExchange(
                  port, pm::test::requestHead(message, port, "Content-Length: 104857600\r\n"))
                  .status,
              413);
    EXPECT_EQ(
        pm::test::rawExchange(
            port,
            pm::test::requestHead(message, port, "Transfer-Encoding: chunked\r\n") + "1001\r\n",
            8192)
            .status,
        413);
    EXPECT_EQ(
        pm::test::rawExchange(port, "GET / HTTP/1.1\r\nHost: " + self + "\r\nX-Filler: ", 64 * 1024)
            .status,
        431);
    for (const QByteArray& unfinished :
         {message + "\r\nHost: " + self + "\r\n",
          pm::test::requestHead(message, port, "Content-Length: 10\r\n") + "seal"}) {
        const pm::test::RawAnswer answer = pm::test::rawExchange(port, unfinished);
        EXPECT_TRUE(answer.closed);
        EXPECT_EQ(answer.status, 0);
        EXPECT_LT(answer.elapsedMs, 5000);
    }
    EXPECT_EQ(distributor.delivered(), delivered);
}

TEST_F(PushDistributorTest, OnlyANamesOwnerRegistersItAndOnlyTheRegistrantUnregisters) {
    EXPECT_EQ(registerApp(stranger, kApp), QStringLiteral("REGISTRATION_FAILED"));
    ASSERT_EQ(registerApp(app, kApp), QStringLiteral("REGISTRATION_SUCCEEDED"));
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return connector.endpoints.size() == 1; }));
    const QString endpoint = connector.endpoints.front();

    call(stranger, QStringLiteral("Unregister"), {QStringLiteral("tok-1")});
    EXPECT_EQ(distributor.registrations(), 1);
    call(app, QStringLiteral("Unregister"), {QStringLiteral("tok-1")});
    EXPECT_EQ(distributor.registrations(), 0);
    EXPECT_TRUE(pm::test::processEventsUntil([&] { return connector.unregistered == 1; }));
    EXPECT_EQ(post(endpoint, {{"TTL", "60"}, {"Content-Encoding", "aes128gcm"}}, "late"), 410);
}

}  // namespace push_distributor_test

#include "push_distributor_test.moc"
