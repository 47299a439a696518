#pragma once

// The local model server in the test process, on a free loopback port and its stepped clock,
// and plain HTTP requests against it.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>

#include "model_server/model_server.h"
#include "platform/run_sign_in.h"
#include "support/run_task.h"
#include "tool_support/server_guard.h"

namespace pm::test {

// 2026-01-05 23:59:00 UTC, a Monday: a minute before the day (not the week) turns.
inline constexpr std::int64_t kModelsStartMs = 1767657540000;
inline const QString kTestKey = QStringLiteral("sk-or-local-test-key");
// The run's secret of the servers in tests.
inline constexpr char kRunSecret[] = "the-run-secret-of-the-tests";

inline models::ModelOptions modelOptions() {
    models::ModelOptions options;
    options.dataDir = QStringLiteral(PLOVERMINT_MODELS_DATA_DIR);
    options.steppedClock = true;
    options.startTimeMs = kModelsStartMs;
    options.chunkIntervalMs = 0;
    options.rateLimit = 0;
    options.authorize = models::Authorize::allow;
    options.keys = {kTestKey};
    options.runSecret = kRunSecret;
    return options;
}

// `address` (a path and query of the server) as the run's program opens it
// (platform::RunSignInLauncher): with a one-time nonce and the run's proof of all of it.
inline QString openedByTheRun(const QString& address, quint16 port,
                              QByteArray secret = kRunSecret) {
    platform::FakeUrlLauncher unused;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port) + address);
    const QUrl vouched = platform::RunSignInLauncher(unused, std::move(secret)).vouched(url);
    return vouched.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).mid(1);
}

struct HttpResult {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QHash<QByteArray, QByteArray> headers;  // lower-cased names
    bool finished = false;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class ModelServerTest : public ::testing::Test {
  protected:
    void start(models::ModelOptions options = modelOptions()) {
        server = std::make_unique<models::ModelServer>(std::move(options));
    }
    void SetUp() override { start(); }

    QUrl at(const QString& path) const { return server->url().resolved(QUrl(path)); }
    // The Origin a page of the server sends its forms with.
    QByteArray ownOrigin() const {
        return QByteArrayLiteral("http://127.0.0.1:") + QByteArray::number(server->port());
    }

    // One request; waits for its end, or `waitMs` at most when the reply may never end. The
    // control endpoint's calls carry the run's secret, as the README's commands do.
    HttpResult send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    std::optional<QString> key = kTestKey, int waitMs = 5000) {
        QNetworkRequest request(at(path));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        if (key) {
            request.setRawHeader("Authorization", ("Bearer " + *key).toUtf8());
        }
        if (path.startsWith(u"control/")) {
            request.setRawHeader("Plovermint-Secret", kRunSecret);
        }
        if (!body.isEmpty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        }
        QNetworkReply* reply = http.sendCustomRequest(request, method, body);
        HttpResult out;
        QObject::connect(reply, &QIODevice::readyRead, reply,
                         [&out, reply] { out.body += reply->readAll(); });
        processEventsUntil([&] { return reply->isFinished(); }, std::chrono::milliseconds(waitMs));
        out.body += reply->readAll();
        out.finished = reply->isFinished();
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.error = reply->error();
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            out.headers.insert(name.toLower(), value);
        }
        reply->abort();
        reply->deleteLater();
        return out;
    }
    HttpResult get(const QString& path, std::optional<QString> key = kTestKey) {
        return send("GET", path, {}, key);
    }
    HttpResult post(const QString& path, const QJsonObject& body,
                    std::optional<QString> key = kTestKey, int waitMs = 5000) {
        return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), key, waitMs);
    }

    void advance(std::int64_t ms) {
        server->steppedClock()->advance(std::chrono::milliseconds(ms));
    }

    std::unique_ptr<models::ModelServer> server;
    QNetworkAccessManager http;
};

// The data payloads of an event stream: lines end at "\n", "\r\n" or "\r"; an empty line ends
// an event; comments are skipped.
inline QList<QByteArray> ssePayloads(const QByteArray& body) {
    QByteArray text = body;
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> out;
    QList<QByteArray> data;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) {
            if (!data.isEmpty()) {
                out.append(data.join('\n'));
            }
            data.clear();
        } else if (line.startsWith("data:")) {
            data.append(line.mid(line.startsWith("data: ") ? 6 : 5));
        }
    }
    if (!data.isEmpty()) {
        out.append(data.join('\n'));
    }
    return out;
}

inline QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace pm::test
