#pragma once

#include <QString>

#include <exception>
#include <string>

namespace pm::api {

// A failed call as the transport sees it: the HTTP status of the reply, or -1 when the request
// failed or timed out without one. The subclasses only name the kind.
class CorvaneClientException : public std::exception {
  public:
    CorvaneClientException(QString message, int statusCode);

    const QString& message() const { return message_; }
    int statusCode() const { return statusCode_; }

    // "CorvaneClientException: <message>, statusCode = <code>", for the subclasses too.
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    QString message_;
    int statusCode_;
    std::string what_;
};

// A call that got no answer within its time-out (status -1): the server may still have run it.
class CorvaneClientTimeout : public CorvaneClientException {
  public:
    explicit CorvaneClientTimeout(QString message)
        : CorvaneClientException(std::move(message), -1) {}
};

// 400 without an error code.
class CorvaneClientBadRequest : public CorvaneClientException {
  public:
    explicit CorvaneClientBadRequest(QString message)
        : CorvaneClientException(std::move(message), 400) {}
};

// 401 after the one refresh and retry, or where the session is over: none is held, it cannot be
// refreshed, or the server refused its refresh token. (A refresh that failed otherwise fails the
// call with status -1 and keeps the session.)
class CorvaneClientUnauthorized : public CorvaneClientException {
  public:
    CorvaneClientUnauthorized() : CorvaneClientException(QStringLiteral("Unauthorized"), 401) {}
};

class CorvaneClientForbidden : public CorvaneClientException {
  public:
    CorvaneClientForbidden() : CorvaneClientException(QStringLiteral("Forbidden"), 403) {}
};

class CorvaneClientNotFound : public CorvaneClientException {
  public:
    CorvaneClientNotFound() : CorvaneClientException(QStringLiteral("Not found"), 404) {}
};

// 503 with the code "StoreBusy": the server's store cannot take the call now.
class StoreBusyException : public CorvaneClientException {
  public:
    explicit StoreBusyException(QString message)
        : CorvaneClientException(std::move(message), 503) {}
};

}  // namespace pm::api
