/*
 * Loads icons from a local HTTP server and checks what the loader keeps, refuses and reports. The
 * first request for an address starts a download and returns nothing; later ones return the image
 * once it is there, and loading and failed tell the empty answers apart. Replies arrive only while
 * the Qt event loop runs, so the tests pump it in waitFor, whereas the loader's timeout follows a
 * fake clock that they advance by hand. A failure sticks to its address until forgetFailures is
 * called.
 */
#include "app/terminal/icon_images.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include "support/http_test_server.h"

namespace pm::app::terminal {
namespace {

using namespace std::chrono_literals;
using pm::test::HttpReply;

QByteArray png(int width, int height, QColor color = Qt::red) {
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it must be filled before it is saved.
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the event loop until the condition holds, and returns false once the timeout has passed.
// The limit is real time, not the fake clock's, and a condition that already holds returns at once
// without handling events.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds timeout = 5s) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(IconImages, AllowedAddresses) {
    struct Case {
        const char* url;
        bool loopbackHttp;
        bool allowed;
    };
    // https is accepted for a named host, plain http only for a loopback host and only with the
    // flag on. Other schemes are refused even then, and so are an empty address and one without a
    // host.
    for (const Case c :
         {Case{"https://cdn.example.com/a.png", false, true},
          Case{"http://127.0.0.1:8080/a.png", true, true},
          Case{"http://localhost/a.png", true, true}, Case{"http://[::1]/a.png", true, true},
          Case{"http://127.0.0.1:8080/a.png", false, false},
          Case{"http://cdn.example.com/a.png", true, false},
          Case{"ftp://cdn.example.com/a.png", true, false}, Case{"file:///etc/passwd", true, false},
          Case{"data:image/png;base64,AAAA", true, false}, Case{"https:///a.png", true, false},
          Case{"", true, false}}) {
        EXPECT_EQ(IconImages::allowedAddress(QUrl(QString::fromLatin1(c.url)), c.loopbackHttp),
                  c.allowed)
            << c.url;
    }
}

class IconImagesTest : public ::testing::Test {
  protected:
    QString address(const char* path) const {
        return server.url(QString::fromLatin1(path)).toString();
    }

    // Asks until the address has an image or failed.
    std::optional<QImage> settle(const QString& at) {
        // The first call starts the download and the last one reads its outcome. The result of
        // waitFor is not checked, so a load that never ends shows up as a missing image after five
        // seconds.
        images.image(at);
        waitFor([&] { return !images.loading(at); });
        return images.image(at);
    }

    pm::test::HttpTestServer server;
    core::FakeClock clock;
    QNetworkAccessManager network;
    // Declared last and so destroyed first, before the network manager and the clock it works
    // with. Loopback http is on because the test server speaks plain http.
    IconImages images{{.network = &network, .clock = clock, .allowLoopbackHttp = true}};
};

TEST_F(IconImagesTest, LoadsOnceAndTellsListeners) {
    server.route("/a.png", HttpReply::ok(png(16, 16)));
    int told = 0;
    const auto listening = images.addListener([&] { ++told; });
    const QString at = address("/a.png");
    EXPECT_FALSE(images.image(at));
    EXPECT_FALSE(images.image(at)) << "one request at a time";
    EXPECT_TRUE(images.loading(at));
    const auto image = settle(at);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(16, 16));
    EXPECT_EQ(image->pixelColor(3, 3), QColor(Qt::red));
    // Four calls to image, two here and two in settle, lead to one notice and one request.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(server.requestsTo("/a.png").size(), 1);
    EXPECT_EQ(images.requestsSent(), 1);
}

TEST_F(IconImagesTest, RefusedAndFailedImagesAreRememberedUntilForgotten) {
    // A valid small PNG padded past the byte limit: its picture is well within the largest edge,
    // so only the size of the body can rule it out.
    QByteArray big = png(8, 8);
    big.append(QByteArray(IconImages::kMaxBytes, '\0'));
    server.route("/missing.png", HttpReply::withStatus(404, "Not Found"));
    server.route("/big.png", HttpReply::ok(big));
    // One pixel past the largest edge in width alone, with a height far below it.
    server.route("/wide.png", HttpReply::ok(png(IconImages::kMaxEdge + 1, 4)));
    server.route("/vector.svg",
                 HttpReply::ok("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                               "<rect width='8' height='8'/></svg>"));
    server.route("/garbage.png", HttpReply::ok("not an image"));
    server.route("/cut.png", HttpReply::cutShort(png(8, 8).left(20), 400));
    server.route("/away.png", [this](const pm::test::HttpRequest&) {
        // Same server, another host name: refused.
        HttpReply reply = HttpReply::withStatus(302, "Found");
        reply.headers.append(
            qMakePair(QByteArray("Location"),
                      QStringLiteral("http://localhost:%1/a.png").arg(server.port()).toLatin1()));
        return reply;
    });
    server.route("/moved.png", [](const pm::test::HttpRequest&) {
        HttpReply reply = HttpReply::withStatus(302, "Found");
        // A relative location resolves against the address that was asked for, so the host stays
        // the same.
        reply.headers.append(qMakePair(QByteArray("Location"), QByteArray("/a.png")));
        return reply;
    });
    server.route("/a.png", HttpReply::ok(png(4, 4)));

    for (const char* path : {"/missing.png", "/big.png", "/wide.png", "/vector.svg", "/garbage.png",
                             "/cut.png", "/away.png"}) {
        const QString at = address(path);
        EXPECT_FALSE(settle(at)) << path;
        EXPECT_TRUE(images.failed(at)) << path;
    }
    // This check has to come before /moved.png is loaded, because that redirect does fetch /a.png.
    EXPECT_TRUE(server.requestsTo("/a.png").isEmpty())
        << "the redirect to another host was not followed";
    EXPECT_TRUE(settle(address("/moved.png"))) << "a redirect on the same host is";

    const int sent = images.requestsSent();
    EXPECT_FALSE(images.image(address("/missing.png")));
    EXPECT_EQ(images.requestsSent(), sent) << "a failed address is not asked for again";
    images.forgetFailures();
    // The answer is still empty because the new request has only just started; the counter shows
    // that it was sent.
    EXPECT_FALSE(images.image(address("/missing.png")));
    EXPECT_EQ(images.requestsSent(), sent + 1);
}

TEST_F(IconImagesTest, AStalledImageTimesOut) {
    server.route("/slow.png", HttpReply::held());
    const QString at = address("/slow.png");
    images.image(at);
    // The request must have reached the server before the clock moves, so that the timeout hits a
    // download under way.
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(IconImages::kTimeout - 1ms);
    EXPECT_TRUE(images.loading(at));
    // The load fails at exactly kTimeout, not a millisecond earlier. No events are processed
    // between this and the checks, so the timeout takes effect within advance itself.
    clock.advance(1ms);
    EXPECT_FALSE(images.loading(at));
    EXPECT_TRUE(images.failed(at));
    server.releaseHeld();
}

TEST_F(IconImagesTest, PlainHttpOnlyToLoopbackInDevelopmentBuilds) {
    server.route("/a.png", HttpReply::ok(png(4, 4)));
    IconImages release{{.network = &network, .clock = clock, .allowLoopbackHttp = false}};
    const QString at = address("/a.png");
    EXPECT_FALSE(release.image(at));
    // The address is refused inside the call to image, so it counts as failed before any event is
    // handled.
    EXPECT_TRUE(release.failed(at));
    EXPECT_FALSE(images.image(QStringLiteral("http://icons.example.com/a.png")));
    EXPECT_EQ(release.requestsSent() + images.requestsSent(), 0);
    // Gives a request sent by mistake a chance to reach the server before its list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
}  // namespace pm::app::terminal
