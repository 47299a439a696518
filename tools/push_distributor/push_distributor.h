#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "tool_support/http_listener.h"
#include "tool_support/server_guard.h"

namespace pm::tools {

// A UnifiedPush distributor (org.unifiedpush.Distributor1) for development and tests. Each
// registration gets an endpoint "http://127.0.0.1:<port>/up/<random id>"; a Web Push message
// posted there (RFC 8030: "Content-Encoding: aes128gcm", a TTL, at most 4096 bytes, a VAPID
// header that verifies when one is sent) is answered 201 and handed to the program's connector
// (org.unifiedpush.Connector1.Message), which the bus starts the program for when it is not
// running. An endpoint unregistered since answers 410; an unknown one 404.
//
// Only the owner of a service name may register it, and only that registration's owner may
// unregister it. The HTTP side is the local servers' own (tools/tool_support/): every request
// meets their checks before it is read on (a Host of another name: 421; a page of another site:
// 403) and their limits (a head of 32 KB, a body of at most one message, counted as it comes when
// chunked, a request whole within 20 seconds, 256 connections).

// A request to the HTTP side, as read off the socket.
struct PushPost {
    bool post = false;  // the method is POST
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

class PushDistributor final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Distributor1")

  public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The bus name is "org.unifiedpush.Distributor.<name>".
        QString name = QStringLiteral("plovermint_dev");
        quint16 port = 0;  // 0: any free port
        // Seconds since the epoch, for the VAPID expiry check.
        std::function<std::int64_t()> now;
        ServerLimits limits = {};
    };

    explicit PushDistributor(Options options, QObject* parent = nullptr);
    ~PushDistributor() override;

    // Listens on loopback and takes the name on the bus; false with `error` set when either
    // fails.
    bool start(QString* error);
    QUrl baseUrl() const;
    int registrations() const { return static_cast<int>(byId_.size()); }
    // Messages handed to connectors so far.
    int delivered() const { return delivered_; }
    // The endpoint of `serviceName`'s registration `token`; none without one.
    std::optional<QUrl> endpointOf(const QString& serviceName, const QString& token) const;

    // The HTTP status of a request to the HTTP side, with why, after handing a message on when
    // it is accepted.
    int post(const PushPost& request, QByteArray* why);

  public slots:
    QString Register(const QString& serviceName, const QString& token, const QString& description,
                     QString& registrationResultReason);
    void Unregister(const QString& token);

  private:
    struct Registration {
        QString serviceName;
        QString token;
        QString owner;  // the unique bus name that registered it
    };

    QString ownerOf(const QString& serviceName) const;
    HttpConnection::Screening screen(const HttpRequest& head) const;
    void handle(HttpConnection& connection, const HttpRequest& request);
    void tellConnector(const Registration& registration, const QString& method,
                       const QVariantList& arguments);

    Options options_;
    std::unique_ptr<HttpListener> http_;
    quint16 port_ = 0;
    std::map<QString, Registration> byId_;  // endpoint id -> registration
    std::set<QString> gone_;                // endpoint ids unregistered
    int delivered_ = 0;
    std::uint64_t messageSerial_ = 0;
};

}  // namespace pm::tools
