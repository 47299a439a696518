#include "push_distributor/push_distributor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QTimer>

#include "platform/web_push_crypto.h"

namespace pm::tools {
namespace push_distributor {

const QString kPrefix = QStringLiteral("org.unifiedpush.Distributor.");
const QString kPath = QStringLiteral("/org/unifiedpush/Distributor");
const QString kConnectorPath = QStringLiteral("/org/unifiedpush/Connector");
const QString kConnectorInterface = QStringLiteral("org.unifiedpush.Connector1");
constexpr qsizetype kMaxMessageBytes = 4096;

std::optional<QByteArray> header(const PushPost& request, QByteArrayView name) {
    for (const auto& [key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace push_distributor

using namespace push_distributor;

PushDistributor::PushDistributor(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (!options_.now) {
        options_.now = [] { return QDateTime::currentSecsSinceEpoch(); };
    }
    http_ = std::make_unique<HttpListener>(
        options_.limits,
        HttpConnection::Handlers{
            .screen = [this](const HttpRequest& head) { return screen(head); },
            .handle = [this](HttpConnection& c, const HttpRequest& r) { handle(c, r); },
            .upgrade = {}});
}

PushDistributor::~PushDistributor() {
    options_.bus.unregisterObject(kPath);
    options_.bus.unregisterService(kPrefix + options_.name);
}

bool PushDistributor::start(QString* error) {
    if (!http_->listen(options_.port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                     .arg(options_.port)
                     .arg(http_->errorString());
        return false;
    }
    port_ = http_->port();
    if (!options_.bus.isConnected()) {
        *error = QStringLiteral("no session bus");
        return false;
    }
    if (!options_.bus.registerObject(kPath, QStringLiteral("org.unifiedpush.Distributor1"), this,
                                     QDBusConnection::ExportAllSlots) ||
        !options_.bus.registerService(kPrefix + options_.name)) {
        *error = QStringLiteral("the name %1 is taken on the bus").arg(kPrefix + options_.name);
        return false;
    }
    return true;
}

QUrl PushDistributor::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_));
}

std::optional<QUrl> PushDistributor::endpointOf(const QString& serviceName,
                                                const QString& token) const {
    for (const auto& [id, registration] : byId_) {
        if (registration.serviceName == serviceName && registration.token == token) {
            return baseUrl().resolved(QUrl(QStringLiteral("up/") + id));
        }
    }
    return std::nullopt;
}

QString PushDistributor::ownerOf(const QString& serviceName) const {
    const QDBusConnectionInterface* bus = options_.bus.interface();
    return bus != nullptr ? bus->serviceOwner(serviceName).value() : QString();
}

QString PushDistributor::Register(const QString& serviceName, const QString& token,
                                  const QString& description, QString& registrationResultReason) {
    (void)description;
    const QString caller = calledFromDBus() ? message().service() : QString();
    if (token.isEmpty() || token.size() > 256 || serviceName.isEmpty() ||
        ownerOf(serviceName) != caller) {
        registrationResultReason = QStringLiteral("the caller does not own %1").arg(serviceName);
        return QStringLiteral("REGISTRATION_FAILED");
    }
    QString id;
    for (auto& [existing, registration] : byId_) {
        if (registration.serviceName == serviceName && registration.token == token) {
            registration.owner = caller;
            id = existing;
        }
    }
    if (id.isEmpty()) {
        id =
            QString::fromLatin1(platform::webpush::toBase64Url(platform::webpush::randomBytes(18)));
        byId_[id] = Registration{.serviceName = serviceName, .token = token, .owner = caller};
    }
    const QString endpoint = baseUrl().resolved(QUrl(QStringLiteral("up/") + id)).toString();
    // The endpoint follows the reply, as its own call to the connector.
    const Registration registration = byId_[id];
    QTimer::singleShot(0, this, [this, registration, endpoint] {
        tellConnector(registration, QStringLiteral("NewEndpoint"), {registration.token, endpoint});
    });
    registrationResultReason.clear();
    return QStringLiteral("REGISTRATION_SUCCEEDED");
}

void PushDistributor::Unregister(const QString& token) {
    const QString caller = calledFromDBus() ? message().service() : QString();
    for (auto it = byId_.begin(); it != byId_.end();) {
        if (it->second.token == token && it->second.owner == caller) {
            const Registration registration = it->second;
            gone_.insert(it->first);
            it = byId_.erase(it);
            tellConnector(registration, QStringLiteral("Unregistered"), {registration.token});
        } else {
            ++it;
        }
    }
}

void PushDistributor::tellConnector(const Registration& registration, const QString& method,
                                    const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(registration.serviceName, kConnectorPath,
                                                       kConnectorInterface, method);
    call.setArguments(arguments);
    // A message starts a program that is not running (its D-Bus activation file); what only
    // answers a running program's own call does not.
    call.setAutoStartService(method == QLatin1String("Message"));
    options_.bus.asyncCall(call);
}

HttpConnection::Screening PushDistributor::screen(const HttpRequest& head) const {
    if (std::optional<HttpReply> foreign = refuseForeign(head, port_)) {
        return {.refusal = std::move(foreign)};
    }
    // One message at most: a larger body is refused before it is read.
    const bool message = head.method == "POST" && head.path.startsWith("/up/");
    return {.bodyLimit = message ? kMaxMessageBytes : 0};
}

void PushDistributor::handle(HttpConnection& connection, const HttpRequest& request) {
    PushPost asked{.post = request.method == "POST",
                   .path = QString::fromUtf8(request.path),
                   .headers = {},
                   .body = request.body};
    for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
        asked.headers.append({it.key(), it.value()});
    }
    QByteArray why;
    const int status = post(asked, &why);
    HttpReply reply{.status = status, .body = why + '\n'};
    if (status == 201) {
        reply.headers.append({"Location", "/message/" + QByteArray::number(messageSerial_)});
    }
    connection.sendReply(reply);
    connection.finish();
}

int PushDistributor::post(const PushPost& request, QByteArray* why) {
    const QString& path = request.path;
    if (!request.post || !path.startsWith(u"/up/")) {
        *why = "Not found";
        return 404;
    }
    const QString id = path.mid(4);
    const auto found = byId_.find(id);
    if (found == byId_.end()) {
        *why = gone_.count(id) != 0 ? "Gone" : "Not found";
        return gone_.count(id) != 0 ? 410 : 404;
    }
    if (!header(request, "ttl")) {
        *why = "A push message needs a TTL";
        return 400;
    }
    if (header(request, "content-encoding").value_or(QByteArray()).trimmed() != "aes128gcm") {
        *why = "Only aes128gcm messages";
        return 415;
    }
    if (request.body.size() > kMaxMessageBytes) {
        *why = "Too large";
        return 413;
    }
    if (const std::optional<QByteArray> vapid = header(request, "authorization")) {
        try {
            platform::webpush::verifyVapid(*vapid, baseUrl(), options_.now());
        } catch (const platform::webpush::WebPushError& error) {
            *why = error.what();
            return 401;
        }
    }
    ++messageSerial_;
    ++delivered_;
    tellConnector(found->second, QStringLiteral("Message"),
                  {found->second.token, request.body, QString::number(messageSerial_)});
    *why = "Created";
    return 201;
}

}  // namespace pm::tools
