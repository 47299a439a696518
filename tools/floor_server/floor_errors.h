#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <string>

namespace pm::floor {

// A refusal the RPC layer answers with status 400 and the error envelope: the remote error's
// code (its class name), the encoded record as the payload, and its text as the message.
struct Refusal : std::exception {
    Refusal(QString code_, QByteArray payload_, QString message_)
        : code(std::move(code_)), payload(std::move(payload_)), message(std::move(message_)) {}
    QString code;
    QByteArray payload;
    QString message;
    const char* what() const noexcept override { return "refused"; }
};

template <class Error>
Refusal refusal(const Error& error) {
    return Refusal(QString::fromLatin1(Error::className.data(),
                                       static_cast<qsizetype>(Error::className.size())),
                   error.writeToBuffer(), error.toString());
}

// A refusal without a typed record: the client reads the message.
inline Refusal plainRefusal(QString code, QString message) {
    return Refusal(std::move(code), {}, std::move(message));
}

// The call needs a signed-in trader and has none: status 401.
struct Unauthorized : std::exception {
    const char* what() const noexcept override { return "unauthorized"; }
};

}  // namespace pm::floor
