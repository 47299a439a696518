#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <optional>

namespace pm::platform {

// Named method channels between the app library and the host program, which share one process.
// Values are only the codec's kinds: null (an invalid QVariant), bool, 64-bit integer, double,
// text, QVariantList and QVariantMap with text keys. A call is delivered on a later turn of the
// event loop, never inside the caller's own call.

struct MethodReply {
    enum class Kind { Value, Error, NotImplemented, NoHandler };

    Kind kind = Kind::Value;
    QVariant value;    // Value
    QString code;      // Error
    QString message;   // Error
    QVariant details;  // Error

    static MethodReply success(QVariant value = {}) { return {.value = std::move(value)}; }
    static MethodReply error(QString code, QString message, QVariant details = {}) {
        return {.kind = Kind::Error,
                .code = std::move(code),
                .message = std::move(message),
                .details = std::move(details)};
    }
    static MethodReply notImplemented() { return {.kind = Kind::NotImplemented}; }
    static MethodReply noHandler() { return {.kind = Kind::NoHandler}; }

    bool isError() const { return kind == Kind::Error; }
};

struct MethodCall {
    QString method;
    QVariant arguments;

    // The argument as a text-keyed map; anything else reads as an empty map.
    QVariantMap argumentMap() const;
};

// True when `value` holds only the codec's kinds, at any depth.
bool isCodecValue(const QVariant& value);
// Compact JSON of a value as it arrived, "null" for nothing: the readable form in error messages.
QString renderArguments(const QVariant& value);

// The transport between the two sides. Each channel name has one handler per side.
class Messenger : public QObject {
    Q_OBJECT
  public:
    enum class Side { Host, App };
    using Handler = std::function<MethodReply(const MethodCall&)>;

    explicit Messenger(QObject* parent = nullptr) : QObject(parent) {}
    // Calls still on their way get "no handler", so no caller waits for ever.
    ~Messenger() override;

    // Installs or (with an empty handler) removes the handler of `side` for `channel`. While
    // `owner` lives the handler answers; once it is gone every call gets an empty reply.
    void setHandler(Side side, const QString& channel, QObject* owner, Handler handler);

    // Delivers a call to `side`'s handler of `channel` on a later turn; `onReply` gets the answer.
    void post(Side side, const QString& channel, MethodCall call,
              std::function<void(MethodReply)> onReply);

  private:
    struct Entry {
        QPointer<QObject> owner;
        bool hasOwner = false;
        Handler handler;
    };
    MethodReply answer(Side side, const QString& channel, const MethodCall& call) const;

    struct Pending {
        Side side;
        QString channel;
        MethodCall call;
        std::function<void(MethodReply)> onReply;
    };
    void deliverNext();

    QHash<QString, Entry> handlers_[2];
    std::deque<Pending> pending_;
};

// One side's end of a named channel.
class MethodChannel {
  public:
    MethodChannel(Messenger& messenger, QString name, Messenger::Side side)
        : messenger_(&messenger), name_(std::move(name)), side_(side) {}

    const QString& name() const { return name_; }

    // The handler of this side. `owner` gone: calls get an empty reply.
    void setHandler(QObject* owner, Messenger::Handler handler) const;

    // Calls the other side. Throws std::invalid_argument for arguments outside the codec.
    QCoro::Task<MethodReply> invoke(const QString& method, QVariant arguments = {}) const;
    // The same call when no reply is wanted.
    void send(const QString& method, QVariant arguments = {}) const;

  private:
    Messenger::Side other() const {
        return side_ == Messenger::Side::Host ? Messenger::Side::App : Messenger::Side::Host;
    }

    QPointer<Messenger> messenger_;
    QString name_;
    Messenger::Side side_;
};

}  // namespace pm::platform
