#include "platform/method_channel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimer>
#include <stdexcept>

#include "core/shared_task.h"
#include "platform/variant_scalar.h"

namespace pm::platform {
namespace {

QJsonValue toJson(const QVariant& value) {
    if (std::optional<QJsonValue> scalar = variantScalar<QJsonValue>(value)) {
        return *scalar;
    }
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QVariantList: {
            QJsonArray list;
            for (const QVariant& item : value.toList()) {
                list.append(toJson(item));
            }
            return list;
        }
        case QMetaType::QVariantMap: {
            QJsonObject map;
            const QVariantMap source = value.toMap();
            for (auto it = source.begin(); it != source.end(); ++it) {
                map.insert(it.key(), toJson(it.value()));
            }
            return map;
        }
        default:
            return QJsonValue::Null;
    }
}

QCoro::Task<MethodReply> awaitReply(core::SharedTask<MethodReply> reply) {
    co_return co_await reply;
}

}  // namespace

QVariantMap MethodCall::argumentMap() const {
    return arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap{};
}

bool isCodecValue(const QVariant& value) {
    if (!value.isValid()) {
        return true;
    }
    switch (value.typeId()) {
        case QMetaType::Nullptr:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QString:
            return true;
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            return std::all_of(list.begin(), list.end(), isCodecValue);
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            return std::all_of(map.begin(), map.end(), isCodecValue);
        }
        default:
            return false;
    }
}

QString renderArguments(const QVariant& value) {
    const QJsonValue json = toJson(value);
    if (json.isObject()) {
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    }
    if (json.isArray()) {
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    }
    // A scalar: wrap it in a list to let the writer quote and escape it, then unwrap.
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

void Messenger::setHandler(Side side, const QString& channel, QObject* owner, Handler handler) {
    auto& table = handlers_[static_cast<int>(side)];
    if (!handler) {
        table.remove(channel);
        return;
    }
    table.insert(
        channel,
        Entry{.owner = owner, .hasOwner = owner != nullptr, .handler = std::move(handler)});
}

MethodReply Messenger::answer(Side side, const QString& channel, const MethodCall& call) const {
    const auto& table = handlers_[static_cast<int>(side)];
    const auto found = table.constFind(channel);
    if (found == table.constEnd()) {
        return MethodReply::noHandler();
    }
    if (found->hasOwner && found->owner.isNull()) {
        return MethodReply::success();
    }
    // Copied: the handler may replace itself while it runs.
    const Handler handler = found->handler;
    try {
        return handler(call);
    } catch (const std::exception& error) {
        return MethodReply::error(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
}

Messenger::~Messenger() {
    for (Pending& call : std::exchange(pending_, {})) {
        if (call.onReply) {
            call.onReply(MethodReply::noHandler());
        }
    }
}

void Messenger::post(Side side, const QString& channel, MethodCall call,
                     std::function<void(MethodReply)> onReply) {
    pending_.push_back({side, channel, std::move(call), std::move(onReply)});
    QTimer::singleShot(0, this, &Messenger::deliverNext);
}

void Messenger::deliverNext() {
    if (pending_.empty()) {
        return;
    }
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    MethodReply reply = answer(next.side, next.channel, next.call);
    if (next.onReply) {
        next.onReply(std::move(reply));
    }
}

void MethodChannel::setHandler(QObject* owner, Messenger::Handler handler) const {
    if (messenger_) {
        messenger_->setHandler(side_, name_, owner, std::move(handler));
    }
}

QCoro::Task<MethodReply> MethodChannel::invoke(const QString& method, QVariant arguments) const {
    if (!isCodecValue(arguments)) {
        throw std::invalid_argument("method channel: a value outside the codec's kinds");
    }
    core::Completer<MethodReply> completer;
    if (!messenger_) {
        completer.complete(MethodReply::noHandler());
    } else {
        messenger_->post(
            other(), name_, MethodCall{method, std::move(arguments)},
            [completer](MethodReply reply) mutable { completer.tryComplete(std::move(reply)); });
    }
    return awaitReply(completer.future());
}

void MethodChannel::send(const QString& method, QVariant arguments) const {
    if (!isCodecValue(arguments)) {
        throw std::invalid_argument("method channel: a value outside the codec's kinds");
    }
    if (messenger_) {
        messenger_->post(other(), name_, MethodCall{method, std::move(arguments)}, nullptr);
    }
}

}  // namespace pm::platform
