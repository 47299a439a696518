/*
 * Receives push messages over the session bus from a UnifiedPush distributor and shows them as
 * desktop notifications. start loads or makes the keys, the auth secret and the instance token,
 * then puts the connector and the program's name on the bus. Registering sends the token out; the
 * distributor's calls carry it back, and a call with another token is dropped. A message is
 * decrypted, parsed and shown, and its data is filed under the notification's id until a click or
 * a close removes it. An empty distributor_ means not started, an empty endpoint_ that no endpoint
 * is known.
 */
#include "platform/unified_push_messaging.h"

#include <qcoro/qcorosignal.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWindow>

#include <algorithm>

#include "core/detach.h"
#include "core/life_token.h"
#include "core/log.h"
#include "core/shared_task.h"
#include "platform/platform_error.h"
#include "platform/secure_key_value_storage.h"

namespace pm::platform {
namespace unified_push_messaging {

using namespace unified_push;

// Our own development distributor; any other one on the bus is preferred.
const QString kDevelopmentDistributor = kDistributorPrefix + QStringLiteral("plovermint_dev");

PlatformError unavailable(const QString& why) {
    return PlatformError(QStringLiteral("unavailable"), why);
}

bool applicationInFront() {
    // A process with only a core application has no windows and so never counts as in front. The
    // cast also comes first because the application state belongs to the GUI class.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
        QGuiApplication::applicationState() != Qt::ApplicationActive) {
        return false;
    }
    // Some platforms leave the focus with a minimised window, which the trader does not see.
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus != nullptr && focus->isVisible() &&
           !focus->windowStates().testFlag(Qt::WindowMinimized);
}

// An endpoint is an absolute http(s) address; anything else from the bus is refused.
bool isEndpoint(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           text.size() <= 2048;
}

// Bus and message are taken by value, since the coroutine may still need them after the caller's
// own are gone. An error from the other side is returned as a message of the error type and not
// thrown, so callers check the type.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage message) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(message));
    // A call that has already ended does not signal again, so waiting for it would never finish.
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return watcher.reply();
}

}  // namespace unified_push_messaging

using namespace unified_push_messaging;

// Blocks its caller in an event loop of its own, in which the program's other events go on being
// handled. False at once when there is no bus.
bool waitForBusName(QDBusConnection bus, const QString& name, std::chrono::milliseconds timeout) {
    const QDBusConnectionInterface* interface = bus.interface();
    if (!bus.isConnected() || interface == nullptr) {
        return false;
    }
    QEventLoop loop;
    QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    // After the watch is on the bus, so that a name taken meanwhile is not missed.
    if (interface->isServiceRegistered(name).value()) {
        return true;
    }
    loop.exec();
    // The loop ends the same way for the name and for the timeout, so the bus is asked once more
    // which of the two it was.
    return interface->isServiceRegistered(name).value();
}

// Gives none for text that is no JSON object and for one without a title and a body. A field that
// is missing or no string reads as empty, so a title alone is enough, while an object with nothing
// but data is refused.
std::optional<PushPayload> readPushPayload(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    PushPayload payload{.title = object.value(QStringLiteral("title")).toString(),
                        .body = object.value(QStringLiteral("body")).toString(),
                        .data = {}};
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    for (auto it = data.begin(); it != data.end(); ++it) {
        // Only strings are kept: of "id" with the text "7" and "count" with the number 3, only
        // "id" gets through.
        if (it.value().isString()) {
            payload.data.insert(it.key(), it.value().toString());
        }
    }
    if (payload.title.isEmpty() && payload.body.isEmpty()) {
        return std::nullopt;
    }
    return payload;
}

// Escapes the three characters that a notification service could read as markup. It makes one pass
// over the source, so the ampersand that begins an escape is not escaped in turn.
QString notificationBodyText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) {
            out += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('<')) {
            out += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QStringLiteral("&gt;");
        } else {
            out += c;
        }
    }
    return out;
}

// The keychain entry: the registration's bus token, the key pair's private half, the auth
// secret and the last endpoint, as one JSON text.
struct UnifiedPushMessaging::Stored {
    // Needs keys_ to be set, as it is read without a test.
    static QString write(const UnifiedPushMessaging& m) {
        const QJsonObject object{
            {"instance", m.instance_},
            {"privateKey", QString::fromLatin1(webpush::toBase64Url(m.keys_->privateKey()))},
            {"auth", QString::fromLatin1(webpush::toBase64Url(m.authSecret_))},
            {"endpoint", m.endpoint_},
        };
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    static bool read(UnifiedPushMessaging& m, const QString& text) {
        // The text is read completely before a member changes, so a text that cannot be used
        // leaves the object as it was.
        std::optional<StoredPushKeys> stored = readStoredPushKeys(text);
        if (!stored) {
            return false;
        }
        m.keys_ = std::move(stored->keys);
        m.authSecret_ = stored->authSecret;
        m.instance_ = stored->instance;
        m.endpoint_ = stored->endpoint;
        return true;
    }
};

std::optional<StoredPushKeys> readStoredPushKeys(const QString& text) {
    // Broken JSON gives an empty object here. Its instance is then empty, so it ends as none like
    // any other unusable entry.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    try {
        const QByteArray auth =
            webpush::fromBase64Url(object.value(QStringLiteral("auth")).toString().toLatin1());
        webpush::KeyPair keys = webpush::KeyPair::fromPrivateKey(webpush::fromBase64Url(
            object.value(QStringLiteral("privateKey")).toString().toLatin1()));
        const QString instance = object.value(QStringLiteral("instance")).toString();
        if (auth.size() != webpush::kAuthSecretSize || instance.isEmpty()) {
            return std::nullopt;
        }
        const QString endpoint = object.value(QStringLiteral("endpoint")).toString();
        // An endpoint that fails the check is dropped alone. The keys and the instance stay valid,
        // and the program merely counts as having no endpoint yet.
        return StoredPushKeys{.instance = instance,
                              .keys = std::move(keys),
                              .authSecret = auth,
                              .endpoint = isEndpoint(endpoint) ? endpoint : QString()};
    } catch (const webpush::WebPushError&) {
        return std::nullopt;
    }
}

UnifiedPushMessaging::UnifiedPushMessaging(Options options, SecureKeyValueStorage& keychain,
                                           core::TimerFactory& timers)
    : PushMessaging(timers), options_(std::move(options)), keychain_(keychain), timers_(timers) {
    // The options may bring their own test, which is kept; the one by window focus only fills the
    // gap.
    if (!options_.inFront) {
        options_.inFront = applicationInFront;
    }
}

UnifiedPushMessaging::~UnifiedPushMessaging() {
    // distributor_ is set only after both the path and the name were obtained, so otherwise there
    // is nothing to give back.
    if (!distributor_.isEmpty()) {
        options_.bus.unregisterObject(kConnectorPath);
        options_.bus.unregisterService(options_.serviceName);
    }
}

QString UnifiedPushMessaging::chooseDistributor() const {
    const QDBusConnectionInterface* bus = options_.bus.interface();
    if (bus == nullptr) {
        return {};
    }
    QStringList names;
    for (const QString& name : bus->registeredServiceNames().value()) {
        if (name.startsWith(kDistributorPrefix)) {
            names.append(name);
        }
    }
    // Sorting makes the choice independent of the order in which the bus lists the names. If the
    // names end in "plovermint_dev" and "zeta", sorting puts the development one first, and the
    // stable partition then moves "zeta" ahead of it.
    names.sort();
    // A real distributor takes precedence over the development one.
    std::stable_partition(names.begin(), names.end(),
                          [](const QString& name) { return name != kDevelopmentDistributor; });
    return names.isEmpty() ? QString() : names.front();
}

bool UnifiedPushMessaging::notificationsPresent() const {
    const QDBusConnectionInterface* bus = options_.bus.interface();
    if (bus == nullptr) {
        return false;
    }
    // A service that the bus can start on demand counts as present even while it is not running.
    return bus->isServiceRegistered(kNotifications).value() ||
           bus->activatableServiceNames().value().contains(kNotifications);
}

// A start that throws leaves neither the path nor the name taken and distributor_ empty, so it can
// be tried again.
QCoro::Task<void> UnifiedPushMessaging::start() {
    if (!distributor_.isEmpty()) {
        co_return;  // started: the name and the connector are on the bus
    }
    if (!options_.bus.isConnected()) {
        throw unavailable(QStringLiteral("no session bus"));
    }
    const QString distributor = chooseDistributor();
    if (distributor.isEmpty()) {
        throw unavailable(QStringLiteral("no UnifiedPush distributor on the session bus"));
    }
    const core::LifeGuard guard = life_.guard();
    co_await loadOrMakeKeys();
    // The object may have ended while the keychain was waited for; from here on its members are
    // used, so the guard comes first.
    if (!guard) {
        co_return;
    }
    // The connector first, then the name: a bus that started the program for a message hands
    // it over as soon as the name is taken.
    if (!options_.bus.registerObject(kConnectorPath, kConnectorInterface, this,
                                     QDBusConnection::ExportAllSlots)) {
        throw unavailable(QStringLiteral("the connector's path on the bus is taken"));
    }
    if (!options_.bus.registerService(options_.serviceName)) {
        // The path was taken just before and would stay on the bus, where it would block the next
        // try.
        options_.bus.unregisterObject(kConnectorPath);
        throw unavailable(QStringLiteral("the program's name on the bus is taken"));
    }
    distributor_ = distributor;
    // The notification service sends the desktop's activation token for a click just before
    // the click's action.
    options_.bus.connect(kNotifications, kNotificationsPath, kNotifications,
                         QStringLiteral("ActivationToken"), this,
                         SLOT(onActivationToken(uint, QString)));
    options_.bus.connect(kNotifications, kNotificationsPath, kNotifications,
                         QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(uint, QString)));
    options_.bus.connect(kNotifications, kNotificationsPath, kNotifications,
                         QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(uint, uint)));
    // A registered program registers again at every start; the distributor answers with the
    // endpoint, which may have changed.
    if (!endpoint_.isEmpty()) {
        // Detached, so start() ends without waiting for the distributor, and a refusal does not
        // make it fail.
        core::detach(registerWithDistributor(), QStringLiteral("push: registering again: "));
    }
}

// Takes the stored identity where there is a usable one. A missing or unreadable entry leads to a
// new one, which replaces what the keychain held.
QCoro::Task<void> UnifiedPushMessaging::loadOrMakeKeys() {
    const core::LifeGuard guard = life_.guard();
    const std::optional<QString> stored = co_await keychain_.get(kKeychainKey);
    if (!guard || (stored && Stored::read(*this, *stored))) {
        co_return;
    }
    keys_ = webpush::KeyPair::generate();
    authSecret_ = webpush::randomBytes(webpush::kAuthSecretSize);
    instance_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // An endpoint belongs to the instance it was given for, so a new instance begins without one.
    endpoint_.clear();
    co_await save();
}

// The text is made before the wait and no member is used after it, so no guard is needed here.
QCoro::Task<void> UnifiedPushMessaging::save() {
    co_await keychain_.set(kKeychainKey, Stored::write(*this));
}

// True means only that the distributor accepted; the endpoint itself arrives through NewEndpoint.
// A reply that says no gives false, and a missing or empty reply throws. It uses distributor_, so
// start() has to come first.
QCoro::Task<bool> UnifiedPushMessaging::registerWithDistributor() {
    const core::LifeGuard guard = life_.guard();
    QDBusMessage call = QDBusMessage::createMethodCall(
        distributor_, kDistributorPath, kDistributorInterface, QStringLiteral("Register"));
    call << options_.serviceName << instance_ << options_.applicationName;
    const QDBusMessage reply = co_await callAsync(options_.bus, call);
    if (!guard) {
        co_return false;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        throw PlatformError(QStringLiteral("distributor"), reply.errorMessage());
    }
    const bool registered = reply.arguments().front().toString() == kRegistered;
    // Remembered because permission() reports blocked from it, until a later registration is
    // accepted or an endpoint arrives.
    refused_ = !registered;
    if (!registered) {
        core::logDebug(
            QStringLiteral("push: the distributor refused: ") +
            (reply.arguments().size() > 1 ? reply.arguments()[1].toString() : QString()));
    }
    co_return registered;
}

// The refusal is looked at before the endpoint, so a refused program is blocked even if it still
// has an old endpoint. After Unregistered the answer falls back to notAsked.
QCoro::Task<PushPermission> UnifiedPushMessaging::permission() {
    if (!notificationsPresent() || refused_) {
        co_return PushPermission::blocked;
    }
    co_return endpoint_.isEmpty() ? PushPermission::notAsked : PushPermission::granted;
}

// Registers only while no endpoint is known, and in the end answers with permission(). If the
// distributor accepts but no endpoint comes in time, endpoint_ is still empty and the answer is
// notAsked.
QCoro::Task<PushPermission> UnifiedPushMessaging::requestPermission() {
    if (!notificationsPresent()) {
        co_return PushPermission::blocked;
    }
    const core::LifeGuard guard = life_.guard();
    if (endpoint_.isEmpty()) {
        // The endpoint comes in a call of its own; the wait ends with it or after endpointWait.
        core::Completer<void> arrived;
        // Set before the Register call, because NewEndpoint may arrive before the reply to it
        // does.
        endpointArrived_ = arrived;
        // Started before the Register call too, so the time until its reply counts towards
        // endpointWait.
        const core::Timer timer = timers_.singleShot(
            options_.endpointWait, [arrived]() mutable { arrived.tryComplete(); });
        const bool registered = co_await registerWithDistributor();
        if (!guard) {
            co_return PushPermission::unknown;
        }
        // There is nothing to wait for after a refusal, nor when the endpoint came while the reply
        // was still under way.
        if (registered && endpoint_.isEmpty()) {
            const core::SharedTask<void> done = arrived.future();
            co_await done;
            if (!guard) {
                co_return PushPermission::unknown;
            }
        }
        endpointArrived_.reset();
    }
    co_return co_await permission();
}

// None until the keys are loaded or made. Only the public half and the auth secret are given out,
// in URL-safe base64.
std::optional<PushSubscriptionKeys> UnifiedPushMessaging::subscriptionKeys() const {
    if (!keys_) {
        return std::nullopt;
    }
    return PushSubscriptionKeys{
        .p256dh = QString::fromLatin1(webpush::toBase64Url(keys_->publicKey())),
        .auth = QString::fromLatin1(webpush::toBase64Url(authSecret_))};
}

QCoro::Task<std::optional<QString>> UnifiedPushMessaging::systemDeviceToken() {
    co_return endpoint_.isEmpty() ? std::nullopt : std::optional<QString>(endpoint_);
}

// Unlike systemDeviceToken(), which gives none, this gives an empty text while there is no
// endpoint.
QCoro::Task<QString> UnifiedPushMessaging::registrationToken() {
    co_return QString(endpoint_);
}

bool UnifiedPushMessaging::fromDistributor() {
    if (!calledFromDBus()) {
        return true;  // a direct call in this process
    }
    const QDBusConnectionInterface* bus = options_.bus.interface();
    // A bus message names its sender by the unique connection name, such as ":1.42", and not by
    // the well-known one. The distributor's name is therefore resolved to its owner before the two
    // are compared.
    const QString owner = bus != nullptr ? bus->serviceOwner(distributor_).value() : QString();
    if (owner.isEmpty() || message().service() != owner) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not the distributor"));
        return false;
    }
    return true;
}

// ExportAllSlots puts the slots on the bus under their C++ names, so this spelling is part of the
// protocol, as it is for Unregistered and Message.
void UnifiedPushMessaging::NewEndpoint(const QString& token, const QString& endpoint) {
    if (!fromDistributor() || token != instance_ || !isEndpoint(endpoint)) {
        return;
    }
    refused_ = false;
    // Compared before endpoint_ is overwritten. The same endpoint again, as after a restart, still
    // ends a wait but is neither saved nor announced.
    const bool changed = endpoint != endpoint_;
    endpoint_ = endpoint;
    if (endpointArrived_) {
        endpointArrived_->tryComplete();
    }
    if (changed) {
        core::detach(save(), QStringLiteral("push: the keychain refused: "));
        tokens_.add(endpoint);
    }
}

void UnifiedPushMessaging::Unregistered(const QString& token) {
    if (!fromDistributor() || token != instance_) {
        return;
    }
    // Only the endpoint goes. The keys and the instance stay, so a later registration uses the
    // same ones.
    endpoint_.clear();
    core::detach(save(), QStringLiteral("push: the keychain refused: "));
}

void UnifiedPushMessaging::Message(const QString& token, const QByteArray& message,
                                   const QString& messageId) {
    (void)messageId;
    if (!fromDistributor() || token != instance_ || !keys_) {
        return;
    }
    try {
        const std::optional<PushPayload> payload =
            readPushPayload(webpush::decrypt(message, *keys_, authSecret_));
        // The message decrypted but holds nothing to show, which is logged and otherwise ignored.
        if (!payload) {
            core::logDebug(QStringLiteral("push: a message without a notification"));
            return;
        }
        // In front, the notification is left out unless presentInFront_ asks for it.
        if (!presentInFront_ && options_.inFront()) {
            return;  // the program shows the event itself
        }
        show(*payload);
    } catch (const webpush::WebPushError& error) {
        core::logDebug(QStringLiteral("push: a message did not decrypt: ") +
                       QString::fromUtf8(error.what()));
    }
}

void UnifiedPushMessaging::show(const PushPayload& payload) {
    QDBusMessage notify = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath,
                                                         kNotifications, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), options_.desktopEntry}};
    // The arguments follow the order and types of Notify, hence the casts. The 0 replaces no
    // earlier notification and the -1 leaves the time on screen to the service. Actions come as
    // pairs of key and label; "default" is the key that onActionInvoked looks for.
    notify << options_.applicationName << uint(0) << options_.desktopEntry << payload.title
           << notificationBodyText(payload.body)
           << QStringList{QStringLiteral("default"), payload.title} << hints << int(-1);
    // A child of this object, so it goes with it if the reply never comes; otherwise it deletes
    // itself once finished.
    auto* watcher = new QDBusPendingCallWatcher(options_.bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, data = payload.data](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    core::logDebug(QStringLiteral("push: the notification was not shown: ") +
                                   reply.error().message());
                    return;
                }
                // The id is known only from the reply. A click reports nothing but that id, so the
                // data is kept here for it.
                shown_[reply.value()] = data;
            });
}

void UnifiedPushMessaging::onActivationToken(uint id, const QString& token) {
    // Only for our own notifications, and no longer than a token is.
    if (shown_.count(id) != 0 && token.size() <= 1024) {
        activations_[id] = token;
    }
}

void UnifiedPushMessaging::onActionInvoked(uint id, const QString& action) {
    const auto it = shown_.find(id);
    // The signal comes for the notifications of every program, so an id that is not in shown_
    // belongs to another one or was already dealt with.
    if (it == shown_.end() || action != QLatin1String("default")) {
        return;
    }
    PushOpened tap{.data = it->second, .activationToken = {}};
    // The data was copied into tap above, so the entry can go; a second action for the same id
    // then finds nothing.
    shown_.erase(it);
    if (const auto token = activations_.find(id); token != activations_.end()) {
        tap.activationToken = token->second;
        activations_.erase(token);
    }
    if (!opened_.hasListener()) {
        initialTap_ = std::move(tap);  // the service takes it when it starts listening
        return;
    }
    opened_.add(std::move(tap));
}

void UnifiedPushMessaging::onNotificationClosed(uint id, uint reason) {
    (void)reason;
    // Without this, notifications that nobody clicks would stay in the maps. After a click the
    // entries are already gone, and erasing a missing id does nothing.
    shown_.erase(id);
    activations_.erase(id);
}

}  // namespace pm::platform
